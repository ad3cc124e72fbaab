#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "base/ProcessMemory.h"
#include "base/UsableCpus.h"
#include "tree/SearchScratch.h"

namespace zelvan {
namespace {

class SearchScratchTest : public ::testing::Test {
protected:
    void SetUp() override { ReleaseSearchScratch(); }
    void TearDown() override { ReleaseSearchScratch(); }
};

// A buffer given back is lent again, to a request of its size or smaller,
// instead of new memory: a build maps its large buffers once.
TEST_F(SearchScratchTest, ReusesBuffersGivenBack) {
    constexpr std::size_t kBig = std::size_t{4} << 20;
    void* first = nullptr;
    {
        const TSearchScratch scratch(kBig);
        first = scratch.Data();
        std::memset(first, 1, kBig);
    }
    EXPECT_EQ(KeptSearchScratchBytes(), kBig);
    {
        const TSearchScratch smaller(kBig / 3);
        EXPECT_EQ(smaller.Data(), first);
        EXPECT_EQ(KeptSearchScratchBytes(), 0u);
        // A second buffer at once is a new one.
        const TSearchScratch other(kBig / 3);
        EXPECT_NE(other.Data(), first);
    }
    // A larger request replaces the kept buffer rather than adding to it.
    {
        const TSearchScratch larger(2 * kBig);
        std::memset(larger.Data(), 2, 2 * kBig);
    }
    EXPECT_EQ(KeptSearchScratchBytes(), 2 * kBig + kBig / 3);
    // With two kept, a request takes the one that fits best and only it.
    {
        const TSearchScratch fitting(kBig / 4);
        EXPECT_EQ(KeptSearchScratchBytes(), 2 * kBig);
    }
    ReleaseSearchScratch();
    EXPECT_EQ(KeptSearchScratchBytes(), 0u);
}

// A kept buffer lent for far less than its size keeps only what was asked
// for resident: the top nodes' pages do not stay beside their children's.
TEST_F(SearchScratchTest, LendingFarBelowTheSizeGivesTheRestBack) {
    constexpr std::size_t kBig = std::size_t{64} << 20;
    {
        const TSearchScratch root(kBig);
        std::memset(root.Data(), 1, kBig);
    }
    const std::int64_t before = ResidentSetBytes();
    const TSearchScratch child(kBig / 8);
    std::memset(child.Data(), 2, kBig / 8);
    EXPECT_GE(before - ResidentSetBytes(), static_cast<std::int64_t>(kBig / 2)) << before;
}

// However many threads score at once, the pool keeps no more than four
// buffers a core, nor more bytes than twice the largest buffer lent since
// the last release.
TEST_F(SearchScratchTest, KeepsAtMostFourBuffersACoreAndTwiceTheLargest) {
    constexpr std::size_t kLarge = std::size_t{1} << 20;
    const auto holdAtOnce = [](const std::vector<std::size_t>& sizes) {
        std::vector<std::unique_ptr<TSearchScratch>> held;
        for (const std::size_t bytes : sizes) held.push_back(std::make_unique<TSearchScratch>(bytes));
    };
    const std::size_t kept = 4 * std::max(2u, UsableCpus());
    holdAtOnce({kLarge});
    std::vector<std::size_t> small;
    for (std::size_t k = 0; k < kept + 3; ++k) small.push_back(1000 + k);
    holdAtOnce(small);
    EXPECT_LE(KeptSearchScratchBytes(), kLarge + (kept - 1) * (1000 + kept + 3));
    EXPECT_GE(KeptSearchScratchBytes(), kLarge + (kept - 1) * 1000);

    ReleaseSearchScratch();
    holdAtOnce({kLarge, kLarge, kLarge});
    EXPECT_EQ(KeptSearchScratchBytes(), 2 * kLarge);
}

// No more threads than cores hold a turn at once; a thread that holds one
// may ask again without waiting for itself.
// Trimming gives back the largest kept buffers first, as many as it takes
// to free the bytes asked for, and leaves lent buffers alone.
TEST_F(SearchScratchTest, TrimGivesBackTheLargestFirst) {
    constexpr std::size_t kSmall = std::size_t{1} << 20;
    {
        const TSearchScratch small(kSmall), big(3 * kSmall), lent(2 * kSmall);
        std::memset(big.Data(), 1, 3 * kSmall);
        std::memset(small.Data(), 1, kSmall);
        { const TSearchScratch given(kSmall); }
        TrimSearchScratch(1);  // only the one given back while the others are lent
        EXPECT_EQ(KeptSearchScratchBytes(), 0u);
    }
    EXPECT_EQ(KeptSearchScratchBytes(), 6 * kSmall);
    TrimSearchScratch(3 * kSmall);
    EXPECT_EQ(KeptSearchScratchBytes(), 3 * kSmall);
    TrimSearchScratch(4 * kSmall);
    EXPECT_EQ(KeptSearchScratchBytes(), 0u);
}

TEST(ScoringTurnTest, AtMostOneTurnACore) {
    const int cores = static_cast<int>(std::max(2u, UsableCpus()));
    std::atomic<int> holding{0}, most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3 * cores; ++t) {
        threads.emplace_back([&] {
            const TScoringTurn turn;
            const TScoringTurn again;
            const int now = ++holding;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --holding;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_LE(most.load(), cores);
    EXPECT_GE(most.load(), 1);
}

// Threads waiting for a turn: a preferred one takes the next free turn
// before those that came earlier.
TEST(ScoringTurnTest, PreferredThreadTakesTheNextTurn) {
    const int cores = static_cast<int>(std::max(2u, UsableCpus()));
    // Holder t gives its turn back once `released` exceeds t.
    std::atomic<int> released{0};
    std::atomic<int> holding{0};
    std::vector<std::thread> holders;
    for (int t = 0; t < cores; ++t) {
        holders.emplace_back([&, t] {
            const TScoringTurn turn;
            ++holding;
            while (released.load() <= t) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    while (holding.load() < cores) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::mutex orderLock;
    std::vector<int> order;
    const auto waiter = [&](int id, bool preferred) {
        return std::thread([&, id, preferred] {
            const TScoringTurn turn(preferred);
            std::lock_guard<std::mutex> lock(orderLock);
            order.push_back(id);
        });
    };
    const auto waitForWaiters = [](std::size_t count) {
        while (ThreadsWaitingForATurn() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::vector<std::thread> waiters;
    for (int id = 0; id < 3; ++id) waiters.push_back(waiter(id, false));
    waitForWaiters(3);
    waiters.push_back(waiter(3, true));
    waitForWaiters(4);
    // One turn first, so that whoever takes it notes itself before anyone
    // else holds a turn; then the others.
    released = 1;
    const auto noted = [&] {
        std::lock_guard<std::mutex> lock(orderLock);
        return order.size();
    };
    while (noted() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    released = cores;
    for (std::thread& thread : holders) thread.join();
    for (std::thread& thread : waiters) thread.join();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order.front(), 3);
}

}  // namespace
}  // namespace zelvan
