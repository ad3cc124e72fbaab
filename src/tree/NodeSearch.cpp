#include "tree/NodeSearch.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "base/ForkJoin.h"
#include "base/UsableCpus.h"
#include "data/BigDataUnit.h"
#include "tree/BuildParams.h"
#include "tree/BuildTuning.h"
#include "tree/ColumnValues.h"
#include "tree/SearchScratch.h"
#include "tree/SortedColumns.h"
#include "tree/SplitSearch.h"
#include "tree/WorkerThreads.h"

namespace zelvan {

namespace {

// A node's candidates split among threads is worth it only when each one
// costs far more than a thread's start. A row of a class the fill refuses
// (`classesKnown` false) keeps the search on one thread, so that the failure
// comes from the first candidate exactly as always.
bool WorthParallel(const TRecUzelDereva& node, std::size_t candidates, unsigned cores, bool classesKnown) {
    return BuildTuning.ParallelCandidates && cores > 1 && candidates > 1 &&
           static_cast<std::int64_t>(node.data.size()) >= BuildTuning.ParallelCandidateRows && classesKnown;
}

// Whether a candidate is scored without touching the node's rows: all but
// regression sets, which are evaluated on the rows themselves.
bool ScoredWithoutRows(const TColumnSet& set) { return !IsRegressionSet(set); }

// Evaluates a node's candidates on several threads, each taking the next
// candidate in order from a shared counter. Candidates other than regression
// sets are scored on the node's rows as they are, which no thread changes;
// regression sets reorder the rows they are evaluated on, so each helper
// works on its own copy of them (the calling thread on the node itself). Where a cut
// falls depends only on the set of values, not on the rows' order, so every
// thread scores a candidate exactly as the node would.
class TParallelEvaluation {
public:
    TParallelEvaluation(TRecUzelDereva& node, const std::vector<TColumnSet>& candidates, bool classesKnown)
        : node_(node),
          candidates_(candidates),
          classesKnown_(classesKnown),
          readOnly_(std::all_of(candidates.begin(), candidates.end(), ScoredWithoutRows)),
          logEach_(node.data.size() > kLogCandidateRows),
          outcomes_(candidates.size()) {}

    // Runs on up to `cores` threads, this one included. False when the build
    // is stopping; the first failing candidate's exception fails the node,
    // as it would on one thread.
    bool Run(unsigned cores) {
        const std::size_t slots = std::min<std::size_t>(cores, candidates_.size());
        // Every thread computes its candidates' values from one copy of the
        // columns they read.
        if (readOnly_) columns_.emplace(node_, candidates_.data(), candidates_.size(), classesKnown_);
        // Copied before any candidate reorders the node's rows.
        std::vector<std::unique_ptr<TRecUzelDereva>> copies;
        for (std::size_t s = 1; s < slots && !readOnly_; ++s) {
            copies.push_back(std::make_unique<TRecUzelDereva>());
            copies.back()->data = node_.data;
            copies.back()->Paid = node_.Paid;
        }
        // Candidates are taken, and logged, one at a time in their order, so
        // the log reads as it does on one thread.
        ForkJoin(
            slots, candidates_.size(),
            [&](std::size_t slot, std::size_t k) {
                Evaluate(readOnly_ || slot == 0 ? node_ : *copies[slot - 1], k);
            },
            [this](std::size_t k) {
                if (BuildStopping()) return false;
                if (logEach_) LogCandidate(candidates_[k]);
                return true;
            });
        return !BuildStopping();
    }

    const std::vector<TCandidateScore>& Outcomes() const { return outcomes_; }

private:
    void Evaluate(TRecUzelDereva& rows, std::size_t k) {
        TCandidateScore& outcome = outcomes_[k];
        if (readOnly_) {
            ScoreCandidate(*columns_, candidates_[k], outcome.score, outcome.entrop);
            return;
        }
        FillNodeValues(rows, candidates_[k]);
        if (BuildStopping()) return;
        CutNodeRows(rows);
        outcome = {CandidateScore(rows), rows.EntropyAfterDivide};
    }

    TRecUzelDereva& node_;
    const std::vector<TColumnSet>& candidates_;
    const bool classesKnown_;
    const bool readOnly_;
    const bool logEach_;
    std::optional<TNodeColumns> columns_;
    std::vector<TCandidateScore> outcomes_;
};

// Scores candidates[0..count) on up to `threads` threads, this one included,
// each taking the next in order (and logging it, when `logEach`);
// outcomes[k] receives score(k). Stops early at a stop request.
void ScoreEachOnThreads(std::size_t threads, const TColumnSet* candidates, std::size_t count, bool logEach,
                        const std::function<TCandidateScore(std::size_t)>& score, TCandidateScore* outcomes) {
    ForkJoin(
        threads, count, [&](std::size_t, std::size_t k) { outcomes[k] = score(k); },
        [&](std::size_t k) {
            if (BuildStopping()) return false;
            if (logEach) LogCandidate(candidates[k]);
            return true;
        });
}

// Single columns of a large node on several threads. Each group of columns
// is read from the table once, every thread filling a share of the rows;
// then the threads sort and scan the group's columns, each taking the next
// one in order. So the top of the tree, where no worker thread runs yet,
// keeps every core busy, and the table is read once a group rather than
// once a column. Classes come from the rows (WorthParallel checked them).
// The sorted columns go to `keep` too, when given.
bool ScoreColumnsInParallel(const TRecUzelDereva& node, const std::vector<TColumnSet>& candidates,
                            unsigned cores, std::vector<TCandidateScore>& outcomes, TSortedColumns* keep) {
    const std::size_t rows = node.data.size();
    // The node has the machine to itself.
    const std::size_t groupSize =
        keep != nullptr ? kMaxColumnGroup : ColumnGroupSize(rows, candidates.size(), ColumnGroupBudget(1));
    const bool logEach = rows > kLogCandidateRows;
    std::vector<std::int32_t> columns;
    for (std::size_t first = 0; first < candidates.size(); first += groupSize) {
        const std::size_t count = std::min(groupSize, candidates.size() - first);
        columns.clear();
        for (std::size_t j = 0; j < count; ++j) columns.push_back(candidates[first + j].Col1);
        TColumnGroup group(node, columns.data(), count, true, keep);
        const std::size_t fillers = std::min<std::size_t>(cores, std::max<std::size_t>(rows / 4096, 1));
        std::vector<THistogrammArray> hists(fillers);
        ForkJoin(fillers, fillers, [&](std::size_t, std::size_t k) {
            group.Fill(rows * k / fillers, rows * (k + 1) / fillers, hists[k]);
        });
        THistogrammArray hist{};
        for (const THistogrammArray& part : hists) {
            for (std::size_t c = 0; c < hist.size(); ++c) hist[c] += part[c];
        }
        group.SetHistogramm(hist);
        ScoreEachOnThreads(
            cores, candidates.data() + first, count, logEach, [&](std::size_t j) { return group.Score(j); },
            outcomes.data() + first);
        if (BuildStopping()) return false;
    }
    return true;
}

// Single columns from the node's sorted columns, on up to `threads` threads.
bool ScoreSortedColumns(const TRecUzelDereva& node, const std::vector<TColumnSet>& columns, unsigned threads,
                        std::vector<TCandidateScore>& outcomes) {
    const THistogrammArray hist = SortedRowsHistogramm(node.Sorted);
    ScoreEachOnThreads(
        threads, columns.data(), columns.size(), node.data.size() > kLogCandidateRows,
        [&](std::size_t k) { return ScoreSortedColumn(node, columns[k].Col1, hist); }, outcomes.data());
    return !BuildStopping();
}

// The highest class of the node's rows, which hold their classes.
std::int32_t MaxRowClass(const TRecUzelDereva& node) {
    std::int32_t most = 0;
    for (const TSimpleVal& row : node.data) most = std::max(most, row.Res1);
    return most;
}

// Whether the candidates are every input column, in order.
bool EveryInputColumn(const std::vector<TColumnSet>& columns) {
    if (static_cast<std::int64_t>(columns.size()) != std::int64_t{BigData->ColLearn} + 1) return false;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (!IsSingleColumnSet(columns[c]) || columns[c].Col1 != static_cast<std::int32_t>(c)) return false;
    }
    return true;
}

// Only cores that no other thread growing nodes keeps busy: near the root
// one thread works alone, further down the workers fill the cores anyway,
// and each helper would hold a buffer of the node's size. At the end of a
// build, once the build thread waits, the last worker has the machine again.
unsigned FreeCores() {
    const int others = ThreadsGrowingNodes() - 1;
    const int usable = static_cast<int>(UsableCpus());
    return static_cast<unsigned>(std::max(1, usable - others));
}

}  // namespace

TNodeSearch::TNodeSearch(std::int32_t nodeIdx) : node(nodeIdx) {
    TRecUzelDereva& rec = Derevo[node];
    rec.Paid = PaidOnPathTo(node, CostOncePerPath > 0);
    SortRowsInTableOrder(rec.data);
    rowClassesKnown_ = rec.RowClassesSet || FillNodeClasses(rec);
}

bool TNodeSearch::TryCurrent() {
    RowsInTableOrder();
    return DoPorog(Cur, node, CurRes, BestSet, BestRes, BestEntrop);
}

bool TNodeSearch::ScoreColumns(const std::vector<TColumnSet>& columns,
                               std::vector<TCandidateScore>& outcomes) {
    RowsInTableOrder();
    const TScoringTurn turn(static_cast<bool>(Derevo[node].Sorted));
    return ScoreSingles(columns, outcomes);
}

bool TNodeSearch::ScoreSingles(const std::vector<TColumnSet>& columns,
                               std::vector<TCandidateScore>& outcomes) {
    TRecUzelDereva& rec = Derevo[node];
    outcomes.assign(columns.size(), {});
    const unsigned cores = FreeCores();
    const bool parallel = WorthParallel(rec, columns.size(), cores, rowClassesKnown_);
    if (rec.Sorted) return ScoreSortedColumns(rec, columns, parallel ? cores : 1, outcomes);
    // A full search of a node whose classes are known keeps its sorted
    // columns for the subtree, where the budget allows.
    if (rowClassesKnown_ && EveryInputColumn(columns))
        rec.Sorted = TSortedColumns::Make(columns.size(), rec.data.size(), MaxRowClass(rec));
    TSortedColumns* keep = rec.Sorted.columns.get();
    if (parallel) return ScoreColumnsInParallel(rec, columns, cores, outcomes, keep);
    const bool logEach = rec.data.size() > kLogCandidateRows;
    const std::size_t group =
        keep != nullptr ? kMaxColumnGroup
                        : ColumnGroupSize(rec.data.size(), columns.size(), ColumnGroupBudget(ScoringTurns()));
    std::vector<std::int32_t> cols;
    for (std::size_t k = 0; k < columns.size(); k += group) {
        cols.clear();
        for (std::size_t j = k; j < std::min(k + group, columns.size()); ++j) {
            cols.push_back(columns[j].Col1);
            if (logEach) LogCandidate(columns[j]);
        }
        if (!ScoreColumnCandidates(rec, cols.data(), cols.size(), rowClassesKnown_, outcomes.data() + k,
                                   keep))
            return false;
    }
    return true;
}

bool TNodeSearch::ScoreOnRows(const TColumnSet& set, TCandidateScore& outcome) {
    RowsInTableOrder();
    const TScoringTurn turn(static_cast<bool>(Derevo[node].Sorted));
    // Scored against no best, so that nothing is taken into this search's.
    TColumnSet best;
    double bestRes = 9e99, bestEntrop = 9e99;
    std::int32_t cut = -1;
    DoPorog(set, node, outcome.score, best, bestRes, bestEntrop, &cut);
    if (BuildStopping()) return false;
    outcome.entrop = Derevo[node].EntropyAfterDivide;
    rowsCut_ = TRowsCut{set, cut};
    return true;
}

bool TNodeSearch::RowsCutFor(const TColumnSet& set, std::int32_t& divideIdx) const {
    if (!rowsCut_ || !(rowsCut_->Column == set)) return false;
    divideIdx = rowsCut_->DivideIdx;
    return true;
}

void TNodeSearch::RowsInTableOrder() {
    if (!rowsCut_) return;
    rowsCut_.reset();
    SortRowsInTableOrder(Derevo[node].data);
}

bool TNodeSearch::TryInTurn(const std::vector<TColumnSet>& candidates) {
    TRecUzelDereva& rec = Derevo[node];
    const bool logEach = rec.data.size() > kLogCandidateRows;
    // As many nodes as there are scoring turns may be scored at once.
    const std::size_t group =
        ColumnGroupSize(rec.data.size(), candidates.size(), ColumnGroupBudget(ScoringTurns()));
    std::vector<std::int32_t> columns;
    std::vector<TCandidateScore> outcomes;
    std::optional<TNodeColumns> expressionColumns;
    for (std::size_t k = 0; k < candidates.size();) {
        if (!ScoredWithoutRows(candidates[k])) {
            Cur = candidates[k++];
            TryCurrent();
            if (BuildStopping()) return false;
            continue;
        }
        // A run of candidates scored without reordering the rows, which stay
        // in table order; single columns side by side read each row once.
        std::size_t end = k + 1;
        if (IsSingleColumnSet(candidates[k])) {
            while (end < candidates.size() && end - k < group && IsSingleColumnSet(candidates[end])) ++end;
        }
        columns.clear();
        for (std::size_t j = k; j < end; ++j) {
            columns.push_back(candidates[j].Col1);
            if (logEach) LogCandidate(candidates[j]);
        }
        outcomes.assign(end - k, {});
        // The columns of every expression still to come are copied out of
        // the table at the first of them. A regression set scored between
        // them reorders the node's rows, but a candidate's score depends only
        // on its values and their classes, which the copy keeps together.
        if (!IsSingleColumnSet(candidates[k]) && rowClassesKnown_ && !expressionColumns)
            expressionColumns.emplace(rec, candidates.data() + k, candidates.size() - k, true);
        const bool scored =
            IsSingleColumnSet(candidates[k]) ? ScoreColumnCandidates(rec, columns.data(), columns.size(),
                                                                     rowClassesKnown_, outcomes.data())
            : expressionColumns
                ? ScoreCandidate(*expressionColumns, candidates[k], outcomes[0].score, outcomes[0].entrop)
                : ScoreCandidate(rec, candidates[k], false, outcomes[0].score, outcomes[0].entrop);
        if (!scored) return false;
        for (std::size_t j = k; j < end; ++j) {
            Cur = candidates[j];
            CurRes = outcomes[j - k].score;
            KeepBestCandidate(Cur, outcomes[j - k].entrop, CurRes, BestSet, BestRes, BestEntrop);
        }
        k = end;
    }
    return true;
}

bool TNodeSearch::TryAll(const std::vector<TColumnSet>& candidates) {
    // A table without an input column offers no candidate at all.
    if (candidates.empty()) return true;
    RowsInTableOrder();
    TRecUzelDereva& rec = Derevo[node];
    const TScoringTurn turn(static_cast<bool>(Derevo[node].Sorted));
    std::vector<TCandidateScore> outcomes(candidates.size());
    if (std::all_of(candidates.begin(), candidates.end(), IsSingleColumnSet)) {
        if (!ScoreSingles(candidates, outcomes)) return false;
    } else {
        if (!WorthParallel(rec, candidates.size(), FreeCores(), rowClassesKnown_))
            return TryInTurn(candidates);
        TParallelEvaluation evaluation(rec, candidates, rowClassesKnown_);
        if (!evaluation.Run(FreeCores())) return false;
        outcomes = evaluation.Outcomes();
    }
    // The winner is chosen in candidate order, as one thread would.
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        CurRes = outcomes[k].score;
        KeepBestCandidate(candidates[k], outcomes[k].entrop, CurRes, BestSet, BestRes, BestEntrop);
    }
    Cur = candidates.back();
    return true;
}

}  // namespace zelvan
