/*
 * Checks how FillFromColumn evaluates a column expression over the rows of a node: the value per
 * row, the rule text, the summed cost and the class statistics. The tests share the global Derevo
 * and BigData. SetUp loads a four-row table and starts the root, so a test that needs other data
 * makes its own table and calls StartRoot again before filling.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "base/Errors.h"
#include "tree/ColumnValues.h"

namespace zelvan {
namespace {

using testing::Set;

class ColumnValuesTest : public testing::TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        // a, b, c cost 3, 5 and 7; b is 0 and negative in some rows.
        MakeTable({"a", "b", "c"}, {{2, 0, 1.5, 2.5}, {-3, -3, 4, 3.5}, {0.5, 4, -2, 0.4}, {6, 0.5, 0, 1}},
                  {3, 5, 7});
        StartRoot();
        // A stale memo lets EveryKindOfSet see that filling the node clears it.
        Derevo[0].memo = "left over";
    }
};

struct KindCase {
    const char* name;
    TColumnSet set;
    std::string text;
    std::int32_t time;
    std::function<double(double a, double b, double c)> value;
};

TEST_F(ColumnValuesTest, EveryKindOfSet) {
    TColumnSet regression;
    regression.UseMLR = true;
    regression.Mcols = {0, 1};
    // One coefficient per column in Mcols, then the constant: 0.5*a - 2*b + 1.
    regression.Mkoeff = {0.5, -2, 1};
    // Time adds a column's cost for each read, so a*a costs 3 + 3 = 6; the regression adds 1 to
    // its columns, 3 + 5 + 1 = 9.
    const std::vector<KindCase> cases = {
        {"plain", Set(0, -1, -1, -1), "a<", 3, [](double a, double, double) { return a; }},
        {"self product", Set(0, 0, -1, 0), "a*a<", 6, [](double a, double, double) { return a * a; }},
        {"product", Set(0, 1, -1, 0), "a*b<", 8, [](double a, double b, double) { return a * b; }},
        {"quotient", Set(0, 1, -1, 1), "a/(0.01+abs(b))<", 8,
         [](double a, double b, double) { return a / (std::abs(b) + 0.01); }},
        {"triple product", Set(0, 1, 2, 0), "c*a*b<", 15,
         [](double a, double b, double c) { return a * b * c; }},
        {"quotient plus third", Set(0, 1, 2, 1), "c+a/(0.01+abs(b))<", 15,
         [](double a, double b, double c) { return a / (std::abs(b) + 0.01) + c; }},
        {"regression", regression, "0.5*a-2*b+1 < ", 9,
         [](double a, double b, double) { return 0.5 * a - 2 * b + 1; }},
    };
    for (const KindCase& k : cases) {
        SCOPED_TRACE(k.name);
        FillFromColumn(0, k.set);
        const TRecUzelDereva& node = Derevo[0];
        EXPECT_EQ(node.PraviloPart1, k.text);
        EXPECT_EQ(node.Time, k.time);
        EXPECT_EQ(node.memo, "");
        ASSERT_EQ(node.data.size(), 4u);
        for (const TSimpleVal& r : node.data) {
            // The row is found through r.idx, so the check does not depend on the order of
            // node.data.
            const float* row = BigData->MainArr[static_cast<std::size_t>(r.idx)];
            EXPECT_DOUBLE_EQ(r.val, k.value(row[0], row[1], row[2])) << "row " << r.idx;
        }
    }
}

TEST_F(ColumnValuesTest, QuotientWithZeroAndNegativeDivisor) {
    // The divisor is abs(b) + 0.01: b = 0 gives a finite result, and a negative b does not change
    // the sign of the quotient.
    FillFromColumn(0, Set(0, 1, -1, 1));
    EXPECT_DOUBLE_EQ(Derevo[0].data[0].val, 200.0);      // 2 / 0.01
    EXPECT_DOUBLE_EQ(Derevo[0].data[1].val, -3 / 3.01);  // -3 / (3 + 0.01)
}

TEST_F(ColumnValuesTest, ClassesRoundHalfToEven) {
    FillFromColumn(0, Set(2, -1, -1, -1));
    // The last table column holds 2.5, 3.5, 0.4 and 1; the ties go to the even neighbours 2 and 4,
    // where rounding half up would give 3 and 4.
    const std::vector<std::int32_t> expected = {2, 4, 0, 1};
    THistogrammArray hist{};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Derevo[0].data[i].Res1, expected[i]) << i;
        ++hist[expected[i]];
    }
    EXPECT_EQ(Derevo[0].Histogramm, hist);
    EXPECT_EQ(Derevo[0].StatCount, 4);
    EXPECT_DOUBLE_EQ(Derevo[0].StatMean, 7.0 / 4);
    EXPECT_DOUBLE_EQ(Derevo[0].StatEntropy, std::log(4.0));  // four classes, one row each
}

TEST_F(ColumnValuesTest, NodeOfOneClassHasNoEntropy) {
    MakeColumn({5, 6, 7}, {1, 1, 1});
    StartRoot();
    FillFromColumn(0, Set(0, -1, -1, -1));
    EXPECT_EQ(Derevo[0].StatEntropy, 0.0);
    EXPECT_EQ(Derevo[0].StatMean, 1.0);
}

TEST_F(ColumnValuesTest, UnknownOperacijaIsRefusedBeforeTheRows) {
    // The marker -7 shows afterwards whether any row was written.
    for (TSimpleVal& r : Derevo[0].data) r.val = -7;
    try {
        FillFromColumn(0, Set(0, 1, -1, 2));
        FAIL() << "no exception";
    } catch (const EZelvanError& e) {
        EXPECT_STREQ(e.what(), "Operacija = 2 (not in range -1..1)");
    }
    // Time already holds 3 + 5 when the exception leaves, although no row value has changed.
    EXPECT_EQ(Derevo[0].Time, 8);
    for (const TSimpleVal& r : Derevo[0].data) EXPECT_EQ(r.val, -7);
}

TEST_F(ColumnValuesTest, RegressionTextAndSummationOrder) {
    // Summed from the last column to the first, then the constant: with
    // these magnitudes another order loses the small terms.
    MakeTable({"p", "q", "r"}, {{1, 1, 1, 0}});
    StartRoot();
    TColumnSet set;
    set.UseMLR = true;
    set.Mcols = {0, 1, 2};
    // Each column is 1, so the terms equal the coefficients: 1, then -1E16, then back to 0, and
    // finally 1.5.
    set.Mkoeff = {1e16, -1e16, 1, 1.5};
    FillFromColumn(0, set);
    EXPECT_EQ(Derevo[0].PraviloPart1, "1E16*p-1E16*q+1*r+1.5 < ");
    EXPECT_EQ(Derevo[0].Time, 4);
    // 1 - 1E16 rounds to -1E16, so the 1 is lost; from the first column on it would survive (2.5).
    EXPECT_EQ(Derevo[0].data[0].val, 1.5);
}

}  // namespace
}  // namespace zelvan
