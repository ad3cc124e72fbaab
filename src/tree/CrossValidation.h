#pragma once

// Choosing a tree of the pruning sequence by k-fold cross-validation, as
// Breiman's cost-complexity pruning does with the leaf count: a tree grows
// on the rows of all folds but one, its own sequence is scored on the held
// fold, and each tree of the full sequence is judged by the fold trees in
// force at its threshold alpha.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "data/BigDataUnit.h"
#include "tree/ClassCosts.h"
#include "tree/CostBudget.h"
#include "tree/CostPruning.h"
#include "tree/TreeMeasure.h"

namespace zelvan {

// Folds of 2 to 20; 0 is off.
inline constexpr std::int32_t kMinFolds = 2;
inline constexpr std::int32_t kMaxFolds = 20;
inline bool FoldsAllowed(std::int32_t folds) {
    return folds == 0 || (folds >= kMinFolds && folds <= kMaxFolds);
}

// The fold of each row of the table, indexed by row; row 0, the copy of row
// 1, belongs to none (-1). Each class's rows, in an order drawn by
// randomBelow (a uniform 0..range-1), are dealt to the folds in turn, the
// turn going on from one class to the next, so that every fold holds its
// share of each class and the folds differ in size by one row at most.
std::vector<std::int32_t> StratifiedFolds(const TBigData& data, std::int32_t folds,
                                          const std::function<std::int32_t(std::int32_t)>& randomBelow);

// One fold tree's pruning sequence: the threshold of each of its trees
// (TPrunedTree::Alpha) and each tree on the held fold's rows.
struct TFoldSequence {
    std::vector<double> Alphas;
    std::vector<TTreeScore> Scores;
};

// For each fold in turn: the training rows of the other folds take the
// place of BigData (without signatures, so the split-result cache is left
// out), growTree grows the tree in Derevo from them, and the folded tree's
// sequence is scored on the held fold, with class costs when given. None
// when growTree returns false (a stop or a failure). BigData is the full
// table again on return, and when anything raises.
std::optional<std::vector<TFoldSequence>> GrowFoldTrees(const std::vector<std::int32_t>& foldOf,
                                                        std::int32_t folds,
                                                        const std::function<bool()>& growTree,
                                                        const TClassCosts* costs = nullptr);

// The alpha that stands for tree k of the sequence: the geometric mean of
// its own threshold and the next tree's, infinite for the last tree.
double RepresentativeAlpha(const TCostPruning& pruning, std::size_t k);

// Each tree of the full sequence judged by the folds: in each fold the tree
// of its sequence in force at the tree's representative alpha (the last
// whose threshold is not above it), its figure by the measure and its mean
// cost per held row; over the folds their means and the figure's standard
// error. Empty without folds.
std::vector<TCvFigures> CrossValidatedFigures(const std::vector<TFoldSequence>& folds,
                                              const TCostPruning& pruning, TMeasure measure);

// The tree to write: the best cross-validated figure among the trees whose
// cross-validated cost, and their own cost per training row, are within the
// budget (any cost with budget 0), as
// BestWithinBudget chooses; with oneSe, the cheapest of those within the
// budget whose figure is at most one standard error below the best's. -1
// when no tree is within the budget.
std::int32_t CrossValidatedChoice(const std::vector<TCvFigures>& figures, const TCostPruning& pruning,
                                  double budget, bool oneSe);

// The build's last step with folds: logs every tree's cross-validated
// figures, makes the chosen one the tree in Derevo (the cheapest when none
// is within the budget, which the log says) and logs the choice. Returns
// the tree taken.
std::size_t ApplyCrossValidatedChoice(const TPruningFront& front, double budget, bool oneSe,
                                      TMeasure measure);

}  // namespace zelvan
