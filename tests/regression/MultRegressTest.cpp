#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "regression/MultRegress.h"

namespace zelvan {
namespace {

// A table of the given columns (names and costs) and rows of input values
// followed by the class value.
TBigData Table(const std::vector<std::string>& names, const std::vector<std::int32_t>& costs,
               const std::vector<std::vector<float>>& rows) {
    TBigData t;
    const int width = static_cast<int>(names.size()) + 1;
    t.MainArr.Resize(rows.size(), width);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < width; ++c) t.MainArr[r][c] = rows[r][static_cast<std::size_t>(c)];
    t.MaxIdx = static_cast<std::int32_t>(rows.size()) - 1;
    t.ColLearn = width - 2;
    t.Header = names;
    t.Header.push_back("class");
    t.WeightArr = costs;
    t.WeightArr.push_back(1);
    return t;
}

// Fits the listed columns on every row of the table, in table order.
TMultRegressRec Fit(const TBigData& table, const std::vector<std::int32_t>& columns,
                    std::int32_t maxLen = 1000) {
    TMultRegressRec rec;
    rec.ColumnSet = columns;
    PrepareMLRMatrices(
        table, table.MainArr.size(), [](std::size_t i) { return static_cast<std::int32_t>(i); }, rec);
    SolveMLR(table, rec, maxLen);
    return rec;
}

struct TTextCase {
    std::vector<std::int32_t> columns;
    std::vector<double> coeff;
    std::string expected;
};

TEST(MLRExpressionTextTest, SignsWeightsAndNumberForm) {
    const TBigData table = Table({"a", "b", "c"}, {3, 4, 10}, {{0, 0, 0, 0}});
    const std::vector<TTextCase> cases = {
        {{0, 1}, {2, -0.5, 1}, " (2*a-0.5*b+1) {weight=7}"},
        // A zero coefficient keeps its "+".
        {{0, 1}, {2, 0, 1}, " (2*a+0*b+1) {weight=7}"},
        // The constant brings its own sign.
        {{0}, {2, -3}, " (2*a-3) {weight=3}"},
        // The shortest general form: scientific below 1E-4, 15 digits.
        {{2, 0}, {0.00001, 1.0 / 3, -2.5e20}, " (1E-5*c+0.333333333333333*a-2.5E20) {weight=13}"},
        // A column named twice counts its cost twice.
        {{1, 1}, {-1, 1, 0}, " (-1*b+1*b+0) {weight=8}"},
    };
    for (const TTextCase& c : cases) EXPECT_EQ(MLRExpressionText(table, c.columns, c.coeff), c.expected);
}

// class = 2a - 0.5b + 1 exactly, a and b integers.
TBigData ExactTable() {
    std::vector<std::vector<float>> rows;
    for (int i = 0; i < 30; ++i) {
        const float a = static_cast<float>((i * 7) % 11);
        const float b = static_cast<float>((i * 5) % 13) - 4;
        rows.push_back({a, b, 2 * a - 0.5f * b + 1});
    }
    return Table({"a", "b"}, {3, 4}, rows);
}

TEST(SolveMLRTest, ExactLinearDataGivesItsOwnCoefficients) {
    const TMultRegressRec rec = Fit(ExactTable(), {0, 1});
    ASSERT_EQ(rec.Coeff.size(), 3u);
    EXPECT_NEAR(rec.Coeff[0], 2.0, 1e-12);
    EXPECT_NEAR(rec.Coeff[1], -0.5, 1e-12);
    EXPECT_NEAR(rec.Coeff[2], 1.0, 1e-12);
    EXPECT_NEAR(rec.FinalError, 0.0, 1e-12);
    EXPECT_EQ(MLRDesign.GetWidth(), 3);
    EXPECT_EQ(MLRDesign.GetHeight(), 30);
    EXPECT_EQ(MLRTarget.GetWidth(), 1);
    EXPECT_EQ(MLRTarget.GetHeight(), 30);
}

// 32 rows where a and b are +1 and -1 in all four combinations, 8 times
// each: the normal matrix is 32 times the identity, so every step of the fit
// is exact and class = 2a - 0.5b + 1 gives exactly 2, -0.5 and 1.
TBigData OrthogonalTable() {
    std::vector<std::vector<float>> rows;
    for (int i = 0; i < 32; ++i) {
        const float a = (i & 1) != 0 ? 1.0f : -1.0f;
        const float b = (i & 2) != 0 ? 1.0f : -1.0f;
        rows.push_back({a, b, 2 * a - 0.5f * b + 1});
    }
    return Table({"a", "b"}, {3, 4}, rows);
}

TEST(SolveMLRTest, ExactFitWritesItsExpression) {
    const TMultRegressRec rec = Fit(OrthogonalTable(), {0, 1});
    EXPECT_EQ(rec.Coeff, (std::vector<double>{2, -0.5, 1}));
    EXPECT_EQ(rec.Expression, " (2*a-0.5*b+1) {weight=7}");
    EXPECT_EQ(rec.FinalError, 0.0);
}

// The penalty is the expression's length, 25 characters, once it is longer
// than the limit.
TEST(SolveMLRTest, LengthPenaltyAboveTheLimit) {
    const TBigData table = OrthogonalTable();
    EXPECT_EQ(Fit(table, {0, 1}, 25).FinalError, 0.0);
    EXPECT_EQ(Fit(table, {0, 1}, 1000).FinalError, 0.0);
    EXPECT_EQ(Fit(table, {0, 1}, 24).FinalError, 25.0);
    EXPECT_EQ(Fit(table, {0, 1}, 10).FinalError, 25.0);

    // Residuals add to it: a and b alone miss the class by 1 on every row.
    std::vector<std::vector<float>> rows;
    for (int i = 0; i < 32; ++i) {
        const float a = (i & 1) != 0 ? 1.0f : -1.0f;
        const float b = (i & 2) != 0 ? 1.0f : -1.0f;
        const float c = (i & 4) != 0 ? 1.0f : -1.0f;
        rows.push_back({a, b, c, 2 * a - 0.5f * b + 1 + c});
    }
    const TBigData noisy = Table({"a", "b", "c"}, {3, 4, 1}, rows);
    EXPECT_EQ(Fit(noisy, {0, 1}, 10).FinalError, 1.0 + 25.0);
}

// A Cyrillic name counts its letters, not its bytes.
TEST(SolveMLRTest, LengthCountsCharacters) {
    std::vector<std::vector<float>> rows;
    for (int i = 0; i < 32; ++i) {
        const float x = (i & 1) != 0 ? 1.0f : -1.0f;
        rows.push_back({x, 3 * x - 2});
    }
    const TBigData table = Table({"длина"}, {2}, rows);
    const TMultRegressRec rec = Fit(table, {0}, 20);
    EXPECT_EQ(rec.Expression, " (3*длина-2) {weight=2}");
    EXPECT_EQ(rec.FinalError, 23.0);  // 23 characters, 28 bytes
}

// One column: its coefficient and the constant. The least-squares line
// through (0,0), (1,1), (2,1), (3,3) has slope 4.5 / 5 = 0.9 and constant
// 1.25 - 0.9 x 1.5 = -0.1; residuals 0.1, 0.2, -0.7, 0.4.
TEST(SolveMLRTest, OneColumnGivesSlopeAndConstant) {
    const TBigData table = Table({"x"}, {1}, {{0, 0}, {1, 1}, {2, 1}, {3, 3}});
    const TMultRegressRec rec = Fit(table, {0});
    ASSERT_EQ(rec.Coeff.size(), 2u);
    EXPECT_NEAR(rec.Coeff[0], 0.9, 1e-12);
    EXPECT_NEAR(rec.Coeff[1], -0.1, 1e-12);
    EXPECT_NEAR(rec.FinalError, std::sqrt(0.70 / 4), 1e-12);
}

TEST(SolveMLRTest, RepeatedColumnFailsAndLeavesTheRecord) {
    const TBigData table = ExactTable();
    TMultRegressRec rec;
    rec.ColumnSet = {0, 1, 0};
    rec.FinalError = 7;
    PrepareMLRMatrices(
        table, table.MainArr.size(), [](std::size_t i) { return static_cast<std::int32_t>(i); }, rec);
    EXPECT_THROW(SolveMLR(table, rec, 1000), EMatrixError);
    EXPECT_TRUE(rec.Coeff.empty());
    EXPECT_TRUE(rec.Expression.empty());
    EXPECT_EQ(rec.FinalError, 7);
}

// The rows of a fit are the ones rowOf names, in its order.
TEST(PrepareMLRMatricesTest, CopiesTheNamedRowsWidened) {
    const TBigData table = Table({"a", "b"}, {1, 1}, {{1.5f, 2, 0}, {0.1f, 4, 1}, {5, 6, 2}});
    TMultRegressRec rec;
    rec.ColumnSet = {1, 0};
    const std::vector<std::int32_t> rows = {2, 1};
    PrepareMLRMatrices(
        table, rows.size(), [&rows](std::size_t i) { return rows[i]; }, rec);
    ASSERT_EQ(MLRDesign.GetWidth(), 3);
    ASSERT_EQ(MLRDesign.GetHeight(), 2);
    EXPECT_EQ(MLRDesign.GetItems(0, 0), 6.0);
    EXPECT_EQ(MLRDesign.GetItems(1, 0), 5.0);
    EXPECT_EQ(MLRDesign.GetItems(2, 0), 1.0);
    EXPECT_EQ(MLRDesign.GetItems(1, 1), static_cast<double>(0.1f));
    EXPECT_EQ(MLRTarget.GetItems(0, 0), 2.0);
    EXPECT_EQ(MLRTarget.GetItems(0, 1), 1.0);
}

}  // namespace
}  // namespace zelvan
