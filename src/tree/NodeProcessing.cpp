#include "tree/NodeProcessing.h"

#include <chrono>
#include <string>
#include <utility>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "tree/BuildParams.h"
#include "tree/BuildTuning.h"
#include "tree/ColumnValues.h"
#include "tree/LeafAnswer.h"
#include "tree/NodeStages.h"
#include "tree/WorkerThreads.h"

namespace zelvan {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A large less child gets a worker thread of its own; the handing thread
// goes on with the greater side.
void ProcessLessChild(std::int32_t child) {
    if (static_cast<std::int64_t>(Derevo[child].data.size()) < BuildTuning.WorkerHandOffRows) {
        DoNode(child);
    } else {
        HandOffToWorker(child, DoNode);
    }
}

// Claims a child for one side and gives it the rows. Returns -1 when the
// store is full (already logged by the claim); the rows are freed then.
std::int32_t StartChild(std::int32_t nodeIdx, TNodeRows rows, TSortedRows sorted) {
    const std::int32_t child = FindFreeDerevoRec();
    if (child < 0) return -1;
    TRecUzelDereva& target = Derevo[child];
    target.data = std::move(rows);
    target.Sorted = std::move(sorted);
    target.RowClassesSet = true;
    target.RowCount.store(static_cast<std::int32_t>(target.data.size()));
    target.PredokIdx = nodeIdx;
    return child;
}

// Frees a node's row list, the memory and not just the size, and its share
// of the sorted columns.
void ReleaseRows(TRecUzelDereva& node) {
    TNodeRows().swap(node.data);
    node.Sorted = {};
}

bool NeedsChild(const TCutSide& side) { return side.rows > MinTreeRecords && side.error >= MinError; }

// Which sides of a division get a child, asked once: the parameters may
// change while a build runs, and a side must get its rows exactly when it
// gets its child.
struct TChildSides {
    bool less;
    bool great;
    explicit TChildSides(const TNodeCut& cut) : less(NeedsChild(cut.less)), great(NeedsChild(cut.great)) {}
};

// One side of a division: a child that gets the side's rows and is processed
// by `process`, when the stopping rule left the side open (`grow`) and the
// store has a free node; otherwise a leaf answering the side's majority
// class.
void DivideSide(std::int32_t nodeIdx, const TCutSide& side, bool grow, TNodeRows rows, TSortedRows sorted,
                const TBranch& branch, const char* leafLogHead, const char* leafLogTail,
                void (*process)(std::int32_t)) {
    std::int32_t child = -1;
    if (grow) {
        branch.Otvet = -1;
        branch.Weight = -1.0;
        child = StartChild(nodeIdx, std::move(rows), std::move(sorted));
        branch.Idx = child;
    }
    if (child >= 0) {
        process(child);
        return;
    }
    branch.SetLeaf(side.cls, side.share, side.clsCount, side.miss);
    AddGood(side.clsCount);
    WriteLog(leafLogHead + Derevo[nodeIdx].Pravilo + leafLogTail + FloatToStr(side.error) + " размер " +
                 Format("%d", {side.rows}),
             0);
}

// Both answers become the node's leaf class: no side may be this small.
void RefuseSplit(TRecUzelDereva& node, const TNodeCut& cut) {
    const std::int32_t cls = LeafClass(node.Histogramm, LeafCosts());
    // The node's correct rows and mistakes are counted once, on the less side.
    LessBranch(node).SetLeaf(cls, 1.0, node.Histogramm[cls], LeafMiss(node.Histogramm, cls, LeafCosts()));
    GreatBranch(node).SetLeaf(cls, 1.0, 0, 0);
    AddGood(node.Histogramm[cls]);
    const auto n = static_cast<std::int32_t>(node.data.size());
    WriteLog(Format("Разбиение смещенное %d из %d, поэтому не разбиваем. Ответ %d ", {cut.divideIdx, n, cls}),
             0);
}

// Logs the division; when a side would be too small, makes the node's
// answers its majority class instead and returns true.
bool RefusesDivision(std::int32_t nodeIdx, const TNodeCut& cut) {
    TRecUzelDereva& node = Derevo[nodeIdx];
    WriteLog(Format("#%d ", {nodeIdx}) + node.Pravilo + " " + node.memo, 2);
    if (cut.less.rows > AbsMinTreeRecords && cut.great.rows > AbsMinTreeRecords) return false;
    RefuseSplit(node, cut);
    return true;
}

// The node's list is given up before either subtree grows: otherwise every
// node on the path from the root would hold its rows until its whole
// subtree is done. The greater child's node is still claimed only after the
// less subtree, so nodes are numbered as before.
void GrowSides(std::int32_t nodeIdx, const TNodeCut& cut, const TChildSides& children, TNodeRows lessRows,
               TNodeRows greatRows, std::pair<TSortedRows, TSortedRows> sorted) {
    TRecUzelDereva& node = Derevo[nodeIdx];
    ReleaseRows(node);
    DivideSide(nodeIdx, cut.less, children.less, std::move(lessRows), std::move(sorted.first),
               LessBranch(node), "< ", " Ветка меньше. Не продолжаем ", ProcessLessChild);
    DivideSide(nodeIdx, cut.great, children.great, std::move(greatRows), std::move(sorted.second),
               GreatBranch(node), "> ", " Ветка больше. Не продолжаем ", DoNode);
}

// The division on a column of the node's sorted columns (CutOnSortedColumn):
// the rows still lie in table order, and each side takes its own in that
// order, the less side in the list itself, its tail's memory given back.
void DivideOnSortedColumn(std::int32_t nodeIdx, const TNodeCut& cut, std::int32_t col) {
    if (RefusesDivision(nodeIdx, cut)) return;
    TRecUzelDereva& node = Derevo[nodeIdx];
    const TChildSides children(cut);
    std::pair<TSortedRows, TSortedRows> sorted;
    TNodeRows lessRows, greatRows;
    if (children.less || children.great) {
        const auto lessCount = static_cast<std::size_t>(cut.divideIdx) + 1;
        MarkSides(node.Sorted, col, lessCount);
        sorted = PartitionSortedRows(node.Sorted, lessCount);
        const std::uint8_t* sides = node.Sorted.Sides();
        if (children.great) greatRows.reserve(static_cast<std::size_t>(cut.great.rows));
        std::size_t kept = 0;
        for (const TSimpleVal& row : node.data) {
            if (sides[row.idx] == 0) {
                node.data[kept++] = row;
            } else if (children.great) {
                greatRows.push_back(row);
            }
        }
        if (children.less) {
            CutRowList(node.data, lessCount);
            lessRows = std::move(node.data);
        }
    }
    GrowSides(nodeIdx, cut, children, std::move(lessRows), std::move(greatRows), std::move(sorted));
}

// The best candidate divides the node; then the node is finished and its
// rows are freed.
void FinishNode(TNodeSearch& search) {
    const std::int32_t nodeIdx = search.node;
    TRecUzelDereva& node = Derevo[nodeIdx];
    // No candidate scores below the sentinel only on a degenerate table (a
    // single training row makes every cost infinite); the first column then
    // stands in so the node still ends as a leaf.
    if (search.BestSet.Col1 < 0 && !IsRegressionSet(search.BestSet)) {
        if (BigData->ColLearn < 0) throw EDataError("No input columns to split on");
        search.BestSet = TColumnSet{};
        search.BestSet.Col1 = 0;
    }
    node.Column = search.BestSet;
    // The rows may already lie cut for the winner (a node served by the
    // split-result cache); a single column of the node's sorted columns cuts
    // them in its own order; otherwise they are filled and cut for it here.
    std::int32_t cut = -1;
    if (search.RowsCutFor(node.Column, cut)) {
        if (!BuildStopping()) DivideNode(nodeIdx, DescribeCut(node, cut));
    } else if (node.Sorted && IsSingleColumnSet(node.Column)) {
        const TNodeCut sortedCut = CutOnSortedColumn(node, node.Column);
        if (!BuildStopping()) DivideOnSortedColumn(nodeIdx, sortedCut, node.Column.Col1);
    } else {
        FillFromColumn(nodeIdx, node.Column);
        if (!BuildStopping()) DivideNode(nodeIdx, DescribeCut(node, CutNodeRows(node)));
    }
    node.status.store(kNodeFinished);
    SignalBuildProgress();
    WriteLog(Format("Завершение %d", {nodeIdx}), 0);
    ReleaseRows(node);
    node.RowCount.store(0);
}

}  // namespace

void DoNode(std::int32_t nodeIdx) {
    Derevo[nodeIdx].status.store(kNodeTaken);
    TNodeSearch search(nodeIdx);

    const std::size_t cachedFound = TryCachedSplits(search);
    ResetCandidate(search);
    const Clock::time_point start = Clock::now();
    if (cachedFound == 0 || search.BestSet.Col1 < 0) {
        if (!TrySingleColumns(search)) return;
    }
    RememberSplit(search);
    const double duration = SecondsSince(start) + 0.1;
    StartRegressionFromBestColumn(search);

    std::int32_t deep = DepthAfterSingles(search, duration);
    if (deep > 0) {
        if (!TryPairs(search, deep)) return;
        deep = DepthAfterPairs(search, deep, duration);
        if (!TryTriples(search, deep)) return;
    }
    TryRegressionSets(search);
    if (search.BestSet.UseMLR) RememberRegressionSet(search.BestSet);

    FinishNode(search);
}

void DivideNode(std::int32_t nodeIdx, const TNodeCut& cut) {
    if (RefusesDivision(nodeIdx, cut)) return;
    TRecUzelDereva& node = Derevo[nodeIdx];
    // The sorted columns are divided while the rows still lie as the cut
    // found them. The greater side's rows are copied out; the less side, the
    // front of the sorted list, keeps the list itself, its tail's memory
    // given back.
    const auto lessCount = static_cast<std::size_t>(cut.divideIdx) + 1;
    const TChildSides children(cut);
    std::pair<TSortedRows, TSortedRows> sorted;
    if (node.Sorted && (children.less || children.great)) {
        MarkSides(node.Sorted, node.data.data(), lessCount);
        sorted = PartitionSortedRows(node.Sorted, lessCount);
    }
    TNodeRows lessRows, greatRows;
    if (children.great) greatRows.assign(node.data.begin() + cut.divideIdx + 1, node.data.end());
    if (children.less) {
        CutRowList(node.data, lessCount);
        lessRows = std::move(node.data);
    }
    GrowSides(nodeIdx, cut, children, std::move(lessRows), std::move(greatRows), std::move(sorted));
}

}  // namespace zelvan
