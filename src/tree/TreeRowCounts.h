#pragma once

// What the rows of a table do in the finished tree: how many rows of each
// class take each branch of every split node, and how many rows read each
// input column on their way. The leaf counts of the exports and the column
// importance come from here, so both describe the same walk: the program's
// own, in single precision (TreeEvaluation.h).

#include <cstdint>
#include <vector>

#include "tree/TreeEvaluation.h"

namespace zelvan {

class TBigData;

struct TTreeRowCounts {
    // Rows walked: those whose class lies in 0..MaxClass.
    std::int64_t rows = 0;
    // MaxClass + 1.
    std::size_t classes = 0;
    // By node of Derevo: the rows of each class that take its less and its
    // greater branch, whether the branch is a leaf or leads on. Empty for a
    // node no row reaches.
    std::vector<std::vector<std::int64_t>> less, greater;
    // By input column 0..ColLearn: rows whose path reads the column, each
    // row counted once however often its path reads it.
    std::vector<std::int64_t> columnRows;

    // The rows of each class that take the branch; all zero when none does.
    std::vector<std::int64_t> BranchRows(std::int32_t node, bool greaterBranch) const;
};

// Walks every row of the table from node 0 of the finished tree; a row
// reaching a node whose rule is too short to export (see PascalExport.h)
// stops there and counts in its less branch. The table
// has the training table's columns; a split reading a column outside them
// raises EArgumentError.
TTreeRowCounts CountTreeRows(const TBigData& table);

}  // namespace zelvan
