#pragma once

// The total cost of classification: what a tree's mistakes cost by the
// class-cost matrix plus what reading its values costs, both per row and in
// the same units. Without a budget, a build judged by the cost measure
// writes the tree of its pruning sequence whose total is least.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tree/CostBudget.h"

namespace zelvan {

// The mean misclassification cost plus the mean evaluation cost per row of
// a tree scored with class costs.
double TotalCostPerRow(const TTreeScore& score);

// The tree of least total; of equal ones the cheapest to evaluate. -1 for
// no tree.
std::int32_t TreeOfLeastTotal(const std::vector<TTreeScore>& scores);

// Derevo, holding the grown tree, becomes the tree of its front (scored
// with class costs) of least total, and the log says which. Returns it.
std::size_t ApplyLeastTotal(const TPruningFront& front);

}  // namespace zelvan
