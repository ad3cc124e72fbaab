#pragma once

// Pruning in cost space: the nested sequence of smaller trees that the
// finished tree holds, by the weakest link, with the expected evaluation
// cost in place of the leaf count.
//
// Cutting the subtree under a node into one leaf saves the expected cost of
// its splits (each split's Time times the training rows reaching it) and
// loses the training rows its leaves answered right that the one leaf, with
// the node's majority class, does not. With class costs the leaf answers
// the node's class of least misclassification cost (LeafAnswer.h), and a
// cut loses the cost its mistakes add, in the matrix's whole units, so the
// ratios still compare exactly. Each step cuts the node of the
// current tree that loses the fewest rows per unit of cost saved; of equal
// ratios the node written first in the Pascal text (pre-order, less branch
// first) goes, so the sequence does not depend on how the build numbered
// its nodes. The steps repeat until only the root split is left; the last
// cuts the root itself, leaving the tree of no split, which answers every
// row the training rows' majority class at no cost (not for a root without
// a usable rule, which answers nothing already).
//
// A cut that loses no row goes before every other, whatever it saves: a
// split whose leaves answer different classes can still lose nothing, when
// a leaf's classes tie, and with CostOncePerPath a split that reads only
// columns paid for above it saves nothing as well; cutting it first offers
// the tree without it. A cut that loses rows and saves nothing counts as
// infinite, so it goes only after every node that saves something.
//
// No tree of the sequence has a split below the root whose two leaves
// answer the same class, as after MergeEqualLeaves: cutting such a parent
// loses no more rows than cutting the child that would make the second
// leaf, and saves no less, so the parent's ratio is never above the
// child's; of equal ratios the parent, written first, goes first.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace zelvan {

// A branch of a node as its fields hold it: the child, or the leaf's class,
// weight, correct training rows and the cost of its mistakes.
struct TBranchValues {
    std::int32_t Idx = -1;
    std::int32_t Otvet = 0;
    double Weight = 0;
    std::int32_t Good = 0;
    std::int64_t Miss = 0;
};

// The leaf a cut node becomes in its parent: the node's leaf class, the
// class's share of the node's training rows, and those rows' number; and
// the parent's branch as the grown tree has it, to go back to.
struct TPrunedLeaf {
    std::int32_t Parent = -1;
    bool Less = true;  // the cut node is its parent's less child
    TBranchValues Leaf;
    TBranchValues Grown;
};

struct TPrunedTree {
    // The node this tree cuts from the tree before it; -1 for the grown tree,
    // 0 for the tree of no split.
    std::int32_t Cut = -1;
    std::int32_t Splits = 0;
    // Training rows its leaves answer wrongly.
    std::int64_t TrainErrors = 0;
    // Expected cost of a training row: the sum of Time x StatCount over its
    // splits, divided by the training rows (the export's cost line).
    double CostPerRow = 0;
    // The threshold alpha at which its cut happens: training rows lost per
    // unit of expected cost saved, never below the tree before's (0 for the
    // grown tree and for cuts that lose nothing, infinite for cuts that save
    // nothing). The ratio does not depend on the number of training rows,
    // so sequences grown on different rows compare by it.
    double Alpha = 0;
};

inline constexpr std::int32_t kNeverLeaf = std::numeric_limits<std::int32_t>::max();

struct TCostPruning {
    // Trees[0] is the grown tree, the last ones the root split alone and the
    // tree of no split.
    std::vector<TPrunedTree> Trees;
    // For every node of the store: the first tree in which it is a leaf
    // (kNeverLeaf for nodes no tree cuts and for nodes outside the tree),
    // and the leaf it is there (for the root, Parent -1: the tree of no split).
    std::vector<std::int32_t> LeafFrom;
    std::vector<TPrunedLeaf> LeafAs;
};

// The sequence of the finished tree in Derevo (after MergeEqualLeaves), its
// training figures measured on BigData's rows, priced by the class costs
// the tree was grown with (LeafClassCosts). Raises when the node links form
// a loop.
TCostPruning CostPruningSequence();

// Turns Derevo, holding the grown tree or any tree of its sequence, into
// tree `tree` of the sequence: every node cut there is a leaf of its parent,
// every other one as grown (the root NoSplit in the tree of no split), and
// GoodCountTotal counts that tree's correct training rows, so the export,
// the evaluation and the picture all see an ordinary tree. Tree 0 gives the
// grown tree back.
void ApplyPrunedTree(const TCostPruning& pruning, std::size_t tree);

}  // namespace zelvan
