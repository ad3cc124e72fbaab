#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/ScreenLogRing.h"

namespace zelvan {
namespace {

TEST(ScreenLogRing, ThreadsNeverShareASlotAndTheRingWraps) {
    TScreenLogRing ring;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 300;  // 1200 messages: one short of a full turn
    std::vector<std::vector<int>> slots(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ring, &slots, t] {
            for (int i = 0; i < kPerThread; ++i)
                slots[static_cast<std::size_t>(t)].push_back(ring.Put(
                    "t" + std::to_string(t) + " m" + std::to_string(i), static_cast<std::uint8_t>(t)));
        });
    }
    for (std::thread& thread : threads) thread.join();

    std::set<int> taken;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            const int slot = slots[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)];
            EXPECT_TRUE(taken.insert(slot).second) << "slot " << slot << " taken twice";
            const TScreenLogRing::TEntry entry = ring.Read(slot);
            EXPECT_EQ(entry.Text, "t" + std::to_string(t) + " m" + std::to_string(i));
            EXPECT_EQ(entry.Level, t);
        }
    }
    EXPECT_EQ(ring.LogPointer(), 1200);
    EXPECT_EQ(ring.Put("last slot", 1), 1200);
    EXPECT_EQ(ring.Put("wrapped", 2), 0);
    EXPECT_EQ(ring.Read(0).Text, "wrapped");
    EXPECT_EQ(ring.LogPointer(), 1);
}

}  // namespace
}  // namespace zelvan
