/*
 * Scores the trees of the pruning sequence on a set of rows and picks the one a cost budget
 * allows. MeasurePruningFront makes the sequence from the grown tree in Derevo and scores it;
 * ApplyBudget chooses an index from those scores and puts that tree into Derevo. Scoring walks the
 * grown tree, so it has to be finished before ApplyPrunedTree runs. One index serves throughout:
 * Scores[k] describes Pruning.Trees[k].
 */
#include "tree/CostBudget.h"

#include <algorithm>
#include <numeric>

#include "base/NumberText.h"
#include "base/funcU.h"
#include "tree/TreeEvaluation.h"
#include "tree/TreeStore.h"

namespace zelvan {

double TTreeScore::MeanCost() const { return MeanPathCost(costSum, rows); }

double TTreeScore::Figure(TMeasure measure) const {
    switch (measure) {
        case TMeasure::WorstTwice:
            break;
        case TMeasure::Accuracy:
            return rows > 0 ? static_cast<double>(right) / static_cast<double>(rows) : 0;
        case TMeasure::Balanced:
            return balanced;
        case TMeasure::Cost:
            // Negated so that higher is better, as with the other measures, since BestWithinBudget
            // looks for the largest figure: a missCost of 30 over 10 rows gives −3.
            return rows > 0 ? -missCost / static_cast<double>(rows) : 0;
    }
    return accuracy;
}

// Derevo must still hold the tree the sequence was made from, because the node numbers met on a
// path index LeafFrom and LeafAs. The rows are walked once, whatever the number of trees: each
// walk only notes where runs of trees start and end, and the loop at the end turns these steps
// into totals per tree.
std::vector<TTreeScore> ScorePrunedTrees(const TCostPruning& pruning, const TBigData& rows,
                                         const TClassCosts* costs) {
    const std::size_t trees = pruning.Trees.size();
    const std::size_t classes = static_cast<std::size_t>(MaxClass) + 1;
    std::vector<std::int64_t> totals(classes, 0);
    // Differences over the tree index: a row adds its cost and its hit to a
    // run of trees at the run's first tree and takes them back after its last.
    std::vector<std::int64_t> costSteps(trees + 1, 0);
    // One stretch of trees + 1 steps per class. The extra place receives what a run reaching the
    // last tree takes back; the summing loop does not read it.
    std::vector<std::int32_t> hitSteps(classes * (trees + 1), 0);
    std::vector<double> missSteps(costs ? trees + 1 : 0, 0.0);
    std::int64_t counted = 0;
    std::vector<std::int32_t> path;
    std::vector<std::int64_t> costBefore;
    const int classCol = rows.ColLearn + 1;
    for (std::int32_t i = 0; i <= rows.MaxIdx; ++i) {
        const float* row = rows.MainArr[static_cast<std::size_t>(i)];
        std::int32_t t = 0;
        // The same rows as CalcTestError counts.
        if (!ClassOfValue(row[classCol], t) || t > MaxClass) continue;
        ++counted;
        ++totals[static_cast<std::size_t>(t)];
        std::int64_t cost = 0;
        path.clear();
        costBefore.clear();
        const std::int32_t grownAnswer = WalkTree(row, 0, [&](std::int32_t n, const TRecUzelDereva& node) {
            path.push_back(n);
            // Noted before this node's Time is added: a tree that has cut the node answers there
            // and does not pay for its expression.
            costBefore.push_back(cost);
            cost += node.Time;
        });
        std::int32_t* hits = &hitSteps[static_cast<std::size_t>(t) * (trees + 1)];
        // Credits the row to trees from..to-1, all of which give it the same answer at the same
        // cost. An answer of -1 equals no class, so it counts as a miss.
        const auto add = [&](std::size_t from, std::size_t to, std::int32_t answer, std::int64_t rowCost) {
            costSteps[from] += rowCost;
            costSteps[to] -= rowCost;
            if (costs) {
                const double miss = costs->Of(static_cast<std::size_t>(t), answer);
                missSteps[from] += miss;
                missSteps[to] -= miss;
            }
            if (answer == t) {
                ++hits[from];
                --hits[to];
            }
        };
        // Trees from a node's LeafFrom on stop at it, unless a node above
        // stops them first; the trees left before every stop walk the whole path.
        std::size_t end = trees;
        // Going down the path, `end` only shrinks, so the runs do not overlap and each tree gets
        // the row once. With 5 trees, LeafFrom 4 at the root and 2 at its child, the root answers
        // for tree 4, the child for trees 2 and 3, and the full path for trees 0 and 1. A node
        // whose LeafFrom is not below `end` is skipped, as a node above it already stops those
        // trees.
        for (std::size_t k = 0; k < path.size(); ++k) {
            const auto from = static_cast<std::size_t>(
                std::min<std::int64_t>(pruning.LeafFrom[static_cast<std::size_t>(path[k])], trees));
            if (from >= end) continue;
            add(from, end, pruning.LeafAs[static_cast<std::size_t>(path[k])].Leaf.Otvet, costBefore[k]);
            end = from;
        }
        add(0, end, grownAnswer, cost);
    }

    std::vector<TTreeScore> scores(trees);
    std::vector<std::int64_t> hits(classes, 0);
    std::int64_t costSum = 0;
    double missCost = 0;
    // Running sums over the steps: costSum, missCost and hits carry over from tree to tree, so the
    // trees must be taken in index order with none skipped.
    for (std::size_t k = 0; k < trees; ++k) {
        costSum += costSteps[k];
        if (costs) missCost += missSteps[k];
        for (std::size_t c = 0; c < classes; ++c) hits[c] += hitSteps[c * (trees + 1) + k];
        scores[k] = {counted,
                     std::accumulate(hits.begin(), hits.end(), std::int64_t{0}),
                     costSum,
                     MeasureValue(TMeasure::WorstTwice, totals, hits),
                     MeasureValue(TMeasure::Balanced, totals, hits),
                     pruning.Trees[k].Splits == 0,
                     missCost};
    }
    return scores;
}

std::int32_t BestWithinBudget(const std::vector<TTreeChoice>& trees, double budget) {
    std::int32_t best = -1;
    // Later trees are never dearer, so taking equals keeps the cheapest.
    for (std::size_t k = 0; k < trees.size(); ++k) {
        // Written as a negated comparison so that a NaN cost or budget rules the tree out instead
        // of letting it through.
        if (!(trees[k].cost <= budget)) continue;
        const double figure = trees[k].figure;
        const double bestFigure = best < 0 ? 0 : trees[static_cast<std::size_t>(best)].figure;
        // With figures of 0.9 at cost 5, 0.9 at cost 3 and 0.9 for the tree of no split, the
        // second is taken: it replaces the first on a tie, which the last may not do. The first
        // tree within the budget is accepted whatever its kind.
        if (best < 0 || figure > bestFigure || (figure == bestFigure && !trees[k].noSplit))
            best = static_cast<std::int32_t>(k);
    }
    return best;
}

std::int32_t TreeWithinBudget(const std::vector<TTreeScore>& scores, double budget, TMeasure measure) {
    std::vector<TTreeChoice> trees;
    trees.reserve(scores.size());
    for (const TTreeScore& score : scores)
        trees.push_back({score.Figure(measure), score.MeanCost(), score.noSplit});
    return BestWithinBudget(trees, budget);
}

TPruningFront MeasurePruningFront(const TClassCosts* costs) {
    TPruningFront front;
    // A test table that is loaded but has no rows counts as absent, and the training rows are
    // used.
    front.OnTestRows = BigDataTest && BigDataTest->MaxIdx >= 0;
    front.Priced = costs != nullptr;
    front.Pruning = CostPruningSequence();
    if (!front.Pruning.Trees.empty())
        front.Scores = ScorePrunedTrees(front.Pruning, front.OnTestRows ? *BigDataTest : *BigData, costs);
    return front;
}

std::size_t ApplyBudget(double budget, const TPruningFront& front, TMeasure measure) {
    if (!front.OnTestRows)
        WriteLog(
            "Бюджет: независимой выборки нет, точность и стоимость деревьев считаем на обучающей выборке", 4);
    const std::vector<TTreeScore>& scores = front.Scores;
    // An empty sequence has no scores; Derevo is then left as it is, and the 0 returned names no
    // tree.
    if (scores.empty()) return 0;
    std::int32_t chosen = TreeWithinBudget(scores, budget, measure);
    if (chosen < 0) {
        // Later trees are never dearer, so the last one is the cheapest.
        chosen = static_cast<std::int32_t>(scores.size()) - 1;
        WriteLog("Бюджет " + FloatToStr(budget) + " недостижим: самое дешёвое дерево стоит " +
                     Format("%.4g на строку", {scores.back().MeanCost()}),
                 4);
    }
    const auto k = static_cast<std::size_t>(chosen);
    const std::vector<TPrunedTree>& trees = front.Pruning.Trees;
    ApplyPrunedTree(front.Pruning, k);
    if (trees[k].Splits == 0) {
        const std::string answer =
            Format("класс %d для каждой строки", {std::int64_t{Derevo[0].NoSplitOtvet}});
        // The reason is given only when the tree just before, the cheapest with a split, is over
        // the budget. If that tree fits, the one without splits won by its figure and cost
        // explains nothing.
        const std::string why = k > 0 && scores[k - 1].MeanCost() > budget
                                    ? Format(" (самое дешёвое дерево с разбиением стоит %.4g на строку)",
                                             {scores[k - 1].MeanCost()})
                                    : std::string();
        WriteLog("Бюджет " + FloatToStr(budget) + ": записано дерево без разбиений, " + answer + why, 4);
    }
    WriteLog("Бюджет " + FloatToStr(budget) +
                 Format(": разбиений %d (у выращенного дерева %d), ",
                        {std::int64_t{trees[k].Splits}, std::int64_t{trees[0].Splits}}) +
                 MeasureLabel(measure) +
                 Format(" %.4g, стоимость на строку %.4g",
                        {FigureShown(measure, scores[k].Figure(measure)), scores[k].MeanCost()}) +
                 (front.OnTestRows ? " (на независимой выборке)" : " (на обучающей выборке)"),
             3);
    return k;
}

}  // namespace zelvan
