#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "export/PascalExport.h"
#include "tree/CostBudget.h"
#include "tree/CostPruning.h"
#include "tree/LeafAnswer.h"
#include "tree/NodeProcessing.h"
#include "tree/TotalCost.h"

namespace zelvan {
namespace {

// 14 rows of one column x (cost 1): x = 1 six rows of class 0, x = 2 three
// of class 0 and one of class 1, x = 3 four of class 1. The root cuts x < 3
// (its greater side pure class 1), its less child x < 2 (6 of class 0
// against 3/1), and sides of 4 rows stay leaves.
class LeafAnswerTest : public testing::TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        AbsMinTreeRecords = 1;
        MinTreeRecords = 4;
        MakeColumn({1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1});
    }

    void TearDown() override {
        LeafClassCosts.reset();
        TreeTest::TearDown();
    }

    // Grows the tree with the costs and folds equal leaves, as a build does.
    static void Grow(const std::optional<TClassCosts>& costs) {
        LeafClassCosts = costs;
        StartRoot();
        DoNode(0);
        MergeEqualLeaves();
    }
};

// Missing a row of class 1 costs 5 times a false one (units of 4 and 20).
const TClassCosts kDearOnes = ParseClassCosts("0 4\n20 0\n");

TEST_F(LeafAnswerTest, TheLeafAnswersTheClassOfLeastMisclassificationCost) {
    // By rows: the x = 2 leaf (3 of class 0, 1 of class 1) answers 0, like
    // its neighbour, so the two fold into one leaf of the root: x < 3 -> 0.
    Grow(std::nullopt);
    EXPECT_EQ(Derevo[0].Pravilo, "x<3");
    EXPECT_EQ(Derevo[0].IdxLess, -1);
    EXPECT_EQ(Derevo[0].OtvetLess, 0);
    EXPECT_EQ(Derevo[0].GoodLess, 9);
    EXPECT_EQ(Derevo[0].OtvetGreat, 1);
    EXPECT_EQ(GoodCountTotal.load(), 13);

    // Priced: answering 0 there costs 1 x 20, answering 1 costs 3 x 4 = 12,
    // so it answers 1, right for one row, and the split under the root stays.
    ResetDerevo();
    Derevo.Grow(kDerevoSize);
    GoodCountTotal = 0;
    Grow(kDearOnes);
    ASSERT_EQ(Derevo[0].IdxLess, 1);
    const TRecUzelDereva& child = Derevo[1];
    EXPECT_EQ(child.Pravilo, "x<2");
    EXPECT_EQ(child.OtvetLess, 0);
    EXPECT_EQ(child.GoodLess, 6);
    EXPECT_EQ(child.MissLess, 0);
    EXPECT_EQ(child.OtvetGreat, 1);
    EXPECT_DOUBLE_EQ(child.OtvetGreatWeight, 0.25);
    EXPECT_EQ(child.GoodGreat, 1);
    EXPECT_EQ(child.MissGreat, 12);
    EXPECT_EQ(GoodCountTotal.load(), 11);
    const std::string pas = ExportPas(0);
    EXPECT_NE(pas.find("Result:=1{p:=0.25}"), std::string::npos) << pas;
    EXPECT_NE(pas.find("{ Число правильных 11 из 14"), std::string::npos) << pas;
}

// The sequence priced by kDearOnes, by hand. Grown: leaves missing 0, 12
// and 0 (12 in all); splits x<3 (14 rows) and x<2 (10 rows), 24 in all.
// Cutting x<2 leaves one leaf of 9 of class 0 and 1 of class 1: answering
// 0 costs 20, answering 1 costs 36, so it answers 0 and loses 20 - 12 = 8
// for 10 saved. The tree of no split: 9 of class 0 and 5 of class 1;
// answering 0 costs 100, answering 1 costs 36, so it answers the minority
// class 1. Per row, misclassification + evaluation:
//   grown 12/14 + 24/14 = 36/14;  x<3 alone 20/14 + 14/14 = 34/14;
//   no split 36/14 + 0 = 36/14.
// The least total is the root split alone.
TEST_F(LeafAnswerTest, PruningAndTotalCostCountWhatTheMistakesCost) {
    Grow(kDearOnes);
    const TPruningFront front = MeasurePruningFront(&kDearOnes);
    ASSERT_EQ(front.Pruning.Trees.size(), 3u);
    EXPECT_EQ(front.Pruning.Trees[1].Cut, 1);
    EXPECT_EQ(front.Pruning.LeafAs[1].Leaf.Otvet, 0);
    EXPECT_EQ(front.Pruning.LeafAs[1].Leaf.Miss, 20);
    EXPECT_EQ(front.Pruning.LeafAs[0].Leaf.Otvet, 1);
    EXPECT_EQ(front.Pruning.LeafAs[0].Leaf.Miss, 36);
    // The training errors stay counts of rows: the 3 of class 0 at x = 2,
    // then the 1 of class 1 there, then the 9 of class 0.
    const std::int64_t errors[] = {3, 1, 9};
    const double totals[] = {36.0 / 14, 34.0 / 14, 36.0 / 14};
    ASSERT_EQ(front.Scores.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(front.Pruning.Trees[k].TrainErrors, errors[k]);
        EXPECT_DOUBLE_EQ(TotalCostPerRow(front.Scores[k]), totals[k]);
    }
    EXPECT_EQ(TreeOfLeastTotal(front.Scores), 1);
    EXPECT_EQ(ApplyLeastTotal(front), 1u);
    EXPECT_EQ(
        MessagesAt(3).back(),
        "Полная стоимость: разбиений 1 (у выращенного дерева 2), ошибки 1.429 + вычисление 1 = 2.429 на "
        "строку (на обучающей выборке)");
    EXPECT_EQ(ExportPas(0).find("x<2"), std::string::npos);
}

}  // namespace
}  // namespace zelvan
