/*
 * Picks from a pruning front the tree whose mistakes and evaluation together cost least per row,
 * puts it into Derevo and logs the choice. Both parts are added unweighted, so they must be in the
 * same units.
 */
#include "tree/TotalCost.h"

#include "base/NumberText.h"
#include "base/funcU.h"

namespace zelvan {

// The cost measure's figure is the cost negated, so it is turned back first: a figure of -0.3 and
// a mean cost of 0.5 total 0.8.
double TotalCostPerRow(const TTreeScore& score) { return -score.Figure(TMeasure::Cost) + score.MeanCost(); }

// Totals of 5, 4 and 4 give index 2: an equal total replaces the earlier choice.
std::int32_t TreeOfLeastTotal(const std::vector<TTreeScore>& scores) {
    std::int32_t best = -1;
    // Later trees are never dearer to evaluate, so taking equals keeps the cheapest.
    for (std::size_t k = 0; k < scores.size(); ++k)
        if (best < 0 || TotalCostPerRow(scores[k]) <= TotalCostPerRow(scores[static_cast<std::size_t>(best)]))
            best = static_cast<std::int32_t>(k);
    return best;
}

std::size_t ApplyLeastTotal(const TPruningFront& front) {
    const std::int32_t chosen = TreeOfLeastTotal(front.Scores);
    // An empty front leaves Derevo as it was and logs nothing; the 0 returned then names no tree.
    if (chosen < 0) return 0;
    const auto k = static_cast<std::size_t>(chosen);
    const std::vector<TPrunedTree>& trees = front.Pruning.Trees;
    const TTreeScore& score = front.Scores[k];
    ApplyPrunedTree(front.Pruning, k);
    WriteLog(
        Format("Полная стоимость: разбиений %d (у выращенного дерева %d), ошибки %.4g + вычисление %.4g = "
               "%.4g на строку",
               {std::int64_t{trees[k].Splits}, std::int64_t{trees[0].Splits}, -score.Figure(TMeasure::Cost),
                score.MeanCost(), TotalCostPerRow(score)}) +
            (front.OnTestRows ? " (на независимой выборке)" : " (на обучающей выборке)"),
        3);
    return k;
}

}  // namespace zelvan
