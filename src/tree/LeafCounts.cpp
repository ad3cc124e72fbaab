/*
 * Sends each table row down the tree from node 0 and counts its class on the branch where the
 * descent ends.
 */
#include "tree/LeafCounts.h"

#include "data/BigDataUnit.h"
#include "data/ColumnSet.h"
#include "tree/TreeStore.h"

namespace zelvan {

std::vector<TLeafCounts> LeafClassCounts(const TBigData& table) {
    const auto classes = static_cast<std::size_t>(MaxClass) + 1;
    std::vector<TLeafCounts> counts(
        Derevo.size(), {std::vector<std::int64_t>(classes, 0), std::vector<std::int64_t>(classes, 0)});
    const int classCol = table.ColLearn + 1;
    // A node without a split gives no answer and holds no leaf.
    std::vector<bool> split(Derevo.size());
    // Asked once per node here, so the descent of each row only looks up a flag.
    for (std::size_t n = 0; n < split.size(); ++n) split[n] = HasUsableRule(Derevo[n]);
    for (std::int32_t i = 0; i <= table.MaxIdx; ++i) {
        const float* row = table.MainArr[static_cast<std::size_t>(i)];
        std::int32_t cls = 0;
        if (!ClassOfValue(row[classCol], cls) || cls > MaxClass) continue;
        for (std::int32_t n = 0;;) {
            const TRecUzelDereva& node = Derevo[static_cast<std::size_t>(n)];
            if (!split[static_cast<std::size_t>(n)]) break;
            // A value equal to the threshold, or a NaN, fails this test and goes to the greater
            // side: at threshold 2.5, 2.4 is less and 2.5 is not.
            const bool less = ExpressionValueDouble(row, node.Column) < node.ColumnTreshold;
            const std::int32_t child = less ? node.IdxLess : node.IdxGreat;
            // Index 0 is the root, so it can't be a child; 0, a negative index or one past the
            // store makes this branch a leaf.
            if (child <= 0 || static_cast<std::size_t>(child) >= split.size()) {
                TLeafCounts& leaf = counts[static_cast<std::size_t>(n)];
                ++(less ? leaf.less : leaf.great)[static_cast<std::size_t>(cls)];
                break;
            }
            n = child;
        }
    }
    return counts;
}

}  // namespace zelvan
