#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TreeTestSupport.h"
#include "export/PascalExport.h"
#include "tree/ColumnValues.h"
#include "tree/CostBudget.h"
#include "tree/CostPruning.h"
#include "tree/NodeSearch.h"
#include "tree/NodeStages.h"
#include "tree/SplitSearch.h"
#include "tree/TestReport.h"

namespace zelvan {
namespace {

using testing::Set;

class CostOncePerPathTest : public testing::TreeTest {
protected:
    static TColumnSet Regression(std::vector<std::int32_t> cols) {
        TColumnSet s;
        s.UseMLR = true;
        s.Mcols = std::move(cols);
        s.Mkoeff.assign(s.Mcols.size() + 1, 0.5);
        return s;
    }

    // Each column once per row, the given ones read above.
    static TPaidColumns PaidOnce(const std::vector<std::int32_t>& read) {
        TPaidColumns paid = TPaidColumns::OncePerRow();
        for (const std::int32_t col : read) paid.Add(Set(col, -1, -1, -1));
        return paid;
    }

    // 80 rows: x = 1 is class 0 (40 rows); x = 2 is class 1 and x = 3 class
    // 0 (20 rows each). y is 1 for x = 1 and 2, 0 for x = 3. x costs 50, y 1.
    // The root can only split well on x (x < 2); its greater side is then
    // split perfectly by x again (x < 3) and by y (y < 1), which is cheaper
    // unless x is already paid for.
    static void RepeatTable() {
        std::vector<std::vector<float>> rows;
        for (int i = 0; i < 40; ++i) rows.push_back({1, 1, 0});
        for (int i = 0; i < 20; ++i) rows.push_back({2, 1, 1});
        for (int i = 0; i < 20; ++i) rows.push_back({3, 0, 0});
        MakeTable({"x", "y"}, rows, {50, 1});
        TreeTimePress = 1000;
    }

    // Test rows (x, y, class) of x = 1, 2 and 3.
    static void OneTestRowOfEachX() {
        const float rows[3][3] = {{1, 1, 0}, {2, 1, 1}, {3, 0, 0}};
        BigDataTest = std::make_unique<TBigData>();
        BigDataTest->MainArr.Resize(3, 3);
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t k = 0; k < 3; ++k) BigDataTest->MainArr[r][k] = rows[r][k];
        BigDataTest->MaxIdx = 2;
        BigDataTest->ColLearn = 1;
    }

    static std::string LastLine(const std::string& text) { return text.substr(text.rfind("\r\n") + 2); }
};

struct CostCase {
    const char* name;
    TColumnSet set;
    std::vector<std::int32_t> read;  // columns paid above
    std::int32_t everyRead;          // cost when every read is paid
    std::int32_t once;               // cost when each column is paid once per row
};

TEST_F(CostOncePerPathTest, ColumnsPaidAboveOrRepeatedCostNothing) {
    MakeTable({"a", "b", "c"}, {{1, 2, 3, 0}}, {3, 5, 7});
    const std::vector<CostCase> cases = {
        {"plain", Set(0, -1, -1, -1), {}, 3, 3},
        {"plain read above", Set(0, -1, -1, -1), {0}, 3, 0},
        {"square costs its column once", Set(0, 0, -1, 0), {}, 6, 3},
        {"quotient over a column read above", Set(0, 1, -1, 1), {0}, 8, 5},
        {"triple with two read above", Set(0, 1, 2, 0), {0, 1}, 15, 7},
        {"quotient plus a repeated third", Set(0, 0, 2, 1), {2}, 13, 3},
        {"regression list with a repeat", Regression({0, 1, 0}), {1}, 12, 4},
        {"regression over paid columns keeps its 1", Regression({0, 1}), {0, 1}, 9, 1},
    };
    for (const CostCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPaidColumns everyRead;
        for (const std::int32_t col : c.read) everyRead.Add(Set(col, -1, -1, -1));
        EXPECT_EQ(ExpressionCost(c.set, *BigData, everyRead), c.everyRead);
        EXPECT_EQ(ExpressionCost(c.set, *BigData, PaidOnce(c.read)), c.once);
    }
}

TEST_F(CostOncePerPathTest, EveryWayOfScoringChargesTheSameCost) {
    // The single-column scan, the expression scan and DoPorog all score a
    // candidate with the cost the node keeps as its Time.
    MakeTable({"a", "b"}, {{1, 4, 0}, {2, 3, 0}, {3, 2, 1}, {4, 1, 1}, {5, 0, 1}}, {3, 5});
    StartRoot();
    CostOncePerPath = 1;
    Derevo[0].Paid = PaidOnce({0});
    const struct {
        TColumnSet set;
        std::int32_t time;
    } cases[] = {
        {Set(0, -1, -1, -1), 0}, {Set(1, -1, -1, -1), 5}, {Set(0, 0, -1, 0), 0}, {Set(0, 1, -1, 0), 5}};
    for (const auto& c : cases) {
        double score = 0, entrop = 0;
        ASSERT_TRUE(ScoreCandidate(Derevo[0], c.set, false, score, entrop));
        TColumnSet best;
        double curRes = 0, bestRes = 9e99, bestEntrop = 9e99;
        DoPorog(c.set, 0, curRes, best, bestRes, bestEntrop);
        EXPECT_EQ(Derevo[0].Time, c.time) << c.set.Col1 << " " << c.set.Col2;
        EXPECT_DOUBLE_EQ(score, curRes) << c.set.Col1 << " " << c.set.Col2;
    }
}

TEST_F(CostOncePerPathTest, SearchStartsFromTheColumnsOfEverySplitAbove) {
    MakeTable({"a", "b", "c"}, {{1, 2, 3, 0}, {2, 3, 4, 1}}, {3, 5, 7});
    Derevo[0].Column = Set(0, -1, -1, -1);
    Derevo[1].Column = Set(1, 1, -1, 0);
    Derevo[1].PredokIdx = 0;
    Derevo[2].PredokIdx = 1;
    InitNodeRows(2, 0, 1);
    CostOncePerPath = 1;
    { TNodeSearch search(2); }
    EXPECT_EQ(Derevo[2].Paid, PaidOnce({0, 1}));
    CostOncePerPath = 0;
    { TNodeSearch search(2); }
    EXPECT_EQ(Derevo[2].Paid, TPaidColumns());
}

TEST_F(CostOncePerPathTest, CombinedCandidatesAreJudgedByWhatIsNotPaid) {
    // The product a*b divides the classes at a*b < 4; with a and b read
    // above it is free, while at full price its cost alone would lose to the
    // best so far, and it would never be scored.
    MakeTable({"a", "b"},
              {{1, 1, 0}, {1, 2, 0}, {2, 1, 0}, {1, 3, 0}, {2, 2, 1}, {2, 3, 1}, {3, 2, 1}, {3, 3, 1}},
              {3, 5});
    StartRoot();
    CostOncePerPath = 1;
    TNodeSearch search(0);
    Derevo[0].Paid = PaidOnce({0, 1});
    search.BestRes = 1e-6;
    ASSERT_TRUE(TryPairs(search, 1));
    EXPECT_EQ(search.BestSet, Set(0, 1, -1, 0));
    EXPECT_EQ(search.BestRes, 0.0);
}

struct RepeatCase {
    const char* name;
    std::int32_t once;
    std::int32_t handOffRows;         // 1: the child runs on a worker thread
    std::int32_t parallelCandidates;  // 1: its candidates on several threads
    const char* childRule;
    std::int32_t childTime;
    const char* costLine;
    double testCost;  // mean over one test row of each x
    const char* lastLine;
};

TEST_F(CostOncePerPathTest, SecondReadOfAColumnIsFreeOnItsPath) {
    const RepeatCase cases[] = {
        {"every read paid", 0, 500, 50000, "y<1", 1, "{Time 50.5}", (50 + 51 + 51) / 3.0,
         "{ Deep=-1; FastDeep=0; }"},
        {"once per row", 1, 500, 50000, "x<3", 0, "{Time 50}", 50, "{ CostOncePerPath=1; }"},
        {"once per row, child on a worker", 1, 1, 1, "x<3", 0, "{Time 50}", 50, "{ CostOncePerPath=1; }"},
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDerevo();
        Derevo.Grow(kDerevoSize);
        GoodCountTotal = 0;
        RepeatTable();
        CostOncePerPath = c.once;
        BuildTuning.WorkerHandOffRows = c.handOffRows;
        BuildTuning.ParallelCandidateRows = c.parallelCandidates;
        StartRoot();
        DoNode(0);
        WaitForWorkers();
        MergeEqualLeaves();

        const TRecUzelDereva& root = Derevo[0];
        ASSERT_EQ(root.Pravilo, "x<2");
        EXPECT_EQ(root.Time, 50);
        ASSERT_GT(root.IdxGreat, 0);
        const TRecUzelDereva& child = Derevo[root.IdxGreat];
        EXPECT_EQ(child.Pravilo, c.childRule);
        EXPECT_EQ(child.Time, c.childTime);

        // Every reported cost follows the node's Time: the export's cost
        // line, the pruning sequence, the budget's walk and the test report.
        const std::string pas = ExportPas(0);
        EXPECT_EQ(pas.substr(0, pas.find("\r\n")), c.costLine);
        EXPECT_EQ(LastLine(pas), c.lastLine);
        const TCostPruning pruning = CostPruningSequence();
        // The grown tree, the root split alone and the tree of no split.
        ASSERT_EQ(pruning.Trees.size(), 3u);
        EXPECT_DOUBLE_EQ(pruning.Trees[0].CostPerRow, (50.0 * 80 + c.childTime * 40) / 80);
        OneTestRowOfEachX();
        EXPECT_DOUBLE_EQ(MakeTestReport().MeanCost(), c.testCost);
        EXPECT_DOUBLE_EQ(ScorePrunedTrees(pruning, *BigDataTest)[0].MeanCost(), c.testCost);
        EXPECT_EQ(MakeTestReport().accuracy, 1.0);
    }
}

}  // namespace
}  // namespace zelvan
