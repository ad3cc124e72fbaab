#pragma once

// Classifying rows with the finished tree and the error on the test rows.

#include <cstdint>
#include <type_traits>
#include <vector>

#include "data/ColumnSet.h"
#include "tree/TreeStore.h"

namespace zelvan {

// The single-precision value is compared exactly with the stored threshold;
// a NaN is not below it and goes to the greater side. Every walk of a
// finished tree decides by this.
inline bool TakesGreaterBranch(float value, double threshold) {
    return !(static_cast<double>(value) < threshold);
}

// The branch a walk ends in: the split node whose branch is a leaf, and
// which of its two branches.
struct TLeafPlace {
    std::int32_t node = 0;
    bool greater = false;
};

// Walks from the node down to a leaf, calling visit(index, node) for every
// split node on the way, and returns the leaf branch it ends in. Each node's
// value is computed in single precision throughout, as a program using the
// exported tree computes it. A visit that returns false ends the walk at
// its node, as if at the node's less leaf. The tree of no split is the
// caller's to tell (WalkTree does).
template <typename TVisit>
TLeafPlace WalkToLeaf(const float* row, std::int32_t nodeIdx, TVisit&& visit) {
    for (;;) {
        const TRecUzelDereva& node = Derevo[static_cast<std::size_t>(nodeIdx)];
        if constexpr (std::is_same_v<std::invoke_result_t<TVisit&, std::int32_t, const TRecUzelDereva&>,
                                     bool>) {
            if (!visit(nodeIdx, node)) return {nodeIdx, false};
        } else {
            visit(nodeIdx, node);
        }
        if (TakesGreaterBranch(ExpressionValueSingle(row, node.Column), node.ColumnTreshold)) {
            if (node.IdxGreat < 0) return {nodeIdx, true};
            nodeIdx = node.IdxGreat;
        } else {
            if (node.IdxLess < 0) return {nodeIdx, false};
            nodeIdx = node.IdxLess;
        }
    }
}

// As WalkToLeaf, returning the class the leaf answers (-1 for a branch that
// never got an answer). The tree of no split answers at once, visiting nothing.
template <typename TVisit>
std::int32_t WalkTree(const float* row, std::int32_t nodeIdx, TVisit&& visit) {
    if (const TRecUzelDereva& top = Derevo[static_cast<std::size_t>(nodeIdx)]; top.NoSplit)
        return top.NoSplitOtvet;
    const TLeafPlace leaf = WalkToLeaf(row, nodeIdx, visit);
    const TRecUzelDereva& node = Derevo[static_cast<std::size_t>(leaf.node)];
    return leaf.greater ? node.OtvetGreat : node.OtvetLess;
}

// The class the tree below the node answers for the row.
std::int32_t GetFromColumn(const float* row, std::int32_t node);

// As GetFromColumn, adding to cost what evaluating the row costs: the Time
// of every split node on its path.
std::int32_t GetFromColumn(const float* row, std::int32_t node, std::int64_t& cost);

// The mean evaluation cost per row: the Time along every row's path, summed
// over the rows, divided by their number; 0 without rows.
double MeanPathCost(std::int64_t costSum, std::int64_t rows);

// One minus the mean hit rate over the classes that have rows, the worst
// class counting twice; 1 when no class has rows. totals and hits are
// indexed by class.
double BalancedError(const std::vector<std::int64_t>& totals, const std::vector<std::int64_t>& hits);

// The test report's error (TTestReport::TestError) on the rows of
// BigDataTest. Requires BigDataTest and a finished tree.
double CalcTestError();

}  // namespace zelvan
