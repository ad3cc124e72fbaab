// The load step's test table and the bounds the settings put on the
// result's backups.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "app/AppSettings.h"
#include "app/BuildRun.h"
#include "app/LoadStep.h"
#include "app/Settings.h"
#include "base/Random.h"
#include "data/BigDataUnit.h"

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
