#include "tree/NodeStages.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "regression/MLR_cache.h"
#include "tree/BuildParams.h"
#include "tree/RegressionSearch.h"
#include "tree/SplitSearch.h"

namespace zelvan {

namespace {

std::int32_t LastInputColumn() { return BigData->ColLearn; }

// Number of combined candidates the node is about to try, for the log.
std::int64_t CombinedCount(std::int64_t c, std::int32_t deep) {
    std::int64_t count = c * c * deep / 2;
    if (deep > 2) count += c * c * c * (deep - 2) / 2;
    return count;
}

void LogCombinedCount(std::int64_t rows, std::int32_t deep) {
    const std::int64_t c = LastInputColumn() + 1;
    if (static_cast<double>(rows) * static_cast<double>(c * c) * deep > 5e7) {
        WriteLog("Колонок для обработки: " + Format("%d", {CombinedCount(c, deep)}), 0);
    }
}

// The candidate being tried, turned into the given combination.
TColumnSet Candidate(TColumnSet set, std::int32_t c1, std::int32_t c2, std::int32_t c3,
                     std::int32_t operacija) {
    set.Col1 = c1;
    set.Col2 = c2;
    set.Col3 = c3;
    set.Operacija = operacija;
    return set;
}

// Whether the combined candidates of the node may leave out those whose cost
// alone keeps them from winning. Leaving them out changes only the lowest
// impurity seen and the last candidate tried, which nothing reads unless the
// depth is chosen by time after the pairs or the regression search runs.
bool MayLeaveOutLosers(const TNodeSearch& search, bool depthChosenAfter) {
    if (depthChosenAfter && FastDeep > 0) return false;
    const std::int64_t n = search.Rows();
    return !(MLR_use > 0 && MLR_min_coll < n && n < MLR_max_coll);
}

// Adds the candidate unless its cost alone keeps it from beating the best.
void AddCandidate(std::vector<TColumnSet>& candidates, const TColumnSet& set, const TNodeSearch& search,
                  bool leaveOutLosers) {
    if (leaveOutLosers && CannotWin(static_cast<std::int32_t>(search.Rows()),
                                    ExpressionCost(set, *BigData, Derevo[search.node].Paid), search.BestRes))
        return;
    candidates.push_back(set);
}

}  // namespace

void ResetCandidate(TNodeSearch& search) {
    TColumnSet& cur = search.Cur;
    cur.Col2 = -1;
    cur.Col3 = -1;
    cur.Operacija = -1;
    cur.UseMLR = false;
    search.MLRSet = cur;
}

bool TrySingleColumns(TNodeSearch& search) {
    // A full search: what the cache offered is forgotten.
    search.CachedFound.clear();
    std::vector<TColumnSet> candidates;
    for (std::int32_t c = 0; c <= LastInputColumn(); ++c) {
        search.Cur.Col1 = c;
        candidates.push_back(search.Cur);
    }
    return search.TryAll(candidates);
}

void StartRegressionFromBestColumn(TNodeSearch& search) {
    search.MLRSet.UseMLR = true;
    search.MLRSet.Mcols.assign(1, search.BestSet.Col1);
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

// The node runs its own loops with its own decision, whatever other nodes
// write into the shared Deep meanwhile.
std::int32_t DepthAfterSingles(const TNodeSearch& search, double duration) {
    if (FastDeep <= 0) return Deep.load();
    const std::int32_t deep = FastDeepAfterSingles(search.BestEntrop, LastInputColumn(), duration);
    Deep.store(deep);
    return deep;
}

std::int32_t DepthAfterPairs(const TNodeSearch& search, std::int32_t deep, double duration) {
    if (FastDeep <= 0) return deep;
    deep = FastDeepAfterPairs(search.BestEntrop, LastInputColumn(), duration);
    Deep.store(deep);
    return deep;
}

bool TryPairs(TNodeSearch& search, std::int32_t deep) {
    LogCombinedCount(search.Rows(), deep);
    const std::int32_t last = LastInputColumn();
    const bool leaveOutLosers = MayLeaveOutLosers(search, true);
    std::vector<TColumnSet> candidates;
    for (std::int32_t p = 1; p <= std::min(deep, 2); ++p) {
        for (std::int32_t i = 0; i <= last; ++i) {
            for (std::int32_t j = i; j <= last; ++j)
                AddCandidate(candidates, Candidate(search.Cur, i, j, -1, p - 1), search, leaveOutLosers);
        }
    }
    return candidates.empty() || search.TryAll(candidates);
}

bool TryTriples(TNodeSearch& search, std::int32_t deep) {
    const std::int32_t last = LastInputColumn();
    const bool leaveOutLosers = MayLeaveOutLosers(search, false);
    std::vector<TColumnSet> candidates;
    for (std::int32_t p = 3; p <= std::min(deep, 4); ++p) {
        for (std::int32_t i = 0; i <= last; ++i) {
            for (std::int32_t j = i; j <= last; ++j) {
                for (std::int32_t k = j; k <= last; ++k)
                    AddCandidate(candidates, Candidate(search.Cur, i, j, k, p - 3), search, leaveOutLosers);
            }
        }
    }
    return candidates.empty() || search.TryAll(candidates);
}

void TryRegressionSets(TNodeSearch& search) {
    const std::int64_t n = search.Rows();
    if (!(search.BestEntrop > 0.02 && MLR_use > 0 && MLR_min_coll < n && n < MLR_max_coll)) return;
    // A failed regression stage costs the node only its regression
    // candidates: it goes on with the best found so far.
    try {
        TryMLRCacheSets(search);
        DoMLRgreedy(search.MLRSet, search.node, MLR_level, search.CurRes, search.BestEntrop, search.BestRes,
                    search.BestSet);
    } catch (const std::exception& error) {
        WriteLog(std::string("308 Error in MLR: ") + error.what(), 4);
    }
}

void RememberRegressionSet(const TColumnSet& best) {
    if (IsMLRColumnSet(best)) AddToMLRCache(best);
}

}  // namespace zelvan
