#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ParamFactory.h"
#include "base/NumberText.h"
#include "base/Random.h"
#include "base/fmath.h"
#include "tree/BuildParams.h"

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
        // A negative value gives a negative R, which draws 0: the coin alone again.
        {"Deep", "-1", 1.0, -2, 0},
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
    // The factory's generator gives the same deviates in every run: the first
    // two are 1.28546 and -0.128723.
    SeedMWC(1802, 9373);
    TParamList list = ListOf("MinError=0.005\r\nMinTreeRatio=1E-7\r\n");
    MutateParams(list, "MinError", 0.004);
    MutateParams(list, "MinTreeRatio", 0.5);
    EXPECT_EQ(list.Value("MinError"), "0.0101");
    EXPECT_EQ(list.Value("MinTreeRatio"), "-0.0644");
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
    TParamList list = ListOf("MinError=0.005\r\nDeep=-1\r\n");
    MutateAllParams(list, {"", "MinError", ""}, 2.0);
    EXPECT_EQ(list.Value("MinError"), "0.0101");
    EXPECT_EQ(list.Value("Deep"), "-1");
}

// Deep and CostOncePerPath may be varied like any other key. A list without
// the optional CostOncePerPath row gets it with its default, 0, and the
// apply then clamps both into their ranges.
TEST(MutateAllParams, VariesDeepAndAnOptionalRowTheListLacks) {
    RandomSeed(777);
    std::set<std::string> deeps, costOnce;
    for (int i = 0; i < 400; ++i) {
        TParamList list = ListOf("MinError=0.005\r\nDeep=-1\r\n");
        // Any letter case of a key finds its row; the added row takes the table's spelling.
        MutateAllParams(list, {"Deep", i % 2 ? "CostOncePerPath" : "costonceperpath"}, 2.0);
        ASSERT_EQ(list.Rows.size(), 3u);
        ASSERT_EQ(list.Rows[2].Key, "CostOncePerPath");
        ApplyParams(list);
        deeps.insert(list.Value("Deep"));
        costOnce.insert(list.Value("CostOncePerPath"));
        ASSERT_EQ(CostOncePerPath.load(), ParseInt(list.Value("CostOncePerPath")).value());
        ASSERT_EQ(Deep.load(), ParseInt(list.Value("Deep")).value());
    }
    EXPECT_EQ(deeps, (std::set<std::string>{"-1", "0"}));
    EXPECT_EQ(costOnce, (std::set<std::string>{"0", "1"}));

    // A key that is no optional parameter gets no row.
    TParamList list = ListOf("Deep=-1\r\n");
    MutateAllParams(list, {"MinError", "NoSuchKey"}, 2.0);
    EXPECT_EQ(list.Text(), "Deep=-1\r\n");
    ResetBuildParams();
}

// The first-start list after its first apply, with the given MinError.
std::string ListText(const std::string& minError) {
    return "AbsMinTreeRecords=18\r\nMinTreeRatio=0.001\r\nMinError=" + minError +
           "\r\nTreeTimePress=400\r\nEdgePenalty=0.1\r\nDeep=-1\r\nFastDeep=10\r\nMLR_use=0\r\n"
           "MLR_min_coll=40\r\nMLR_max_coll=120\r\nMLR_level=3\r\nMLR_smart=30\r\n";
}

// The window as the factory sees it: an editor holding the list, builds that
// end when the test says so, and test errors from a script. Only MinError
// varies, so every mutation draws from the factory's own generator, seeded
// as at program start.
class ParamFactoryRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetBuildParams();
        SeedMWC(1802, 9373);
        editor_.SetText(ListText("0.005"));
    }
    void TearDown() override { ResetBuildParams(); }

    TParamFactory::THost Host() {
        TParamFactory::THost host;
        host.StartBuild = [this] {
            builtWith_.push_back(editor_.Value("MinError"));
            return startBuild_ ? startBuild_() : true;
        };
        host.Stopped = [this] { return stopped_ || closing_; };
        host.Closing = [this] { return closing_; };
        host.TestError = [this] { return errors_.at(judged_++); };
        // Asked for after the error, of the same attempt.
        host.TestCost = [this] { return costs_.empty() ? 10.0 : costs_.at(judged_ - 1); };
        host.ReadList = [this] { return editor_; };
        host.ShowList = [this](const TParamList& list) { editor_ = list; };
        host.Apply = [this] {
            ++applies_;
            ApplyParams(editor_);
        };
        host.VariedKeys = [] { return std::vector<std::string>{"MinError"}; };
        host.ShowProgress = [this](const TParamList& best, const std::string& line) {
            progress_.push_back(line);
            shownBest_ = best.Value("MinError");
        };
        host.Finished = [this] { ++finished_; };
        host.Log = [this](const std::string& text, int level) {
            log_.push_back(std::to_string(level) + " " + text);
        };
        return host;
    }

    // Ends builds as the window does when their finish step has run.
    void EndBuilds(TParamFactory& factory) {
        for (int guard = 0; factory.Running() && guard < 100; ++guard) factory.BuildEnded();
    }

    TParamList editor_;
    std::vector<double> errors_;
    std::vector<double> costs_;
    std::size_t judged_ = 0;
    bool stopped_ = false;
    bool closing_ = false;
    std::function<bool()> startBuild_;
    std::vector<std::string> builtWith_;
    int applies_ = 0;
    int finished_ = 0;
    std::vector<std::string> progress_;
    std::string shownBest_;
    std::vector<std::string> log_;
};

TEST_F(ParamFactoryRunTest, KeepsTheBestListMutatesItAndShrinksTheStep) {
    // The second attempt is worse, the third equal (a miss too), the fourth better.
    errors_ = {0.2, 0.25, 0.2, 0.1};
    TParamFactory factory(Host());
    factory.Start(4);
    EXPECT_TRUE(factory.Running());
    EXPECT_EQ(builtWith_.size(), 1u);
    EndBuilds(factory);

    // Deviates 1.28546, -0.128723, 0.308706, 1.02699 at steps 2, 1.98, 1.9602,
    // 1.9406 times 0.002; each mutation from the best list: 0.005 until the
    // fourth attempt makes 0.00621 the best.
    EXPECT_EQ(builtWith_, (std::vector<std::string>{"0.005", "0.0101", "0.00449", "0.00621"}));
    EXPECT_EQ(log_, (std::vector<std::string>{
                        "3 Попытка 1: ошибка 0.2, стоимость 10",
                        "4 Best param " + ListText("0.005"),
                        "3 Best error 0.2",
                        "3 Попытка 2: ошибка 0.25, стоимость 10",
                        "3 Наудача  0.25, возвращаем параметры.",
                        "3 Попытка 3: ошибка 0.2, стоимость 10",
                        "3 Наудача  0.2, возвращаем параметры.",
                        "3 Попытка 4: ошибка 0.1, стоимость 10",
                        "4 Best param " + ListText("0.00621"),
                        "3 Best error 0.1",
                    }));
    EXPECT_EQ(progress_, (std::vector<std::string>{"Ошибка 0.2, попытка 1", "Ошибка 0.2, попытка 2",
                                                   "Ошибка 0.2, попытка 3", "Ошибка 0.1, попытка 4"}));
    EXPECT_EQ(shownBest_, "0.00621");
    // The last mutation (0.0102) was applied, then the best list replaced it.
    EXPECT_EQ(editor_.Text(), ListText("0.00621"));
    EXPECT_EQ(MinError.load(), 0.00621);
    EXPECT_EQ(applies_, 5);
    EXPECT_EQ(finished_, 1);
    EXPECT_FALSE(factory.Running());
    EXPECT_EQ(factory.BestError(), 0.1);
    EXPECT_DOUBLE_EQ(factory.Step(), 1.92119202);
}

TEST_F(ParamFactoryRunTest, WithoutAttemptsTheListIsAppliedUnchanged) {
    editor_.SetValue("EdgePenalty", "5");
    TParamFactory factory(Host());
    factory.Start(0);
    EXPECT_TRUE(builtWith_.empty());
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(editor_.Value("EdgePenalty"), "0.3");
    EXPECT_EQ(applies_, 1);
    EXPECT_EQ(finished_, 1);
    EXPECT_FALSE(factory.Running());
}

TEST_F(ParamFactoryRunTest, AttemptsWhoseBuildDoesNotStartAreJudgedAtOnce) {
    errors_ = {0.3, 0.3};
    int starts = 0;
    startBuild_ = [&]() -> bool {
        if (++starts == 1) throw std::runtime_error("Данные не загружены: x.csv");
        return false;
    };
    TParamFactory factory(Host());
    factory.Start(2);
    EXPECT_FALSE(factory.Running());
    EXPECT_EQ(log_, (std::vector<std::string>{
                        "5 Данные не загружены: x.csv",
                        "3 Попытка 1: ошибка 0.3, стоимость 10",
                        "4 Best param " + ListText("0.005"),
                        "3 Best error 0.3",
                        "3 Попытка 2: ошибка 0.3, стоимость 10",
                        "3 Наудача  0.3, возвращаем параметры.",
                    }));
    EXPECT_EQ(progress_.back(), "Ошибка 0.3, попытка 2");
    EXPECT_EQ(finished_, 1);
}

// A stop ends the run at once, the interrupted attempt unjudged: the best
// list is applied after "Стоп", and only put back into the editor when the
// program is closing.
TEST_F(ParamFactoryRunTest, AStoppedBuildEndsTheRunUnjudged) {
    for (const bool closing : {true, false}) {
        SCOPED_TRACE(closing ? "closing" : "stop");
        SetUp();
        judged_ = 0;
        applies_ = finished_ = 0;
        builtWith_.clear();
        log_.clear();
        stopped_ = closing_ = false;
        errors_ = {0.3, 0.1};
        TParamFactory factory(Host());
        factory.Start(5);
        factory.BuildEnded();
        EXPECT_EQ(editor_.Value("MinError"), "0.0101");  // the second attempt's list, applied
        ASSERT_EQ(applies_, 1);

        (closing ? closing_ : stopped_) = true;
        factory.BuildEnded();
        EXPECT_FALSE(factory.Running());
        EXPECT_EQ(editor_.Text(), ListText("0.005"));
        EXPECT_EQ(MinError.load(), closing ? 0.0101 : 0.005);
        EXPECT_EQ(applies_, closing ? 1 : 2);
        EXPECT_EQ(finished_, closing ? 0 : 1);
        EXPECT_EQ(judged_, 1u);
        EXPECT_EQ(builtWith_.size(), 2u);

        // A build ending after the run does nothing.
        const std::size_t logged = log_.size();
        factory.BuildEnded();
        EXPECT_EQ(log_.size(), logged);
        EXPECT_EQ(builtWith_.size(), 2u);
    }
}

// An attempt whose build left no finished tree, or no test rows, cannot be
// judged: the run ends there with an error, the best list applied.
TEST_F(ParamFactoryRunTest, AnAttemptThatCannotBeMeasuredEndsTheRun) {
    TParamFactory::THost host = Host();
    std::vector<std::optional<double>> measured = {0.3, std::nullopt};
    host.TestError = [&] { return measured.at(judged_++); };
    TParamFactory factory(std::move(host));
    factory.Start(5);
    EndBuilds(factory);

    EXPECT_FALSE(factory.Running());
    EXPECT_EQ(builtWith_.size(), 2u);
    EXPECT_EQ(judged_, 2u);
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.back(),
              "5 Фабрика остановлена: попытка не дала дерева, которое можно проверить на тестовом наборе.");
    EXPECT_EQ(editor_.Text(), ListText("0.005"));
    EXPECT_EQ(MinError.load(), 0.005);
    EXPECT_EQ(finished_, 1);
    EXPECT_EQ(factory.BestError(), 0.3);
}

// Three attempts: a middling one, the most accurate but dearest, and the
// cheapest but least accurate. The error keeps the second; a budget it
// exceeds, the first; a price of 0.01 per unit of cost, the third (0.3
// against 0.6 and 1).
TEST_F(ParamFactoryRunTest, EachObjectiveKeepsTheAttemptItRanksBest) {
    struct Case {
        TFactoryObjective objective;
        std::size_t kept;  // the attempt whose list is the best, from 0
        double value, error, cost;
        std::vector<std::string> measured;  // the attempts' figure lines
        std::string bestLine, progress;
    };
    const std::vector<Case> cases = {
        {{TFactoryGoal::TestError, 0},
         1,
         0.1,
         0.1,
         90,
         {"3 Попытка 1: ошибка 0.2, стоимость 40", "3 Попытка 2: ошибка 0.1, стоимость 90",
          "3 Попытка 3: ошибка 0.25, стоимость 5"},
         "3 Best error 0.1",
         "Ошибка 0.1, попытка 3"},
        // The figure is the error of the tree written, which a budget of 50
        // could not bring within it on the second attempt: that one ranks last.
        {{TFactoryGoal::BudgetError, 0, 50},
         0,
         0.2,
         0.2,
         40,
         {"3 Попытка 1: ошибка 0.2, стоимость 40, цель 0.2",
          "3 Попытка 2: ошибка 0.1, стоимость 90, цель 1.1",
          "3 Попытка 3: ошибка 0.25, стоимость 5, цель 0.25"},
         "3 Best objective 0.2",
         "Цель 0.2, попытка 3"},
        {{TFactoryGoal::ErrorPlusCost, 0.01},
         2,
         0.3,
         0.25,
         5,
         {"3 Попытка 1: ошибка 0.2, стоимость 40, цель 0.6", "3 Попытка 2: ошибка 0.1, стоимость 90, цель 1",
          "3 Попытка 3: ошибка 0.25, стоимость 5, цель 0.3"},
         "3 Best objective 0.3",
         "Цель 0.3, попытка 3"},
        // λ 0 prices cost at nothing: the error alone decides.
        {{TFactoryGoal::ErrorPlusCost, 0},
         1,
         0.1,
         0.1,
         90,
         {"3 Попытка 1: ошибка 0.2, стоимость 40, цель 0.2",
          "3 Попытка 2: ошибка 0.1, стоимость 90, цель 0.1",
          "3 Попытка 3: ошибка 0.25, стоимость 5, цель 0.25"},
         "3 Best objective 0.1",
         "Цель 0.1, попытка 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measured.front());
        SetUp();
        judged_ = 0;
        builtWith_.clear();
        log_.clear();
        progress_.clear();
        errors_ = {0.2, 0.1, 0.25};
        costs_ = {40, 90, 5};
        TParamFactory factory(Host(), c.objective);
        factory.Start(3);
        EndBuilds(factory);

        ASSERT_EQ(builtWith_.size(), 3u);
        EXPECT_EQ(factory.Best().Value("MinError"), builtWith_[c.kept]);
        EXPECT_EQ(editor_.Value("MinError"), builtWith_[c.kept]);
        EXPECT_DOUBLE_EQ(factory.BestValue(), c.value);
        EXPECT_EQ(factory.BestError(), c.error);
        EXPECT_EQ(factory.BestCost(), c.cost);
        std::vector<std::string> measured;
        for (const std::string& line : log_)
            if (line.starts_with("3 Попытка ")) measured.push_back(line);
        EXPECT_EQ(measured, c.measured);
        EXPECT_EQ(std::count(log_.begin(), log_.end(), c.bestLine), 1);
        EXPECT_EQ(progress_.back(), c.progress);
    }
}

// No cost measured is no attempt to judge, whatever the objective.
TEST_F(ParamFactoryRunTest, AnAttemptWithoutACostEndsTheRun) {
    TParamFactory::THost host = Host();
    host.TestCost = [] { return std::optional<double>(); };
    errors_ = {0.3};
    TParamFactory factory(std::move(host));
    factory.Start(3);
    EndBuilds(factory);
    EXPECT_FALSE(factory.Running());
    EXPECT_EQ(builtWith_.size(), 1u);
    EXPECT_EQ(factory.BestValue(), 9e99);
    EXPECT_EQ(log_.back(),
              "5 Фабрика остановлена: попытка не дала дерева, которое можно проверить на тестовом наборе.");
}

TEST(FactoryObjective, SettingsNumbersNameTheGoals) {
    EXPECT_EQ(FactoryGoalFrom(0), TFactoryGoal::TestError);
    EXPECT_EQ(FactoryGoalFrom(1), TFactoryGoal::BudgetError);
    EXPECT_EQ(FactoryGoalFrom(2), TFactoryGoal::ErrorPlusCost);
    EXPECT_EQ(FactoryGoalFrom(3), std::nullopt);
    EXPECT_EQ(FactoryGoalFrom(-1), std::nullopt);
}

}  // namespace
}  // namespace zelvan
