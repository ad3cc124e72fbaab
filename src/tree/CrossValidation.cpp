/*
 * Deals the table's rows to folds, grows and prunes a tree for each fold left out, and averages
 * the held-out scores into figures for each tree of the full sequence. One tree is then picked
 * from those figures and written into Derevo. The fold builds work through the globals BigData and
 * Derevo: BigData is put back afterwards, Derevo is not. ApplyPrunedTree rewrites only the
 * branches of cut nodes, so Derevo must hold the full tree of the given sequence again before the
 * choice is applied.
 */
#include "tree/CrossValidation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/NumberText.h"
#include "base/funcU.h"
#include "tree/TreeStore.h"

namespace zelvan {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Puts the full table back whatever ends the fold builds. BigData is never
// empty meanwhile: a fold's table takes its place in one swap.
class TFullTableBack {
public:
    explicit TFullTableBack(const TBigData& full) : fullTable_(full) {}
    // full_ is null until the first Use, so a run that never swapped leaves BigData alone. After
    // the swap full_ holds the last fold's table, which is freed with this object.
    ~TFullTableBack() {
        if (full_) BigData.swap(full_);
    }
    TFullTableBack(const TFullTableBack&) = delete;
    TFullTableBack& operator=(const TFullTableBack&) = delete;
    const TBigData& Full() const { return fullTable_; }
    // The first call parks the full table in full_; later calls must not swap again, or a fold's
    // table would be parked in its place. They replace BigData, which frees the previous fold's
    // table.
    void Use(std::unique_ptr<TBigData> table) {
        if (full_) {
            BigData = std::move(table);
            return;
        }
        full_ = std::move(table);
        BigData.swap(full_);
    }

private:
    // Refers to the table itself, not to the pointer BigData, so it stays valid while ownership
    // moves to full_ and back.
    const TBigData& fullTable_;
    std::unique_ptr<TBigData> full_;
};

}  // namespace

std::vector<std::int32_t> StratifiedFolds(const TBigData& data, std::int32_t folds,
                                          const std::function<std::int32_t(std::int32_t)>& randomBelow) {
    std::vector<std::int32_t> foldOf(static_cast<std::size_t>(data.MaxIdx + 1), -1);
    // The class number is the index here, so it must lie in 0..255.
    std::vector<std::vector<std::size_t>> byClass(256);
    const int classCol = data.ColLearn + 1;
    for (std::int32_t i = 1; i <= data.MaxIdx; ++i) {
        std::int32_t cls = 0;
        ClassOfValue(data.MainArr[static_cast<std::size_t>(i)][classCol], cls);
        byClass[static_cast<std::size_t>(cls)].push_back(static_cast<std::size_t>(i));
    }
    // Declared outside the class loop so that small classes do not all start at fold 0. With 3
    // folds and classes of 4 and 5 rows, the first class goes to 0, 1, 2, 0 and the second to 1,
    // 2, 0, 1, 2, which makes three rows in each fold.
    std::int32_t turn = 0;
    for (std::vector<std::size_t>& rows : byClass) {
        // Fisher-Yates from the back, one draw per row.
        for (std::size_t i = rows.size(); i > 1; --i)
            std::swap(rows[i - 1], rows[static_cast<std::size_t>(randomBelow(static_cast<std::int32_t>(i)))]);
        for (const std::size_t row : rows) {
            foldOf[row] = turn;
            turn = (turn + 1) % folds;
        }
    }
    return foldOf;
}

std::optional<std::vector<TFoldSequence>> GrowFoldTrees(const std::vector<std::int32_t>& foldOf,
                                                        std::int32_t folds,
                                                        const std::function<bool()>& growTree,
                                                        const TClassCosts* costs) {
    TFullTableBack back(*BigData);
    std::vector<TFoldSequence> sequences;
    for (std::int32_t fold = 0; fold < folds; ++fold) {
        std::vector<std::size_t> training, held;
        for (std::size_t row = 1; row < foldOf.size(); ++row)
            (foldOf[row] == fold ? held : training).push_back(row);
        // Happens when one fold holds every row: nothing is left to grow from, so that fold adds
        // no sequence.
        if (training.empty()) continue;
        WriteLog(Format("Кросс-проверка: блок %d из %d, обучающих строк %d, проверочных %d",
                        {std::int64_t{fold + 1}, std::int64_t{folds},
                         static_cast<std::int64_t>(training.size()), static_cast<std::int64_t>(held.size())}),
                 2);
        // Row 0 of a table repeats its first example.
        training.insert(training.begin(), training.front());
        // Both picks read the full table through back, since from the second fold on BigData is
        // still the previous fold's training table.
        const std::unique_ptr<TBigData> heldRows = back.Full().Pick(held);
        back.Use(back.Full().Pick(training));
        // Leaving here also runs the destructor of back, and the sequences gathered so far are
        // dropped.
        if (!growTree()) return std::nullopt;
        MergeEqualLeaves();
        const TCostPruning pruning = CostPruningSequence();
        TFoldSequence sequence;
        for (const TPrunedTree& tree : pruning.Trees) sequence.Alphas.push_back(tree.Alpha);
        if (!pruning.Trees.empty()) sequence.Scores = ScorePrunedTrees(pruning, *heldRows, costs);
        // Only sequences with scores are kept, so the result can be shorter than the number of
        // folds, and the later means divide by the sequences kept.
        if (!sequence.Scores.empty()) sequences.push_back(std::move(sequence));
    }
    return sequences;
}

double RepresentativeAlpha(const TCostPruning& pruning, std::size_t k) {
    if (k + 1 >= pruning.Trees.size()) return kInfinity;
    const double from = pruning.Trees[k].Alpha;
    const double to = pruning.Trees[k + 1].Alpha;
    // Tested before the infinite case because the root of 0 times infinity would be NaN. Otherwise
    // thresholds of 0.01 and 0.04 give 0.02.
    if (from == 0) return 0;
    if (to == kInfinity) return kInfinity;
    return std::sqrt(from * to);
}

std::vector<TCvFigures> CrossValidatedFigures(const std::vector<TFoldSequence>& folds,
                                              const TCostPruning& pruning, TMeasure measure) {
    if (folds.empty()) return {};
    std::vector<TCvFigures> figures(pruning.Trees.size());
    const auto count = static_cast<double>(folds.size());
    std::vector<double> perFold(folds.size());
    for (std::size_t k = 0; k < figures.size(); ++k) {
        const double alpha = RepresentativeAlpha(pruning, k);
        double figureSum = 0, costSum = 0;
        for (std::size_t f = 0; f < folds.size(); ++f) {
            const std::vector<double>& alphas = folds[f].Alphas;
            // The thresholds never fall, and the first is 0: some tree is in force.
            const auto after = std::upper_bound(alphas.begin(), alphas.end(), alpha);
            // upper_bound points past the last threshold not above alpha, so one step back is the
            // tree in force. With thresholds 0, 0, 0.02, 0.05 and alpha 0.03 it points to index 3,
            // and tree 2 is scored. Of equal thresholds this takes the last, the most pruned.
            const auto inForce =
                static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - alphas.begin() - 1, 0));
            const TTreeScore& score = folds[f].Scores[inForce];
            perFold[f] = score.Figure(measure);
            figureSum += perFold[f];
            costSum += score.MeanCost();
        }
        TCvFigures& cv = figures[k];
        cv.Measure = figureSum / count;
        cv.Cost = costSum / count;
        double squares = 0;
        for (const double figure : perFold) squares += (figure - cv.Measure) * (figure - cv.Measure);
        // Sample variance over the number of sequences, then the root: figures 0.80 and 0.90 have
        // mean 0.85 and squares 0.005, which gives 0.05. A single sequence would divide by zero,
        // so it gets 0.
        cv.MeasureSe = folds.size() > 1 ? std::sqrt(squares / (count - 1) / count) : 0;
    }
    return figures;
}

std::int32_t CrossValidatedChoice(const std::vector<TCvFigures>& figures, const TCostPruning& pruning,
                                  double budget, bool oneSe) {
    const double limit = budget > 0 ? budget : kInfinity;
    std::vector<TTreeChoice> trees;
    trees.reserve(figures.size());
    // The tree written is the full tree, grown on every training row: it
    // keeps the budget only when its own cost per row does, as well as the
    // fold trees' mean.
    for (std::size_t k = 0; k < figures.size(); ++k)
        trees.push_back({figures[k].Measure, std::max(figures[k].Cost, pruning.Trees[k].CostPerRow),
                         pruning.Trees[k].Splits == 0});
    const std::int32_t best = BestWithinBudget(trees, limit);
    if (best < 0 || !oneSe) return best;
    const auto b = static_cast<std::size_t>(best);
    // With a best figure of 0.85 and an error of 0.05, a tree at 0.81 may replace the best if it
    // costs no more, while one at 0.79 may not, however cheap.
    const double floor = figures[b].Measure - figures[b].MeasureSe;
    std::int32_t cheapest = best;
    for (std::size_t k = 0; k < trees.size(); ++k) {
        // Written as a negated comparison so that a NaN cost is skipped too.
        if (!(trees[k].cost <= limit) || trees[k].figure < floor) continue;
        // Of equal costs the later tree, with fewer splits.
        if (trees[k].cost <= trees[static_cast<std::size_t>(cheapest)].cost)
            cheapest = static_cast<std::int32_t>(k);
    }
    return cheapest;
}

std::size_t ApplyCrossValidatedChoice(const TPruningFront& front, double budget, bool oneSe,
                                      TMeasure measure) {
    const std::vector<TPrunedTree>& trees = front.Pruning.Trees;
    const std::vector<TCvFigures>& cv = front.CrossValidated;
    // Without figures Derevo is left as it stands and tree 0 is reported.
    if (cv.empty()) return 0;
    const auto shown = [&](std::size_t k) {
        return MeasureLabel(measure) +
               Format(" %.4g ± %.4g, стоимость на строку %.4g",
                      {FigureShown(measure, cv[k].Measure), cv[k].MeasureSe, cv[k].Cost});
    };
    for (std::size_t k = 0; k < cv.size(); ++k)
        WriteLog(Format("Кросс-проверка, дерево %d: разбиений %d, ",
                        {static_cast<std::int64_t>(k), std::int64_t{trees[k].Splits}}) +
                     shown(k),
                 2);
    std::int32_t chosen = CrossValidatedChoice(cv, front.Pruning, budget, oneSe);
    if (chosen < 0) {
        // The last tree's representative alpha is infinite, so its figures come from the most
        // pruned tree of each fold.
        chosen = static_cast<std::int32_t>(cv.size()) - 1;
        WriteLog("Бюджет " + FloatToStr(budget) +
                     " недостижим по кросс-проверке: самое дешёвое дерево стоит " +
                     Format("%.4g на строку", {cv.back().Cost}),
                 4);
    }
    const auto k = static_cast<std::size_t>(chosen);
    // Must come before the next message, which reads the root's NoSplitOtvet that this call fills
    // in.
    ApplyPrunedTree(front.Pruning, k);
    if (trees[k].Splits == 0)
        WriteLog(Format("Кросс-проверка: записано дерево без разбиений, класс %d для каждой строки",
                        {std::int64_t{Derevo[0].NoSplitOtvet}}),
                 4);
    WriteLog(Format("Кросс-проверка (блоков %d): выбрано дерево %d, разбиений %d (у выращенного дерева %d), ",
                    {std::int64_t{front.Folds}, static_cast<std::int64_t>(k), std::int64_t{trees[k].Splits},
                     std::int64_t{trees[0].Splits}}) +
                 shown(k) + (budget > 0 ? ", бюджет " + FloatToStr(budget) : std::string()) +
                 (oneSe ? ", самое дешёвое в пределах одной стандартной ошибки от лучшего" : ""),
             3);
    return k;
}

}  // namespace zelvan
