#pragma once

// How much each input column does in the finished tree, measured on a
// table's rows (the training rows, for the figures the program reports):
//
// - importance: the decrease of the weighted class impurity at the splits
//   that read the column, summed, then divided by the sum over all columns,
//   so that the columns' importances add up to 1 (all 0 when no split
//   lowers the impurity). At a split of n rows into sides of n_l and n_g
//   rows, out of N rows walked, the decrease is
//   (n·G(node) − n_l·G(less) − n_g·G(greater)) / N, with G the impurity the
//   split search minimises, 1 − Σ (class share)². A split reading several
//   columns (a product, a quotient, a fitted expression) counts its whole
//   decrease for each of them.
// - path share: the share of the rows whose path reads the column, which is
//   where its cost is paid.

#include <cstdint>
#include <string>
#include <vector>

#include "tree/TreeRowCounts.h"

namespace zelvan {

class TBigData;

struct TColumnImportance {
    std::int32_t column = 0;  // input column, 0..ColLearn
    std::string name;         // its name in the table's header
    double importance = 0;
    double pathShare = 0;
};

// One entry per input column of the table, in column order, for the tree
// in the node store. The table has the training table's columns.
std::vector<TColumnImportance> ColumnImportance(const TBigData& table);

// The same from a walk already made over the table.
std::vector<TColumnImportance> ColumnImportance(const TBigData& table, const TTreeRowCounts& counts);

// The columns some row's path reads, the most important first (ties in
// column order), as the report and the tree page list them.
std::vector<TColumnImportance> ColumnsByImportance(std::vector<TColumnImportance> columns);

}  // namespace zelvan
