# What the R parts of the cost benchmark share: a split's tables, rpart's
# fit and the cost of an rpart tree's paths.

# rpart's cost exponents: a column's cost is c^g.
GAMMAS <- c(0, 0.25, 0.5, 1, 2)

# rpart grown with the variable costs c^g (rpart divides a split's
# improvement by its column's cost), cp = 1e-4, minsplit 4, minbucket 2, no
# surrogates; xval as rpart takes it (0: none, or each row's fold).
growRpart <- function(train, costs, g, xval) {
  rpart(cls ~ ., data = train, method = "class", cost = costs^g,
        control = rpart.control(cp = 1e-4, xval = xval, minsplit = 4, minbucket = 2,
                                maxcompete = 0, maxsurrogate = 0))
}

# The training and test rows of one split, the class a factor of the levels
# of both, and the input columns' costs by name.
readSplit <- function(casesDir, case, splitDir) {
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
  list(train = train, test = test, costs = costs)
}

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

