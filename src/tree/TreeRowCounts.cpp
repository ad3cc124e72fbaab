#include "tree/TreeRowCounts.h"

#include "base/Utf16.h"
#include "data/BigDataUnit.h"

namespace zelvan {

std::vector<std::int64_t> TTreeRowCounts::BranchRows(std::int32_t node, bool greaterBranch) const {
    const auto& branches = greaterBranch ? greater : less;
    if (node >= 0 && static_cast<std::size_t>(node) < branches.size() &&
        !branches[static_cast<std::size_t>(node)].empty())
        return branches[static_cast<std::size_t>(node)];
    return std::vector<std::int64_t>(classes, 0);
}

TTreeRowCounts CountTreeRows(const TBigData& table) {
    TTreeRowCounts counts;
    counts.classes = static_cast<std::size_t>(MaxClass) + 1;
    counts.less.resize(Derevo.size());
    counts.greater.resize(Derevo.size());
    const std::size_t columns = static_cast<std::size_t>(table.ColLearn + 1);
    counts.columnRows.assign(columns, 0);
    // What each node is and reads, found once per node; and the last row
    // that counted each column, so a row counts a column once.
    enum class TNodeKind : std::uint8_t { Unknown, Split, NoRule };
    std::vector<TNodeKind> nodeKind(Derevo.size(), TNodeKind::Unknown);
    std::vector<std::vector<std::int32_t>> nodeColumns(Derevo.size());
    std::vector<std::int64_t> lastRow(columns, -1);
    const int classCol = table.ColLearn + 1;
    std::vector<std::int32_t> path;
    const auto addRow = [&counts](std::int32_t n, bool greaterBranch, std::int32_t cls) {
        auto& rows = (greaterBranch ? counts.greater : counts.less)[static_cast<std::size_t>(n)];
        if (rows.empty()) rows.assign(counts.classes, 0);
        ++rows[static_cast<std::size_t>(cls)];
    };
    // The tree of no split reads nothing: its rows take no branch.
    const bool noSplit = Derevo[0].NoSplit;
    for (std::int32_t i = 0; i <= table.MaxIdx; ++i) {
        const float* row = table.MainArr[static_cast<std::size_t>(i)];
        std::int32_t cls = 0;
        if (!ClassOfValue(row[classCol], cls) || cls > MaxClass) continue;
        const std::int64_t r = counts.rows++;
        if (noSplit) continue;
        path.clear();
        const TLeafPlace leaf = WalkToLeaf(row, 0, [&](std::int32_t n, const TRecUzelDereva& node) {
            path.push_back(n);
            const auto at = static_cast<std::size_t>(n);
            if (nodeKind[at] == TNodeKind::Unknown) {
                // The exports answer no class at a node without a rule, and
                // read nothing there.
                if (Utf8ToUtf16(node.Pravilo).size() < 2) {
                    nodeKind[at] = TNodeKind::NoRule;
                } else {
                    // Checked before the walk computes the node's value.
                    ExpressionCost(node.Column, table);
                    nodeColumns[at] = ColumnsRead(node.Column);
                    nodeKind[at] = TNodeKind::Split;
                }
            }
            if (nodeKind[at] == TNodeKind::NoRule) return false;
            for (const std::int32_t col : nodeColumns[at]) {
                const auto c = static_cast<std::size_t>(col);
                if (lastRow[c] != r) {
                    lastRow[c] = r;
                    ++counts.columnRows[c];
                }
            }
            return true;
        });
        // The branch taken at each node is the one leading to the next.
        for (std::size_t k = 0; k + 1 < path.size(); ++k)
            addRow(path[k], Derevo[static_cast<std::size_t>(path[k])].IdxGreat == path[k + 1], cls);
        addRow(leaf.node, leaf.greater, cls);
    }
    return counts;
}

}  // namespace zelvan
