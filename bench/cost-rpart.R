# rpart's trees for the cost benchmark.
#
#   Rscript cost-rpart.R CASES_DIR POINTS.csv
#
# Per case, split and cost exponent g in GAMMAS: rpart grown with the
# variable costs c^g (rpart divides a split's improvement by its column's
# cost), cp = 1e-4, xval = 0, minsplit 4, minbucket 2, no surrogates; then
# every tree of its cost-complexity sequence (prune at each cp of the
# cptable; a log-spaced cp grid would pick trees of that same sequence).
# Each tree is measured on the test rows: plain accuracy and the mean cost
# per row, the columns of a row's path paid once each.
suppressPackageStartupMessages(library(rpart))
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "cost-common.R"))
args <- commandArgs(trailingOnly = TRUE)
casesDir <- args[1]
out <- args[2]

cases <- sort(list.dirs(casesDir, recursive = FALSE, full.names = FALSE))
rows <- list()
for (case in cases) {
  splitDirs <- sort(list.files(file.path(casesDir, case), pattern = "^split-"))
  for (splitDir in splitDirs) {
    split <- as.integer(sub("split-", "", splitDir))
    tables <- readSplit(casesDir, case, splitDir)
    train <- tables$train
    test <- tables$test
    costs <- tables$costs
    for (g in GAMMAS) {
      fit <- growRpart(train, costs, g, 0)
      for (cp in unique(fit$cptable[, "CP"])) {
        tree <- prune(fit, cp = cp)
        leaf <- rpart:::pred.rpart(tree, rpart:::rpart.matrix(test))
        paid <- leafCosts(tree, costs)[leaf]
        predicted <- predict(tree, test, type = "class")
        rows[[length(rows) + 1]] <- data.frame(
          tool = "rpart", case = case, split = split, setting = sprintf("g=%g cp=%.6g", g, cp),
          splits = sum(tree$frame$var != "<leaf>"), accuracy = mean(predicted == test$cls),
          cost = mean(paid))
      }
    }
  }
  cat(sprintf("  rpart: %s done\n", case))
}
write.csv(do.call(rbind, rows), out, row.names = FALSE, quote = FALSE)
