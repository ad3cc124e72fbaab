#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/ParamFactory.h"
#include "base/NumberText.h"
#include "base/Random.h"
#include "base/fmath.h"

namespace zelvan {
namespace {

TParamList ListOf(const std::string& text) {
    TParamList list;
    list.SetText(text);
    return list;
}

// Integer values move by at most R - 1 and then 1, where R = round(value x
// step); many draws must stay inside that band and reach both of its ends.
TEST(MutateParams, IntegerMovesStayWithinTheirBand) {
    struct Case {
        const char* key;
        const char* value;
        double procent;
        int low, high;
    };
    const Case cases[] = {
        // Step 2.0 x factor 0.2: R = round(18 x 0.4) = 7, so 18 - 6 - 1 .. 18 + 6 + 1.
        {"AbsMinTreeRecords", "18", 0.4, 11, 25},
        // Factor 0.5: R = 400, so 400 - 399 - 1 .. 400 + 399 + 1.
        {"TreeTimePress", "400", 1.0, 0, 800},
        // R = 0: only the second coin moves it.
        {"MLR_use", "0", 1.0, -1, 1},
    };
    RandomSeed(12345);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::set<int> seen;
        for (int i = 0; i < 20000; ++i) {
            TParamList list = ListOf(std::string(c.key) + "=" + c.value + "\r\n");
            MutateParams(list, c.key, c.procent);
            const int value = ParseInt(list.Value(c.key)).value();
            ASSERT_GE(value, c.low);
            ASSERT_LE(value, c.high);
            seen.insert(value);
        }
        EXPECT_EQ(*seen.begin(), c.low);
        EXPECT_EQ(*seen.rbegin(), c.high);
    }
}

TEST(MutateParams, RealValuesTakeANormalDeviateWrittenWithThreeDigits) {
    // The factory's generator gives the same deviates in every run.
    SeedMWC(1802, 9373);
    const double first = RandGauss(0.005, 0.004);
    const double second = RandGauss(1e-7, 0.5);
    SeedMWC(1802, 9373);

    TParamList list = ListOf("MinError=0.005\r\nMinTreeRatio=1E-7\r\n");
    MutateParams(list, "MinError", 0.004);
    MutateParams(list, "MinTreeRatio", 0.5);
    EXPECT_EQ(list.Value("MinError"), Format("%.3g", {first}));
    EXPECT_EQ(list.Value("MinTreeRatio"), Format("%.3g", {second}));
}

TEST(MutateParams, LeavesMissingEmptyAndNonNumericRowsAlone) {
    TParamList list = ListOf("Deep=\r\nFastDeep=abc\r\n");
    const std::string before = list.Text();
    for (const char* key : {"Deep", "FastDeep", "MinError"}) MutateParams(list, key, 2.0);
    EXPECT_EQ(list.Text(), before);
}

TEST(MutateAllParams, ScalesTheStepByEachKeysFactor) {
    EXPECT_EQ(FactoryStepFactor("MinTreeRatio"), 0.002);
    EXPECT_EQ(FactoryStepFactor("EdgePenalty"), 0.002);
    EXPECT_EQ(FactoryStepFactor("MLR_level"), 0.2);
    EXPECT_EQ(FactoryStepFactor("TreeTimePress"), 0.5);
    // The match is exact: another spelling is "any other key".
    EXPECT_EQ(FactoryStepFactor("minerror"), 0.5);

    // MinError moves by 2.0 x 0.002 x the first deviate; empty lines are skipped.
    SeedMWC(1802, 9373);
    const double expected = RandGauss(0.005, 0.004);
    SeedMWC(1802, 9373);
    TParamList list = ListOf("MinError=0.005\r\nDeep=-1\r\n");
    MutateAllParams(list, {"", "MinError", ""}, 2.0);
    EXPECT_EQ(list.Value("MinError"), Format("%.3g", {expected}));
    EXPECT_EQ(list.Value("Deep"), "-1");
}

}  // namespace
}  // namespace zelvan
