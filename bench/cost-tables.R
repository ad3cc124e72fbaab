# Writes the R packages' tables of the cost benchmark as plain CSV files
# into the folder given: every input column as a number (a factor as its
# level's number when the levels are numbers, else as its level's index
# 1..L), the class as its level's index 0..K-1 in the last column "cls".
# bench/cost_tables.py takes them from there.
#
#   Rscript cost-tables.R OUT_DIR [own|holdout]
#
# PimaIndiansDiabetes is the original coding, in which 0 stands for a value
# that was not measured (glucose, pressure, triceps, insulin, mass): no row
# has an NA, and every tool sees the same zeros. PimaIndiansDiabetes2 would
# hold 652 NAs instead, which the three tools would each handle their own way.
#
# Each table: its data set and package, its class column (or the columns
# whose combinations are the classes), the columns left out (Vowel's first
# column is the speaker's number, not a measurement) and what becomes of
# NAs: by default there are none; "drop" leaves out the rows that have one,
# "zero" writes them as 0, a value of their own.
args <- commandArgs(trailingOnly = TRUE)
out <- args[1]
set <- if (length(args) > 1) args[2] else "own"
dir.create(out, showWarnings = FALSE, recursive = TRUE)

own <- list(
  pima = list(set = "PimaIndiansDiabetes", package = "mlbench", class = "diabetes"),
  sonar = list(set = "Sonar", package = "mlbench", class = "Class"),
  ionosphere = list(set = "Ionosphere", package = "mlbench", class = "Class"),
  vehicle = list(set = "Vehicle", package = "mlbench", class = "Class"),
  glass = list(set = "Glass", package = "mlbench", class = "Type"),
  satellite = list(set = "Satellite", package = "mlbench", class = "classes"),
  letters = list(set = "LetterRecognition", package = "mlbench", class = "lettr"),
  vowel = list(set = "Vowel", package = "mlbench", class = "Class", leave_out = "V1"),
  shuttle = list(set = "Shuttle", package = "mlbench", class = "Class")
)
# Held aside: tables of the same kind that choose nothing (bench/README.md says why these).
holdout <- list(
  "breast-original" = list(set = "BreastCancer", package = "mlbench", class = "Class", leave_out = "Id",
                           na = "drop"),
  dna = list(set = "DNA", package = "mlbench", class = "Class"),
  votes = list(set = "HouseVotes84", package = "mlbench", class = "Class", na = "zero"),
  crabs = list(set = "crabs", package = "MASS", class = c("sp", "sex"), leave_out = "index"),
  birthwt = list(set = "birthwt", package = "MASS", class = "low", leave_out = "bwt"),
  spam = list(set = "spam", package = "kernlab", class = "type"),
  musk = list(set = "musk", package = "kernlab", class = "Class"),
  attrition = list(set = "attrition", package = "modeldata", class = "Attrition"),
  churn = list(set = "mlc_churn", package = "modeldata", class = "churn"),
  hpc = list(set = "hpc_data", package = "modeldata", class = "class"),
  cells = list(set = "cells", package = "modeldata", class = "class", leave_out = "case"),
  credit = list(set = "credit_data", package = "modeldata", class = "Status", na = "drop")
)
tables <- switch(set, own = own, holdout = holdout, stop("the table set is own or holdout"))

asNumber <- function(x) {
  if (!is.factor(x)) return(as.numeric(x))
  value <- suppressWarnings(as.numeric(as.character(x)))
  if (anyNA(value[!is.na(x)])) as.numeric(x) else value
}

for (name in names(tables)) {
  entry <- tables[[name]]
  data(list = entry$set, package = entry$package, envir = environment())
  d <- as.data.frame(get(entry$set))
  if (identical(entry$na, "drop")) d <- d[complete.cases(d), ]
  inputs <- lapply(d[setdiff(names(d), c(entry$class, entry$leave_out))], asNumber)
  if (identical(entry$na, "zero")) inputs <- lapply(inputs, function(x) ifelse(is.na(x), 0, x))
  classes <- interaction(lapply(d[entry$class], factor), drop = TRUE)
  table <- data.frame(inputs, cls = as.integer(classes) - 1L)
  stopifnot(!anyNA(table))
  write.csv(table, file.path(out, paste0(name, ".csv")), row.names = FALSE)
}
