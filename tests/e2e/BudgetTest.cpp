// The budget ("Бюджет", Budget in the settings file) on a table whose trees
// were worked out by hand: 0 or no number leaves the result as without the
// setting, and a budget below the grown tree's cost writes the tree of the
// pruning sequence it allows, as an ordinary result.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RunDir.h"
#include "TestFiles.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

using testing::CheapColumnParams;
using testing::Fixture;
using testing::ReadFile;
using testing::TRunDir;
using testing::TRunResult;
using testing::TRunSettings;

// cheap-column.csv grows the tree of cheap-column.pas: the root a<0.9 (Time
// 1, 21 rows), its greater side b<15 (Time 40, 12 rows: 6 of class 1, 6 of
// class 2), 23.86 per row. Cutting b loses 6 rows and saves 40 x 12: the
// root alone costs 1 per row. Its greater leaf answers class 1 (the lower
// of the tied classes) with p 6/12 and is right for 6 rows, the less leaf
// for 8: 14 of 21.
const char* const kRootAlone =
    "{Time  1}\r\n"
    "{ Число правильных 14 из 21, число правильных 0.6667 }\r\n"
    "{Time 1, count 1.000, mean 0.905, entropy 1.09 range 0.1 .. 2 }\r\n"
    "if (a<0.899999976158142) then \r\n"
    "begin Result:=0{p:=0.888888888888889} end\r\n"
    "else\r\n"
    "begin Result:=1{p:=0.5} end\r\n"
    "\r\n"
    "{ AbsMinTreeRecords=2; MinTreeRecords=2; MinError=0.005; TreeTimePress=100 EdgePenalty=0.1 }\r\n"
    "{ MLR_use=0; MLR_level=3; MLR_min_coll=40 MLR_max_coll=120 MLR_smart=30 }\r\n"
    "{ Deep=-1; FastDeep=0; }";

// Below the root split's cost: the tree of no split, the majority class 0
// (8 of the 21 training rows) for every row.
const char* const kNoSplit =
    "{ Число правильных 8 из 21, число правильных 0.381 }\r\nResult:=0{p:=0.380952380952381}";

TEST(Budget, WritesTheMostAccurateTreeItAllows) {
    const std::string grown = Fixture("cheap-column.pas");
    const struct {
        const char* budget;
        std::string result;
        const char* logged;  // the budget's line in the log; none without a budget
    } cases[] = {
        {"0", grown, nullptr},
        {"abc", grown, nullptr},
        {"-5", grown, nullptr},
        // Both trees are affordable; on the training rows the grown one is
        // right for 20 of 21 and the most accurate.
        {"100", grown, "Бюджет 100: разбиений 2 (у выращенного дерева 2)"},
        {"10", kRootAlone, "Бюджет 10: разбиений 1 (у выращенного дерева 2)"},
        {"0.5", kNoSplit,
         "Бюджет 0.5: записано дерево без разбиений, класс 0 для каждой строки (самое дешёвое дерево с "
         "разбиением стоит 1 на строку)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        TRunDir dir;
        TRunSettings settings;
        settings.params = CheapColumnParams();
        settings.budget = c.budget;
        dir.WriteSettings(settings);
        const TRunResult run =
            dir.Run({"-autostart", (fs::path(ZELVAN_FIXTURES) / "cheap-column.csv").string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(dir.Work() / "TreeResult.pas"), c.result);
        const std::string log = ReadFile(dir.LogFile());
        if (c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
            EXPECT_NE(log.find("Бюджет: независимой выборки нет, точность и стоимость деревьев считаем на "
                               "обучающей выборке"),
                      std::string::npos);
        } else {
            EXPECT_EQ(log.find("Бюджет"), std::string::npos) << log;
        }
    }
}

// The build mode's --budget wins over the settings' budget, as every flag does.
TEST(Budget, TheBuildModesFlagWinsOverTheSettings) {
    const struct {
        const char* settingsBudget;
        const char* flag;
        std::string result;
    } cases[] = {{"0", "10", kRootAlone}, {"10", "0", Fixture("cheap-column.pas")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        TRunDir dir;
        TRunSettings settings;
        settings.params = CheapColumnParams();
        settings.budget = c.settingsBudget;
        dir.WriteSettings(settings);
        const TRunResult run =
            dir.Run({"build", (fs::path(ZELVAN_FIXTURES) / "cheap-column.csv").string(), "--budget", c.flag});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(dir.Work() / "TreeResult.pas"), c.result);
    }
}

}  // namespace
}  // namespace zelvan
