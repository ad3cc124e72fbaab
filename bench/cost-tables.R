# Writes the mlbench tables of the cost benchmark as plain CSV files into the
# folder given: every input column as a number, the class as its level's
# index 0..K-1 in the last column "cls". bench/cost_tables.py takes them
# from there.
#
# PimaIndiansDiabetes is the original coding, in which 0 stands for a value
# that was not measured (glucose, pressure, triceps, insulin, mass): no row
# has an NA, and every tool sees the same zeros. PimaIndiansDiabetes2 would
# hold 652 NAs instead, which the three tools would each handle their own way.
suppressPackageStartupMessages(library(mlbench))
out <- commandArgs(trailingOnly = TRUE)[1]
dir.create(out, showWarnings = FALSE, recursive = TRUE)

tables <- c(pima = "PimaIndiansDiabetes", sonar = "Sonar", ionosphere = "Ionosphere",
            vehicle = "Vehicle", glass = "Glass", satellite = "Satellite")
for (name in names(tables)) {
  data(list = tables[[name]], package = "mlbench", envir = environment())
  d <- get(tables[[name]])
  last <- ncol(d)
  inputs <- lapply(d[-last], function(x) if (is.factor(x)) as.numeric(as.character(x)) else as.numeric(x))
  table <- data.frame(inputs, cls = as.integer(d[[last]]) - 1L)
  stopifnot(!anyNA(table))
  write.csv(table, file.path(out, paste0(name, ".csv")), row.names = FALSE)
}
