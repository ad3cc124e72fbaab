# Writes the mlbench tables of the cost benchmark as plain CSV files into the
# folder given: every input column as a number, the class as its level's
# index 0..K-1 in the last column "cls". bench/cost_tables.py takes them
# from there.
#
# PimaIndiansDiabetes is the original coding, in which 0 stands for a value
# that was not measured (glucose, pressure, triceps, insulin, mass): no row
# has an NA, and every tool sees the same zeros. PimaIndiansDiabetes2 would
# hold 652 NAs instead, which the three tools would each handle their own way.
#
# Each table: the mlbench data set, its class column, and the columns left
# out (Vowel's first column is the speaker's number, not a measurement).
suppressPackageStartupMessages(library(mlbench))
out <- commandArgs(trailingOnly = TRUE)[1]
dir.create(out, showWarnings = FALSE, recursive = TRUE)

tables <- list(
  pima = list(set = "PimaIndiansDiabetes", class = "diabetes"),
  sonar = list(set = "Sonar", class = "Class"),
  ionosphere = list(set = "Ionosphere", class = "Class"),
  vehicle = list(set = "Vehicle", class = "Class"),
  glass = list(set = "Glass", class = "Type"),
  satellite = list(set = "Satellite", class = "classes"),
  letters = list(set = "LetterRecognition", class = "lettr"),
  vowel = list(set = "Vowel", class = "Class", leave_out = "V1"),
  shuttle = list(set = "Shuttle", class = "Class")
)
for (name in names(tables)) {
  entry <- tables[[name]]
  data(list = entry$set, package = "mlbench", envir = environment())
  d <- get(entry$set)
  inputs <- d[setdiff(names(d), c(entry$class, entry$leave_out))]
  inputs <- lapply(inputs, function(x) if (is.factor(x)) as.numeric(as.character(x)) else as.numeric(x))
  table <- data.frame(inputs, cls = as.integer(d[[entry$class]]) - 1L)
  stopifnot(!anyNA(table))
  write.csv(table, file.path(out, paste0(name, ".csv")), row.names = FALSE)
}
