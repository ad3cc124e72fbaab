#include "tree/CostPruning.h"

#include <algorithm>
#include <array>

#include "base/Errors.h"
#include "data/BigDataUnit.h"
#include "tree/LeafAnswer.h"
#include "tree/TreeStore.h"

namespace zelvan {

namespace {

// Products of a row count and a cost sum exceed 64 bits on large tables.
__extension__ using TWide = __int128;

// A split of the grown tree while the sequence is made.
struct TWorkNode {
    std::int32_t parent = -1;
    std::array<std::int32_t, 2> child{-1, -1};  // less, greater; -1 for a leaf
    // Over its subtree in the current tree: training rows the leaves answer
    // right, what the leaves are worth (LeafWorth), and the sum of Time x
    // StatCount of the splits.
    std::int64_t good = 0;
    std::int64_t worth = 0;
    std::int64_t cost = 0;
    // The leaf it becomes when cut: its answer, its rows of that class, and
    // what it is worth.
    std::int32_t keptClass = 0;
    std::int32_t keptGood = 0;
    std::int64_t keptWorth = 0;
    bool split = false;  // still a split of the current tree
};

// What a leaf is worth to the pruning, more being better: the training rows
// it answers right, or with class costs the cost of its mistakes, negated.
std::int64_t LeafWorth(std::int32_t good, std::int64_t miss, const TClassCosts* costs) {
    return costs ? -miss : good;
}

class TPruner {
public:
    explicit TPruner(const TClassCosts* costs) : work_(Derevo.size()), costs_(costs) {}

    TCostPruning Run() {
        Collect();
        result_.LeafFrom.assign(Derevo.size(), kNeverLeaf);
        result_.LeafAs.assign(Derevo.size(), TPrunedLeaf{});
        rows_ = BigData ? static_cast<std::int64_t>(BigData->MainArr.size()) : 0;
        splits_ = static_cast<std::int32_t>(order_.size());
        Record();
        while (splits_ > 1) {
            const std::int32_t weakest = WeakestLink();
            result_.Trees.emplace_back();
            NoteAlpha(weakest);
            MakeLeaf(weakest);
            Record();
        }
        if (HasUsableRule(Derevo[0])) {
            result_.Trees.emplace_back();
            NoteAlpha(0);
            CutRoot();
            Record();
        }
        return std::move(result_);
    }

private:
    TWorkNode& Work(std::int32_t n) { return work_[static_cast<std::size_t>(n)]; }

    // The splits reachable from the root, in the order the export writes
    // them; a branch to node 0 or below is a leaf, as there.
    void Collect() {
        std::vector<std::int32_t> todo{0};
        while (!todo.empty()) {
            const std::int32_t n = todo.back();
            todo.pop_back();
            // A tree reaches each node once; more would mean a loop.
            if (order_.size() >= Derevo.size())
                throw EArgumentError("CostPruning: the node links form a loop");
            order_.push_back(n);
            TRecUzelDereva& node = Derevo[static_cast<std::size_t>(n)];
            TWorkNode& w = Work(n);
            w.split = true;
            w.keptClass = LeafClass(node.Histogramm, costs_);
            w.keptGood = node.Histogramm[static_cast<std::size_t>(w.keptClass)];
            w.keptWorth = LeafWorth(w.keptGood, LeafMiss(node.Histogramm, w.keptClass, costs_), costs_);
            w.cost = std::int64_t{node.Time} * node.StatCount;
            const std::array<TBranch, 2> branches{LessBranch(node), GreatBranch(node)};
            for (std::size_t side = 0; side < 2; ++side) {
                const TBranch& b = branches[side];
                if (b.Idx <= 0) {
                    w.good += b.Good;
                    w.worth += LeafWorth(b.Good, b.Miss, costs_);
                    continue;
                }
                if (static_cast<std::size_t>(b.Idx) >= Derevo.size())
                    throw EArgumentError("CostPruning: a node link leaves the tree");
                w.child[side] = b.Idx;
                Work(b.Idx).parent = n;
            }
            // The greater branch is pushed first, so the less one comes out first.
            for (const std::int32_t child : {w.child[1], w.child[0]})
                if (child > 0) todo.push_back(child);
        }
        // Children come after their parents: sums run backwards.
        for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
            const TWorkNode& w = Work(*it);
            if (w.parent < 0) continue;
            Work(w.parent).good += w.good;
            Work(w.parent).worth += w.worth;
            Work(w.parent).cost += w.cost;
        }
    }

    // Whether a cut losing `lost` rows and saving `saved` goes before the one
    // so far. A cut that loses nothing comes first whatever it saves, 0
    // included; otherwise lost / saved < bestLost / bestSaved, without dividing.
    static bool CutsBefore(TWide lost, TWide saved, TWide bestLost, TWide bestSaved) {
        if (bestLost == 0) return false;
        return lost == 0 || lost * bestSaved < bestLost * saved;
    }

    // What a cut of the node's subtree loses: the training rows its leaves
    // answer right that its kept class does not, or with class costs what
    // its mistakes cost more.
    static std::int64_t Lost(const TWorkNode& w) { return w.worth - w.keptWorth; }

    // The split below the root whose cut loses the least per unit of cost
    // saved; the first in pre-order of equal ones.
    std::int32_t WeakestLink() {
        std::int32_t best = -1;
        TWide bestLost = 0, bestSaved = 1;
        for (const std::int32_t n : order_) {
            const TWorkNode& w = Work(n);
            if (!w.split || n == 0) continue;
            const TWide lost = Lost(w);
            const TWide saved = w.cost;
            if (best < 0 || CutsBefore(lost, saved, bestLost, bestSaved)) {
                best = n;
                bestLost = lost;
                bestSaved = saved;
            }
        }
        return best;
    }

    // The threshold of cutting node n, made not to fall below the one before.
    void NoteAlpha(std::int32_t n) {
        const TWorkNode& w = Work(n);
        const std::int64_t lost = Lost(w);
        const double alpha = lost <= 0     ? 0.0
                             : w.cost == 0 ? std::numeric_limits<double>::infinity()
                                           : static_cast<double>(lost) / static_cast<double>(w.cost);
        const std::size_t k = result_.Trees.size() - 1;
        result_.Trees[k].Alpha = std::max(alpha, result_.Trees[k - 1].Alpha);
    }

    // The cut: node n becomes a leaf of its parent, answering its kept class.
    void MakeLeaf(std::int32_t n) {
        const TRecUzelDereva& node = Derevo[static_cast<std::size_t>(n)];
        TWorkNode& w = Work(n);
        const std::int64_t goodChange = w.keptGood - w.good;
        const std::int64_t worthChange = w.keptWorth - w.worth;
        const std::int64_t costChange = -w.cost;
        for (std::int32_t a = w.parent; a >= 0; a = Work(a).parent) {
            Work(a).good += goodChange;
            Work(a).worth += worthChange;
            Work(a).cost += costChange;
        }
        for (std::int32_t& child : Work(w.parent).child)
            if (child == n) child = -1;
        // Its splits leave the tree.
        std::vector<std::int32_t> todo{n};
        while (!todo.empty()) {
            TWorkNode& gone = Work(todo.back());
            todo.pop_back();
            gone.split = false;
            --splits_;
            for (const std::int32_t child : gone.child)
                if (child > 0) todo.push_back(child);
        }
        const auto tree = static_cast<std::int32_t>(result_.Trees.size()) - 1;
        result_.LeafFrom[static_cast<std::size_t>(n)] = tree;
        TRecUzelDereva& parent = Derevo[static_cast<std::size_t>(w.parent)];
        const bool less = parent.IdxLess == n;
        const TBranch grown = less ? LessBranch(parent) : GreatBranch(parent);
        const std::int32_t cls = w.keptClass;
        result_.LeafAs[static_cast<std::size_t>(n)] = {
            w.parent,
            less,
            {-1, cls, HistogrammShare(node.Histogramm, cls), w.keptGood,
             LeafMiss(node.Histogramm, cls, costs_)},
            {grown.Idx, grown.Otvet, grown.Weight, grown.Good, grown.Miss}};
        result_.Trees.back().Cut = n;
    }

    // The last cut: the root answers its kept class for every row.
    void CutRoot() {
        const TRecUzelDereva& root = Derevo[0];
        TWorkNode& w = Work(0);
        const std::int32_t cls = w.keptClass;
        w.good = w.keptGood;
        w.worth = w.keptWorth;
        w.cost = 0;
        w.split = false;
        --splits_;
        const auto tree = static_cast<std::int32_t>(result_.Trees.size()) - 1;
        result_.LeafFrom[0] = tree;
        result_.LeafAs[0] = {-1,
                             true,
                             {-1, cls, HistogrammShare(root.Histogramm, cls), w.keptGood,
                              LeafMiss(root.Histogramm, cls, costs_)},
                             {}};
        result_.Trees.back().Cut = 0;
    }

    void Record() {
        if (result_.Trees.empty()) result_.Trees.emplace_back();
        TPrunedTree& tree = result_.Trees.back();
        const TWorkNode& root = Work(0);
        tree.Splits = splits_;
        tree.TrainErrors = rows_ - root.good;
        tree.CostPerRow = rows_ > 0 ? static_cast<double>(root.cost) / static_cast<double>(rows_) : 0;
    }

    std::vector<TWorkNode> work_;
    const TClassCosts* costs_;
    std::vector<std::int32_t> order_;  // the grown tree's splits in pre-order
    std::int32_t splits_ = 0;
    std::int64_t rows_ = 0;
    TCostPruning result_;
};

}  // namespace

TCostPruning CostPruningSequence() {
    if (Derevo.size() == 0) return {};
    return TPruner(LeafCosts()).Run();
}

void ApplyPrunedTree(const TCostPruning& pruning, std::size_t tree) {
    const auto last = static_cast<std::int32_t>(tree);
    for (std::size_t n = 0; n < pruning.LeafFrom.size(); ++n) {
        if (pruning.LeafFrom[n] == kNeverLeaf) continue;
        const TPrunedLeaf& leaf = pruning.LeafAs[n];
        if (leaf.Parent < 0) {
            TRecUzelDereva& root = Derevo[n];
            root.NoSplit = pruning.LeafFrom[n] <= last;
            root.NoSplitOtvet = leaf.Leaf.Otvet;
            root.NoSplitWeight = leaf.Leaf.Weight;
            continue;
        }
        const TBranchValues& values = pruning.LeafFrom[n] <= last ? leaf.Leaf : leaf.Grown;
        TRecUzelDereva& parent = Derevo[static_cast<std::size_t>(leaf.Parent)];
        const TBranch branch = leaf.Less ? LessBranch(parent) : GreatBranch(parent);
        branch.Idx = values.Idx;
        branch.Otvet = values.Otvet;
        branch.Weight = values.Weight;
        branch.Good = values.Good;
        branch.Miss = values.Miss;
    }
    const std::int64_t rows = BigData ? static_cast<std::int64_t>(BigData->MainArr.size()) : 0;
    GoodCountTotal = static_cast<std::int32_t>(rows - pruning.Trees[tree].TrainErrors);
}

}  // namespace zelvan
