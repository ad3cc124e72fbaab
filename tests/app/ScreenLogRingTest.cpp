#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/ScreenLogRing.h"

namespace zelvan {
namespace {

std::vector<std::string> Texts(const std::vector<TScreenLogRing::TEntry>& entries) {
    std::vector<std::string> texts;
    for (const TScreenLogRing::TEntry& entry : entries) texts.push_back(entry.Text);
    return texts;
}

TEST(ScreenLogRing, ThreadsNeverShareASlotAndTheRingWraps) {
    TScreenLogRing ring;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 300;  // 1200 messages: one short of a full turn
    std::vector<std::vector<int>> slots(kThreads);
    std::vector<int> wakes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ring, &slots, &wakes, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const TScreenLogRing::TPut put = ring.Put("t" + std::to_string(t) + " m" + std::to_string(i),
                                                          static_cast<std::uint8_t>(t));
                slots[static_cast<std::size_t>(t)].push_back(put.Slot);
                wakes[static_cast<std::size_t>(t)] += put.Wake;
            }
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
    // Nobody took the messages: only the very first one woke the reader.
    EXPECT_EQ(wakes[0] + wakes[1] + wakes[2] + wakes[3], 1);
    EXPECT_EQ(ring.LogPointer(), 1200);
    EXPECT_EQ(ring.Put("last slot", 1).Slot, 1200);
    EXPECT_EQ(ring.Put("wrapped", 2).Slot, 0);
    EXPECT_EQ(ring.Read(0).Text, "wrapped");
    EXPECT_EQ(ring.LogPointer(), 1);
}

// What the reader takes: every message since its previous take, oldest
// first, also when more arrived than the ring has slots; the slots keep
// their texts, and the first message after a take wakes the reader again.
TEST(ScreenLogRing, TakesEveryWaitingMessageInOrder) {
    for (const int count : {0, 1, 5, TScreenLogRing::kSlots - 1, TScreenLogRing::kSlots,
                            TScreenLogRing::kSlots + 1, 3 * TScreenLogRing::kSlots + 7}) {
        SCOPED_TRACE(count);
        TScreenLogRing ring;
        // Start off slot 0, so that the waiting messages straddle the wrap.
        for (int i = 0; i < 1000; ++i) ring.Put("old", 0);
        ASSERT_EQ(Texts(ring.TakeWaiting()).size(), 1000u);
        std::vector<std::string> expected;
        for (int i = 0; i < count; ++i) {
            expected.push_back("m" + std::to_string(i));
            const TScreenLogRing::TPut put = ring.Put(expected.back(), static_cast<std::uint8_t>(i % 6));
            EXPECT_EQ(put.Wake, i == 0) << i;
            EXPECT_EQ(put.Slot, (1000 + i) % TScreenLogRing::kSlots);
        }
        const std::vector<TScreenLogRing::TEntry> taken = ring.TakeWaiting();
        EXPECT_EQ(Texts(taken), expected);
        for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i].Level, i % 6);
        if (count > 0) {
            EXPECT_EQ(ring.Read((1000 + count - 1) % TScreenLogRing::kSlots).Text, expected.back());
        }
        EXPECT_TRUE(ring.TakeWaiting().empty());
        EXPECT_TRUE(ring.Put("next", 1).Wake);
        EXPECT_EQ(Texts(ring.TakeWaiting()), std::vector<std::string>{"next"});
    }
}

// Writers and a reader at once: each message is taken exactly once, each
// writer's in its order, and a reader that is woken after every take it
// leaves something behind never misses a message.
TEST(ScreenLogRing, AReaderWokenByWritersTakesEachMessageOnce) {
    TScreenLogRing ring;
    constexpr int kThreads = 3;
    constexpr int kPerThread = 20000;
    std::atomic<int> wakes{0};
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                if (ring.Put(std::to_string(t) + " " + std::to_string(i), 0).Wake) ++wakes;
            --running;
        });
    }
    std::vector<int> next(kThreads, 0);
    int takes = 0;
    bool ordered = true;
    auto take = [&] {
        for (const TScreenLogRing::TEntry& entry : ring.TakeWaiting()) {
            const int t = entry.Text[0] - '0';
            ordered = ordered && entry.Text == std::to_string(t) + " " + std::to_string(next[t]);
            ++next[t];
        }
        ++takes;
    };
    // Takes only when woken, as the window does.
    while (running > 0 || wakes > takes)
        if (wakes > takes) take();
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(next, std::vector<int>(kThreads, kPerThread));
    EXPECT_TRUE(ring.TakeWaiting().empty());
}

}  // namespace
}  // namespace zelvan
