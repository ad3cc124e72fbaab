#include "tree/TreeStore.h"

#include <algorithm>
#include <mutex>

#include "base/Utf16.h"
#include "base/funcU.h"

namespace zelvan {

namespace {

// One writer at a time makes nodes; readers need no lock.
std::mutex GrowLock;

void MarkFree(TRecUzelDereva& node) {
    node.status.store(kNodeFree);
    // A stopped build leaves its unfinished nodes' sorted columns behind.
    node.Sorted = {};
    node.OtvetLess = -1;
    node.OtvetGreat = -1;
}

}  // namespace

bool HasUsableRule(const TRecUzelDereva& node) { return Utf8ToUtf16(node.Pravilo).size() >= 2; }

TDerevo::~TDerevo() {
    for (std::atomic<TNode*>& block : blocks_) delete[] block.load();
}

bool TDerevo::Grow(std::size_t count) {
    std::lock_guard<std::mutex> lock(GrowLock);
    const std::size_t before = size_.load();
    std::size_t made = before;
    count = std::min<std::size_t>(count, kDerevoSize);
    while (made < count) {
        const std::size_t nodes = std::min(kBlockNodes, kDerevoSize - made);
        TNode* block = new TNode[kBlockNodes]{};
        for (std::size_t k = 0; k < nodes; ++k) MarkFree(block[k]);
        blocks_[made / kBlockNodes].store(block, std::memory_order_release);
        made += nodes;
        size_.store(made, std::memory_order_release);
    }
    return made > before;
}

void ResetDerevo() {
    Derevo.Grow(1);
    for (std::size_t i = 0; i < Derevo.size(); ++i) MarkFree(Derevo[i]);
}

std::int32_t FindFreeDerevoRec() {
    std::size_t from = 0;
    do {
        const std::size_t count = Derevo.size();
        for (std::size_t i = from; i < count; ++i) {
            std::atomic<std::int32_t>& status = Derevo[i].status;
            // A plain read first: a full store is scanned often, and a failed
            // compare-and-swap costs far more than a load.
            if (status.load(std::memory_order_relaxed) != kNodeFree) continue;
            std::int32_t expected = kNodeFree;
            if (status.compare_exchange_strong(expected, kNodeTaken)) return static_cast<std::int32_t>(i);
        }
        // Nodes freed behind the scan stay for the next claim, as before the
        // store grew; the new ones are searched next.
        from = count;
    } while (Derevo.Grow(from + 1) || from < Derevo.size());
    WriteLog("Ошабка FindFreeDerevoRec, не найден свободный узел дерева", 5);
    return -1;
}

TPaidColumns PaidOnPathTo(std::int32_t nodeIdx, bool oncePerRow) {
    if (!oncePerRow) return {};
    TPaidColumns paid = TPaidColumns::OncePerRow();
    // A path is never longer than the store; the bounds keep broken links
    // from looping or leaving the store.
    for (std::size_t steps = 0; nodeIdx != 0 && steps < Derevo.size(); ++steps) {
        nodeIdx = Derevo[static_cast<std::size_t>(nodeIdx)].PredokIdx;
        if (nodeIdx < 0 || static_cast<std::size_t>(nodeIdx) >= Derevo.size()) break;
        paid.Add(Derevo[static_cast<std::size_t>(nodeIdx)].Column);
    }
    return paid;
}

void InitNodeRows(std::int32_t node, std::int32_t first, std::int32_t last) {
    TNodeRows& data = Derevo[node].data;
    data.clear();
    if (last >= first) {
        data.resize(static_cast<std::size_t>(last - first) + 1);
        for (std::size_t k = 0; k < data.size(); ++k) {
            data[k] = TSimpleVal{0.0, first + static_cast<std::int32_t>(k), 0};
        }
    }
    Derevo[node].RowCount.store(static_cast<std::int32_t>(data.size()));
    Derevo[node].RowClassesSet = false;
    Derevo[node].Sorted = {};
}

std::int32_t HistogrammMaxIdx(const THistogrammArray& hist) {
    std::int32_t best = 0;
    for (std::int32_t k = 1; k < static_cast<std::int32_t>(hist.size()); ++k) {
        if (hist[k] > hist[best]) best = k;
    }
    return best;
}

double HistogrammShare(const THistogrammArray& hist, std::int32_t cls) {
    std::int64_t total = 0;
    for (std::int32_t count : hist) total += count;
    return static_cast<double>(hist[cls]) / static_cast<double>(total);
}

void AddGood(std::int32_t count) {
    GoodCountTotal.fetch_add(count);
    if (OnDobavkaPravilnih) OnDobavkaPravilnih(count);
}

void MergeEqualLeaves() {
    const auto count = static_cast<std::int32_t>(Derevo.size());
    bool changed = true;
    while (changed) {
        changed = false;
        for (std::int32_t i = 1; i < count; ++i) {
            TRecUzelDereva& node = Derevo[i];
            if (node.OtvetLess < 0 || node.OtvetLess != node.OtvetGreat) continue;
            const std::int32_t p = node.PredokIdx;
            if (p < 0 || p >= count) continue;
            TRecUzelDereva& parent = Derevo[p];
            const std::int32_t cls = node.OtvetLess;
            for (const TBranch& branch : {LessBranch(parent), GreatBranch(parent)}) {
                if (branch.Idx == i)
                    branch.SetLeaf(cls, HistogrammShare(node.Histogramm, cls), node.Histogramm[cls]);
            }
            node.OtvetLess = -1;
            node.OtvetGreat = -1;
            changed = true;
        }
    }
}

}  // namespace zelvan
