#pragma once

// "TreeResult.json": the finished tree as data, for programs that load it
// (the predict mode among them) instead of compiling the source exports.
// Format 1 (README, "The tree as data"): the table's input columns with
// their costs, the class names when known, the parameters and the figures of
// the Pascal file's first lines, and the tree as a list of splits in the
// Pascal file's order, each with its expression, its threshold both as the
// rule writes it and as the exact double the program compares with, and its
// two branches; a leaf branch holds its class, its weight p and its training
// rows of each class.

#include <optional>
#include <string>
#include <vector>

#include "data/LabelsFile.h"
#include "tree/ColumnImportance.h"

namespace zelvan {

inline constexpr int kTreeJsonFormat = 1;

// What the tree's own fields do not hold.
struct TTreeJsonContext {
    // The accuracy line "{Правильных …}" on the test rows; none without them.
    std::optional<double> testAccuracy;
    // The table's labels (data/LabelsFile.h) when known: the class names
    // (only names for every class of the tree are written), and each
    // column's name in the table it was imported from and, for a coded text
    // column, its values by code.
    TTableLabels labels;
    // Each input column's importance and path share; none: written as null.
    std::vector<TColumnImportance> importance;
};

// The tree in Derevo, exported after ExportPas(0) (whose cost sum the figures
// repeat), with the training rows of BigData. Raises EArgumentError for a
// split whose columns lie outside the table. One line, ending in CR LF.
std::string ExportJson(const TTreeJsonContext& context);

}  // namespace zelvan
