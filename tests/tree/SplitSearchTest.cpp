#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "TreeTestSupport.h"
#include "base/Errors.h"
#include "base/NumberText.h"
#include "tree/ColumnValues.h"
#include "tree/SplitSearch.h"

namespace zelvan {
namespace {

class SplitSearchTest : public testing::TreeTest {
protected:
    static TColumnSet Column(std::int32_t c) {
        TColumnSet s;
        s.Col1 = c;
        return s;
    }
    // Values of column 0 into the root, then the evaluation-mode search.
    static const TRecUzelDereva& Evaluate(const std::vector<float>& x, const std::vector<float>& cls) {
        MakeColumn(x, cls);
        StartRoot();
        FillFromColumn(0, Column(0));
        DoDivide(0);
        return Derevo[0];
    }
};

TEST_F(SplitSearchTest, CutsOfSmallColumns) {
    const struct {
        const char* name;
        std::vector<float> x, cls;
        double entropy, dividePoint, threshold;
        const char* memo;
    } cases[] = {
        // Sorted: 1 2 2 3 with classes 0 0 1 1. Cuts after 0 and after 2 both
        // sum to -1 - 5/3; no cut between the two 2s; the earlier cut stays.
        {"equal impurities",
         {3, 2, 1, 2},
         {1, 0, 0, 1},
         (4 + (-1 - 5.0 / 3)) / 4,
         0.0,
         2.0,
         "Entrop 0.333. Divide at 0 of 4 (0); "},
        // Sorted 1 2 5 5 5 with classes 0 0 {0 1 1}: a pure cut would fall
        // inside the run of 5s; the best allowed one is after position 1.
        {"equal values",
         {5, 1, 5, 2, 5},
         {1, 0, 0, 0, 1},
         (5 + (-2 - 5.0 / 3)) / 5,
         1.0 / 4,
         5.0,
         "Entrop 0.267. Divide at 1 of 5 (0.2); "},
        {"all values equal",
         {7, 7, 7, 7, 7},
         {0, 1, 0, 1, 1},
         (5 + 9e99) / 5,
         -1.0 / 4,
         7.0,
         "Entrop 1.8E099. Divide at -1 of 5 (-0.2); "},
        {"single row", {4}, {1}, 1 + 9e99, -1.0, 4.0, "Entrop 9E099. Divide at -1 of 1 (-1); "},
        {"pure node", {4, 1, 3, 2}, {1, 1, 1, 1}, 0.0, 0.0, 2.0, "Entrop 0. Divide at 0 of 4 (0); "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TRecUzelDereva& node = Evaluate(c.x, c.cls);
        EXPECT_DOUBLE_EQ(node.EntropyAfterDivide, c.entropy);
        EXPECT_DOUBLE_EQ(node.DividePoint, c.dividePoint);
        EXPECT_EQ(node.ColumnTreshold, c.threshold);
        EXPECT_EQ(node.Pravilo, "x<" + FloatToStr(c.threshold));
        EXPECT_EQ(node.memo, c.memo);
        EXPECT_EQ(node.StatMin, *std::min_element(c.x.begin(), c.x.end()));
        EXPECT_EQ(node.StatMax, *std::max_element(c.x.begin(), c.x.end()));
        for (std::size_t i = 0; i + 1 < node.data.size(); ++i)
            EXPECT_LE(node.data[i].val, node.data[i + 1].val);
    }
}

TEST_F(SplitSearchTest, NoCutBeforeAValueThatIsNotFinite) {
    // Sorted 1 2 INF NaN with classes 0 0 1 1: the pure cut would read x<INF,
    // the one after it x<NAN; the only cut left is after position 0.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TRecUzelDereva& node = Evaluate({nan, 2, inf, 1}, {1, 0, 1, 0});
    EXPECT_EQ(node.data[2].val, inf);
    EXPECT_TRUE(std::isnan(node.data[3].val));
    EXPECT_EQ(node.memo, "Entrop 0.333. Divide at 0 of 4 (0); ");
    EXPECT_EQ(node.Pravilo, "x<2");
    // Without any cut the threshold of a NaN column is no number either.
    EXPECT_EQ(Evaluate({nan, nan}, {0, 1}).Pravilo, "x<0");
}

TEST_F(SplitSearchTest, MemoDividesByRowCountAndDividePointByRowCountLessOne) {
    std::vector<float> x, cls;
    for (int i = 0; i < 200; ++i) {
        x.push_back(static_cast<float>(199 - i));
        cls.push_back(199 - i <= 60 ? 0.0f : 1.0f);
    }
    const TRecUzelDereva& node = Evaluate(x, cls);
    EXPECT_EQ(node.memo, "Entrop 0. Divide at 60 of 200 (0.3); ");
    EXPECT_EQ(node.DividePoint, 60.0 / 199);
    EXPECT_EQ(node.Pravilo, "x<61");
}

TEST_F(SplitSearchTest, TwoRowsPayTheFullEdgePenalty) {
    MakeColumn({2, 1}, {1, 0});
    StartRoot();
    TColumnSet best;
    double res = 0, bestRes = 9e99, bestEntrop = 9e99;
    EXPECT_TRUE(DoPorog(Column(0), 0, res, best, bestRes, bestEntrop));
    EXPECT_EQ(Derevo[0].DividePoint, 0.0);
    EXPECT_EQ(bestEntrop, 0.0);
    // No impurity, the cost share sqrt(2 / 1) of one unit, the whole penalty.
    EXPECT_EQ(res, (0.0 + std::sqrt(2.0) * 1 / 400) + 0.1);
    EXPECT_EQ(bestRes, res);
    EXPECT_EQ(best, Column(0));
}

TEST_F(SplitSearchTest, EdgeTerm) {
    EdgePenalty = 0.5;
    const struct {
        double d, expected;
    } cases[] = {
        {0.0, 0.5}, {1.0, 0.5},          {0.25, 0.0},         {0.75, 0.0},           {0.5, 0.0},
        {0.3, 0.0}, {0.2, 0.5 * 0.0016}, {0.8, 0.5 * 0.0016}, {0.125, 0.5 * 0.0625},
    };
    for (const auto& c : cases) EXPECT_NEAR(EdgeTerm(c.d), c.expected, 1e-17) << "d=" << c.d;
}

TEST_F(SplitSearchTest, CandidateScoreAddsImpurityCostAndEdge) {
    MakeColumn(std::vector<float>(101, 0), std::vector<float>(101, 0));  // MaxIdx 100
    TreeTimePress = 2;
    EdgePenalty = 0.5;
    TRecUzelDereva& node = Derevo[3];
    node.EntropyAfterDivide = 0.125;
    node.StatCount = 25;
    node.Time = 3;
    node.DividePoint = 0.2;
    // sqrt(25 / 100) * 3 / 2 = 0.75, the edge 0.5 * 0.2^4.
    EXPECT_NEAR(CandidateScore(node), 0.125 + 0.75 + 0.0008, 1e-15);
    node.DividePoint = 0.6;
    EXPECT_EQ(CandidateScore(node), 0.875);
    // Added left to right: with 0.1, 0.2 and 0.3 the grouping shows in the last bit.
    node.EntropyAfterDivide = 0.1;
    node.Time = 2;
    TreeTimePress = 5;
    EdgePenalty = 0.3;
    node.DividePoint = 0;
    EXPECT_EQ(CandidateScore(node), (0.1 + 0.2) + 0.3);
    EXPECT_NE(CandidateScore(node), 0.1 + (0.2 + 0.3));
}

// A candidate is left out only when its cost term alone reaches the best
// score: no cut, however pure, could then score strictly below it.
TEST_F(SplitSearchTest, CannotWinOnlyOnCostAlone) {
    MakeColumn(std::vector<float>(101, 0), std::vector<float>(101, 0));  // MaxIdx 100
    TreeTimePress = 2;
    // Cost terms: sqrt(25 / 100) * 3 / 2 = 0.75 and sqrt(100 / 100) * 3 / 2 = 1.5.
    EXPECT_EQ(CostTerm(25, 3), 0.75);
    EXPECT_TRUE(CannotWin(25, 3, 0.7));
    EXPECT_FALSE(CannotWin(25, 3, 0.75));  // a perfect cut would tie, not win; the margin keeps it
    EXPECT_FALSE(CannotWin(25, 3, 0.8));
    EXPECT_TRUE(CannotWin(100, 3, 1.4));
    EXPECT_FALSE(CannotWin(100, 3, 9e99));  // nothing found yet
}

TEST_F(SplitSearchTest, EqualScoresKeepTheFirstCandidate) {
    // x and y are identical, z separates the classes perfectly but costs
    // so much that it loses; its impurity still lowers BestEntrop.
    MakeTable({"x", "y", "z"},
              {{1, 1, 0, 0}, {2, 2, 1, 1}, {3, 3, 0, 0}, {4, 4, 1, 1}, {5, 5, 1, 1}, {6, 6, 0, 0}},
              {2, 2, 1000});
    StartRoot();
    TreeTimePress = 1;
    TColumnSet best;
    double res = 0, bestRes = 9e99, bestEntrop = 9e99;
    EXPECT_TRUE(DoPorog(Column(0), 0, res, best, bestRes, bestEntrop));
    const double first = res;
    const double firstEntrop = bestEntrop;
    EXPECT_GT(firstEntrop, 0.0);
    EXPECT_FALSE(DoPorog(Column(1), 0, res, best, bestRes, bestEntrop));
    EXPECT_EQ(res, first);
    EXPECT_FALSE(DoPorog(Column(2), 0, res, best, bestRes, bestEntrop));
    EXPECT_GT(res, first);
    EXPECT_EQ(best, Column(0));
    EXPECT_EQ(bestRes, first);
    EXPECT_EQ(bestEntrop, 0.0);
}

TEST_F(SplitSearchTest, StopRequestLeavesTheNodeAlone) {
    MakeColumn({2, 1, 3}, {1, 0, 1});
    StartRoot();
    FillFromColumn(0, Column(0));
    Derevo[0].DividePoint = 42;
    StopBuild = true;
    DoDivide(0);
    EXPECT_EQ(Derevo[0].DividePoint, 42);
    EXPECT_EQ(Derevo[0].memo, "");
    EXPECT_EQ(Derevo[0].data[0].val, 2.0);  // not even sorted
    TColumnSet best;
    double res = 0, bestRes = 9e99, bestEntrop = 9e99;
    EXPECT_FALSE(DoPorog(Column(0), 0, res, best, bestRes, bestEntrop));
    EXPECT_EQ(best.Col1, -1);
    EXPECT_EQ(bestRes, 9e99);
}

TEST_F(SplitSearchTest, ImpurityLooksAtClassesUpToMaxClass) {
    THistogrammArray h{};
    EXPECT_EQ(HistogrammImpurity(h), 0.0);
    h[0] = 2;
    h[1] = 1;
    h[5] = 3;  // beyond MaxClass 1
    EXPECT_EQ(HistogrammImpurity(h), -(4.0 / 3 + 1.0 / 3));
    MaxClass = 5;
    EXPECT_EQ(HistogrammImpurity(h), -(4.0 / 6 + 1.0 / 6 + 9.0 / 6));
}

// Sorts a copy of the rows with SortNodeRows and checks it is ordered by
// value and holds every row once, unchanged.
TNodeRows ExpectSortedCopy(const TNodeRows& rows) {
    TNodeRows sorted = rows;
    SortNodeRows(sorted);
    EXPECT_EQ(sorted.size(), rows.size());
    if (sorted.size() != rows.size()) return sorted;
    // Row indices are 0..size-1 in any order.
    std::vector<const TSimpleVal*> byIdx(rows.size());
    for (const TSimpleVal& r : rows) byIdx[static_cast<std::size_t>(r.idx)] = &r;
    std::vector<bool> seen(rows.size(), false);
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        const auto original = static_cast<std::size_t>(sorted[k].idx);
        const bool whole = (k == 0 || sorted[k - 1].val <= sorted[k].val) && !seen[original] &&
                           sorted[k].val == byIdx[original]->val && sorted[k].Res1 == byIdx[original]->Res1;
        if (!whole) {
            ADD_FAILURE() << "position " << k << " out of order, repeated or changed";
            break;
        }
        seen[original] = true;
    }
    return sorted;
}

// Values of both signs, zeros of both signs, many duplicates and a wide
// spread of magnitudes.
TNodeRows MixedRows(std::int32_t size) {
    std::mt19937 gen(5);
    TNodeRows rows;
    for (std::int32_t i = 0; i < size; ++i) {
        const int v = static_cast<int>(gen() % 300) - 150;
        const double magnitude = (gen() % 4 == 0) ? 1e-7 * (gen() % 1000) : 1e6;
        rows.push_back(
            {v == 0 && i % 2 == 0 ? -0.0 : v * magnitude, i, static_cast<std::int32_t>(gen() % 7)});
    }
    return rows;
}

TEST_F(SplitSearchTest, SortOrdersRowsByValueKeepingThemWhole) {
    EXPECT_EQ(CompareSimpleVal({1.0, 0, 0}, {2.0, 1, 0}), -1);
    EXPECT_EQ(CompareSimpleVal({2.0, 0, 0}, {1.0, 1, 0}), 1);
    EXPECT_EQ(CompareSimpleVal({2.0, 0, 0}, {2.0, 1, 1}), 0);

    // Sizes for each sequential sorting method.
    for (std::int32_t size : {100, 5000, 70000}) {
        SCOPED_TRACE(size);
        ExpectSortedCopy(MixedRows(size));
    }
    // A part of the list only.
    TNodeRows part = {{9, 0, 0}, {3, 1, 0}, {2, 2, 0}, {1, 3, 0}, {0, 4, 0}};
    QuickSortVals(part, 1, 3);
    EXPECT_EQ(part[0].val, 9);
    EXPECT_EQ(part[1].val, 1);
    EXPECT_EQ(part[3].val, 3);
    EXPECT_EQ(part[4].val, 0);
}

// The plain scan: every cut between different values, exact sums, the first
// of equal sums kept.
std::int32_t PlainBestCut(const TNodeRows& data, const THistogrammArray& all) {
    THistogrammArray less{}, great = all;
    double best = 9e99;
    std::int32_t divideIdx = -1;
    for (std::size_t i = 0; i + 1 < data.size(); ++i) {
        ++less[data[i].Res1];
        --great[data[i].Res1];
        if (data[i].val != data[i + 1].val) {
            const double sum = HistogrammImpurity(less) + HistogrammImpurity(great);
            if (sum < best) {
                best = sum;
                divideIdx = static_cast<std::int32_t>(i);
            }
        }
    }
    return divideIdx;
}

TEST_F(SplitSearchTest, ChosenCutIsThePlainScansCut) {
    // Few distinct values make many exactly equal sums; many classes make the
    // sums long. The search must pick the same cut as the plain scan.
    std::mt19937 gen(11);
    const struct {
        int rows, classes, values;
    } cases[] = {{50, 2, 5}, {400, 2, 400}, {400, 3, 12}, {3000, 6, 40}, {3000, 200, 3000}, {2000, 2, 2}};
    for (const auto& c : cases) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.classes) + " classes, round " +
                         std::to_string(round));
            std::vector<float> x, cls;
            for (int i = 0; i < c.rows; ++i) {
                const int v = static_cast<int>(gen() % static_cast<unsigned>(c.values));
                x.push_back(static_cast<float>(v));
                // Classes follow the value loosely, so good cuts exist.
                const int drift = static_cast<int>(gen() % 3);
                cls.push_back(static_cast<float>((v * c.classes / c.values + drift) % c.classes));
            }
            MaxClass = c.classes - 1;
            const TRecUzelDereva& node = Evaluate(x, cls);
            const std::int32_t expected = PlainBestCut(node.data, node.Histogramm);
            EXPECT_EQ(node.DividePoint, static_cast<double>(expected) / (c.rows - 1));
        }
    }
}

// Scoring a candidate without touching the node must give, bit for bit, the
// score and impurity DoPorog gives on the node itself, for the classes read
// from the table and from the rows, and leave the rows as they were: single
// columns one by one and side by side, and every kind of expression.
TEST_F(SplitSearchTest, CandidatesScoreAsTheNodeWould) {
    std::mt19937 gen(23);
    const float inf = std::numeric_limits<float>::infinity();
    const auto set = testing::Set;
    // Products and quotients of zeros of both signs, infinities (inf x 0 and
    // inf / inf give NaN) and a wide spread; a constant column.
    const TColumnSet candidates[] = {Column(0),        Column(1),        Column(2),        Column(3),
                                     set(0, 1, -1, 0), set(1, 1, -1, 0), set(0, 1, -1, 1), set(1, 0, -1, 1),
                                     set(0, 1, 2, 0),  set(1, 0, 2, 1),  set(0, 0, 1, 1),  set(3, 2, -1, 0),
                                     set(3, 3, 2, 0),  set(3, 2, -1, 1)};
    // Sizes for the comparison sorts and every radix sort: of 16-bit windows
    // in 8-bit digits, of 32-bit windows in 8-bit and in 11-bit digits.
    for (const int rows : {7, 300, 1000, 5000, 70000}) {
        SCOPED_TRACE(rows);
        const float few[] = {-inf, -2.5f, -0.0f, 0.0f, 1.0f, 3.75f, inf};
        std::vector<std::vector<float>> table;
        for (int i = 0; i < rows; ++i) {
            const float a = few[gen() % 7];
            const float b = static_cast<float>(static_cast<int>(gen() % 2001) - 1000) * 1e-3f *
                            std::ldexp(1.0f, static_cast<int>(gen() % 40) - 20);
            // Values a few units in the last place apart, which agree in
            // the upper half of their order keys also after a product.
            const int j = static_cast<int>(gen() % 8);
            const float d = 1.0f + static_cast<float>(j) * std::ldexp(1.0f, -23);
            const float cls =
                static_cast<float>(((a > 0) + (b > 0.01f) + (j > 3) + static_cast<int>(gen() % 2)) % 4);
            table.push_back({a, b, 4.0f, d, cls});
        }
        MakeTable({"a", "b", "c", "d"}, table, {1, 3, 2, 5});
        MaxClass = 3;
        TreeTimePress = 7;
        EdgePenalty = 0.3;
        // Rows in a scattered order, some left out.
        StartRoot();
        TNodeRows& data = Derevo[0].data;
        std::shuffle(data.begin(), data.end(), gen);
        data.resize(data.size() - data.size() / 5);
        const TNodeRows start = data;
        TRecUzelDereva withClasses;
        withClasses.data = start;
        ASSERT_TRUE(FillNodeClasses(withClasses));
        const std::int32_t columns[] = {0, 1, 2, 3};
        TCandidateScore sideBySide[4];
        ASSERT_TRUE(ScoreColumnCandidates(withClasses, columns, 4, true, sideBySide));
        // The same group filled in two ranges of rows, as two threads fill
        // it, and its columns scored last first; and columns from the table.
        TColumnGroup split(withClasses, columns, 4, true);
        THistogrammArray front, back, all{};
        const std::size_t middle = start.size() / 3;
        split.Fill(middle, start.size(), back);
        split.Fill(0, middle, front);
        for (std::size_t c = 0; c < all.size(); ++c) all[c] = front[c] + back[c];
        split.SetHistogramm(all);
        TCandidateScore inRanges[4];
        for (std::size_t j = 4; j-- > 0;) inRanges[j] = split.Score(j);
        TCandidateScore fromTableSideBySide[4];
        ASSERT_TRUE(ScoreColumnCandidates(Derevo[0], columns, 4, false, fromTableSideBySide));

        for (std::size_t k = 0; k < std::size(candidates); ++k) {
            const TColumnSet& candidate = candidates[k];
            SCOPED_TRACE(k);
            double fromTable = 0, fromTableEntrop = 0, fromRows = 0, fromRowsEntrop = 0;
            ASSERT_TRUE(ScoreCandidate(Derevo[0], candidate, false, fromTable, fromTableEntrop));
            ASSERT_TRUE(ScoreCandidate(withClasses, candidate, true, fromRows, fromRowsEntrop));
            ASSERT_EQ(data.size(), start.size());
            EXPECT_TRUE(std::equal(
                data.begin(), data.end(), start.begin(), [](const TSimpleVal& x, const TSimpleVal& y) {
                    return x.idx == y.idx && x.Res1 == y.Res1 &&
                           std::bit_cast<std::uint64_t>(x.val) == std::bit_cast<std::uint64_t>(y.val);
                }));

            TColumnSet best;
            double score = 0, bestRes = 9e99, bestEntrop = 9e99;
            DoPorog(candidate, 0, score, best, bestRes, bestEntrop);
            const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
            EXPECT_EQ(bits(fromTable), bits(score));
            EXPECT_EQ(bits(fromRows), bits(score));
            EXPECT_EQ(bits(fromTableEntrop), bits(bestEntrop));
            EXPECT_EQ(bits(fromRowsEntrop), bits(bestEntrop));
            if (k < 4) {
                for (const TCandidateScore* group : {sideBySide, inRanges, fromTableSideBySide}) {
                    EXPECT_EQ(bits(group[k].score), bits(score));
                    EXPECT_EQ(bits(group[k].entrop), bits(bestEntrop));
                }
            }
            data = start;
        }
    }
}

// Columns read together: as few groups as the budget for their 4-byte keys
// allows, of equal size, at least one column and at most kMaxColumnGroup.
TEST(ColumnGroupSize, FewestEqualGroupsWithinTheBudget) {
    constexpr std::size_t kMB = std::size_t{1} << 20;
    struct Case {
        std::size_t rows, columns, budget, expected;
    };
    const Case cases[] = {
        {0, 20, kMB, 20},              // no rows: every column at once
        {1000, 20, kMB, 20},           // all fit
        {100000, 20, kMB, 2},          // 2 of 400 KB each fit, 10 groups
        {1000000, 20, 21 * kMB, 5},    // 5 fit: 4 groups of 5
        {1000000, 21, 8 * kMB, 2},     // 2 fit: 11 groups, 2 or 1 each
        {1000000, 20, kMB, 1},         // not even one fits: one at a time
        {10000, 200, 1024 * kMB, 50},  // at most 64: 4 groups of 50
        {1000000, 20, 40 * kMB, 10},   // 10 fit: 2 groups of 10
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColumnGroupSize(c.rows, c.columns, c.budget), c.expected)
            << c.rows << " rows, " << c.columns << " columns, " << c.budget << " bytes";
    }
}

TEST_F(SplitSearchTest, ColumnCandidateRefusesAClassOutOfRange) {
    MakeColumn({1, 2, 3, 4}, {0, 1, 300, 1});
    StartRoot();
    EXPECT_FALSE(FillNodeClasses(Derevo[0]));
    double score = 0, entrop = 0;
    EXPECT_THROW(ScoreColumnCandidate(Derevo[0], 0, false, score, entrop), EArgumentError);
    EXPECT_THROW(ScoreColumnCandidate(Derevo[0], 1, false, score, entrop), EArgumentError);  // no such column
}

TEST_F(SplitSearchTest, RowsReturnToTableOrderWhole) {
    for (const std::int32_t size : {5, 1000, 70000}) {
        SCOPED_TRACE(size);
        TNodeRows rows;
        for (std::int32_t i = 0; i < size; ++i) rows.push_back({i * 0.5, 3 * i + 1, i % 5});
        std::shuffle(rows.begin(), rows.end(), std::mt19937(size));
        SortRowsInTableOrder(rows);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(size));
        for (std::int32_t i = 0; i < size; ++i) {
            const TSimpleVal& r = rows[static_cast<std::size_t>(i)];
            ASSERT_TRUE(r.idx == 3 * i + 1 && r.val == i * 0.5 && r.Res1 == i % 5) << i;
        }
    }
}

}  // namespace
}  // namespace zelvan
