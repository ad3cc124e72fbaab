#pragma once

// A table as R, pandas or a spreadsheet write it, turned into the program's
// own CSV (names, a cost row, numbers, the class last as 0..255), with a
// labels file beside it that keeps what the numbers stand for.
//
// The labels file, OUT.labels beside OUT.csv, holds sections, each a line
// "[...]" followed by one value a line, CR LF ended:
//   [classes]      the name of class 0, 1, ... (text or recoded classes only)
//   [columns]      ORIGINAL=NEW for every column whose name was changed
//   [codes NEW]    the value of code 0, 1, ... of the text column NEW
// In a value a backslash is written "\\", a CR "\r" and an LF "\n", and a
// value starting with "[" gets a backslash before it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/UsualCsv.h"

namespace zelvan {

// A cost given by the column's name, as it is in the table or as it is written.
using TNamedCost = std::pair<std::string, std::int32_t>;

struct TImportRequest {
    std::string Input;
    std::string Output;
    TUsualCsvOptions Csv;
    // Empty: the last column.
    std::string ClassColumn;
    // One cost for each input column in the table's order, or costs by name
    // (columns not named cost 1), or neither: 1 for every column.
    std::vector<std::int32_t> CostList;
    std::vector<TNamedCost> NamedCosts;
    // The number written for a missing input value; without it, missing
    // values are refused.
    std::optional<std::string> Missing;
};

// OUT.labels for OUT.csv.
std::string LabelsFileName(const std::string& output);

// Reads Input twice or three times (never more than a row and the value maps
// in memory) and writes Output and its labels file. Returns the summary of
// every decision it took, lines for standard error. A table that cannot be
// converted raises EDataError before anything is written; a file that cannot
// be read or written raises EZelvanError.
std::string ImportTable(const TImportRequest& request);

}  // namespace zelvan
