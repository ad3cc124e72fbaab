#include "tree/NodeProcessing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "tree/BuildParams.h"
#include "tree/ColumnValues.h"
#include "tree/SplitSearch.h"
#include "tree/WorkerThreads.h"

namespace zelvan {

namespace {

using Clock = std::chrono::steady_clock;

// Split-result cache stage: offers the cached column sets of similar row sets
// as candidates before the single columns and returns how many entries it
// found. The cache is not part of the build yet, so it finds none and the
// full single-column stage always runs.
std::size_t TryCachedSplits(TNodeSearch&) { return 0; }

// Remembers the node's best single column for similar row sets of later
// nodes and runs; nothing to remember into while the cache is absent.
void RememberSplit(const TNodeSearch&, std::size_t /*cachedFound*/) {}

// Regression candidates (cached expressions refitted, then the greedy
// search); none are tried while regression is not part of the build.
void TryRegressionSets(TNodeSearch&) {}

// Keeps a winning regression expression for later nodes and runs.
void RememberRegressionSet(const TColumnSet&) {}

// A large less child gets a worker thread of its own; the handing thread
// goes on with the greater side.
void ProcessLessChild(std::int32_t child) {
    if (static_cast<std::int64_t>(Derevo[child].data.size()) < WorkerHandOffRows.load()) {
        DoNode(child);
    } else {
        HandOffToWorker(child);
    }
}

void ProcessGreatChild(std::int32_t child) { DoNode(child); }

// Number of combined candidates the node is about to try, for the log.
std::int64_t CombinedCount(std::int64_t c, std::int32_t deep) {
    std::int64_t count = c * c * deep / 2;
    if (deep > 2) count += c * c * c * (deep - 2) / 2;
    return count;
}

// Ends one side as a leaf answering its majority class.
void MakeLeaf(const TRecUzelDereva& node, const TCutSide& side, std::int32_t& idx, std::int32_t& otvet,
              double& weight, const char* logHead, const char* logTail) {
    idx = -1;
    otvet = side.cls;
    weight = side.share;
    AddGood(side.clsCount);
    std::string text = logHead;
    text += node.Pravilo;
    text += logTail;
    text += FloatToStr(side.error);
    text += " размер ";
    text += Format("%d", {side.rows});
    WriteLog(text, 0);
}

// Claims a child for one side and gives it the rows. Returns -1 when the
// store is full (already logged by the claim); the rows are freed then.
std::int32_t StartChild(std::int32_t nodeIdx, TNodeRows rows) {
    const std::int32_t child = FindFreeDerevoRec();
    if (child < 0) return -1;
    TRecUzelDereva& target = Derevo[child];
    target.data = std::move(rows);
    target.RowCount.store(static_cast<std::int32_t>(target.data.size()));
    target.PredokIdx = nodeIdx;
    return child;
}

// Frees a node's row list, the memory and not just the size.
void ReleaseRows(TRecUzelDereva& node) { TNodeRows().swap(node.data); }

bool NeedsChild(const TCutSide& side) { return side.rows > MinTreeRecords && side.error >= MinError; }

// A node's candidates split among threads is worth it only when each one
// costs far more than a thread's start. A row of a class the fill refuses
// keeps the search on one thread, so that the failure comes from the first
// candidate exactly as always.
bool WorthParallel(const TRecUzelDereva& node, std::size_t candidates, unsigned cores) {
    return ParallelCandidates.load() && cores > 1 && candidates > 1 &&
           static_cast<std::int64_t>(node.data.size()) >= ParallelCandidateRows.load() &&
           NodeClassesValid(node);
}

struct TCandidateOutcome {
    double score = 0;
    double entrop = 0;
};

// Evaluates the candidates on up to `cores` threads, taking them in order
// from a shared counter. Single-column candidates are scored on the node's
// rows as they are, which no thread changes; other candidates reorder the
// rows they are evaluated on, so each helper works on its own copy of them
// (the calling thread on the node itself). Where a cut falls depends only on
// the set of values, not on the rows' order, so every thread scores a
// candidate exactly as the node would. Returns false when the build is
// stopping.
bool EvaluateInParallel(TRecUzelDereva& node, const std::vector<TColumnSet>& candidates, unsigned cores,
                        bool classesKnown, std::vector<TCandidateOutcome>& outcomes) {
    const std::size_t count = candidates.size();
    const std::size_t slots = std::min<std::size_t>(cores, count);
    const bool readOnly = std::all_of(candidates.begin(), candidates.end(), IsSingleColumnSet);
    // Copied before any candidate reorders the node's rows.
    std::vector<std::unique_ptr<TRecUzelDereva>> copies;
    std::vector<TRecUzelDereva*> helperRows;
    for (std::size_t s = 1; s < slots; ++s) {
        if (readOnly) {
            helperRows.push_back(&node);
        } else {
            copies.push_back(std::make_unique<TRecUzelDereva>());
            copies.back()->data = node.data;
            helperRows.push_back(copies.back().get());
        }
    }
    outcomes.assign(count, {});
    std::vector<std::exception_ptr> errors(count);
    std::mutex pickLock;
    std::size_t next = 0;
    bool failed = false;
    const bool logEach = node.data.size() > kLogCandidateRows;

    auto work = [&](TRecUzelDereva& rows) {
        for (;;) {
            std::size_t k = count;
            try {
                {
                    // Candidates are taken, and logged, one at a time in their
                    // order, so the log reads as it does on one thread.
                    std::lock_guard<std::mutex> lock(pickLock);
                    if (failed || next >= count || BuildStopping()) return;
                    k = next++;
                    if (logEach) LogCandidate(candidates[k]);
                }
                if (readOnly) {
                    if (!ScoreColumnCandidate(rows, candidates[k].Col1, classesKnown, outcomes[k].score,
                                              outcomes[k].entrop))
                        return;
                    continue;
                }
                FillNodeValues(rows, candidates[k]);
                if (BuildStopping()) return;
                CutNodeRows(rows);
                outcomes[k] = {CandidateScore(rows), rows.EntropyAfterDivide};
            } catch (...) {
                std::lock_guard<std::mutex> lock(pickLock);
                if (k < count)
                    errors[k] = std::current_exception();
                else
                    errors.back() = std::current_exception();
                failed = true;
                return;
            }
        }
    };

    std::vector<std::thread> helpers;
    for (TRecUzelDereva* rows : helperRows) {
        try {
            helpers.emplace_back([&work, rows] { work(*rows); });
        } catch (const std::system_error&) {
            break;  // no more threads: the others share the work
        }
    }
    work(node);
    for (std::thread& helper : helpers) helper.join();

    // The first failing candidate fails the node, as it would on one thread.
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
    return !BuildStopping();
}

}  // namespace

bool TNodeSearch::TryCurrent() { return DoPorog(Cur, node, CurRes, BestSet, BestRes, BestEntrop); }

bool TNodeSearch::TryAll(const std::vector<TColumnSet>& candidates) {
    TRecUzelDereva& rec = Derevo[node];
    // Only cores that no worker thread keeps busy: near the root one thread
    // works alone, further down the workers fill the cores anyway, and each
    // helper would hold a buffer of the node's size.
    const int workers = CreateCalcThread().Count();
    const int hardware = static_cast<int>(std::thread::hardware_concurrency());
    const auto cores = static_cast<unsigned>(std::max(1, hardware - workers));
    if (!WorthParallel(rec, candidates.size(), cores)) {
        for (const TColumnSet& set : candidates) {
            Cur = set;
            if (IsSingleColumnSet(set)) {
                // Scored without reordering the rows, which stay in table order.
                if (rec.data.size() > kLogCandidateRows) LogCandidate(set);
                double entrop = 0;
                if (!ScoreColumnCandidate(rec, set.Col1, RowClassesKnown, CurRes, entrop)) return false;
                KeepBestCandidate(set, entrop, CurRes, BestSet, BestRes, BestEntrop);
            } else {
                TryCurrent();
            }
            if (BuildStopping()) return false;
        }
        return true;
    }
    std::vector<TCandidateOutcome> outcomes;
    if (!EvaluateInParallel(rec, candidates, cores, RowClassesKnown, outcomes)) return false;
    // The winner is chosen in candidate order, as one thread would.
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        CurRes = outcomes[k].score;
        KeepBestCandidate(candidates[k], outcomes[k].entrop, CurRes, BestSet, BestRes, BestEntrop);
    }
    Cur = candidates.back();
    return true;
}

std::int32_t FastDeepAfterSingles(double bestEntrop, std::int32_t colLearn, double duration) {
    if (bestEntrop <= 0.06) return -1;
    if (FastDeep > colLearn * duration) {
        WriteLog(Format("Энтропия %.2g; Пробуем Deep = 2", {bestEntrop}), 1);
        return 2;
    }
    return -1;
}

std::int32_t FastDeepAfterPairs(double bestEntrop, std::int32_t colLearn, double duration) {
    if (bestEntrop <= 0.1) return -1;
    if (FastDeep > colLearn * duration * colLearn) {
        WriteLog(Format("Энтропия %.2g; Пробуем Deep = 4", {bestEntrop}), 1);
        return 4;
    }
    return -1;
}

void DoNode(std::int32_t nodeIdx) {
    TRecUzelDereva& node = Derevo[nodeIdx];
    node.status.store(kNodeTaken);
    CreateSyncObjects();
    const TBigData& table = *BigData;
    const std::int32_t colLearn = table.ColLearn;
    const auto n = static_cast<std::int64_t>(node.data.size());

    // Rows in table order let every single-column candidate read the table
    // front to back; those candidates leave the rows in that order.
    SortRowsInTableOrder(node.data);

    TNodeSearch search;
    search.node = nodeIdx;
    // The classes are read once; every candidate needs them.
    search.RowClassesKnown = FillNodeClasses(node);
    TColumnSet& cur = search.Cur;

    const std::size_t cachedFound = TryCachedSplits(search);

    cur.Col2 = -1;
    cur.Col3 = -1;
    cur.Operacija = -1;
    cur.UseMLR = false;
    search.MLRSet = cur;
    const Clock::time_point start = Clock::now();

    std::vector<TColumnSet> candidates;
    if (cachedFound == 0 || search.BestSet.Col1 < 0) {
        for (std::int32_t c = 0; c <= colLearn; ++c) {
            cur.Col1 = c;
            candidates.push_back(cur);
        }
        if (!search.TryAll(candidates)) return;
    }
    RememberSplit(search, cachedFound);

    const double duration = std::chrono::duration<double>(Clock::now() - start).count() + 0.1;

    search.MLRSet.UseMLR = true;
    search.MLRSet.Mcols.assign(1, search.BestSet.Col1);

    // The node runs its own loops with its own decision, whatever other nodes
    // write into the shared Deep meanwhile.
    std::int32_t deep = Deep.load();
    if (FastDeep > 0) {
        deep = FastDeepAfterSingles(search.BestEntrop, colLearn, duration);
        Deep.store(deep);
    }

    if (deep > 0) {
        const std::int64_t c = colLearn + 1;
        if (static_cast<double>(n) * static_cast<double>(c * c) * deep > 5e7) {
            WriteLog("Колонок для обработки: " + Format("%d", {CombinedCount(c, deep)}), 0);
        }
        candidates.clear();
        for (std::int32_t p = 1; p <= std::min(deep, 2); ++p) {
            for (std::int32_t i = 0; i <= colLearn; ++i) {
                for (std::int32_t j = i; j <= colLearn; ++j) {
                    cur.Col1 = i;
                    cur.Col2 = j;
                    cur.Col3 = -1;
                    cur.Operacija = p - 1;
                    candidates.push_back(cur);
                }
            }
        }
        if (!search.TryAll(candidates)) return;
        if (FastDeep > 0) {
            deep = FastDeepAfterPairs(search.BestEntrop, colLearn, duration);
            Deep.store(deep);
        }
        candidates.clear();
        for (std::int32_t p = 3; p <= std::min(deep, 4); ++p) {
            for (std::int32_t i = 0; i <= colLearn; ++i) {
                for (std::int32_t j = i; j <= colLearn; ++j) {
                    for (std::int32_t k = j; k <= colLearn; ++k) {
                        cur.Col1 = i;
                        cur.Col2 = j;
                        cur.Col3 = k;
                        cur.Operacija = p - 3;
                        candidates.push_back(cur);
                    }
                }
            }
        }
        if (!search.TryAll(candidates)) return;
    }

    if (search.BestEntrop > 0.02 && MLR_use > 0 && MLR_min_coll < n && n < MLR_max_coll) {
        TryRegressionSets(search);
    }
    if (search.BestSet.UseMLR) RememberRegressionSet(search.BestSet);

    // No candidate scores below the sentinel only on a degenerate table (a
    // single training row makes every cost infinite); the first column then
    // stands in so the node still ends as a leaf.
    if (search.BestSet.Col1 < 0 && !IsRegressionSet(search.BestSet)) {
        if (colLearn < 0) throw EDataError("No input columns to split on");
        search.BestSet = TColumnSet{};
        search.BestSet.Col1 = 0;
    }

    node.Column = search.BestSet;
    FillFromColumn(nodeIdx, node.Column);
    DoDivide(nodeIdx, true);

    node.status.store(kNodeFinished);
    SignalBuildProgress();
    WriteLog(Format("Завершение %d", {nodeIdx}), 0);
    ReleaseRows(node);
    node.RowCount.store(0);
}

void DivideNode(std::int32_t nodeIdx, std::int32_t divideIdx, const TCutSide& less, const TCutSide& great) {
    TRecUzelDereva& node = Derevo[nodeIdx];
    const auto n = static_cast<std::int32_t>(node.data.size());
    WriteLog(Format("#%d ", {nodeIdx}) + node.Pravilo + " " + node.memo, 2);

    if (less.rows <= AbsMinTreeRecords || great.rows <= AbsMinTreeRecords) {
        const std::int32_t cls = HistogrammMaxIdx(node.Histogramm);
        node.IdxLess = -1;
        node.IdxGreat = -1;
        node.OtvetLess = cls;
        node.OtvetGreat = cls;
        AddGood(node.Histogramm[cls]);
        node.OtvetLessWeight = 1.0;
        node.OtvetGreatWeight = 1.0;
        WriteLog(Format("Разбиение смещенное %d из %d, поэтому не разбиваем. Ответ %d ", {divideIdx, n, cls}),
                 0);
        return;
    }

    // Both sides' rows are copied out and the node's own list freed before
    // either subtree grows: otherwise every node on the path from the root
    // would hold its rows until its whole subtree is done. The greater
    // child's node is still claimed only after the less subtree, so nodes
    // are numbered as before.
    TNodeRows lessRows, greatRows;
    if (NeedsChild(less)) lessRows.assign(node.data.begin(), node.data.begin() + divideIdx + 1);
    if (NeedsChild(great)) greatRows.assign(node.data.begin() + divideIdx + 1, node.data.end());
    ReleaseRows(node);

    // A side that cannot get a node because the store is full ends as a leaf.
    std::int32_t lessChild = -1;
    if (NeedsChild(less)) {
        node.OtvetLess = -1;
        node.OtvetLessWeight = -1.0;
        lessChild = StartChild(nodeIdx, std::move(lessRows));
        node.IdxLess = lessChild;
    }
    if (lessChild >= 0) {
        ProcessLessChild(lessChild);
    } else {
        MakeLeaf(node, less, node.IdxLess, node.OtvetLess, node.OtvetLessWeight, "< ",
                 " Ветка меньше. Не продолжаем ");
    }

    std::int32_t greatChild = -1;
    if (NeedsChild(great)) {
        node.OtvetGreat = -1;
        node.OtvetGreatWeight = -1.0;
        greatChild = StartChild(nodeIdx, std::move(greatRows));
        node.IdxGreat = greatChild;
    }
    if (greatChild >= 0) {
        ProcessGreatChild(greatChild);
    } else {
        MakeLeaf(node, great, node.IdxGreat, node.OtvetGreat, node.OtvetGreatWeight, "> ",
                 " Ветка больше. Не продолжаем ");
    }
}

}  // namespace zelvan
