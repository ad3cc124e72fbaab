#pragma once

// The node store of the tree under construction and the build state shared by
// every thread that builds.
//
// Ownership: a node is claimed by one compare-and-swap of its status and from
// then on only the claiming thread writes its fields (the parent writes the
// child's rows and PredokIdx before the child's processing starts). Status is
// atomic because the build thread polls it while workers run.

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/ColumnSet.h"
#include "data/RowTable.h"
#include "tree/SortedColumns.h"

namespace zelvan {

// Nodes of the store's first page: as many as most trees need.
inline constexpr std::int32_t kDerevoSize = 15000;
// Node indices are 32-bit: the most nodes the store can make.
inline constexpr std::size_t kDerevoMaxNodes = std::numeric_limits<std::int32_t>::max();

// Node states.
inline constexpr std::int32_t kNodeFree = -1;
inline constexpr std::int32_t kNodeTaken = 1;
inline constexpr std::int32_t kNodeFinished = 2;

// One row of a node. The value comes first so a row packs into 16 bytes:
// node row lists of millions of rows are sorted for every candidate.
struct TSimpleVal {
    double val = 0;         // value of the candidate expression for this row
    std::int32_t idx = 0;   // row index in BigData
    std::int32_t Res1 = 0;  // class of the row, 0..255
};

// A node's row list. Large lists are mapped on their own, so the memory of a
// finished node goes back to the system whichever thread frees it.
using TNodeRows = std::vector<TSimpleVal, TRowListAllocator<TSimpleVal>>;

// Row counts per class value.
using THistogrammArray = std::array<std::int32_t, 256>;

// One node of the tree. Numeric fields start at zero, as the store's new
// nodes are zeroed; ResetDerevo then marks them free.
struct TRecUzelDereva {
    std::atomic<std::int32_t> status{0};  // kNodeFree, kNodeTaken, kNodeFinished
    TNodeRows data;                       // the node's rows; emptied when finished
    // The node's rows in the order of every column, when its subtree keeps
    // them (see SortedColumns.h); given up at its division.
    TSortedRows Sorted;
    // Every row's Res1 holds its class: the rows come from the parent, whose
    // final fill read and checked them. Rows given by InitNodeRows have their
    // classes still to be read.
    bool RowClassesSet = false;
    // Size of data, kept beside it for the build thread, which reports the
    // rows of unfinished nodes while their threads work on them.
    std::atomic<std::int32_t> RowCount{0};
    TColumnSet Column;          // the chosen split expression
    double ColumnTreshold = 0;  // rows below it go to the less branch
    THistogrammArray Histogramm{};
    std::string PraviloPart1;  // expression text with its sign, without the threshold
    // What a row reaching the node has paid for above it; set when the
    // node's processing starts (see PaidOnPathTo).
    TPaidColumns Paid;
    std::int32_t Time = 0;     // cost of the expression for a row reaching the node
    std::string Pravilo;       // PraviloPart1 followed by the threshold
    std::int32_t IdxLess = 0;  // child node, -1 when the branch is a leaf
    std::int32_t IdxGreat = 0;
    std::int32_t OtvetLess = 0;  // class of a leaf branch, -1 when it has a child
    std::int32_t OtvetGreat = 0;
    double OtvetLessWeight = 0;  // share of the answered class, -1.0 with a child
    double OtvetGreatWeight = 0;
    // Training rows a leaf branch answers correctly, kept so that pruning
    // knows what each leaf is worth; unused with a child.
    std::int32_t GoodLess = 0;
    std::int32_t GoodGreat = 0;
    // What a leaf branch's mistakes on its training rows cost (LeafMiss), for
    // the pruning; unused with a child.
    std::int64_t MissLess = 0;
    std::int64_t MissGreat = 0;
    std::int32_t StatCount = 0;
    double StatMean = 0;
    double StatEntropy = 0;
    double StatMin = 0;
    double StatMax = 0;
    std::string memo;  // split-search note of the last evaluated candidate
    double EntropyAfterDivide = 0;
    double DividePoint = 0;
    std::int32_t PredokIdx = 0;  // parent node; unused for the root
    // Only the root, in the tree of no split that ends every pruning
    // sequence: every row gets NoSplitOtvet, the training rows' majority
    // class (NoSplitWeight its share), at no cost. The root's other fields
    // keep its split for the other trees of the sequence.
    bool NoSplit = false;
    std::int32_t NoSplitOtvet = 0;
    double NoSplitWeight = 0;
};

// Whether the node has a rule to export and walk: a rule shorter than two
// characters stands for a node without a split.
bool HasUsableRule(const TRecUzelDereva& node);

// One branch of a node, less or greater, as the fields that describe it.
struct TBranch {
    std::int32_t& Idx;  // child node, -1 for a leaf
    std::int32_t& Otvet;
    double& Weight;
    std::int32_t& Good;
    std::int64_t& Miss;

    // Ends the branch in a leaf answering the class with the given weight,
    // right for `good` training rows, its mistakes costing `miss` (read by
    // the pruning only with class costs).
    void SetLeaf(std::int32_t cls, double weight, std::int32_t good, std::int64_t miss = 0) const {
        Idx = -1;
        Otvet = cls;
        Weight = weight;
        Good = good;
        Miss = miss;
    }
};

inline TBranch LessBranch(TRecUzelDereva& node) {
    return {node.IdxLess, node.OtvetLess, node.OtvetLessWeight, node.GoodLess, node.MissLess};
}
inline TBranch GreatBranch(TRecUzelDereva& node) {
    return {node.IdxGreat, node.OtvetGreat, node.OtvetGreatWeight, node.GoodGreat, node.MissGreat};
}

// The node store: pages of nodes, the first of kDerevoSize nodes and each
// further one twice the size of the one before, so a page's table of blocks
// stays in proportion to the tree. Nodes are made in small blocks as the
// build claims them, so that a small tree does not pay for a page. Nodes
// never move, so references to a node stay valid for the whole run; each is
// aligned to a cache line, so neighbouring nodes worked on by different
// threads do not share one.
class TDerevo {
public:
    TDerevo() = default;
    TDerevo(const TDerevo&) = delete;
    TDerevo& operator=(const TDerevo&) = delete;
    ~TDerevo();

    // Nodes made so far; nodes 0..size()-1 may be used.
    std::size_t size() const { return size_.load(std::memory_order_acquire); }
    TRecUzelDereva& operator[](std::size_t i) { return Node(i); }
    const TRecUzelDereva& operator[](std::size_t i) const { return Node(i); }
    // Makes nodes, free and without leaf answers, until at least `count`
    // exist (at most kDerevoMaxNodes); never shrinks. Safe while other
    // threads use the nodes made before. False when none could be added,
    // the memory for them included.
    bool Grow(std::size_t count);
    // The memory one node takes in the store.
    static constexpr std::size_t NodeBytes() { return sizeof(TNode); }

private:
    struct alignas(64) TNode : TRecUzelDereva {};
    using TBlockTable = std::atomic<TNode*>*;
    static constexpr std::size_t kBlockNodes = 64;
    // Pages enough for every node index.
    static constexpr std::size_t kPages = 18;

    static constexpr std::size_t PageStart(std::size_t page) {
        return kDerevoSize * ((std::size_t{1} << page) - 1);
    }
    static constexpr std::size_t PageNodes(std::size_t page) { return std::size_t{kDerevoSize} << page; }
    static constexpr std::size_t PageBlocks(std::size_t page) {
        return (PageNodes(page) + kBlockNodes - 1) / kBlockNodes;
    }
    static std::size_t PageOf(std::size_t i) { return std::bit_width(i / kDerevoSize + 1) - 1; }

    TNode& Node(std::size_t i) const {
        const std::size_t page = PageOf(i);
        const std::size_t k = i - PageStart(page);
        return pages_[page].load(std::memory_order_acquire)[k / kBlockNodes].load(
            std::memory_order_acquire)[k % kBlockNodes];
    }

    std::array<std::atomic<TBlockTable>, kPages> pages_{};
    std::atomic<std::size_t> size_{0};
};

inline TDerevo Derevo;

// Training rows that the leaves made so far classify correctly.
inline std::atomic<std::int32_t> GoodCountTotal{0};
// Called after every new leaf with its majority count, on the thread that made it.
inline std::function<void(int)> OnDobavkaPravilnih;
// Stop request, set from the window's thread and checked by the build loops.
inline std::atomic<bool> StopBuild{false};
// Set when a thread of the build has failed; the build loops then end as
// after a stop, and the build writes no result.
inline std::atomic<bool> BuildFailed{false};

// What every build loop checks: a stop request or a failed thread.
inline bool BuildStopping() { return StopBuild.load() || BuildFailed.load(); }

// Makes sure the root exists, then marks every node made so far free with no
// leaf answers, and the store as not full. Row lists of earlier builds stay
// until reclaimed.
void ResetDerevo();

// Claims the first free node, making more nodes when every one made is in
// use; -1 (logged at level 5) when the store may grow no further: its nodes
// would take more than BuildTuning.NodeStoreBytes, or the memory for them
// is not there.
std::int32_t FindFreeDerevoRec();

// Whether a claim since the last reset found no free node, so that a branch
// that should have grown ended as a leaf.
bool DerevoFull();

// What a row reaching the node has paid for on its way: nothing ahead when
// every read is paid; paid once per row, the columns of every split above
// the node. Reads only the ancestors' Column and PredokIdx, which are fixed
// before the node is made, so any thread may call it for its own node.
TPaidColumns PaidOnPathTo(std::int32_t node, bool oncePerRow);

// Gives the node the rows first..last, in order.
void InitNodeRows(std::int32_t node, std::int32_t first, std::int32_t last);

// Class with the largest count; the lowest class wins ties, 0 for no rows.
std::int32_t HistogrammMaxIdx(const THistogrammArray& hist);

// Share of the class among all rows of the histogram.
double HistogrammShare(const THistogrammArray& hist, std::int32_t cls);

// Adds a leaf's correct rows to GoodCountTotal and notifies OnDobavkaPravilnih.
void AddGood(std::int32_t count);

// Folds every non-root node whose two branches are leaves answering the same
// class into its parent, repeating until nothing changes. Runs on the finished tree.
void MergeEqualLeaves();

}  // namespace zelvan
