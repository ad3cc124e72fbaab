#pragma once

// A budget for the evaluation cost: how each tree of the pruning sequence
// does on a set of rows, and the choice of the most accurate tree whose mean
// cost per row stays within the budget.

#include <cstdint>
#include <vector>

#include "data/BigDataUnit.h"
#include "tree/ClassCosts.h"
#include "tree/CostPruning.h"
#include "tree/TreeMeasure.h"

namespace zelvan {

// One tree of the sequence on a set of rows, counted as the test report
// counts them.
struct TTreeScore {
    std::int64_t rows = 0;     // rows with a valid class
    std::int64_t right = 0;    // of them answered right
    std::int64_t costSum = 0;  // the Time along each row's path, summed over the rows
    double accuracy = 0;       // the share right with the worst class counted twice
    double balanced = 0;       // the mean class hit rate
    bool noSplit = false;      // the tree of no split
    double missCost = 0;       // the class costs of the answers, summed over the rows
    double MeanCost() const;
    // The tree's figure by the measure (the cost measure's only when the
    // rows were scored with class costs).
    double Figure(TMeasure measure) const;
};

// Every tree of the sequence on the rows, in one walk of each row through
// the grown tree still in Derevo: a tree of the sequence stops the walk at
// the first node on the path that it has cut. With class costs, each
// tree's missCost too.
std::vector<TTreeScore> ScorePrunedTrees(const TCostPruning& pruning, const TBigData& rows,
                                         const TClassCosts* costs = nullptr);

// What a choice knows of each tree of the sequence: its figure (higher is
// better), its mean cost per row and whether it is the tree of no split.
// The trees come as the sequence has them: later ones never dearer.
struct TTreeChoice {
    double figure = 0;
    double cost = 0;
    bool noSplit = false;
};

// The tree with the best figure whose mean cost is within the budget; of
// equal ones the cheapest, but the tree of no split only when it beats every
// other tree within the budget or none is: a split that does no worse than
// the majority class is kept, as before the sequence ended with that tree.
// -1 when none is within the budget.
std::int32_t BestWithinBudget(const std::vector<TTreeChoice>& trees, double budget);

// BestWithinBudget by the measure's figures on the scored rows.
std::int32_t TreeWithinBudget(const std::vector<TTreeScore>& scores, double budget,
                              TMeasure measure = TMeasure::WorstTwice);

// A tree of the sequence by cross-validation: the mean over the folds of
// its figure by the measure, that mean's standard error, and the mean over
// the folds of the cost per held row.
struct TCvFigures {
    double Measure = 0;
    double MeasureSe = 0;
    double Cost = 0;
};

// The pruning sequence of the finished tree in Derevo (after
// MergeEqualLeaves) and every tree of it measured on the test rows, or on
// the training rows when there are none; with folds, each tree's
// cross-validated figures too.
struct TPruningFront {
    TCostPruning Pruning;
    std::vector<TTreeScore> Scores;
    bool OnTestRows = false;
    bool Priced = false;  // scored with class costs
    std::int32_t Folds = 0;
    std::vector<TCvFigures> CrossValidated;  // one per tree with folds, else empty
};
TPruningFront MeasurePruningFront(const TClassCosts* costs = nullptr);

// The build's last step with a budget above 0: Derevo, holding the grown
// tree, becomes the tree of its sequence that the budget allows by the
// measure; the log says which, by that measure, and says when the figures
// come from the training rows, and when the tree of no split is taken. When
// even the cheapest tree costs more, that one is taken and the log says
// that too. Returns the tree taken.
std::size_t ApplyBudget(double budget, const TPruningFront& front, TMeasure measure = TMeasure::WorstTwice);

}  // namespace zelvan
