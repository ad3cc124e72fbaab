#pragma once

// A tree read from "TreeResult.json" applied to the rows of a table: one
// line of output per row (its number, the class, with --proba the
// probability of each class, and the row's evaluation cost), and, when the
// table has the class column, the test report's figures. The rows stream
// through: memory does not grow with their number.
//
// The table is read as the usual tools write it (TUsualCsvReader), which
// covers the program's own format too. Columns are matched to the tree's by
// name; those the tree never reads may be missing, and so may the class
// column. The program's format has a cost row after the names: the second
// line is taken for one when every input column of the tree the table holds
// has there, as a number rounded to a whole, the cost the tree was built
// with; otherwise it is the first example.
//
// Values are read as the program loads a table, rounded once from their text
// to single precision; "Inf" and "NaN" as R and pandas write them are the
// infinities and NaN, and a missing value (empty, NA, ?) is NaN, which every
// split sends to its greater side.

#include <cstdint>
#include <optional>
#include <string>

#include "data/UsualCsv.h"
#include "tree/TestReport.h"

namespace zelvan {

struct TPredictRequest {
    std::string Tree;   // "TreeResult.json"
    std::string Table;  // the rows
    // Where the lines go; empty: standard output.
    std::string Output;
    bool Proba = false;
    TUsualCsvOptions Csv;
};

struct TPredictResult {
    std::int64_t Rows = 0;
    // Whether the table's second line was its cost row.
    bool CostRow = false;
    // The figures over the rows whose class is one of the tree's; none when
    // the table has no class column.
    std::optional<TTestReport> Report;
};

// Raises EDataError, naming the file and line, for a tree file that cannot
// be read, a table without a column the tree reads, or a value that is no
// number; EZelvanError when the output cannot be written. A file named by
// Output is replaced only when complete.
TPredictResult PredictTable(const TPredictRequest& request);

}  // namespace zelvan
