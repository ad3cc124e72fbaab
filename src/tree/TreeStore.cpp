#include "tree/TreeStore.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "base/Utf16.h"
#include "base/funcU.h"
#include "tree/BuildTuning.h"

namespace zelvan {

namespace {

// One writer at a time makes nodes; readers need no lock.
std::mutex GrowLock;

// Set by a claim that found no free node; cleared by ResetDerevo.
std::atomic<bool> StoreFull{false};

// Every node below it has been claimed since the last reset. Nodes go free
// only at a reset, so claims start their scan here: a tree of many
// thousand nodes would otherwise pay a scan of all the claimed ones for
// each new node.
std::atomic<std::size_t> ClaimedBelow{0};

// The scan that claimed node `claimed` found every node before it taken.
void NoteClaimed(std::size_t claimed) {
    std::size_t below = ClaimedBelow.load();
    while (below < claimed + 1 && !ClaimedBelow.compare_exchange_weak(below, claimed + 1)) {
    }
}

void MarkFree(TRecUzelDereva& node) {
    node.status.store(kNodeFree);
    // A stopped build leaves its unfinished nodes' sorted columns behind.
    node.Sorted = {};
    node.OtvetLess = -1;
    node.OtvetGreat = -1;
    node.NoSplit = false;
}

// The nodes the tuning's memory for the store holds.
std::size_t StoreNodeLimit() {
    return std::min(BuildTuning.NodeStoreBytes / TDerevo::NodeBytes(), kDerevoMaxNodes);
}

}  // namespace

bool HasUsableRule(const TRecUzelDereva& node) { return Utf8ToUtf16(node.Pravilo).size() >= 2; }

TDerevo::~TDerevo() {
    static_assert(PageStart(kPages) >= kDerevoMaxNodes, "the pages hold every node index");
    for (std::size_t page = 0; page < kPages; ++page) {
        const TBlockTable blocks = pages_[page].load();
        if (blocks == nullptr) continue;
        for (std::size_t b = 0; b < PageBlocks(page); ++b) delete[] blocks[b].load();
        delete[] blocks;
    }
}

bool TDerevo::Grow(std::size_t count) {
    std::lock_guard<std::mutex> lock(GrowLock);
    const std::size_t before = size_.load();
    std::size_t made = before;
    count = std::min(count, kDerevoMaxNodes);
    try {
        while (made < count) {
            const std::size_t page = PageOf(made);
            if (pages_[page].load() == nullptr)
                pages_[page].store(new std::atomic<TNode*>[PageBlocks(page)] {});
            const std::size_t k = made - PageStart(page);
            const std::size_t nodes = std::min({kBlockNodes, PageNodes(page) - k, kDerevoMaxNodes - made});
            TNode* block = new TNode[nodes]{};
            for (std::size_t n = 0; n < nodes; ++n) MarkFree(block[n]);
            pages_[page].load()[k / kBlockNodes].store(block, std::memory_order_release);
            made += nodes;
            size_.store(made, std::memory_order_release);
        }
    } catch (const std::bad_alloc&) {
        // The nodes made so far stay; the caller finds the store full.
    }
    return made > before;
}

void ResetDerevo() {
    Derevo.Grow(1);
    for (std::size_t i = 0; i < Derevo.size(); ++i) MarkFree(Derevo[i]);
    StoreFull.store(false);
    ClaimedBelow.store(0);
}

std::int32_t FindFreeDerevoRec() {
    const std::size_t limit = StoreNodeLimit();
    std::size_t from = ClaimedBelow.load();
    do {
        const std::size_t count = std::min(Derevo.size(), limit);
        for (std::size_t i = from; i < count; ++i) {
            std::atomic<std::int32_t>& status = Derevo[i].status;
            // A plain read first: a full store is scanned often, and a failed
            // compare-and-swap costs far more than a load.
            if (status.load(std::memory_order_relaxed) != kNodeFree) continue;
            std::int32_t expected = kNodeFree;
            if (status.compare_exchange_strong(expected, kNodeTaken)) {
                NoteClaimed(i);
                return static_cast<std::int32_t>(i);
            }
        }
        // The new nodes are searched next.
        from = std::max(from, count);
    } while (from < limit && (Derevo.Grow(from + 1) || from < Derevo.size()));
    StoreFull.store(true);
    WriteLog("Ошабка FindFreeDerevoRec, не найден свободный узел дерева", 5);
    return -1;
}

bool DerevoFull() { return StoreFull.load(); }

TPaidColumns PaidOnPathTo(std::int32_t nodeIdx, bool oncePerRow) {
    if (!oncePerRow) return {};
    TPaidColumns paid = TPaidColumns::OncePerRow();
    // A path is never longer than the store; the bounds keep broken links
    // from looping or leaving the store.
    for (std::size_t steps = 0; nodeIdx != 0 && steps < Derevo.size(); ++steps) {
        // Steps up before adding, so the node's own Column is left out: for 7 under 3 under 0, the
        // columns of 3 and 0 are added.
        nodeIdx = Derevo[static_cast<std::size_t>(nodeIdx)].PredokIdx;
        if (nodeIdx < 0 || static_cast<std::size_t>(nodeIdx) >= Derevo.size()) break;
        paid.Add(Derevo[static_cast<std::size_t>(nodeIdx)].Column);
    }
    return paid;
}

void InitNodeRows(std::int32_t node, std::int32_t first, std::int32_t last) {
    TNodeRows& data = Derevo[node].data;
    data.clear();
    // Both ends count: 5..7 gives three rows. With last below first the node stays empty and
    // RowCount becomes 0.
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

// Needs at least one counted row, as a zero total makes the result NaN. The sum is 64-bit so that
// 32-bit counts cannot overflow it.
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
            // Answering one class, the leaf's mistakes are the two leaves' together.
            const std::int64_t miss = node.MissLess + node.MissGreat;
            for (const TBranch& branch : {LessBranch(parent), GreatBranch(parent)}) {
                if (branch.Idx == i)
                    branch.SetLeaf(cls, HistogrammShare(node.Histogramm, cls), node.Histogramm[cls], miss);
            }
            node.OtvetLess = -1;
            node.OtvetGreat = -1;
            changed = true;
        }
    }
}

}  // namespace zelvan
