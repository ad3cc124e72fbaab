# rpart's choices for the cost benchmark's second protocol, what a user gets.
#
#   Rscript cost-rpart-cv.R CASES_DIR CHOICES.csv SECONDS.csv
#
# Per case and split, for each g in GAMMAS, rpart grown as in cost-rpart.R
# but with 10-fold cross-validation (xval), the same folds for every g,
# drawn from the split's number: the cptable gives every tree of the
# cost-complexity sequence, down to the root alone, its cross-validated
# error. For a budget B (budgets.csv): of the trees of every g whose mean
# cost on the training rows is at most B, the one of least cross-validated
# error, of equal ones the cheapest. The root alone costs 0, so there is
# always one. The chosen tree is scored once on the test rows: plain
# accuracy and mean cost per row, the columns of a row's path paid once.
# Cases and splits run on up to COST_JOBS (4) of the CPUs the process may
# use; the seconds taken are added to SECONDS.csv.
suppressPackageStartupMessages(library(rpart))
suppressPackageStartupMessages(library(parallel))
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "cost-common.R"))
args <- commandArgs(trailingOnly = TRUE)
casesDir <- args[1]
out <- args[2]
secondsFile <- args[3]
FOLDS <- 10
jobs <- min(length(mcaffinity()), as.integer(Sys.getenv("COST_JOBS", "4")))

# Every tree of every g's sequence: its setting, cross-validated error, mean
# cost on the training rows and the tree.
candidates <- function(train, costs, folds) {
  found <- list()
  for (g in GAMMAS) {
    fit <- growRpart(train, costs, g, folds)
    table <- fit$cptable
    for (i in seq_len(nrow(table))) {
      tree <- prune(fit, cp = table[i, "CP"])
      found[[length(found) + 1]] <- list(
        setting = sprintf("g=%g cp=%.6g", g, table[i, "CP"]), xerror = table[i, "xerror"],
        cost = mean(leafCosts(tree, costs)[tree$where]), tree = tree)
    }
  }
  found
}

chooseSplit <- function(job) {
  tables <- readSplit(casesDir, job$case, sprintf("split-%d", job$split))
  set.seed(job$split + 1)
  folds <- sample(rep_len(seq_len(FOLDS), nrow(tables$train)))
  found <- candidates(tables$train, tables$costs, folds)
  xerror <- sapply(found, `[[`, "xerror")
  cost <- sapply(found, `[[`, "cost")
  do.call(rbind, lapply(seq_len(nrow(job$budgets)), function(k) {
    budget <- job$budgets$budget[k]
    within <- which(cost <= budget + 1e-9)
    chosen <- found[[within[order(xerror[within], cost[within])[1]]]]
    tree <- chosen$tree
    leaf <- rpart:::pred.rpart(tree, rpart:::rpart.matrix(tables$test))
    predicted <- predict(tree, tables$test, type = "class")
    data.frame(tool = "rpart", case = job$case, split = job$split, level = job$budgets$level[k],
               budget = budget, setting = chosen$setting, splits = sum(tree$frame$var != "<leaf>"),
               accuracy = mean(predicted == tables$test$cls),
               cost = mean(leafCosts(tree, tables$costs)[leaf]))
  }))
}

splitJobs <- list()
for (case in sort(list.dirs(casesDir, recursive = FALSE, full.names = FALSE))) {
  budgets <- read.csv(file.path(casesDir, case, "budgets.csv"))
  for (split in sort(unique(budgets$split))) {
    splitJobs[[length(splitJobs) + 1]] <- list(case = case, split = split,
                                               budgets = budgets[budgets$split == split, ])
  }
}
started <- Sys.time()
chosen <- mclapply(splitJobs, chooseSplit, mc.cores = jobs, mc.preschedule = FALSE)
failed <- sapply(chosen, inherits, "try-error")
if (any(failed)) stop(paste(sapply(chosen[failed], as.character), collapse = "\n"))
took <- as.numeric(difftime(Sys.time(), started, units = "secs"))
write.csv(do.call(rbind, chosen), out, row.names = FALSE, quote = FALSE)
cat(sprintf("rpart,%.1f,%d\n", took, jobs), file = secondsFile, append = TRUE)
cat(sprintf("  rpart: %d choices in %.0f s on %d jobs\n", sum(sapply(chosen, nrow)), took, jobs))
