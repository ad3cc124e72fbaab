#include <gtest/gtest.h>

#include <vector>

#include "TreeTestSupport.h"
#include "tree/ColumnImportance.h"
#include "tree/TestReport.h"
#include "tree/TreeRowCounts.h"

namespace zelvan {
namespace {

class ColumnImportanceTest : public testing::TreeTest {
protected:
    static void SetSplit(std::int32_t n, const TColumnSet& set, double threshold, std::int32_t lessChild,
                         std::int32_t lessAnswer, std::int32_t greatChild, std::int32_t greatAnswer) {
        TRecUzelDereva& node = Derevo[n];
        node.Column = set;
        node.Pravilo = "rule";
        node.Time = 2;
        node.ColumnTreshold = threshold;
        node.IdxLess = lessChild;
        node.OtvetLess = lessAnswer;
        node.IdxGreat = greatChild;
        node.OtvetGreat = greatAnswer;
    }

    // 0: a < 5 -> node 2, else class 1
    // 2: b*c < 2 -> class 0, else class 1 (c is 1 throughout, d never read)
    void SetUp() override {
        TreeTest::SetUp();
        SetSplit(0, testing::Set(0), 5, 2, -1, -1, 1);
        SetSplit(2, testing::Set(1, 2, -1, 0), 2, -1, 0, -1, 1);
        MakeTable({"a", "b", "c", "d"}, {
                                            {1, 1, 1, 0, 0},  // node 2, less
                                            {2, 1, 1, 0, 0},  // node 2, less
                                            {3, 3, 1, 0, 1},  // node 2, greater
                                            {4, 3, 1, 0, 0},  // node 2, greater
                                            {6, 1, 1, 0, 1},  // root, greater
                                            {7, 3, 1, 0, 1},  // root, greater
                                            {8, 1, 1, 0, 0},  // root, greater
                                            {1, 1, 1, 0, 9},  // class outside 0..MaxClass: left out
                                        });
    }
};

TEST_F(ColumnImportanceTest, RowsOfEachClassOnEveryBranch) {
    const TTreeRowCounts counts = CountTreeRows(*BigData);
    EXPECT_EQ(counts.rows, 7);
    EXPECT_EQ(counts.BranchRows(0, false), (std::vector<std::int64_t>{3, 1}));
    EXPECT_EQ(counts.BranchRows(0, true), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(counts.BranchRows(2, false), (std::vector<std::int64_t>{2, 0}));
    EXPECT_EQ(counts.BranchRows(2, true), (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(counts.BranchRows(5, true), (std::vector<std::int64_t>{0, 0}));  // no row reaches node 5
    EXPECT_EQ(counts.columnRows, (std::vector<std::int64_t>{7, 4, 4, 0}));
}

// As in every export, a node whose rule is too short answers no class and
// reads nothing: rows reaching it stop there, whatever its column set.
TEST_F(ColumnImportanceTest, RowsStopAtANodeWithoutARule) {
    Derevo[2].Pravilo = "b";
    Derevo[2].Column = TColumnSet{};
    const TTreeRowCounts counts = CountTreeRows(*BigData);
    EXPECT_EQ(counts.BranchRows(2, false), (std::vector<std::int64_t>{3, 1}));
    EXPECT_EQ(counts.BranchRows(2, true), (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(counts.columnRows, (std::vector<std::int64_t>{7, 0, 0, 0}));
    const std::vector<TColumnImportance> importance = ColumnImportance(*BigData);
    EXPECT_DOUBLE_EQ(importance[0].importance, 1);
    EXPECT_EQ(importance[1].importance, 0);
}

TEST_F(ColumnImportanceTest, ImpurityDecreaseWorkedOutByHand) {
    // n·G = n − Σ count² / n.
    // Root: (4, 3) of 7 rows into (3, 1) and (1, 2):
    //   7 − 25/7 − (4 − 10/4) − (3 − 5/3) = 25/42, over the 7 rows.
    // Node 2: (3, 1) into (2, 0) and (1, 1): 4 − 10/4 − 0 − (2 − 2/2) = 1/2 = 21/42.
    // The product counts its decrease for b and for c: 25 + 21 + 21 = 67.
    const std::vector<TColumnImportance> importance = ColumnImportance(*BigData);
    ASSERT_EQ(importance.size(), 4u);
    const std::vector<double> expected{25.0 / 67, 21.0 / 67, 21.0 / 67, 0};
    const std::vector<double> paths{1, 4.0 / 7, 4.0 / 7, 0};
    const std::vector<const char*> names{"a", "b", "c", "d"};
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_EQ(importance[c].column, static_cast<std::int32_t>(c));
        EXPECT_EQ(importance[c].name, names[c]);
        EXPECT_DOUBLE_EQ(importance[c].importance, expected[c]) << c;
        EXPECT_DOUBLE_EQ(importance[c].pathShare, paths[c]) << c;
    }
}

TEST_F(ColumnImportanceTest, NoDecreaseGivesNoImportanceAndTheReportListsColumnsRead) {
    // Every row of class 0, the eighth too: no split lowers the impurity.
    for (std::int32_t r = 0; r <= BigData->MaxIdx; ++r) BigData->MainArr[static_cast<std::size_t>(r)][4] = 0;
    const std::vector<TColumnImportance> importance = ColumnImportance(*BigData);
    for (const TColumnImportance& c : importance) EXPECT_EQ(c.importance, 0) << c.name;
    EXPECT_DOUBLE_EQ(importance[0].pathShare, 1);

    MakeTestRows({{6, 1}});
    const std::string text = TestReportText(MakeTestReport(), ColumnImportance(*BigData));
    EXPECT_NE(text.find("Средняя стоимость вычисления на строку 2\r\n"
                        "Важность столбцов (на обучающей выборке): доля снижения неоднородности, доля "
                        "строк, чей путь читает столбец\r\n"
                        "  a:       0       1\r\n"
                        "  b:       0   0.625\r\n"
                        "  c:       0   0.625\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("  d:"), std::string::npos) << text;
}

}  // namespace
}  // namespace zelvan
