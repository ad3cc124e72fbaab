// The load step's test table, the build's figure on it, and the bounds the
// settings put on the result's backups.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "app/AppSettings.h"
#include "app/BuildRun.h"
#include "app/LoadStep.h"
#include "app/Settings.h"
#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/Random.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "tree/TreeStore.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;
using testing::PutFile;
using testing::ReadFile;

class LoadStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zelvan-load-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        BigData.reset();
        BigDataTest.reset();
        fs::remove_all(dir_);
    }

    // A table of `rows` examples whose class is 0, 1 or `lastClass` in the last row.
    std::string Table(const std::string& name, int rows, int lastClass = 1) {
        std::string text = "a,b,cls\r\n1,1,1\r\n";
        for (int i = 0; i < rows; ++i)
            text += std::to_string(i) + "," + std::to_string(i % 7) + "," +
                    std::to_string(i + 1 == rows ? lastClass : i % 2) + "\r\n";
        const fs::path path = dir_ / name;
        PutFile(path, text);
        return path.string();
    }

    fs::path dir_;
};

TEST(TestSplitPointTest, ComputedWithoutOverflow) {
    struct Case {
        std::int32_t maxIdx;
        int percent;
        std::int32_t expected;
    };
    const Case cases[] = {
        {99, 25, 74},
        {1000, 30, 700},
        {20, 30, 14},
        {5, 99, 0},
        // 32-bit products would overflow from about 21.5 million rows on.
        {30000000, 25, 22500000},
        {2147483646, 1, 2126008809},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TestSplitPoint(c.maxIdx, c.percent), c.expected) << c.maxIdx << " " << c.percent;
}

// Every load replaces the test table: a load without a share, and a load
// that fails after the file was found, leave none behind.
TEST_F(LoadStepTest, EveryLoadReplacesTheTestTable) {
    ASSERT_TRUE(RunLoadStep({Table("first.csv", 100), false, 40}));
    ASSERT_TRUE(BigDataTest);
    EXPECT_EQ(BigDataTest->MaxIdx + 1, 41);  // rows 60..100 of 0..100

    ASSERT_TRUE(RunLoadStep({Table("second.csv", 10), false, 0}));
    EXPECT_FALSE(BigDataTest);
    EXPECT_EQ(BigData->MaxIdx, 10);

    ASSERT_TRUE(RunLoadStep({Table("third.csv", 100), false, 40}));
    ASSERT_TRUE(BigDataTest);
    EXPECT_THROW(RunLoadStep({Table("bad-class.csv", 50, 300), false, 40}), std::exception);
    EXPECT_FALSE(BigDataTest);

    // A file that is not there changes nothing.
    ASSERT_TRUE(RunLoadStep({Table("fourth.csv", 100), false, 40}));
    EXPECT_FALSE(RunLoadStep({(dir_ / "missing.csv").string(), false, 40}));
    ASSERT_TRUE(BigDataTest);
    EXPECT_EQ(BigDataTest->MaxIdx + 1, 41);
}

// Each input column whose name cannot stand in a compiled rule of
// "TreeResult.pas" is named at load with its reason, at level 4: no
// identifier, a reserved word or a word of the rules, or the name of an
// earlier column in another letter case. The class column is in no rule.
TEST_F(LoadStepTest, WarnsOfColumnNamesTheRulesCannotUse) {
    const fs::path path = dir_ / "names.csv";
    std::string text = "x,1,a*b,Begin,X,длина,ok_1,Result,abs,end\r\n";
    text += "1,1,1,1,1,1,1,1,1,1\r\n";
    for (int i = 0; i < 5; ++i) text += "1,2,3,4,5,6,7,8,9," + std::to_string(i % 2) + "\r\n";
    PutFile(path, text);
    std::vector<std::string> warnings;
    const auto saved = LogCallback;
    LogCallback = [&warnings](const std::string& stamped, int level) {
        if (level == 4) warnings.push_back(stamped.substr(stamped.find(": ") + 2));
    };
    const bool loaded = RunLoadStep({path.string(), false, 0});
    LogCallback = saved;
    ASSERT_TRUE(loaded);
    const std::string noIdentifier =
        "имя не идентификатор Pascal, правила с ним в TreeResult.pas не скомпилируются";
    const std::string taken = "имя занято в Pascal, правила с ним в TreeResult.pas не скомпилируются";
    const std::vector<std::string> expected = {
        "Столбец 2 \"1\": " + noIdentifier,
        "Столбец 3 \"a*b\": " + noIdentifier,
        "Столбец 4 \"Begin\": " + taken,
        "Столбец 5 \"X\": имя повторяет имя столбца 1, правила с ним в TreeResult.pas неоднозначны",
        "Столбец 6 \"длина\": " + noIdentifier,
        "Столбец 8 \"Result\": " + taken,
        "Столбец 9 \"abs\": " + taken,
    };
    EXPECT_EQ(warnings, expected);
}

// A seed gives the same test rows on every machine: the ones worked out for
// seed 42 by a separate implementation of the draw. Without a seed the draw
// follows the process-wide generator.
TEST_F(LoadStepTest, SeededTestShareIsTheSameEverywhere) {
    const std::string table = Table("seeded.csv", 20);
    auto testRows = [] {
        std::vector<float> values;
        for (std::int32_t i = 0; i <= BigDataTest->MaxIdx; ++i)
            values.push_back(BigDataTest->MainArr[static_cast<std::size_t>(i)][0]);
        return values;
    };
    LoadOptions options{table, false, 30, false, 42};
    ASSERT_TRUE(RunLoadStep(options));
    const std::vector<float> expected{15, 16, 8, 14, 11, 3, 6};
    EXPECT_EQ(testRows(), expected);

    options.seed = 43;
    ASSERT_TRUE(RunLoadStep(options));
    EXPECT_NE(testRows(), expected);

    options.seed.reset();
    RandomSeed(5);
    ASSERT_TRUE(RunLoadStep(options));
    const std::vector<float> unseeded = testRows();
    RandomSeed(5);
    ASSERT_TRUE(RunLoadStep(options));
    EXPECT_EQ(testRows(), unseeded);
}

// A test table's examples are the test rows, each once and in file order,
// whatever the share says; every row of the table trains, unshuffled. A
// class only the test rows hold still gets its counter (MaxClass).
TEST_F(LoadStepTest, TestTableRowsAreTheTestRows) {
    const fs::path test = dir_ / "test.csv";
    PutFile(test, "a,b,cls\r\n1,1,1\r\n7,1,0\r\n8,2,5\r\n9,3,1\r\n");
    ASSERT_TRUE(RunLoadStep({Table("train.csv", 20), false, 30, false, 42, test.string()}));
    ASSERT_TRUE(BigDataTest);
    std::vector<float> testRows, trainingRows;
    for (std::int32_t i = 0; i <= BigDataTest->MaxIdx; ++i)
        testRows.push_back(BigDataTest->MainArr[static_cast<std::size_t>(i)][0]);
    for (std::int32_t i = 1; i <= BigData->MaxIdx; ++i)
        trainingRows.push_back(BigData->MainArr[static_cast<std::size_t>(i)][0]);
    EXPECT_EQ(testRows, (std::vector<float>{7, 8, 9}));
    EXPECT_EQ(BigDataTest->MainArr.size(), 3u);
    std::vector<float> fileOrder;
    for (int i = 0; i < 20; ++i) fileOrder.push_back(static_cast<float>(i));
    EXPECT_EQ(trainingRows, fileOrder);
    EXPECT_EQ(MaxClass, 5);
    EXPECT_EQ(BigDataTest->Header, BigData->Header);
}

// The class column's cost is read and not used: a test table may give
// another one.
TEST_F(LoadStepTest, TestTableMayGiveTheClassColumnAnotherCost) {
    const fs::path test = dir_ / "test.csv";
    PutFile(test, "a,b,cls\r\n1,1,5\r\n7,1,0\r\n8,2,1\r\n");
    ASSERT_TRUE(RunLoadStep({Table("train.csv", 20), false, 0, false, std::nullopt, test.string()}));
    ASSERT_TRUE(BigDataTest);
    EXPECT_EQ(BigDataTest->MainArr.size(), 2u);
}

// A test table must have the table's columns, names and costs and classes
// of 0..255; else the load fails, naming the difference, and leaves no test
// rows behind.
// A spreadsheet's byte order mark before the first name is no part of it:
// a test table saved without the mark has the same columns.
TEST_F(LoadStepTest, ByteOrderMarkIsNoPartOfTheFirstName) {
    const fs::path train = dir_ / "marked.csv";
    PutFile(train, "\xEF\xBB\xBF" + ReadFile(Table("plain.csv", 20)));
    const fs::path test = dir_ / "test.csv";
    PutFile(test, "a,b,cls\r\n1,1,1\r\n1,2,0\r\n2,3,1\r\n");
    ASSERT_TRUE(RunLoadStep({train.string(), false, 0, false, std::nullopt, test.string()}));
    EXPECT_EQ(BigData->Header.front(), "a");
    ASSERT_TRUE(BigDataTest);
    EXPECT_EQ(BigDataTest->MaxIdx + 1, 2);
}

TEST_F(LoadStepTest, TestTableWithOtherColumnsIsRefused) {
    const std::string train = Table("train.csv", 20);
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        // Lines of fewer than five characters are no rows.
        {"a,cls\r\n1.0,1\r\n1.0,0\r\n2.0,1\r\n", ": столбцов 2, в таблице 3"},
        {"a,c,cls\r\n1,1,1\r\n1,2,0\r\n2,3,1\r\n", ": столбец 2 называется \"c\", в таблице \"b\""},
        {"a,b,cls\r\n1,2,1\r\n1,2,0\r\n2,3,1\r\n", ": стоимость столбца 2 \"b\" 2, в таблице 1"},
        {"a,b,cls\r\n1,1,1\r\n1,2,0\r\n2,3,300\r\n", "В строке 4 файла "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const fs::path test = dir_ / "test.csv";
        PutFile(test, c.text);
        ASSERT_TRUE(RunLoadStep({train, false, 30}));
        try {
            RunLoadStep({train, false, 0, false, std::nullopt, test.string()});
            ADD_FAILURE() << "no error";
        } catch (const EZelvanError& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
        EXPECT_FALSE(BigDataTest);
    }
    EXPECT_FALSE(RunLoadStep({train, false, 0, false, std::nullopt, (dir_ / "missing.csv").string()}));
    EXPECT_FALSE(BigDataTest);
}

// The build step loads again whenever the table in memory is not the one
// the options name, and never builds an earlier table under a new name.
TEST_F(LoadStepTest, TheBuildStepReloadsWhatChanged) {
    TBuildRun run;
    run.Load = {Table("first.csv", 100), false, 0, false};
    EXPECT_TRUE(run.NeedsLoad());
    run.BuildStep();
    EXPECT_FALSE(run.NeedsLoad());
    EXPECT_EQ(BigData->MaxIdx, 100);

    const std::string second = Table("second.csv", 20);
    struct Case {
        const char* change;
        void (*apply)(LoadOptions&, const std::string& second);
    };
    const Case cases[] = {
        {"path", [](LoadOptions& o, const std::string& s) { o.csvPath = s; }},
        {"DAT", [](LoadOptions& o, const std::string&) { o.useDat = !o.useDat; }},
        {"test share", [](LoadOptions& o, const std::string&) { o.testPercent = 30; }},
        {"Cached", [](LoadOptions& o, const std::string&) { o.cached = !o.cached; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        run.Load = {Table("first.csv", 100), false, 0, false};
        run.BuildStep();
        c.apply(run.Load, second);
        EXPECT_TRUE(run.NeedsLoad());
        run.BuildStep();
        EXPECT_FALSE(run.NeedsLoad());
        EXPECT_EQ(BigData->MaxIdx + (BigDataTest ? BigDataTest->MaxIdx + 1 : 0),
                  run.Load.csvPath == second ? 20 : 100);
        EXPECT_EQ(BigData->Cached, run.Load.cached);
        EXPECT_EQ(BigDataTest != nullptr, run.Load.testPercent > 0);
    }

    // A table that cannot be loaded: the one in memory is not built in its place.
    run.Load.csvPath = (dir_ / "missing.csv").string();
    EXPECT_THROW(run.BuildStep(), std::exception);
    EXPECT_TRUE(run.NeedsLoad());
}

// The build measures its tree on the test rows once, on its own thread: the
// factory reads that figure, and the accuracy line says the same.
TEST_F(LoadStepTest, TheBuildMeasuresItsTestErrorOnce) {
    const fs::path home = fs::current_path();
    fs::current_path(dir_);
    TBuildRun run;
    struct Case {
        int testPercent;
        bool stopped;
        bool measured;
    };
    for (const Case c : {Case{40, false, true}, Case{0, false, false}, Case{40, true, false}}) {
        SCOPED_TRACE(c.testPercent);
        run.Load = {Table("table.csv", 300), false, c.testPercent, false};
        run.BuildStep();
        StopBuild = false;
        run.Begin();
        StopBuild = c.stopped;
        run.Execute();
        StopBuild = false;
        ASSERT_EQ(run.TestError.has_value(), c.measured);
        if (!c.measured) continue;
        const std::string head = "{Правильных ";
        ASSERT_EQ(run.pas_text.rfind(head, 0), 0u);
        const std::size_t end = run.pas_text.find(' ', head.size());
        const double accuracy = ParseReal(run.pas_text.substr(head.size(), end - head.size())).value_or(-1);
        EXPECT_NEAR(accuracy, 1 - *run.TestError, 5e-5);
    }
    fs::current_path(home);
}

// A test share that leaves no training row refuses the build before it
// starts, saying what is left and why; one row left is enough to build.
TEST_F(LoadStepTest, ABuildWithoutTrainingRowsIsRefused) {
    TBuildRun run;
    run.Load = {Table("few.csv", 50), false, 99, false};  // 51 rows, split at 50 x 1 div 100 = 0
    try {
        run.BuildStep();
        ADD_FAILURE() << "the build was prepared";
    } catch (const EDataError& error) {
        EXPECT_STREQ(error.what(),
                     "Для обучения осталось 0 строк из 51 при тестовой выборке 99 %; уменьшите тестовую "
                     "выборку");
    }
    EXPECT_EQ(BigDataTest->MaxIdx + 1, 51);

    run.Load.testPercent = 98;  // split at 1
    run.BuildStep();
    EXPECT_EQ(BigData->MaxIdx + 1, 1);
}

TEST_F(LoadStepTest, BackupCountIsBoundedWhenRead) {
    const fs::path file = dir_ / "settings.ini";
    struct Case {
        const char* stored;
        std::int32_t expected;
    };
    const Case cases[] = {{"7", 7}, {"0", 0}, {"-3", 0}, {"10000", 10000}, {"1000000000", 10000}};
    for (const Case& c : cases) {
        PutFile(file, std::string("[Param]\r\nOutputFileBackupCount=") + c.stored + "\r\n");
        TAppSettings settings;
        settings.Exchange(file.string(), false);
        EXPECT_EQ(OutputFileBackupCount.load(), c.expected) << c.stored;
    }
    // What is in force is what closing writes back.
    TAppSettings settings;
    settings.Exchange(file.string(), true);
    EXPECT_NE(ReadFile(file).find("OutputFileBackupCount=10000\r\n"), std::string::npos);
    OutputFileBackupCount = 140;
}

}  // namespace
}  // namespace zelvan
