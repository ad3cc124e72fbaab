/*
 * Runs ForkJoin over short item lists while the callbacks record items, slots and thread ids in
 * locals of each test. The checks then compare totals and bounds that hold whichever thread takes
 * which item. They read those locals without a lock, which relies on every callback having ended
 * before ForkJoin returns or throws.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/ForkJoin.h"

namespace zelvan {
namespace {

TEST(ForkJoinTest, EveryItemRunsOnceOnAtMostTheThreadsAsked) {
    struct Case {
        std::size_t threads, count;
    };
    // The bound below is the smaller of the two numbers: 4 threads with 3 items may show at most 3
    // thread ids, and 4 threads with 0 items none, so the work must not be called at all.
    for (const Case c : {Case{1, 5}, Case{4, 3}, Case{3, 40}, Case{4, 0}}) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.count << " items");
        std::mutex lock;
        std::vector<int> runs(c.count, 0);
        std::set<std::size_t> slots;
        std::set<std::thread::id> threads;
        bool slotZeroHere = true;
        const std::thread::id self = std::this_thread::get_id();
        ForkJoin(c.threads, c.count, [&](std::size_t slot, std::size_t k) {
            const std::lock_guard<std::mutex> guard(lock);
            ++runs[k];
            slots.insert(slot);
            threads.insert(std::this_thread::get_id());
            if (slot == 0 && std::this_thread::get_id() != self) slotZeroHere = false;
        });
        EXPECT_EQ(runs, std::vector<int>(c.count, 1));
        EXPECT_LE(threads.size(), std::min(c.threads, c.count));
        EXPECT_TRUE(slotZeroHere);
        // With no items the set is empty, and rbegin must not be dereferenced.
        if (!slots.empty()) {
            EXPECT_LT(*slots.rbegin(), c.threads);
        }
    }
}

TEST(ForkJoinTest, TakeIsAskedInOrderAndEndsTheList) {
    std::vector<std::size_t> asked;
    std::atomic<int> runs{0};
    ForkJoin(
        3, 10, [&](std::size_t, std::size_t) { ++runs; },
        [&](std::size_t k) {
            asked.push_back(k);
            // Item 6 is asked for and refused, so it is recorded but not run: seven questions, six
            // runs, and items 7 to 9 are never offered.
            return k < 6;
        });
    // Asked under one lock: no two threads append at once.
    EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(runs.load(), 6);
}

// Item 5 raises first, while item 2 still runs and raises after it: the
// exception raised is item 2's, the one a single thread would meet first,
// and every item before the failure has run.
TEST(ForkJoinTest, RaisesTheLowestFailingItem) {
    std::mutex lock;
    std::condition_variable changed;
    bool fiveFailed = false;
    std::set<std::size_t> ran;
    const auto work = [&](std::size_t, std::size_t k) {
        {
            // The guard ends before the branches below, which lock the same non-recursive mutex
            // again.
            const std::lock_guard<std::mutex> guard(lock);
            ran.insert(k);
        }
        if (k == 5) {
            {
                // Set under the mutex so that item 2 cannot miss the wake-up between testing the
                // flag and going to sleep.
                const std::lock_guard<std::mutex> guard(lock);
                fiveFailed = true;
            }
            changed.notify_all();
            throw std::runtime_error("item 5");
        }
        if (k == 2) {
            std::unique_lock<std::mutex> guard(lock);
            // Bounded, should the system refuse every helper thread.
            changed.wait_for(guard, std::chrono::seconds(10), [&] { return fiveFailed; });
            throw std::runtime_error("item 2");
        }
    };
    try {
        ForkJoin(4, 50, work);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "item 2");
    }
    // Items from 6 on are left unchecked, since whether they ran depends on timing.
    for (std::size_t k = 0; k <= 5; ++k) EXPECT_EQ(ran.count(k), 1u) << k;

    // On one thread nothing runs after the failing item.
    std::vector<std::size_t> alone;
    EXPECT_THROW(ForkJoin(1, 10,
                          [&](std::size_t, std::size_t k) {
                              alone.push_back(k);
                              if (k == 3) throw std::runtime_error("item 3");
                          }),
                 std::runtime_error);
    // Item 3 is in the list because it is recorded before it throws.
    EXPECT_EQ(alone, (std::vector<std::size_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace zelvan
