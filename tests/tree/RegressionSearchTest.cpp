#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "regression/MLR_cache.h"
#include "tree/NodeStages.h"
#include "tree/RegressionSearch.h"
#include "tree/SplitSearch.h"

namespace zelvan {
namespace {

// A small generator that is the same everywhere.
struct TDraw {
    std::uint64_t state;
    float Unit() {  // in [0, 1)
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(state >> 40) * 0x1.0p-24f;
    }
};

class RegressionSearchTest : public testing::TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        MLRCacheSets.clear();
        FastDeep = 1000;
    }
    void TearDown() override {
        MLRCacheSets.clear();
        TreeTest::TearDown();
    }

    // Rows of four inputs a, b, c, d drawn in [0, 1); the class is 1 where
    // a + b > 1. No single column and no product separates the classes; the
    // sum of a and b does.
    static void SumTable(int rows) {
        TDraw draw{7};
        std::vector<std::vector<float>> table;
        for (int i = 0; i < rows; ++i) {
            const float a = draw.Unit(), b = draw.Unit(), c = draw.Unit(), d = draw.Unit();
            table.push_back({a, b, c, d, a + b > 1 ? 1.0f : 0.0f});
        }
        MakeTable({"a", "b", "c", "d"}, table);
    }

    // The root holds the table's rows.
    static void Root(int rows) {
        SumTable(rows);
        StartRoot();
    }

    static TColumnSet Start(std::vector<std::int32_t> cols) {
        TColumnSet set;
        set.UseMLR = true;
        set.Mcols = std::move(cols);
        return set;
    }

    std::size_t Count(const std::string& head, int level) const {
        const std::vector<std::string> texts = MessagesAt(level);
        return static_cast<std::size_t>(std::count_if(
            texts.begin(), texts.end(), [&head](const std::string& t) { return t.starts_with(head); }));
    }

    // The greedy search's state as DoNode hands it over.
    double curRes = 0, bestEntrop = 9e99, bestRes = 9e99;
    TColumnSet bestSet;
};

struct TFitCase {
    const char* name;
    int rows;
    std::vector<std::int32_t> cols;
    bool fitted;
};

// A set is fitted only on a node of 21 rows or more and only over columns
// the table has; a list naming a column twice fails to fit and loses its
// coefficients.
TEST_F(RegressionSearchTest, DoMultRegressFitsOrLeavesTheSet) {
    const std::vector<TFitCase> cases = {
        {"20 rows", 20, {0, 1}, false},
        {"21 rows", 21, {0, 1}, true},
        {"column -1", 60, {0, -1}, false},
        {"column past the inputs", 60, {4}, false},
    };
    for (const TFitCase& c : cases) {
        Root(c.rows);
        TColumnSet set = Start(c.cols);
        set.Col1 = 3;
        set.Mkoeff = {9, 9, 9};
        const TColumnSet before = set;
        std::string expression = "old";
        DoMultRegress(0, 30, set, expression);
        if (c.fitted) {
            EXPECT_EQ(set.Mcols, c.cols) << c.name;
            EXPECT_EQ(set.Mkoeff.size(), c.cols.size() + 1) << c.name;
            EXPECT_NE(set.Mkoeff, before.Mkoeff) << c.name;
            EXPECT_EQ(set.Col1, -1) << c.name;
            EXPECT_TRUE(expression.starts_with(" (")) << c.name << ": " << expression;
        } else {
            EXPECT_EQ(set, before) << c.name;
            EXPECT_EQ(expression, "") << c.name;
        }
        EXPECT_EQ(MLRFitsRunning.load(), 0) << c.name;
    }
    EXPECT_TRUE(MessagesAt(5).empty());
}

TEST_F(RegressionSearchTest, RepeatedColumnLosesItsCoefficients) {
    Root(60);
    TColumnSet set = Start({2, 2});
    set.Mkoeff = {1, 2, 3};
    std::string expression;
    DoMultRegress(0, 30, set, expression);
    EXPECT_TRUE(set.Mkoeff.empty());
    EXPECT_EQ(set.Mcols, (std::vector<std::int32_t>{2, 2}));
    EXPECT_FALSE(UsableRegressionSet(set));
    EXPECT_EQ(MessagesAt(0), (std::vector<std::string>{"Matrix is singular (DoMultRegress)"}));
}

// A fake clock for the search's time budget: each reading is `step` seconds
// after the one before, and the readings are counted. The search reads it
// once at its start and three times per trial (the budget check, before and
// after taking the lock), so with a step of 0 the count tells the trials.
struct TFakeClock {
    double step;
    int readings = 0;
    double Read() { return step * readings++; }
};

TEST_F(RegressionSearchTest, StartSetAtTheTargetMakesNoTrial) {
    Root(60);
    TFakeClock clock{0};
    BuildTuning.RegressionClock = [&clock] { return clock.Read(); };
    TColumnSet set = Start({0, 1, 2});
    EXPECT_FALSE(DoMLRgreedy(set, 0, 3, curRes, bestEntrop, bestRes, bestSet));
    EXPECT_EQ(set.Mcols, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(clock.readings, 1);
    EXPECT_EQ(bestRes, 9e99);
    EXPECT_EQ(Count("малая MLR", 0), 0u);
}

// With a target of 4 from one column: three levels of four trials each, the
// list grows to four columns, and the sum of a and b wins at the first level.
TEST_F(RegressionSearchTest, UninterruptedSearchRunsEveryLevel) {
    Root(60);
    TFakeClock clock{0};
    BuildTuning.RegressionClock = [&clock] { return clock.Read(); };
    TColumnSet set = Start({0});
    EXPECT_TRUE(DoMLRgreedy(set, 0, 4, curRes, bestEntrop, bestRes, bestSet));
    EXPECT_EQ(clock.readings, 1 + 3 * 3 * 4);
    ASSERT_EQ(set.Mcols.size(), 4u);
    EXPECT_EQ(set.Mcols[0], 0);
    EXPECT_EQ(set.Mcols[1], 1);
    EXPECT_TRUE(UsableRegressionSet(bestSet));
    EXPECT_EQ(std::vector<std::int32_t>(bestSet.Mcols.begin(), bestSet.Mcols.begin() + 2),
              (std::vector<std::int32_t>{0, 1}));
    EXPECT_GE(Count("Удача MLR ", 2), 1u);
    // Columns already in the list are tried too and fail to fit.
    EXPECT_EQ(Count("Matrix is singular (DoMultRegress)", 0), 1u + 2u + 3u);
    EXPECT_EQ(MLRFitsRunning.load(), 0);
}

// The level's best trial is logged as "малая MLR" even when it does not beat
// the node's best; then nothing is "Удача MLR" and the node's best stays.
TEST_F(RegressionSearchTest, LevelBestThatDoesNotBeatTheNode) {
    Root(60);
    bestRes = -5;
    bestSet.Col1 = 3;
    const TColumnSet before = bestSet;
    TColumnSet set = Start({0});
    EXPECT_FALSE(DoMLRgreedy(set, 0, 3, curRes, bestEntrop, bestRes, bestSet));
    EXPECT_EQ(bestSet, before);
    EXPECT_EQ(bestRes, -5);
    EXPECT_EQ(Count("Удача MLR", 2), 0u);
    EXPECT_GE(Count("малая MLR ", 0), 2u);
    const std::vector<std::string> texts = MessagesAt(0);
    const auto first = std::find_if(texts.begin(), texts.end(),
                                    [](const std::string& t) { return t.starts_with("малая MLR "); });
    ASSERT_NE(first, texts.end());
    EXPECT_TRUE(first->starts_with("малая MLR 0,1 Результат ")) << *first;
    EXPECT_TRUE(first->ends_with(" (лучший -5.00)")) << *first;
    EXPECT_EQ(set.Mcols.size(), 3u);
}

// Readings 0.25 s apart: the budget check of trial i reads (1 + 3i) x 0.25
// and the start has moved on by the i lock waits of 0.25 s, so the search has
// used (1 + 2i) x 0.25 s: 1.25 s > 1 at the third trial of the first level.
TEST_F(RegressionSearchTest, TimeOutInTheMiddleOfALevel) {
    Root(60);
    FastDeep = 1;
    TFakeClock clock{0.25};
    BuildTuning.RegressionClock = [&clock] { return clock.Read(); };
    TColumnSet set = Start({1});
    // Trial 0 is b + a, which wins; trial 1 is b twice, which cannot be fitted.
    EXPECT_TRUE(DoMLRgreedy(set, 0, 3, curRes, bestEntrop, bestRes, bestSet));
    EXPECT_EQ(set.Mcols, (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(bestSet.Mcols, (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(bestSet.Mkoeff.size(), 3u);
    EXPECT_EQ(MessagesAt(2).back(),
              "Превышено время вычисления DoMLRgreedy. Уровень 2; показания секундомера: 1");
    EXPECT_EQ(clock.readings, 1 + 3 * 2 + 1);
}

// A stop request ends the search at the next trial, as time does.
TEST_F(RegressionSearchTest, StopRequestEndsTheSearch) {
    Root(60);
    StopBuild = true;
    TColumnSet set = Start({0});
    EXPECT_FALSE(DoMLRgreedy(set, 0, 3, curRes, bestEntrop, bestRes, bestSet));
    EXPECT_EQ(set.Mcols, (std::vector<std::int32_t>{0, 0}));
    EXPECT_TRUE(MessagesAt(2).back().starts_with("Превышено время вычисления DoMLRgreedy. Уровень 2; "));
}

// With a single input column the only trial names it twice: the fit fails,
// nothing is scored, and the search ends after that level.
TEST_F(RegressionSearchTest, SingularFitIsNeverScored) {
    std::vector<std::vector<float>> rows;
    for (int i = 0; i < 60; ++i) rows.push_back({static_cast<float>(i % 7), static_cast<float>(i % 2)});
    MakeTable({"x"}, rows);
    StartRoot();
    TFakeClock clock{0};
    BuildTuning.RegressionClock = [&clock] { return clock.Read(); };
    TColumnSet set = Start({0});
    EXPECT_FALSE(DoMLRgreedy(set, 0, 3, curRes, bestEntrop, bestRes, bestSet));
    EXPECT_EQ(bestRes, 9e99);
    EXPECT_EQ(bestEntrop, 9e99);
    EXPECT_EQ(bestSet.Col1, -1);
    EXPECT_FALSE(bestSet.UseMLR);
    EXPECT_EQ(set.Mcols, (std::vector<std::int32_t>{0, -1}));
    EXPECT_EQ(clock.readings, 1 + 3);
    EXPECT_EQ(Count("малая MLR", 0), 0u);
}

// On a node of 20 rows no trial gets coefficients, so none is scored.
TEST_F(RegressionSearchTest, TwentyRowNodeGetsNoFit) {
    Root(20);
    TColumnSet set = Start({0});
    EXPECT_FALSE(DoMLRgreedy(set, 0, 3, curRes, bestEntrop, bestRes, bestSet));
    EXPECT_EQ(bestRes, 9e99);
    EXPECT_TRUE(set.Mkoeff.empty());
}

class RegressionStageTest : public RegressionSearchTest {
protected:
    void SetUp() override {
        RegressionSearchTest::SetUp();
        MLR_use = 1;
        AbsMinTreeRecords = 1;
        MinError = 0.45;  // the root's sides end as leaves
    }
};

// The root of 60 rows tries regression expressions and splits on one, which
// the regression cache then keeps; a later build on the same rows finds it
// there first.
TEST_F(RegressionStageTest, RegressionSplitWinsAndIsCachedThenReused) {
    Root(60);
    DoNode(0);
    const TColumnSet first = Derevo[0].Column;
    ASSERT_TRUE(first.UseMLR);
    EXPECT_TRUE(UsableRegressionSet(first));
    EXPECT_TRUE(Derevo[0].Pravilo.find("*a") != std::string::npos) << Derevo[0].Pravilo;
    ASSERT_EQ(MLRCacheSets.size(), 1u);
    EXPECT_EQ(MLRCacheSets[0].Mcols, first.Mcols);
    EXPECT_TRUE(MLRCacheSets[0].Mkoeff.empty());
    EXPECT_GE(Count("Удача MLR ", 2), 1u);
    EXPECT_EQ(Count("Удачно использовали MLR кэш", 1), 0u);

    logged_.clear();
    ResetDerevo();
    StartRoot();
    DoNode(0);
    EXPECT_EQ(Count("Удачно использовали MLR кэш №0", 1), 1u);
    EXPECT_EQ(Derevo[0].Column, first);
    EXPECT_EQ(MLRCacheSets.size(), 1u);
}

struct TStageCase {
    const char* name;
    int rows;
    std::int32_t mlrUse, minColl, maxColl;
    bool tried;
};

// The stage runs only for MLR_use and MLR_min_coll < rows < MLR_max_coll.
TEST_F(RegressionStageTest, RunsOnlyForNodesInRange) {
    const std::vector<TStageCase> cases = {
        {"in range", 60, 1, 40, 120, true},
        {"MLR_use 0", 60, 0, 40, 120, false},
        {"rows = MLR_min_coll", 60, 1, 60, 180, false},
        {"rows = MLR_max_coll", 60, 1, 20, 60, false},
        {"one row below MLR_max_coll", 60, 1, 20, 61, true},
    };
    for (const TStageCase& c : cases) {
        MLRCacheSets.clear();
        logged_.clear();
        ResetDerevo();
        MLR_use = c.mlrUse;
        MLR_min_coll = c.minColl;
        MLR_max_coll = c.maxColl;
        Root(c.rows);
        DoNode(0);
        EXPECT_EQ(Count("малая MLR ", 0) > 0, c.tried) << c.name;
        EXPECT_EQ(Derevo[0].Column.UseMLR, c.tried) << c.name;
    }
}

// Worker threads run regression stages at the same time: fits still run one
// at a time, every node is finished, and the shared cache holds each list
// once. (Which lists a node finds in the cache depends on what other threads
// added before, so the tree itself is not compared.)
TEST_F(RegressionStageTest, WorkersShareTheFitsAndTheCache) {
    MinError = 0.005;
    MLR_max_coll = 100000;
    BuildTuning.WorkerHandOffRows = 60;
    Root(1500);
    DoNode(0);
    ASSERT_EQ(WaitForAllNodes(), TWaitResult::Finished);
    WaitForWorkers();  // their last log lines are in before the log is read
    for (std::size_t i = 0; i < Derevo.size(); ++i) ASSERT_NE(Derevo[i].status.load(), kNodeTaken) << i;
    EXPECT_GE(Count("] Запуск потока для ", 0), 2u);
    EXPECT_GE(Count("малая MLR ", 0), 10u);
    EXPECT_TRUE(MessagesAt(5).empty()) << MessagesAt(5).front();
    EXPECT_EQ(MLRFitsRunning.load(), 0);
    ASSERT_FALSE(MLRCacheSets.empty());
    for (std::size_t i = 0; i < MLRCacheSets.size(); ++i)
        for (std::size_t j = i + 1; j < MLRCacheSets.size(); ++j)
            EXPECT_FALSE(SameMLRColumns(MLRCacheSets[i], MLRCacheSets[j])) << i << " " << j;
}

}  // namespace
}  // namespace zelvan
