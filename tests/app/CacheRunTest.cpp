// The split-result cache in the load and finish steps of a run.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "app/BuildRun.h"
#include "data/BigDataUnit.h"
#include "data/DataTestSupport.h"
#include "data/SplitResultCache.h"
#include "tree/TreeStore.h"

namespace zelvan {
namespace {

class CacheRunTest : public testing::DataDirTest {
protected:
    void SetUp() override {
        DataDirTest::SetUp();
        CachedRecs.Clear();
        StopBuild = false;
        csv_ = WriteFile("t.csv", testing::ReadFile(std::string(ZELVAN_FIXTURES) + "/cheap-column.csv"));
        cache_ = WriteFile("t.cache", kOld);
        run_.Load.csvPath = csv_;
    }
    void TearDown() override {
        CachedRecs.Clear();
        BigData.reset();
        BigDataTest.reset();
        DataDirTest::TearDown();
    }

    static constexpr const char* kOld = "10 1 2 3 4 5 6 7 8 9 10 0 50\r\n";
    std::string csv_, cache_;
    TBuildRun run_;
};

TEST_F(CacheRunTest, WithoutTheOptionTheCacheFileIsNeitherReadNorReplaced) {
    ASSERT_TRUE(run_.LoadStep());
    EXPECT_FALSE(BigData->Cached);
    EXPECT_EQ(CachedRecs.size(), 0u);

    run_.Finish();
    EXPECT_EQ(ReadBytes(cache_), kOld);
    EXPECT_FALSE(std::filesystem::exists(cache_ + "1.bak"));
}

TEST_F(CacheRunTest, WithTheOptionTheLoadReadsItAndTheFinishAgesAndWritesIt) {
    run_.Load.cached = true;
    run_.Load.testPercent = 30;
    ASSERT_TRUE(run_.LoadStep());
    ASSERT_TRUE(BigData->Cached);
    // Only the training rows are signed: 0..14 of 21 after the split.
    EXPECT_EQ(BigData->Hashs.RowCount(), 14u);
    EXPECT_EQ(BigData->Hashs.Size(), 10u);
    ASSERT_EQ(CachedRecs.size(), 1u);

    run_.Finish();
    EXPECT_EQ(ReadBytes(cache_), "10 1 2 3 4 5 6 7 8 9 10 0 49\r\n");
    EXPECT_EQ(ReadBytes(cache_ + "1.bak"), kOld);
    EXPECT_EQ(MessagesAt(1).back(), "Записываем " + cache_);
}

TEST_F(CacheRunTest, FinishSavesBesideTheFileNowNamedAndLogsAFailure) {
    run_.Load.cached = true;
    ASSERT_TRUE(run_.LoadStep());
    run_.Load.csvPath = Path("elsewhere/t.csv");
    run_.Finish();
    const std::vector<std::string> warnings = MessagesAt(4);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("Error save cacheIO " + Path("elsewhere/t.cache"))) << warnings[0];
    EXPECT_EQ(ReadBytes(cache_), kOld);
    // The step goes on to its end: the regression cache is read and saved after it.
    const std::vector<std::string> notices = MessagesAt(3);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], "Подбор завершен!");
    EXPECT_TRUE(notices[1].starts_with("Файла кэша нет ")) << notices[1];
}

// A damaged file is reported and left out; the table loads without it, so
// the next build does not load again, and its save writes a fresh cache and
// keeps the damaged one as the backup.
TEST_F(CacheRunTest, DamagedCacheFileIsReportedAndTheLoadCompletesWithoutIt) {
    const std::string damaged = "10 1 2 3\r\n";
    WriteFile("t.cache", damaged);
    run_.Load.cached = true;

    ASSERT_TRUE(run_.LoadStep());

    EXPECT_EQ(MessagesAt(5), std::vector<std::string>({"Ошибка в файле кэша " + cache_ + ", строка 1"}));
    EXPECT_EQ(CachedRecs.size(), 0u);
    EXPECT_EQ(BigData->Hashs.RowCount(), 21u);
    EXPECT_FALSE(run_.NeedsLoad());

    run_.Finish();
    EXPECT_EQ(ReadBytes(cache_), "");
    EXPECT_EQ(ReadBytes(cache_ + "1.bak"), damaged);
}

}  // namespace
}  // namespace zelvan
