#include "tree/RegressionSearch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <optional>
#include <vector>

#include "base/NumberText.h"
#include "base/ProcessMemory.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "regression/MLR_cache.h"
#include "regression/MultRegress.h"
#include "tree/BuildParams.h"
#include "tree/BuildTuning.h"
#include "tree/SplitSearch.h"
#include "tree/TreeStore.h"

namespace zelvan {

namespace {

void LogFitsRunning(std::int32_t count) {
    WriteLog("Число потоков " + Format("%d", {std::int64_t{count}}), 5);
}

bool ColumnsInTable(const TColumnSet& set) {
    return !set.Mcols.empty() && std::all_of(set.Mcols.begin(), set.Mcols.end(), [](std::int32_t col) {
        return col >= 0 && col <= BigData->ColLearn;
    });
}

// Holds MLRLock for one fit; released whatever the fit does.
class TMLRLockHold {
public:
    TMLRLockHold() { MLRLock.acquire(); }
    ~TMLRLockHold() {
        if (MLRFitsRunning.load() != 0) LogFitsRunning(MLRFitsRunning.load());
        MLRLock.release();
    }
    TMLRLockHold(const TMLRLockHold&) = delete;
    TMLRLockHold& operator=(const TMLRLockHold&) = delete;
};

// The greedy search's stopwatch: its own time, waits for the lock left out.
class TSearchClock {
public:
    TSearchClock() : start_(Now()) {}

    double Now() const {
        if (BuildTuning.RegressionClock) return BuildTuning.RegressionClock();
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    double Elapsed() const { return std::abs(Now() - start_); }
    void Exclude(double seconds) { start_ += seconds; }

private:
    double start_;
};

// Fits the set under MLRLock; the time spent waiting for the lock moves the
// start of the search's stopwatch on.
void FitInSearch(TSearchClock& clock, std::int32_t node, TColumnSet& set) {
    const double before = clock.Now();
    TMLRLockHold hold;
    clock.Exclude(clock.Now() - before);
    std::string expression;
    DoMultRegress(node, MLR_smart, set, expression);
}

// False, with the level and the stopwatch logged, once the budget is spent
// or the build is stopping.
bool InBudget(const TSearchClock& clock, std::int64_t level) {
    const double elapsed = clock.Elapsed();
    if (elapsed <= FastDeep.load() && !BuildStopping()) return true;
    WriteLog(
        "Превышено время вычисления DoMLRgreedy. Уровень " + Format("%d", {level}) +
            "; показания секундомера: " + Format("%d", {static_cast<std::int64_t>(RoundHalfEven(elapsed))}),
        2);
    return false;
}

// The lowest-scoring trial of one level of the greedy search.
struct TLevelBest {
    double score = 9e9;
    std::int32_t column = -1;
};

// Scores the fitted set as a candidate of the node; true when it became the
// node's best.
bool ScoreTrial(TColumnSet& set, std::int32_t node, std::int32_t column, TLevelBest& level, double& curRes,
                double& bestEntrop, double& bestRes, TColumnSet& bestSet) {
    const bool won = DoPorog(set, node, curRes, bestSet, bestRes, bestEntrop);
    if (BuildStopping()) return false;
    if (won) WriteLog(Format("Удача MLR %s Результат %f", {ColumnSetToText(set), curRes}), 2);
    if (level.score > curRes) {
        level.score = curRes;
        level.column = column;
        WriteLog(Format("малая MLR %s Результат %f (лучший %f)", {ColumnSetToText(set), curRes, bestRes}), 0);
    }
    return won;
}

}  // namespace

bool UsableRegressionSet(const TColumnSet& set) {
    return set.UseMLR && set.Mkoeff.size() >= 2 && set.Mkoeff.size() == set.Mcols.size() + 1;
}

void DoMultRegress(std::int32_t node, std::int32_t maxLen, TColumnSet& set, std::string& expression) {
    expression.clear();
    const std::int32_t running = ++MLRFitsRunning;
    if (running > 1) LogFitsRunning(running);
    struct TDone {
        ~TDone() { --MLRFitsRunning; }
    } done;

    const TNodeRows& data = Derevo[node].data;
    if (data.size() < kMLRMinRows) return;
    if (static_cast<double>(ResidentSetBytes()) > kMLRMemoryLimit) {
        WriteLog("MLR: High memory usage, exit.", 3);
        return;
    }
    if (!ColumnsInTable(set)) return;

    TMultRegressRec rec;
    rec.ColumnSet = set.Mcols;
    // The fit depends on the node's set of rows, not on the order the last
    // candidate's sort left them in.
    std::vector<std::int32_t> rows(data.size());
    std::transform(data.begin(), data.end(), rows.begin(), [](const TSimpleVal& r) { return r.idx; });
    std::sort(rows.begin(), rows.end());
    PrepareMLRMatrices(
        *BigData, rows.size(), [&rows](std::size_t i) { return rows[i]; }, rec);
    try {
        SolveMLR(*BigData, rec, maxLen);
    } catch (const std::exception& error) {
        rec.FinalError = 9e99;
        WriteLog(std::string(error.what()) + " (DoMultRegress)", 0);
    }

    set.Col1 = -1;
    set.Col2 = -1;
    set.Col3 = -1;
    set.Operacija = -1;
    set.UseMLR = true;
    set.Mcols = rec.ColumnSet;
    set.Mkoeff = rec.Coeff;
    expression = rec.Expression;
}

bool DoMLRgreedy(TColumnSet& set, std::int32_t node, std::int32_t target, double& curRes, double& bestEntrop,
                 double& bestRes, TColumnSet& bestSet) {
    TSearchClock clock;
    bool result = false;
    auto level = static_cast<std::int32_t>(set.Mcols.size());
    while (level < target) {
        TLevelBest best;
        ++level;
        set.Mcols.push_back(0);
        for (std::int32_t n = 0; n <= BigData->ColLearn; ++n) {
            if (!InBudget(clock, level)) return result;
            set.Mcols.back() = n;
            FitInSearch(clock, node, set);
            if (!UsableRegressionSet(set)) continue;
            if (ScoreTrial(set, node, n, best, curRes, bestEntrop, bestRes, bestSet)) result = true;
        }
        set.Mcols.back() = best.column;
        // No trial of the level could be scored: a list with no column in
        // its last place is never fitted.
        if (best.column < 0) return result;
    }
    return result;
}

void TryMLRCacheSets(TNodeSearch& search) {
    const std::size_t count = MLRCacheCount();
    for (std::size_t i = 0; i < count && !BuildStopping(); ++i) {
        std::optional<TColumnSet> entry = MLRCacheEntry(i);
        if (!entry || !ColumnsInTable(*entry)) continue;
        search.Cur = std::move(*entry);
        {
            TMLRLockHold hold;
            std::string expression;
            DoMultRegress(search.node, MLR_smart, search.Cur, expression);
        }
        if (UsableRegressionSet(search.Cur) && search.TryCurrent()) {
            WriteLog("Удачно использовали MLR кэш №" + Format("%d", {static_cast<std::int64_t>(i)}), 1);
        }
    }
}

}  // namespace zelvan
