#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "tree/TreeEvaluation.h"

namespace zelvan {
namespace {

using testing::Set;

class TreeEvaluationTest : public testing::TreeTest {
protected:
    // Node n tests `set` against the threshold; each branch is a child or a leaf answer.
    static void SetNode(std::int32_t n, const TColumnSet& set, double threshold, std::int32_t lessChild,
                        std::int32_t lessAnswer, std::int32_t greatChild, std::int32_t greatAnswer) {
        TRecUzelDereva& node = Derevo[n];
        node.Column = set;
        node.ColumnTreshold = threshold;
        node.IdxLess = lessChild;
        node.OtvetLess = lessAnswer;
        node.IdxGreat = greatChild;
        node.OtvetGreat = greatAnswer;
    }
};

TEST_F(TreeEvaluationTest, WalksToTheLeafAndTakesGreaterFromTheThreshold) {
    // 0: x < 5 -> node 2, else leaf 1;  2: x < 2 -> leaf 0, else leaf 3.
    SetNode(0, Set(0), 5, 2, -1, -1, 1);
    SetNode(2, Set(0), 2, -1, 0, -1, 3);
    const struct {
        float x;
        std::int32_t answer;
    } cases[] = {{7, 1}, {5, 1}, {4.9f, 3}, {2, 3}, {1.5f, 0}, {-100, 0}};
    for (const auto& c : cases) {
        const float row[] = {c.x, 0};
        EXPECT_EQ(GetFromColumn(row, 0), c.answer) << c.x;
    }
    const float row[] = {4, 0};
    EXPECT_EQ(GetFromColumn(row, 2), 3);  // a walk may start below the root
}

TEST_F(TreeEvaluationTest, ValuesAreComputedInSinglePrecision) {
    // Each threshold lies between the single-precision value (0.01 in single
    // precision too) and the value the same inputs give in double precision,
    // so the branch taken shows which one was compared.
    TColumnSet regression;
    regression.UseMLR = true;
    regression.Mcols = {0};
    regression.Mkoeff = {0.1, 0};
    const struct {
        const char* name;
        TColumnSet set;
        std::vector<float> row;
        double threshold;
        std::int32_t answer;  // 0 less, 1 greater
    } cases[] = {
        {"quotient", Set(0, 1, -1, 1), {0.37f, 0.026f}, 10.2777782, 1},
        {"quotient down", Set(0, 1, -1, 1), {0.37f, 0.13f}, 2.6428572, 0},
        {"quotient by zero", Set(0, 1, -1, 1), {2, 0}, 200, 1},
        {"product", Set(0, 1, -1, 0), {1.0000001f, 1.0000001f}, 1.00000023841859, 0},
        {"product of three", Set(0, 1, 2, 0), {1.00000036f, 1.1f, 1.3f}, 1.43000045, 0},
        {"regression", regression, {3}, 0.3000000001, 1},
        // Not below any threshold, as in a program comparing with "<".
        {"not a number", Set(0, 1, -1, 0), {std::numeric_limits<float>::infinity(), 0}, 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetNode(0, c.set, c.threshold, -1, 0, -1, 1);
        EXPECT_EQ(GetFromColumn(c.row.data(), 0), c.answer);
    }
}

TEST_F(TreeEvaluationTest, TestErrorCountsTheWorstClassTwice) {
    SetNode(0, Set(0), 5, -1, 0, -1, 1);
    // Class 0: both right (1.0); class 1: one of two right (0.5).
    MakeTestRows({{1, 0}, {2, 0}, {7, 1}, {3, 1}});
    EXPECT_DOUBLE_EQ(CalcTestError(), 1.0 / 3);
    MakeTestRows({{1, 0}, {6, 1}, {9, 1}});
    EXPECT_EQ(CalcTestError(), 0.0);
}

TEST_F(TreeEvaluationTest, ClassesWithoutTestRowsAreLeftOut) {
    SetNode(0, Set(0), 5, -1, 0, -1, 1);
    MaxClass = 2;
    MakeTestRows({{1, 0}, {2, 0}, {7, 1}, {3, 1}});  // no row of class 2
    EXPECT_DOUBLE_EQ(CalcTestError(), 1.0 / 3);
    MakeTestRows({{7, 1}, {3, 1}});  // class 1 only: 1 - (0.5 + 0.5) / 2
    EXPECT_DOUBLE_EQ(CalcTestError(), 0.5);
    MakeTestRows({});
    EXPECT_EQ(CalcTestError(), 1.0);
}

TEST_F(TreeEvaluationTest, BranchWithoutAnswerCountsAsWrong) {
    SetNode(0, Set(0), 5, -1, -1, -1, 1);
    MakeTestRows({{1, 0}, {7, 1}});
    EXPECT_DOUBLE_EQ(CalcTestError(), 1 - (0.0 + 1.0 + 0.0) / 3);
}

}  // namespace
}  // namespace zelvan
