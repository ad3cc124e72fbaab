#include "tree/CachedSplits.h"

#include <cmath>
#include <vector>

#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "data/HashMinSys.h"
#include "data/SplitResultCache.h"
#include "tree/NodeStages.h"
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

}  // namespace

void CalcCurrentHashs(std::int32_t nodeIdx, std::span<std::uint32_t> hashs) {
    const TRowSignatures& rows = BigData->Hashs;
    for (const TSimpleVal& row : Derevo[nodeIdx].data)
        MergeMin(hashs, rows.Row(static_cast<std::size_t>(row.idx)));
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

    for (const std::int32_t idx : search.CachedFound) {
        TCachedRec& rec = CachedRecs[static_cast<std::size_t>(idx)];
        search.Cur = rec.colset;
        if (!WorthTrying(search, search.Cur)) continue;
        WriteLog(Format("#%d Кэшированный DoPorog колонка=%d", {node, std::int64_t{search.Cur.Col1}}), 0);
        if (!search.TryAll({search.Cur})) break;
        rec.KillTime.store(kCacheFullLife);
    }
    if (!search.CachedFound.empty() && search.BestSet.Col1 >= 0) {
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
