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
args <- commandArgs(trailingOnly = TRUE)
casesDir <- args[1]
out <- args[2]
GAMMAS <- c(0, 0.25, 0.5, 1, 2)

# The cost of each leaf's path (frame row), its columns paid once.
leafCosts <- function(fit, costs) {
  frame <- fit$frame
  ids <- as.integer(rownames(frame))
  vars <- as.character(frame$var)
  sapply(ids, function(id) {
    read <- character(0)
    while (id > 1) {
      id <- id %/% 2
      read <- c(read, vars[match(id, ids)])
    }
    sum(costs[unique(read)])
  })
}

cases <- sort(list.dirs(casesDir, recursive = FALSE, full.names = FALSE))
rows <- list()
for (case in cases) {
  splitDirs <- sort(list.files(file.path(casesDir, case), pattern = "^split-"))
  for (splitDir in splitDirs) {
    split <- as.integer(sub("split-", "", splitDir))
    trainPath <- file.path(casesDir, case, splitDir, "train.csv")
    header <- strsplit(readLines(trainPath, n = 2), ",")
    inputs <- head(header[[1]], -1)
    costs <- setNames(as.numeric(head(header[[2]], -1)), inputs)
    train <- read.csv(trainPath, skip = 2, header = FALSE)
    test <- read.csv(file.path(casesDir, case, splitDir, "test.csv"), skip = 2, header = FALSE)
    names(train) <- names(test) <- header[[1]]
    levels <- sort(unique(c(train$cls, test$cls)))
    train$cls <- factor(train$cls, levels = levels)
    test$cls <- factor(test$cls, levels = levels)
    for (g in GAMMAS) {
      fit <- rpart(cls ~ ., data = train, method = "class", cost = costs^g,
                   control = rpart.control(cp = 1e-4, xval = 0, minsplit = 4, minbucket = 2,
                                           maxcompete = 0, maxsurrogate = 0))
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
