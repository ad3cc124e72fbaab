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
# Each table: its mlbench name, its class column, and the columns left out
# (Vowel's first column is the speaker's number, not a measurement).
suppressPackageStartupMessages(library(mlbench))
out <- commandArgs(trailingOnly = TRUE)[1]
dir.create(out, showWarnings = FALSE, recursive = TRUE)

tables <- list(
  pima = list("PimaIndiansDiabetes", "diabetes"),
  sonar = list("Sonar", "Class"),
  ionosphere = list("Ionosphere", "Class"),
  vehicle = list("Vehicle", "Class"),
  glass = list("Glass", "Type"),
  satellite = list("Satellite", "classes"),
  letters = list("LetterRecognition", "lettr"),
  vowel = list("Vowel", "Class", "V1"),
  shuttle = list("Shuttle", "Class")
)
for (name in names(tables)) {
  spec <- tables[[name]]
  data(list = spec[[1]], package = "mlbench", envir = environment())
  d <- get(spec[[1]])
  cls <- d[[spec[[2]]]]
  d <- d[setdiff(names(d), c(spec[[2]], unlist(spec[-(1:2)])))]
  inputs <- lapply(d, function(x) if (is.factor(x)) as.numeric(as.character(x)) else as.numeric(x))
  table <- data.frame(inputs, cls = as.integer(cls) - 1L)
  stopifnot(!anyNA(table))
  write.csv(table, file.path(out, paste0(name, ".csv")), row.names = FALSE)
}
