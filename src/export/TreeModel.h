#pragma once

// A finished tree as a value apart from the node store: what
// "TreeResult.json" holds, read back. It answers every row as the program's
// own walk of the tree it was written from (WalkTree): the same split
// expressions in single precision, compared with the same thresholds.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/ColumnSet.h"

namespace zelvan {

// The name "TreeResult.json" gives each kind of expression.
const char* ExpressionKindName(TExpressionKind kind);

struct TTreeLeaf {
    std::int32_t cls = -1;  // -1: the tree gives no answer here
    double p = 0;           // the weight "TreeResult.pas" writes, {p:=…}
    // Training rows of each class 0..classes-1 that reach the leaf.
    std::vector<std::int64_t> rows;
};

// Where a branch leads: a split further down, or a leaf.
struct TTreeTarget {
    std::int32_t node = -1;  // index into TTreeModel::nodes; -1 for a leaf
    TTreeLeaf leaf;
};

struct TTreeSplit {
    TColumnSet set;
    double threshold = 0;
    std::string thresholdText;  // as the Pascal rule writes it
    std::string rule;
    std::int32_t time = 0;  // what a row reaching the split pays there
    TTreeTarget less, greater;
};

struct TTreeModel {
    // The input columns in the table's order, then the class column's name.
    std::vector<std::string> columnNames;
    // Each column's name in the table it was imported from, empty when the
    // import kept it, and a coded text column's values by code.
    std::vector<std::string> columnSourceNames;
    std::vector<std::vector<std::string>> columnCodes;
    std::vector<std::int32_t> columnCosts;
    std::string classColumn;
    std::string classSourceName;
    std::int32_t classes = 0;
    std::vector<std::string> classNames;  // empty when unknown
    bool costOncePerPath = false;
    // Splits in pre-order; the root is the first. None: the tree answers
    // rootLeaf, the tree of no split's one leaf, or -1 without it.
    std::vector<TTreeSplit> nodes;
    TTreeLeaf rootLeaf;

    // The leaf a row reaches, the row holding one value per input column;
    // cost grows by the time of every split on the way.
    const TTreeLeaf& Classify(const float* row, std::int64_t& cost) const;
};

// Reads "TreeResult.json" text. Raises EDataError naming what does not fit:
// another format than 1, a column or node out of range, a kind unknown.
TTreeModel ReadTreeJson(std::string_view text);

}  // namespace zelvan
