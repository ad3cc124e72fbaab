#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TreeTestSupport.h"
#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/Random.h"
#include "export/PascalExport.h"
#include "tree/CostBudget.h"
#include "tree/CostPruning.h"
#include "tree/CrossValidation.h"
#include "tree/TestReport.h"
#include "tree/TreeEvaluation.h"

namespace zelvan {
namespace {

class CostPruningTest : public testing::TreeTest {
protected:
    struct TLeaf {
        std::int32_t otvet, good;
        double weight;
    };

    // Node n splits on x at the threshold; a branch is a child (> 0) or a leaf.
    static void SetSplit(std::int32_t n, std::int32_t parent, double threshold, std::int32_t time,
                         std::vector<std::int32_t> hist, std::int32_t lessChild, TLeaf lessLeaf,
                         std::int32_t greatChild, TLeaf greatLeaf) {
        TRecUzelDereva& node = Derevo[n];
        node.Column = TColumnSet{};
        node.Column.Col1 = 0;
        node.ColumnTreshold = threshold;
        node.Time = time;
        node.Histogramm.fill(0);
        node.StatCount = 0;
        for (std::size_t c = 0; c < hist.size(); ++c) {
            node.Histogramm[c] = hist[c];
            node.StatCount += hist[c];
        }
        node.Pravilo = "x<" + FloatToStr(threshold);
        node.PredokIdx = parent;
        node.IdxLess = lessChild;
        node.IdxGreat = greatChild;
        const auto setBranch = [](const TBranch& branch, std::int32_t child, const TLeaf& leaf) {
            if (child > 0) {
                branch.Idx = child;
                branch.Otvet = -1;
                branch.Weight = -1;
            } else {
                branch.SetLeaf(leaf.otvet, leaf.weight, leaf.good);
            }
        };
        setBranch(LessBranch(node), lessChild, lessLeaf);
        setBranch(GreatBranch(node), greatChild, greatLeaf);
    }

    // 100 training rows of one column x whose classes make the tree below:
    //
    //   0 (Time 1, 100 rows, 50/50):   x < 50 -> node 1, else node 2
    //   1 (Time 4, 60 rows, 40/20):    x < 30 -> node 3, else leaf 1 (2/13)
    //   3 (Time 2, 45 rows, 38/7):     x < 20 -> leaf 0 (35/1), else leaf 1 (3/6)
    //   2 (Time 3, 40 rows, 10/30):    x < 60 -> leaf 0 (8/2), else node 4
    //   4 (Time 5, 30 rows, 2/28):     x < 90 -> leaf 0 (2/1), else leaf 1 (0/27)
    //
    // (a/b: rows of class 0 and of class 1.) Its leaves answer 35 + 6 + 13 +
    // 8 + 2 + 27 = 91 rows right; Time x rows sums to 100 + 240 + 90 + 120 +
    // 150 = 700.
    static void HandTree() {
        const struct {
            float x;
            int zeros, ones;
        } regions[] = {{10, 35, 1}, {25, 3, 6}, {40, 2, 13}, {55, 8, 2}, {70, 2, 1}, {95, 0, 27}};
        std::vector<std::vector<float>> rows;
        for (const auto& r : regions) {
            for (int i = 0; i < r.zeros; ++i) rows.push_back({r.x, 0});
            for (int i = 0; i < r.ones; ++i) rows.push_back({r.x, 1});
        }
        MakeTable({"x"}, rows);
        SetSplit(0, -1, 50, 1, {50, 50}, 1, {}, 2, {});
        SetSplit(1, 0, 30, 4, {40, 20}, 3, {}, -1, {1, 13, 13.0 / 15});
        SetSplit(3, 1, 20, 2, {38, 7}, -1, {0, 35, 35.0 / 36}, -1, {1, 6, 6.0 / 9});
        SetSplit(2, 0, 60, 3, {10, 30}, -1, {0, 8, 0.8}, 4, {});
        SetSplit(4, 2, 90, 5, {2, 28}, -1, {0, 2, 2.0 / 3}, -1, {1, 27, 1});
        GoodCountTotal = 91;
    }

    // Test rows, one in each region of x, with their classes.
    static void HandTestRows() { MakeTestRows({{10, 0}, {25, 1}, {40, 1}, {55, 0}, {70, 1}, {95, 1}}); }

    // The line of the Pascal text that starts with `head`.
    static std::string PascalLine(const std::string& head) {
        const std::string text = ExportPas(0);
        const std::size_t at = text.find(head);
        if (at == std::string::npos) return {};
        return text.substr(at, text.find("\r\n", at) - at);
    }
};

TEST_F(CostPruningTest, SequenceOfTheHandTreeByTheWeakestLink) {
    HandTree();
    const TCostPruning pruning = CostPruningSequence();
    // Rows lost by a cut = rows right in the subtree - the node's majority count;
    // cost saved = the subtree's Time x rows.
    //   grown tree: 9 errors, 700 / 100 = 7 per row.
    //   node 4: lost 29 - 28 = 1, saved 150: 1/150    node 3: 41 - 38 = 3 of 90: 1/30
    //   node 1: 54 - 40 = 14 of 330: 0.042           node 2: 37 - 30 = 7 of 270: 0.026
    //   -> cut 4 (class 1, 28 right): 10 errors, 550 = 5.5 per row.
    //   node 2 now: 36 - 30 = 6 of 120: 0.05;  node 3: 1/30;  node 1 unchanged
    //   -> cut 3 (class 0, 38 right): 13 errors, 460 = 4.6.
    //   node 1 now: 51 - 40 = 11 of 240: 0.0458 < node 2's 0.05
    //   -> cut 1 (class 0, 40 right): 24 errors, 220 = 2.2.
    //   -> cut 2 (class 1, 30 right): 30 errors, 100 = 1 per row: the root alone.
    //   -> cut the root (class 0 of the tied 50/50, 50 right): the tree of no split.
    const struct {
        std::int32_t cut, splits;
        std::int64_t errors;
        double cost;
    } expected[] = {{-1, 5, 9, 7},   {4, 4, 10, 5.5}, {3, 3, 13, 4.6},
                    {1, 2, 24, 2.2}, {2, 1, 30, 1},   {0, 0, 50, 0}};
    ASSERT_EQ(pruning.Trees.size(), std::size(expected));
    for (std::size_t k = 0; k < std::size(expected); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(pruning.Trees[k].Cut, expected[k].cut);
        EXPECT_EQ(pruning.Trees[k].Splits, expected[k].splits);
        EXPECT_EQ(pruning.Trees[k].TrainErrors, expected[k].errors);
        EXPECT_DOUBLE_EQ(pruning.Trees[k].CostPerRow, expected[k].cost);
    }
    EXPECT_EQ(pruning.LeafFrom[0], 5);

    // The third tree is an ordinary tree for the export: cost and accuracy
    // lines follow it, and the cut nodes are leaves with their weights.
    const std::string grown = ExportPas(0);
    ApplyPrunedTree(pruning, 2);
    EXPECT_EQ(PascalLine("{Time"), "{Time 4.6}");
    EXPECT_EQ(PascalLine("{ Число"), "{ Число правильных 87 из 100, число правильных 0.87 }");
    EXPECT_EQ(Derevo[1].IdxLess, -1);
    EXPECT_EQ(Derevo[1].OtvetLess, 0);
    EXPECT_DOUBLE_EQ(Derevo[1].OtvetLessWeight, 38.0 / 45);
    EXPECT_EQ(Derevo[2].IdxGreat, -1);
    EXPECT_EQ(Derevo[2].OtvetGreat, 1);
    EXPECT_DOUBLE_EQ(Derevo[2].OtvetGreatWeight, 28.0 / 30);
    EXPECT_NE(PascalLine("begin Result:=1{p:=0.933333333333333} end"), "");

    // Any tree of the sequence can follow any other, the grown one included.
    const std::string third = ExportPas(0);
    ApplyPrunedTree(pruning, 4);
    EXPECT_EQ(PascalLine("{Time"), "{Time  1}");
    // The tree of no split is its answer alone, with the training figure.
    ApplyPrunedTree(pruning, 5);
    EXPECT_EQ(ExportPas(0), "{ Число правильных 50 из 100, число правильных 0.5 }\r\nResult:=0{p:=0.5}");
    EXPECT_EQ(ExportTimeSum, 0);
    EXPECT_EQ(GetFromColumn(BigData->MainArr[99], 0), 0);
    ApplyPrunedTree(pruning, 2);
    EXPECT_EQ(ExportPas(0), third);
    ApplyPrunedTree(pruning, 0);
    EXPECT_EQ(ExportPas(0), grown);
}

TEST_F(CostPruningTest, EqualRatiosCutTheNodeWrittenFirst) {
    // Root over nodes 2 (less, written first) and 1 (greater). Each loses 1
    // row of 20 when cut and saves Time 1 x 20 rows: equal ratios, so node
    // 2 goes first although its number is higher.
    std::vector<std::vector<float>> rows(40, {0, 0});
    MakeTable({"x"}, rows);
    SetSplit(0, -1, 5, 1, {20, 20}, 2, {}, 1, {});
    SetSplit(2, 0, 2, 1, {15, 5}, -1, {0, 15, 15.0 / 16}, -1, {1, 1, 0.25});
    SetSplit(1, 0, 8, 1, {5, 15}, -1, {0, 1, 0.25}, -1, {1, 15, 15.0 / 16});
    const TCostPruning pruning = CostPruningSequence();
    ASSERT_EQ(pruning.Trees.size(), 4u);
    EXPECT_EQ(pruning.Trees[1].Cut, 2);
    EXPECT_EQ(pruning.Trees[2].Cut, 1);
    EXPECT_EQ(pruning.Trees[3].Cut, 0);
}

TEST_F(CostPruningTest, ACutThatLosesNothingGoesFirstAlsoWhenItSavesNothing) {
    // Node 1 (less, written first) loses 33 - 20 = 13 rows when cut. Node 2
    // costs nothing (Time 0, as a split on a column read above it with
    // CostOncePerPath) and loses nothing: its less leaf is a 1:1 tie
    // answering 0, so it holds 1 + 5 = 6 right, its majority count.
    std::vector<std::vector<float>> rows(40, {0, 0});
    MakeTable({"x"}, rows);
    SetSplit(0, -1, 5, 1, {21, 19}, 1, {}, 2, {});
    SetSplit(1, 0, 2, 4, {20, 13}, -1, {0, 20, 1}, -1, {1, 13, 1});
    SetSplit(2, 0, 8, 0, {1, 6}, -1, {0, 1, 0.5}, -1, {1, 5, 1});
    const TCostPruning pruning = CostPruningSequence();
    ASSERT_EQ(pruning.Trees.size(), 4u);
    EXPECT_EQ(pruning.Trees[1].Cut, 2);
    EXPECT_EQ(pruning.Trees[1].TrainErrors, pruning.Trees[0].TrainErrors);
    EXPECT_DOUBLE_EQ(pruning.Trees[1].CostPerRow, pruning.Trees[0].CostPerRow);
    EXPECT_EQ(pruning.Trees[2].Cut, 1);
    EXPECT_EQ(pruning.Trees[3].Cut, 0);  // the tree of no split
}

TEST_F(CostPruningTest, BudgetTakesTheMostAccurateTreeItCanAfford) {
    HandTree();
    HandTestRows();
    // Each test row's path cost and answer in the trees of the sequence
    // (grown, then without 4, 3, 1 and 2, then no split), class in brackets:
    //   x=10 [0]: 7 0 | 7 0 | 5 0 | 1 0 | 1 0 | 0 0
    //   x=25 [1]: 7 1 | 7 1 | 5 0 | 1 0 | 1 0 | 0 0
    //   x=40 [1]: 5 1 | 5 1 | 5 1 | 1 0 | 1 0 | 0 0
    //   x=55 [0]: 4 0 | 4 0 | 4 0 | 4 0 | 1 1 | 0 0
    //   x=70 [1]: 9 0 | 4 1 | 4 1 | 4 1 | 1 1 | 0 0
    //   x=95 [1]: 9 1 | 4 1 | 4 1 | 4 1 | 1 1 | 0 0
    // Mean cost 41/6, 31/6, 27/6, 15/6, 1, 0. Hit rates of classes 0 and 1,
    // the worst counted twice: (1 + 3/4 + 3/4) / 3, 1, (1 + 3/4 + 3/4) / 3,
    // (1 + 1/2 + 1/2) / 3, (1/2 + 1/2 + 1/2) / 3, (1 + 0 + 0) / 3.
    const TCostPruning pruning = CostPruningSequence();
    const std::vector<TTreeScore> scores = ScorePrunedTrees(pruning, *BigDataTest);
    const double cost[] = {41.0 / 6, 31.0 / 6, 27.0 / 6, 15.0 / 6, 1, 0};
    const double accuracy[] = {2.5 / 3, 1, 2.5 / 3, 2.0 / 3, 0.5, 1.0 / 3};
    const std::int64_t right[] = {5, 6, 5, 4, 3, 2};
    ASSERT_EQ(scores.size(), std::size(cost));
    for (std::size_t k = 0; k < scores.size(); ++k) {
        EXPECT_EQ(scores[k].rows, 6) << k;
        EXPECT_EQ(scores[k].right, right[k]) << k;
        EXPECT_DOUBLE_EQ(scores[k].MeanCost(), cost[k]) << k;
        EXPECT_DOUBLE_EQ(scores[k].accuracy, accuracy[k]) << k;
    }

    const struct {
        double budget;
        std::int32_t tree;
    } cases[] = {
        {100, 1},       // the pruned tree beats the grown one on the test rows
        {31.0 / 6, 1},  // a cost equal to the budget is within it
        {5, 2},        {4.5, 2}, {4, 3}, {2, 4}, {0.5, 5},  // below every split: the tree of no split
    };
    for (const auto& c : cases) EXPECT_EQ(TreeWithinBudget(scores, c.budget), c.tree) << c.budget;
    // Of equally accurate trees the cheaper one.
    EXPECT_EQ(TreeWithinBudget({{6, 5, 30, 0.8}, {6, 5, 12, 0.8}, {6, 3, 6, 0.5}}, 10), 1);
    // but the tree of no split only when it is better, or nothing else fits.
    const std::vector<TTreeScore> tie = {{6, 3, 12, 0.5}, {6, 3, 0, 0.5, 0.5, true}};
    EXPECT_EQ(TreeWithinBudget(tie, 10), 0);
    EXPECT_EQ(TreeWithinBudget(tie, 1), 1);
    EXPECT_EQ(TreeWithinBudget({{6, 3, 12, 0.5}, {6, 3, 0, 0.6, 0.5, true}}, 10), 1);

    ApplyBudget(5, MeasurePruningFront());
    EXPECT_EQ(PascalLine("{Time"), "{Time 4.6}");
    const TTestReport report = MakeTestReport();
    EXPECT_DOUBLE_EQ(report.MeanCost(), 4.5);
    EXPECT_DOUBLE_EQ(report.accuracy, 2.5 / 3);
    EXPECT_EQ(MessagesAt(3),
              std::vector<std::string>{"Бюджет 5: разбиений 3 (у выращенного дерева 5), правильных 0.8333, "
                                       "стоимость на строку 4.5 (на независимой выборке)"});
    EXPECT_TRUE(MessagesAt(4).empty());
}

TEST_F(CostPruningTest, BudgetWithoutTestRowsJudgesOnTheTrainingRows) {
    HandTree();
    // On the training rows the mean path cost is the expected cost: 7, 5.5,
    // 4.6, 2.2, 1. Within 5: the trees without 4 and 3, then 1 and 2; the
    // first answers 87 rows right and is the most accurate of them.
    ApplyBudget(5, MeasurePruningFront());
    EXPECT_EQ(PascalLine("{Time"), "{Time 4.6}");
    EXPECT_EQ(MessagesAt(4), std::vector<std::string>{"Бюджет: независимой выборки нет, точность и стоимость "
                                                      "деревьев считаем на обучающей выборке"});
    ASSERT_EQ(MessagesAt(3).size(), 1u);
    EXPECT_NE(MessagesAt(3)[0].find("стоимость на строку 4.6 (на обучающей выборке)"), std::string::npos);
}

TEST_F(CostPruningTest, BudgetBelowEverySplitTakesTheTreeOfNoSplit) {
    HandTree();
    HandTestRows();
    EXPECT_EQ(ApplyBudget(0.5, MeasurePruningFront()), 5u);
    EXPECT_EQ(ExportPas(0), "{ Число правильных 50 из 100, число правильных 0.5 }\r\nResult:=0{p:=0.5}");
    const TTestReport report = MakeTestReport();
    EXPECT_EQ(report.costSum, 0);
    EXPECT_DOUBLE_EQ(report.accuracy, 1.0 / 3);
    EXPECT_EQ(MessagesAt(4),
              std::vector<std::string>{"Бюджет 0.5: записано дерево без разбиений, класс 0 для "
                                       "каждой строки (самое дешёвое дерево с разбиением стоит 1 "
                                       "на строку)"});
    EXPECT_EQ(MessagesAt(3), std::vector<std::string>{"Бюджет 0.5: разбиений 0 (у выращенного дерева 5), "
                                                      "правильных 0.3333, стоимость на строку 0 (на "
                                                      "независимой выборке)"});
}

// Ten test rows on which the three measures rank the trees of one sequence
// differently. Per region of x, test rows of class 0 / class 1, and the
// answers of trees 1, 2 and 3 (see above):
//   x=10: 0/2  answers 0 0 0      x=25: 1/2  answers 1 0 0
//   x=40: 1/2  answers 1 1 0      x=55: 1/0  answers 0 0 0
//   x=70: 0/1  answers 1 1 1
// Tree 1 is right for 1 of the 3 rows of class 0 and 5 of the 7 of class 1,
// tree 2 for 2 and 3, tree 3 for 3 and 1. The share right: 0.6, 0.5, 0.4;
// the mean hit rate: (1/3 + 5/7) / 2, (2/3 + 3/7) / 2, (1 + 1/7) / 2; with
// the worst counted twice: (1/3 + 5/7 + 1/3) / 3, (2/3 + 3/7 + 3/7) / 3,
// (1 + 1/7 + 1/7) / 3.
TEST_F(CostPruningTest, EachMeasureChoosesItsOwnTree) {
    HandTree();
    MakeTestRows({{10, 1}, {10, 1}, {25, 0}, {25, 1}, {25, 1}, {40, 0}, {40, 1}, {40, 1}, {55, 0}, {70, 1}});
    const std::vector<TTreeScore> scores = ScorePrunedTrees(CostPruningSequence(), *BigDataTest);
    const struct {
        TMeasure measure;
        double figures[3];  // of trees 1, 2, 3
        std::int32_t chosen;
        const char* logged;
    } cases[] = {
        {TMeasure::Accuracy, {0.6, 0.5, 0.4}, 1, "доля верных 0.6, стоимость на строку 5.8"},
        {TMeasure::WorstTwice,
         {(1.0 / 3 + 5.0 / 7 + 1.0 / 3) / 3, (2.0 / 3 + 3.0 / 7 + 3.0 / 7) / 3, (1 + 1.0 / 7 + 1.0 / 7) / 3},
         2,
         "правильных 0.5079, стоимость на строку 4.8"},
        {TMeasure::Balanced,
         {(1.0 / 3 + 5.0 / 7) / 2, (2.0 / 3 + 3.0 / 7) / 2, (1 + 1.0 / 7) / 2},
         3,
         "средняя доля верных по классам 0.5714, стоимость на строку 1.6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(MeasureName(c.measure));
        for (std::size_t k = 1; k <= 3; ++k)
            EXPECT_DOUBLE_EQ(scores[k].Figure(c.measure), c.figures[k - 1]) << k;
        EXPECT_EQ(TreeWithinBudget(scores, 100, c.measure), c.chosen);
        const TPruningFront front = MeasurePruningFront();
        EXPECT_EQ(ApplyBudget(100, front, c.measure), static_cast<std::size_t>(c.chosen));
        EXPECT_NE(MessagesAt(3).back().find(c.logged), std::string::npos) << MessagesAt(3).back();
        EXPECT_DOUBLE_EQ(MakeTestReport().Figure(c.measure), c.figures[c.chosen - 1]);
        ApplyPrunedTree(front.Pruning, 0);
    }
}

// The same ten test rows priced by class costs: the cost measure takes the
// tree of the lowest mean misclassification cost. Answers of trees 0 to 5
// per region (x=10, 25, 40, 55, 70): 0 1 1 0 0, 0 1 1 0 1, 0 0 1 0 1,
// 0 0 0 0 1, 0 0 0 1 1, 0 0 0 0 0. With a missed class 1 costing 5 and a
// false 1 costing 1, tree 1 misses the two rows of class 1 at x=10 and the
// rows of class 0 at x=25 and x=40: 2 x 5 + 1 + 1 = 12 of ten rows, the
// least (trees 0 to 5: 17, 12, 21, 30, 31, 35). With the costs the other
// way round, tree 3 misses only rows of class 1, six of them: 6 (13, 12, 9,
// 6, 11, 7).
TEST_F(CostPruningTest, ClassCostsChooseTheCheapestMistakes) {
    HandTree();
    MakeTestRows({{10, 1}, {10, 1}, {25, 0}, {25, 1}, {25, 1}, {40, 0}, {40, 1}, {40, 1}, {55, 0}, {70, 1}});
    const struct {
        TClassCosts costs;
        double perRow[6];
        std::int32_t chosen;
        const char* logged;
    } cases[] = {
        {{{{0, 1}, {5, 0}}},
         {1.7, 1.2, 2.1, 3.0, 3.1, 3.5},
         1,
         "стоимость ошибок на строку 1.2, стоимость на строку 5.8"},
        {{{{0, 5}, {1, 0}}},
         {1.3, 1.2, 0.9, 0.6, 1.1, 0.7},
         3,
         "стоимость ошибок на строку 0.6, стоимость на строку 1.6"},
    };
    for (const auto& c : cases) {
        const TPruningFront front = MeasurePruningFront(&c.costs);
        ASSERT_EQ(front.Scores.size(), 6u);
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_NEAR(-front.Scores[k].Figure(TMeasure::Cost), c.perRow[k], 1e-12) << k;
        EXPECT_EQ(ApplyBudget(100, front, TMeasure::Cost), static_cast<std::size_t>(c.chosen));
        EXPECT_NE(MessagesAt(3).back().find(c.logged), std::string::npos) << MessagesAt(3).back();
        const TTestReport report = MakeTestReport();
        EXPECT_NEAR(report.Error(TMeasure::Cost, &c.costs), c.perRow[c.chosen], 1e-12);
        EXPECT_NEAR(report.Figure(TMeasure::Cost, &c.costs), -c.perRow[c.chosen], 1e-12);
        ApplyPrunedTree(front.Pruning, 0);
    }
}

// On a grown tree, every tree of the sequence, made real in the store, is
// what the sequence says: the test report agrees with the one-walk scores,
// the export's cost and accuracy lines with the training figures, and no
// split below the root has two leaves answering alike.
TEST_F(CostPruningTest, EveryTreeOfAGrownSequenceIsWhatItsFiguresSay) {
    NoisyTable(777);
    BigDataTest = std::move(BigData);
    NoisyTable(12345);
    AbsMinTreeRecords = 2;
    Deep = 2;
    BuildTuning.WorkerHandOffRows = INT_MAX;
    StartRoot();
    DoNode(0);
    MergeEqualLeaves();
    const std::int64_t rows = BigData->MaxIdx + 1;
    const std::int32_t grownGood = GoodCountTotal;

    const TCostPruning pruning = CostPruningSequence();
    const std::vector<TTreeScore> scores = ScorePrunedTrees(pruning, *BigDataTest);
    ASSERT_GT(pruning.Trees.size(), 20u);
    EXPECT_EQ(pruning.Trees[0].TrainErrors, rows - grownGood);
    for (std::size_t k = 0; k < pruning.Trees.size(); ++k) {
        SCOPED_TRACE(k);
        // Applied in order: each tree of the sequence holds the one before.
        ApplyPrunedTree(pruning, k);
        const TTestReport report = MakeTestReport();
        EXPECT_EQ(report.costSum, scores[k].costSum);
        EXPECT_DOUBLE_EQ(report.accuracy, scores[k].accuracy);
        for (const TMeasure measure : {TMeasure::Accuracy, TMeasure::Balanced})
            EXPECT_DOUBLE_EQ(report.Figure(measure), scores[k].Figure(measure));
        ExportPas(0);
        EXPECT_EQ(ExportTimeSum, static_cast<std::int64_t>(pruning.Trees[k].CostPerRow * rows + 0.5));
        EXPECT_EQ(GoodCountTotal, rows - pruning.Trees[k].TrainErrors);
        if (k > 0) {
            EXPECT_GE(pruning.Trees[k].TrainErrors, pruning.Trees[k - 1].TrainErrors);
            EXPECT_LT(pruning.Trees[k].CostPerRow, pruning.Trees[k - 1].CostPerRow);
        }
        std::int32_t splits = 0;
        std::vector<std::int32_t> todo;
        if (!Derevo[0].NoSplit) todo.push_back(0);
        while (!todo.empty()) {
            const TRecUzelDereva& node = Derevo[static_cast<std::size_t>(todo.back())];
            const bool root = todo.back() == 0;
            todo.pop_back();
            ++splits;
            if (node.IdxLess > 0) todo.push_back(node.IdxLess);
            if (node.IdxGreat > 0) todo.push_back(node.IdxGreat);
            if (!root && node.IdxLess <= 0 && node.IdxGreat <= 0) {
                EXPECT_NE(node.OtvetLess, node.OtvetGreat);
            }
        }
        EXPECT_EQ(splits, pruning.Trees[k].Splits);
    }
    EXPECT_EQ(pruning.Trees.back().Splits, 0);
    EXPECT_EQ(pruning.Trees[pruning.Trees.size() - 2].Splits, 1);
}

// Cross-validation worked by hand. Eleven rows of x and the class, dealt to
// two folds without shuffling (each class's rows in row order, the turn
// going on from class 0 to class 1):
//   row:   1   2   3   4   5   6   7   8   9  10  11
//   x:     3 5.5 7.5   8   5   3 1.5   2 1.5   8   5
//   class: 1   1   0   0   1   1   1   0   0   0   0
//   fold:  0   1   0   1   0   1   0   0   1   0   1
// Every tree has the same shape: the root (Time 1) x < 4.5, its less child
// (Time 2) x < 2.5 and its greater child (Time 3) x < 6.5, each leaf
// answering its rows' majority (class 0 on a tie). Alpha = rows lost /
// (Time x rows) of a cut:
//   full (12 rows, row 1 twice): greater child 1/18, less child 1/12, root
//     2/12 = 1/6; the representative alphas 0, sqrt(1/216) = 0.068,
//     sqrt(1/72) = 0.118 and infinity.
//   fold 0 (trained on rows 2 4 6 9 11, row 2 twice): greater child 1/12,
//     less child 1/4, root (both leaves class 0: loses nothing) 1/4.
//     On rows 1 3 5 7 8 10: right 5, 4, 3, 3 of 6; cost 3.5, 2, 1, 0.
//   fold 1 (rows 1 3 5 7 8 10, row 1 twice): less child 0 (its tie leaf
//     keeps the 3 rows its class 1 majority keeps), greater child 1/9,
//     root 1/7. On rows 2 4 6 9 11: right 4, 3, 3, 2 of 5; cost 3.6,
//     2.8, 1, 0.
// In force at 0 and at 0.068: fold 0's tree 0, fold 1's tree 1 (0.833 and
// 0.6: mean 0.717, se 0.117, cost 3.15); at 0.118: trees 1 and 2 (0.667 and
// 0.6: 0.633, se 0.033, cost 1.5); at infinity both trees of no split (0.5
// and 0.4: 0.45, cost 0).
class CrossValidationTest : public CostPruningTest {
protected:
    static constexpr float kRows[][2] = {{3, 1},   {5.5, 1}, {7.5, 0}, {8, 0}, {5, 1}, {3, 1},
                                         {1.5, 1}, {2, 0},   {1.5, 0}, {8, 0}, {5, 0}};

    static void HandTable() {
        std::vector<std::vector<float>> rows{{kRows[0][0], kRows[0][1]}};
        for (const auto& row : kRows) rows.push_back({row[0], row[1]});
        MakeTable({"x"}, rows);
    }

    // The tree of the fixed shape on BigData's rows.
    static void GrowShapedTree() {
        THistogrammArray root{}, less{}, great{}, leaves[4]{};
        for (std::int32_t i = 0; i <= BigData->MaxIdx; ++i) {
            const float x = BigData->MainArr[static_cast<std::size_t>(i)][0];
            const auto cls = static_cast<std::size_t>(BigData->MainArr[static_cast<std::size_t>(i)][1]);
            ++root[cls];
            ++(x < 4.5f ? less : great)[cls];
            ++leaves[x < 4.5f ? (x < 2.5f ? 0 : 1) : (x < 6.5f ? 2 : 3)][cls];
        }
        const auto leaf = [](const THistogrammArray& h) {
            const std::int32_t cls = HistogrammMaxIdx(h);
            return TLeaf{cls, h[static_cast<std::size_t>(cls)], HistogrammShare(h, cls)};
        };
        const auto counts = [](const THistogrammArray& h) { return std::vector<std::int32_t>{h[0], h[1]}; };
        SetSplit(0, -1, 4.5, 1, counts(root), 1, {}, 2, {});
        SetSplit(1, 0, 2.5, 2, counts(less), -1, leaf(leaves[0]), -1, leaf(leaves[1]));
        SetSplit(2, 0, 6.5, 3, counts(great), -1, leaf(leaves[2]), -1, leaf(leaves[3]));
    }

    static std::vector<std::int32_t> UnshuffledFolds() {
        return StratifiedFolds(*BigData, 2, [](std::int32_t range) { return range - 1; });
    }
};

TEST_F(CrossValidationTest, FoldsAlphasFiguresAndTheChoiceAsWorkedByHand) {
    HandTable();
    const std::vector<std::int32_t> foldOf = UnshuffledFolds();
    EXPECT_EQ(foldOf, (std::vector<std::int32_t>{-1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1}));

    const TBigData* full = BigData.get();
    std::vector<std::size_t> trainingRows;
    const std::optional<std::vector<TFoldSequence>> folds = GrowFoldTrees(foldOf, 2, [&] {
        trainingRows.push_back(BigData->MainArr.size());
        GrowShapedTree();
        return true;
    });
    EXPECT_EQ(BigData.get(), full);
    EXPECT_EQ(trainingRows, (std::vector<std::size_t>{6, 7}));  // row 0 included
    ASSERT_TRUE(folds);
    ASSERT_EQ(folds->size(), 2u);
    const struct {
        std::vector<double> alphas;
        std::vector<std::int64_t> right;
        std::vector<double> cost;
    } expected[] = {{{0, 1.0 / 12, 0.25, 0.25}, {5, 4, 3, 3}, {3.5, 2, 1, 0}},
                    {{0, 0, 1.0 / 9, 1.0 / 7}, {4, 3, 3, 2}, {3.6, 2.8, 1, 0}}};
    for (std::size_t f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        const TFoldSequence& fold = (*folds)[f];
        ASSERT_EQ(fold.Alphas.size(), 4u);
        ASSERT_EQ(fold.Scores.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_DOUBLE_EQ(fold.Alphas[k], expected[f].alphas[k]) << k;
            EXPECT_EQ(fold.Scores[k].right, expected[f].right[k]) << k;
            EXPECT_DOUBLE_EQ(fold.Scores[k].MeanCost(), expected[f].cost[k]) << k;
        }
    }

    GrowShapedTree();
    const TCostPruning pruning = CostPruningSequence();
    ASSERT_EQ(pruning.Trees.size(), 4u);
    const double alphas[] = {0, 1.0 / 18, 1.0 / 12, 1.0 / 6};
    const double representative[] = {0, std::sqrt(1.0 / 216), std::sqrt(1.0 / 72)};
    for (std::size_t k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(pruning.Trees[k].Alpha, alphas[k]) << k;
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(RepresentativeAlpha(pruning, k), representative[k]) << k;
    EXPECT_EQ(RepresentativeAlpha(pruning, 3), std::numeric_limits<double>::infinity());

    const std::vector<TCvFigures> cv = CrossValidatedFigures(*folds, pruning, TMeasure::Accuracy);
    const TCvFigures figures[] = {{(5.0 / 6 + 0.6) / 2, (5.0 / 6 - 0.6) / 2, 3.15},
                                  {(5.0 / 6 + 0.6) / 2, (5.0 / 6 - 0.6) / 2, 3.15},
                                  {(2.0 / 3 + 0.6) / 2, (2.0 / 3 - 0.6) / 2, 1.5},
                                  {0.45, 0.05, 0}};
    ASSERT_EQ(cv.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(cv[k].Measure, figures[k].Measure);
        EXPECT_NEAR(cv[k].MeasureSe, figures[k].MeasureSe, 1e-12);
        EXPECT_DOUBLE_EQ(cv[k].Cost, figures[k].Cost);
    }

    // The best mean: of the equal trees 0 and 1, the later. Within a budget
    // by the folds' cost; one standard error below 0.717 is 0.6, which tree 2
    // reaches at half the cost.
    const struct {
        double budget;
        bool oneSe;
        std::int32_t chosen;
    } cases[] = {{0, false, 1}, {3.15, false, 1}, {3, false, 2}, {1, false, 3}, {0, true, 2}, {1, true, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(CrossValidatedChoice(cv, pruning, c.budget, c.oneSe), c.chosen)
            << c.budget << " " << c.oneSe;
    EXPECT_EQ(CrossValidatedChoice({{0.5, 0, 4}, {0.5, 0, 2}}, pruning, 1, false), -1);
    // The tree written is the full tree: folds that cost less than it do not
    // let it past a budget its own cost breaks.
    std::vector<TCvFigures> cheapFolds = cv;
    for (TCvFigures& f : cheapFolds) f.Cost = 0;
    const double between = (pruning.Trees[1].CostPerRow + pruning.Trees[2].CostPerRow) / 2;
    ASSERT_LT(pruning.Trees[2].CostPerRow, pruning.Trees[1].CostPerRow);
    EXPECT_EQ(CrossValidatedChoice(cheapFolds, pruning, between, false), 2);

    TPruningFront front;
    front.Pruning = pruning;
    front.Folds = 2;
    front.CrossValidated = cv;
    EXPECT_EQ(ApplyCrossValidatedChoice(front, 3, false, TMeasure::Accuracy), 2u);
    EXPECT_NE(MessagesAt(3).back().find(
                  "Кросс-проверка (блоков 2): выбрано дерево 2, разбиений 1 (у выращенного "
                  "дерева 3), доля верных 0.6333 ± 0.03333, стоимость на строку 1.5, бюджет 3"),
              std::string::npos)
        << MessagesAt(3).back();
    EXPECT_EQ(PascalLine("{Time"), "{Time  1}");
}

// The folds keep each class's share whatever the draws, repeat with the
// same seed, and the fold builds give the full table back when one fails,
// stops or raises.
TEST_F(CrossValidationTest, FoldsAreStratifiedAndTheFullTableComesBack) {
    NoisyTable(3);
    const auto seeded = [](std::uint64_t seed) {
        TSeededRandom random(seed);
        return StratifiedFolds(*BigData, 5, [&random](std::int32_t range) { return random.Below(range); });
    };
    const std::vector<std::int32_t> folds = seeded(7);
    EXPECT_EQ(folds, seeded(7));
    EXPECT_NE(folds, seeded(8));
    std::int64_t perClass[3] = {};
    std::int64_t perFold[3][5] = {};
    for (std::int32_t i = 1; i <= BigData->MaxIdx; ++i) {
        const auto cls = static_cast<std::size_t>(BigData->MainArr[static_cast<std::size_t>(i)][4]);
        ++perClass[cls];
        ++perFold[cls][folds[static_cast<std::size_t>(i)]];
    }
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t f = 0; f < 5; ++f) EXPECT_LE(std::abs(perFold[c][f] * 5 - perClass[c]), 5) << c << f;

    const TBigData* full = BigData.get();
    EXPECT_FALSE(GrowFoldTrees(folds, 5, [] { return false; }));
    EXPECT_EQ(BigData.get(), full);
    EXPECT_THROW(GrowFoldTrees(folds, 5, []() -> bool { throw EArgumentError("fold"); }), EArgumentError);
    EXPECT_EQ(BigData.get(), full);
}

}  // namespace
}  // namespace zelvan
