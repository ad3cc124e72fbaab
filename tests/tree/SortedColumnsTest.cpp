#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "TreeTestSupport.h"
#include "tree/BuildTuning.h"
#include "tree/ColumnValues.h"
#include "tree/SortedColumns.h"
#include "tree/SplitSearch.h"

namespace zelvan {
namespace {

class SortedColumnsTest : public testing::TreeTest {
protected:
    static constexpr std::int32_t kColumns[] = {0, 1, 2, 3};

    // Few distinct values, so that equal values fall on both sides of every
    // division: infinities, NaN, zeros of both signs; a wide spread; values
    // a unit in the last place apart; a constant.
    static void AwkwardTable(int rows, std::mt19937& gen) {
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float few[] = {-inf, -2.5f, -0.0f, 0.0f, 1.0f, 3.75f, inf, nan};
        std::vector<std::vector<float>> table;
        for (int i = 0; i < rows; ++i) {
            const float a = few[gen() % 8];
            const float b = static_cast<float>(static_cast<int>(gen() % 2001) - 1000) *
                            std::ldexp(1.0f, static_cast<int>(gen() % 40) - 20);
            const float d = 1.0f + static_cast<float>(gen() % 3) * std::ldexp(1.0f, -23);
            const float cls = static_cast<float>(((a > 0) + (b > 0.01f) + (d > 1.0f) + gen() % 2) % 4);
            table.push_back({a, b, 4.0f, d, cls});
        }
        MakeTable({"a", "b", "c", "d"}, table, {1, 3, 2, 5});
        MaxClass = 3;
        TreeTimePress = 7;
        EdgePenalty = 0.3;
    }

    // Each column's cut from the sorted columns must be the one the node's
    // rows give when filled and sorted: the same sides, rule and statistics.
    static void ExpectCutsAsSorting(TRecUzelDereva& node) {
        const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
        for (std::int32_t col : kColumns) {
            SCOPED_TRACE(col);
            TColumnSet set;
            set.Col1 = col;
            TRecUzelDereva sorting;
            sorting.data = node.data;
            sorting.Paid = node.Paid;
            FillNodeValues(sorting, set);
            const TNodeCut expected = DescribeCut(sorting, CutNodeRows(sorting));
            const TNodeCut cut = CutOnSortedColumn(node, set);
            EXPECT_EQ(cut.divideIdx, expected.divideIdx);
            for (const auto& [side, want] :
                 {std::pair{cut.less, expected.less}, {cut.great, expected.great}}) {
                EXPECT_EQ(side.rows, want.rows);
                EXPECT_EQ(side.cls, want.cls);
                EXPECT_EQ(side.clsCount, want.clsCount);
                EXPECT_EQ(bits(side.share), bits(want.share));
                EXPECT_EQ(bits(side.error), bits(want.error));
            }
            for (const auto& [kept, want] : {std::pair{node.ColumnTreshold, sorting.ColumnTreshold},
                                             {node.StatMin, sorting.StatMin},
                                             {node.StatMax, sorting.StatMax},
                                             {node.StatMean, sorting.StatMean},
                                             {node.StatEntropy, sorting.StatEntropy},
                                             {node.EntropyAfterDivide, sorting.EntropyAfterDivide},
                                             {node.DividePoint, sorting.DividePoint}})
                EXPECT_EQ(bits(kept), bits(want));
            EXPECT_EQ(node.Pravilo, sorting.Pravilo);
            EXPECT_EQ(node.memo, sorting.memo);
            EXPECT_EQ(node.Time, sorting.Time);
            EXPECT_EQ(node.StatCount, sorting.StatCount);
            EXPECT_EQ(node.Histogramm, sorting.Histogramm);
        }
    }

    // Every column of `node` scored from its sorted columns must be, bit for
    // bit, the score of sorting the column anew, and cut it alike. Then its rows are divided
    // at random, the sorted columns with them, and so on `levels` deep.
    static void ExpectSortedScoresAsSorting(TRecUzelDereva& node, int levels, std::mt19937& gen) {
        SCOPED_TRACE(node.data.size());
        TCandidateScore sorting[4];
        ASSERT_TRUE(ScoreColumnCandidates(node, kColumns, 4, true, sorting));
        const THistogrammArray hist = SortedRowsHistogramm(node.Sorted);
        const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
        for (std::int32_t col : kColumns) {
            const TCandidateScore kept = ScoreSortedColumn(node, col, hist);
            EXPECT_EQ(bits(kept.score), bits(sorting[col].score)) << col;
            EXPECT_EQ(bits(kept.entrop), bits(sorting[col].entrop)) << col;
        }
        ExpectCutsAsSorting(node);
        if (levels == 0 || node.data.size() < 2) return;
        // The less side first, as a cut leaves the rows.
        std::shuffle(node.data.begin(), node.data.end(), gen);
        const std::size_t less = 1 + gen() % (node.data.size() - 1);
        MarkSides(node.Sorted, node.data.data(), less);
        const auto [lessShare, greatShare] = PartitionSortedRows(node.Sorted, less);
        TRecUzelDereva lessChild, greatChild;
        lessChild.data.assign(node.data.begin(), node.data.begin() + static_cast<std::ptrdiff_t>(less));
        greatChild.data.assign(node.data.begin() + static_cast<std::ptrdiff_t>(less), node.data.end());
        lessChild.Sorted = lessShare;
        greatChild.Sorted = greatShare;
        for (TRecUzelDereva* child : {&lessChild, &greatChild}) {
            SortRowsInTableOrder(child->data);
            ExpectSortedScoresAsSorting(*child, levels - 1, gen);
        }
    }
};

// Sizes for the comparison sort and the radix sorts in 8- and 11-bit digits.
TEST_F(SortedColumnsTest, ColumnsKeptThroughDivisionsScoreAndCutAsSortingAnew) {
    std::mt19937 gen(5);
    BuildTuning.SortedColumnsShare = 4;
    for (const int rows : {9, 300, 5000, 40000}) {
        SCOPED_TRACE(rows);
        AwkwardTable(rows, gen);
        TRecUzelDereva root;
        InitNodeRows(0, 0, BigData->MaxIdx);
        root.data = Derevo[0].data;
        ASSERT_TRUE(FillNodeClasses(root));
        root.Sorted = TSortedColumns::Make(4, root.data.size(), MaxClass);
        ASSERT_TRUE(root.Sorted);
        TCandidateScore scores[4];
        ASSERT_TRUE(ScoreColumnCandidates(root, kColumns, 4, true, scores, root.Sorted.columns.get()));
        ExpectSortedScoresAsSorting(root, 5, gen);
    }
}

// The budget is a share of the table's values and an allowance, shared by
// every set of sorted columns alive; a class must fit a byte.
TEST_F(SortedColumnsTest, MadeWithinTheBudgetAndTheItemsWidth) {
    std::mt19937 gen(7);
    AwkwardTable(1000, gen);  // 5 columns of 1000 rows, 20,000 bytes of values
    BuildTuning.SortedColumnsShare = 0.5;
    BuildTuning.SortedColumnsAllowance = 0;
    const std::size_t made = SortedColumnsFigures().made;
    {
        const TSortedRows first = TSortedColumns::Make(4, 600, 3);  // 9,600 bytes of 10,000
        EXPECT_TRUE(first);
        EXPECT_FALSE(TSortedColumns::Make(4, 50, 3));
        EXPECT_FALSE(TSortedColumns::Make(4, 600, 256));
        BuildTuning.SortedColumnsAllowance = 400;
        const TSortedRows second = TSortedColumns::Make(4, 50, 3);  // 800 bytes of the 10,400
        EXPECT_TRUE(second);
        EXPECT_FALSE(TSortedColumns::Make(1, 1, 3));
    }
    EXPECT_TRUE(TSortedColumns::Make(4, 600, 255));  // the first ones' bytes came back
    EXPECT_EQ(SortedColumnsFigures().made, made + 3);
    // No share keeps none, whatever the allowance.
    BuildTuning.SortedColumnsShare = 0;
    EXPECT_FALSE(TSortedColumns::Make(1, 1, 0));
}

}  // namespace
}  // namespace zelvan
