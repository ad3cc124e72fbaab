/*
 * Checks the report made by running labelled test rows through a small decision tree. Each test
 * writes nodes straight into the global store, sets MaxClass, loads rows, then compares the
 * report's figures or its Russian text with values worked out by hand. Nodes, MaxClass and rows
 * must all be in place before MakeTestReport runs, since it takes no arguments and reads them from
 * globals.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "tree/TestReport.h"

namespace zelvan {
namespace {

class TestReportTest : public testing::TreeTest {
protected:
    // A child of -1 makes that branch a leaf, and an answer of -1 as well leaves it without an
    // answer. Nodes can be written unclaimed because SetUp has already grown the store to
    // kDerevoSize.
    static void SetNode(std::int32_t n, double threshold, std::int32_t time, std::int32_t lessChild,
                        std::int32_t lessAnswer, std::int32_t greatChild, std::int32_t greatAnswer) {
        TRecUzelDereva& node = Derevo[n];
        node.Column = TColumnSet{};
        node.Column.Col1 = 0;
        node.ColumnTreshold = threshold;
        node.Time = time;
        node.IdxLess = lessChild;
        node.OtvetLess = lessAnswer;
        node.IdxGreat = greatChild;
        node.OtvetGreat = greatAnswer;
    }
};

TEST_F(TestReportTest, ConfusionMatrixHitRatesAndCostWorkedOutByHand) {
    // 0 (Time 2): x < 5 -> node 2, else node 3
    // 2 (Time 3): x < 2 -> class 0, else class 1
    // 3 (Time 4): x < 8 -> class 2, else no answer
    SetNode(0, 5, 2, 2, -1, 3, -1);
    SetNode(2, 2, 3, -1, 0, -1, 1);
    SetNode(3, 8, 4, -1, 2, -1, -1);
    // The fixture sets MaxClass to 1; class 2 needs it raised, which also makes the matrix 3 by 3.
    MaxClass = 2;
    MakeTestRows({
        {1, 0},    // answers 0, path cost 2 + 3
        {1.5, 1},  // answers 0
        {3, 1},    // answers 1
        {4, 0},    // answers 1
        {6, 2},    // answers 2, path cost 2 + 4
        {7, 2},    // answers 2
        {9, 2},    // no answer
        {9, 0},    // no answer
        {3, 7},    // class outside 0..MaxClass: left out, as by the test figure
    });
    const TTestReport report = MakeTestReport();

    EXPECT_EQ(report.rows, 8);
    const std::vector<std::vector<std::int64_t>> confusion = {{1, 1, 0}, {1, 1, 0}, {0, 0, 2}};
    EXPECT_EQ(report.confusion, confusion);
    EXPECT_EQ(report.noAnswer, (std::vector<std::int64_t>{1, 0, 1}));
    // Rows without an answer stay in the divisor: class 0 has one hit, one miss and one unanswered
    // row, so 1 of 3.
    EXPECT_DOUBLE_EQ(report.HitRate(0), 1.0 / 3);
    EXPECT_DOUBLE_EQ(report.HitRate(1), 0.5);
    EXPECT_DOUBLE_EQ(report.HitRate(2), 2.0 / 3);
    // Worst class (1/3) counted twice: (1/3 + 1/2 + 2/3 + 1/3) / 4.
    EXPECT_DOUBLE_EQ(report.accuracy, (1.0 / 3 + 0.5 + 2.0 / 3 + 1.0 / 3) / 4);
    // Unanswered rows still pay for their path: four rows with x < 5 cost 5 each and four cost 6,
    // so 44 / 8 = 5.5.
    EXPECT_EQ(report.costSum, 4 * 5 + 4 * 6);
    EXPECT_DOUBLE_EQ(report.MeanCost(), 5.5);

    EXPECT_EQ(TestReportText(report, {}),
              "Отчёт по независимой выборке: 8 строк\r\n"
              "Матрица ошибок (строки: истинный класс, столбцы: ответ дерева)\r\n"
              "           0     1     2   нет\r\n"
              "     0     1     1     0     1\r\n"
              "     1     1     1     0     0\r\n"
              "     2     0     0     2     1\r\n"
              "Доля верных по классам:\r\n"
              "  0: 0.3333\r\n"
              "  1: 0.5\r\n"
              "  2: 0.6667\r\n"
              "Худший класс учтён дважды: правильных 0.4583 (на независимой выборке)\r\n"
              "Средняя стоимость вычисления на строку 5.5\r\n");
}

TEST_F(TestReportTest, ClassWithoutRowsHasNoHitRateAndNoAnswerColumnOnlyWhenNeeded) {
    SetNode(0, 5, 1, -1, 0, -1, 1);
    MaxClass = 2;
    MakeTestRows({{1, 0}, {7, 1}, {2, 1}});
    const std::string text = TestReportText(MakeTestReport(), {});
    EXPECT_NE(text.find("  2: нет строк\r\n"), std::string::npos) << text;
    // The line break straight after class 2 proves that the unanswered column is left out.
    EXPECT_NE(text.find("           0     1     2\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("     1     1     1     0\r\n"), std::string::npos) << text;
    // Every row visits only node 0, whose Time is 1, so the mean is 1.
    EXPECT_NE(text.find("на строку 1\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace zelvan
