/*
 * Lays out a small copy of a sysfs cache listing in a temporary folder and checks that the reader
 * takes, for a given level, the size of the cache that holds data and turns its unit suffix into
 * bytes. A level or a folder that is not there reads as zero. The last test asks the real machine,
 * so it checks lower bounds rather than exact sizes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/CpuCaches.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

// A sysfs cache folder as Linux lists it: one index folder per cache, the
// instruction cache of level 1 listed before its data cache.
class CacheFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("zelvan-caches-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        AddCache("index0", "1", "Instruction", "32K");
        AddCache("index1", "1", "Data", "48K");
        AddCache("index2", "2", "Unified", "1024K");
        AddCache("index3", "3", "Unified", "32M");
        // A plain file beside the index folders must not disturb the reading.
        std::ofstream(folder_ / "uevent") << "\n";
    }
    void TearDown() override { fs::remove_all(folder_); }

    void AddCache(const std::string& index, const std::string& level, const std::string& type,
                  const std::string& size) {
        const fs::path dir = folder_ / index;
        fs::create_directories(dir);
        std::ofstream(dir / "level") << level << "\n";
        std::ofstream(dir / "type") << type << "\n";
        std::ofstream(dir / "size") << size << "\n";
    }

    fs::path folder_;
};

TEST_F(CacheFolderTest, ReadsEachLevelsDataCacheWithItsUnit) {
    // Level 1 has two entries: taking the first would give 32K, while the data cache gives 48 <<
    // 10 = 49152 bytes.
    EXPECT_EQ(CacheBytesFromSysfs(folder_.string(), 1), std::size_t{48} << 10);
    EXPECT_EQ(CacheBytesFromSysfs(folder_.string(), 2), std::size_t{1} << 20);
    EXPECT_EQ(CacheBytesFromSysfs(folder_.string(), 3), std::size_t{32} << 20);
}

TEST_F(CacheFolderTest, NothingListedGivesZero) {
    EXPECT_EQ(CacheBytesFromSysfs(folder_.string(), 4), 0u);
    EXPECT_EQ(CacheBytesFromSysfs((folder_ / "missing").string(), 2), 0u);
}

// Whatever the machine tells, the sizes the program works with are usable.
TEST(CpuCachesTest, MachineSizesAreNeverZero) {
    // 4 << 10 is 4096 bytes, the least size accepted here.
    EXPECT_GE(Level1DataCacheBytes(), std::size_t{4} << 10);
    EXPECT_GE(Level2CacheBytes(), Level1DataCacheBytes());
}

}  // namespace
}  // namespace zelvan
