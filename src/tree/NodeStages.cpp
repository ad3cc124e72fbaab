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
#include "tree/BuildTuning.h"
#include "tree/RegressionSearch.h"
#include "tree/SplitScore.h"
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
    return !RegressionFitsNode(search.Rows());
}

// Collects a stage's candidates and hands them on a chunk at a time, in the
// order they come, so that a stage of millions of triples holds a few
// thousand at once. Candidates are left out against the best score the stage
// started with, not the one its scoring has reached: then the same candidates
// are scored, in the same order, whatever the chunk size.
class TCandidateChunks {
public:
    TCandidateChunks(const TNodeSearch& search, bool leaveOutLosers, const TChunkScorer& score)
        : rows_(static_cast<std::int32_t>(search.Rows())),
          leaveOutLosers_(leaveOutLosers),
          startBestRes_(search.BestRes),
          terms_(TSplitScore::Current()),
          paid_(Derevo[search.node].Paid),
          chunkSize_(std::max<std::size_t>(1, BuildTuning.CandidateChunk)),
          score_(score) {}

    // False once the scoring has ended the stage.
    bool Add(const TColumnSet& set) {
        if (leaveOutLosers_ && terms_.CannotWin(rows_, ExpressionCost(set, *BigData, paid_), startBestRes_))
            return true;
        candidates_.push_back(set);
        return candidates_.size() < chunkSize_ || Flush();
    }

    // Scores what is still collected; false when the scoring ended the stage.
    bool Flush() {
        if (candidates_.empty()) return true;
        const bool goOn = score_(candidates_);
        candidates_.clear();
        return goOn;
    }

private:
    const std::int32_t rows_;
    const bool leaveOutLosers_;
    const double startBestRes_;
    const TSplitScore terms_;
    // Columns the rows reaching the node have already paid for.
    const TPaidColumns& paid_;
    const std::size_t chunkSize_;
    const TChunkScorer& score_;
    std::vector<TColumnSet> candidates_;
};

// The node's own search scores the chunks.
TChunkScorer ScoredBy(TNodeSearch& search) {
    return [&search](const std::vector<TColumnSet>& chunk) { return search.TryAll(chunk); };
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

// A node's decision is its own working depth: the parameter Deep stays as
// the build started with it, so the footer of the export names what the
// user set, as the JSON does.
std::int32_t DepthAfterSingles(const TNodeSearch& search, double duration) {
    if (FastDeep <= 0) return Deep.load();
    return FastDeepAfterSingles(search.BestEntrop, LastInputColumn(), duration);
}

std::int32_t DepthAfterPairs(const TNodeSearch& search, std::int32_t deep, double duration) {
    if (FastDeep <= 0) return deep;
    return FastDeepAfterPairs(search.BestEntrop, LastInputColumn(), duration);
}

bool OfferPairs(const TNodeSearch& search, std::int32_t deep, const TChunkScorer& score) {
    const std::int32_t last = LastInputColumn();
    const TColumnSet base = search.Cur;
    TCandidateChunks chunks(search, MayLeaveOutLosers(search, true), score);
    for (std::int32_t p = 1; p <= std::min(deep, 2); ++p) {
        for (std::int32_t i = 0; i <= last; ++i) {
            for (std::int32_t j = i; j <= last; ++j)
                if (!chunks.Add(Candidate(base, i, j, -1, p - 1))) return false;
        }
    }
    return chunks.Flush();
}

bool OfferTriples(const TNodeSearch& search, std::int32_t deep, const TChunkScorer& score) {
    const std::int32_t last = LastInputColumn();
    const TColumnSet base = search.Cur;
    TCandidateChunks chunks(search, MayLeaveOutLosers(search, false), score);
    for (std::int32_t p = 3; p <= std::min(deep, 4); ++p) {
        for (std::int32_t i = 0; i <= last; ++i) {
            for (std::int32_t j = i; j <= last; ++j) {
                for (std::int32_t k = j; k <= last; ++k)
                    if (!chunks.Add(Candidate(base, i, j, k, p - 3))) return false;
            }
        }
    }
    return chunks.Flush();
}

bool TryPairs(TNodeSearch& search, std::int32_t deep) {
    LogCombinedCount(search.Rows(), deep);
    return OfferPairs(search, deep, ScoredBy(search));
}

bool TryTriples(TNodeSearch& search, std::int32_t deep) {
    return OfferTriples(search, deep, ScoredBy(search));
}

bool RegressionFitsNode(std::int64_t rows) {
    return MLR_use > 0 && MLR_min_coll < rows && rows < MLR_max_coll;
}

bool OnlyDivisionFollowsSingles(const TNodeSearch& search) {
    return FastDeep <= 0 && Deep.load() <= 0 && !RegressionFitsNode(search.Rows());
}

void TryRegressionSets(TNodeSearch& search) {
    if (!(search.BestEntrop > 0.02 && RegressionFitsNode(search.Rows()))) return;
    // The fits sum over the rows in the order the search keeps them.
    search.RowsInTableOrder();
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
