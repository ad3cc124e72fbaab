// The lock that builds sharing an output folder take turns by.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "base/FileLock.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zelvan-lock-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string LockFile() const { return (dir_ / "folder.lock").string(); }

    fs::path dir_;
};

// Two takers of one lock file exclude each other, even within one process:
// the second is told once that it waits, and gives up when asked to.
TEST_F(FileLockTest, ASecondTakerWaitsUntilToldToGiveUp) {
    const TFileLock first(
        LockFile(), [] {}, [] { return false; });
    ASSERT_TRUE(first.Held());

    int told = 0;
    int asked = 0;
    const TFileLock second(
        LockFile(), [&told] { ++told; }, [&asked] { return ++asked > 3; });
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(second.Error(), 0);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(asked, 4);
}

// The waiting taker gets the lock as soon as the holder lets it go, and the
// lock file stays for the next one.
TEST_F(FileLockTest, TheWaiterTakesTheLockOnceItIsReleased) {
    auto first = std::make_unique<TFileLock>(
        LockFile(), [] {}, [] { return false; });
    ASSERT_TRUE(first->Held());
    std::atomic<bool> waiting{false};
    std::thread release([&] {
        while (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        first.reset();
    });
    const TFileLock second(
        LockFile(), [&waiting] { waiting = true; }, [] { return false; });
    release.join();
    EXPECT_TRUE(second.Held());
    EXPECT_TRUE(fs::exists(LockFile()));
}

TEST_F(FileLockTest, ALockFileThatCannotBeOpenedTellsWhy) {
    fs::create_directory(LockFile());
    const TFileLock lock(
        LockFile(), [] {}, [] { return false; });
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(lock.Error(), EISDIR);
}

}  // namespace
}  // namespace zelvan
