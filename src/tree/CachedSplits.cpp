#include "tree/CachedSplits.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "data/HashMinSys.h"
#include "data/SplitResultCache.h"
#include "tree/NodeStages.h"
#include "tree/SplitSearch.h"
#include "tree/TreeStore.h"

namespace zelvan {

namespace {

// Nodes of at most 1/kCacheShare of the training rows never use the cache: for
// them a full search is cheap, and merging their signature would not be.
constexpr std::int64_t kCacheShare = 64;

bool ConsultsCache(const TNodeSearch& search) {
    return BigData->Cached &&
           search.Rows() > static_cast<std::int64_t>(BigData->MainArr.size()) / kCacheShare;
}

// Whether a remembered set may be tried in this node: not on the column its
// parent split on, not on the best column found so far, and only on a column
// the table has (the file may come from a table of another shape).
bool WorthTrying(const TNodeSearch& search, const TColumnSet& set) {
    if (search.node != 0 && set.Col1 == Derevo[Derevo[search.node].PredokIdx].Column.Col1) return false;
    if (set.Col1 == search.BestSet.Col1) return false;
    return set.Col1 >= 0 && set.Col1 <= BigData->ColLearn;
}

// Offers the suggestions in their order, each tried only while its column is
// not the best so far, as if each were scored in its turn. Their columns
// (entries hold plain columns: made after the single columns, or read from
// the file) are scored first, each once and together, on several threads for
// a large node; a single one that the node goes straight to its division with
// is scored on the node's rows, which then need no second fill and sort.
// False when the build is stopping.
bool TrySuggestions(TNodeSearch& search) {
    std::vector<TColumnSet> sets;
    for (const std::int32_t idx : search.CachedFound) {
        const TColumnSet& set = CachedRecs[static_cast<std::size_t>(idx)].colset;
        if (WorthTrying(search, set) && std::find(sets.begin(), sets.end(), set) == sets.end())
            sets.push_back(set);
    }
    std::vector<TCandidateScore> outcomes(sets.size());
    if (sets.size() == 1 && OnlyDivisionFollowsSingles(search)) {
        if (!search.ScoreOnRows(sets[0], outcomes[0])) return false;
    } else if (!sets.empty() && !search.ScoreColumns(sets, outcomes)) {
        return false;
    }

    const std::int64_t node = search.node;
    for (const std::int32_t idx : search.CachedFound) {
        TCachedRec& rec = CachedRecs[static_cast<std::size_t>(idx)];
        search.Cur = rec.colset;
        if (!WorthTrying(search, search.Cur)) continue;
        WriteLog(Format("#%d Кэшированный DoPorog колонка=%d", {node, std::int64_t{search.Cur.Col1}}), 0);
        const auto scored = std::find(sets.begin(), sets.end(), search.Cur) - sets.begin();
        const TCandidateScore& outcome = outcomes[static_cast<std::size_t>(scored)];
        search.CurRes = outcome.score;
        KeepBestCandidate(search.Cur, outcome.entrop, outcome.score, search.BestSet, search.BestRes,
                          search.BestEntrop);
        rec.KillTime.store(kCacheFullLife);
    }
    return true;
}

}  // namespace

void CalcCurrentHashs(std::int32_t nodeIdx, std::span<std::uint32_t> hashs) {
    const TNodeRows& rows = Derevo[nodeIdx].data;
    BigData->Hashs.MergeRows(hashs, rows.size(), [&rows](std::size_t k) { return rows[k].idx; });
}

double CacheMinSimilarity(std::int64_t rows) {
    const float r = static_cast<float>(rows);
    return 1.0 / (std::log10(static_cast<double>(r)) + 0.3) + 0.3;
}

std::size_t TryCachedSplits(TNodeSearch& search) {
    if (!ConsultsCache(search)) return 0;
    const std::int64_t node = search.node;
    WriteLog(
        "Калькуляция аккумулятора кэшей #" + Format("%d", {node}) + " len=" + Format("%d", {search.Rows()}),
        0);
    search.CurrentHashs.assign(BigData->Hashs.Size(), 0);
    CalcCurrentHashs(search.node, search.CurrentHashs);
    FindSimilarCache(search.CurrentHashs, search.CachedFound, CacheMinSimilarity(search.Rows()));

    if (TrySuggestions(search) && !search.CachedFound.empty() && search.BestSet.Col1 >= 0) {
        WriteLog(Format("#%d Из кэша получили BestEntrop=%f, BestRes=%f, BestIdx=%d",
                        {node, search.BestEntrop, search.BestRes, std::int64_t{search.BestSet.Col1}}),
                 1);
    }
    return search.CachedFound.size();
}

void RememberSplit(const TNodeSearch& search) {
    // Only after a full search: the list is emptied when the single columns run.
    if (!BigData->Cached || !search.CachedFound.empty() || search.CurrentHashs.empty()) return;
    CachedRecs.Append(search.CurrentHashs, search.BestSet, kCacheFullLife);
}

}  // namespace zelvan
