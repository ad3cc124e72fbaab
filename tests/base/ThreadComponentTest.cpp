/*
 * Starts threads through the component and checks on which thread, in what order and how often its
 * handlers run. OnBegin runs on the thread that calls Execute and OnExecute on a new one, while
 * OnFinishAll comes once the count of running threads falls to zero. Handlers write into shared
 * records under a mutex, and the tests read the results after WaitFor. The last test looks at the
 * stack size and priority the threads receive.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/ThreadComponent.h"

namespace zelvan {
namespace {

// What the handlers saw, from whichever thread they ran on.
struct TRecord {
    // Guards the fields below while workers run. After WaitFor no worker is left to write, so the
    // tests then read them without it.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<TThreadComponent::TParam> begun, executed;
    std::vector<std::thread::id> executeThreads, beginThreads;
    std::vector<std::string> exceptions;
    int finishAll = 0;
    // The start value -1 tells a handler that never ran from one that saw no executed jobs.
    int executedWhenFinished = -1;
    // Kept as a flag because a notification alone would be lost on a thread that begins to wait
    // after Release.
    bool released = false;

    void WaitForExecuting(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return executed.size() >= count; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

TEST(ThreadComponentTest, RunsEachStartOnItsOwnThreadAndReportsTheLastEnd) {
    TRecord record;
    TThreadComponent component("test");
    component.OnBegin = [&](TThreadComponent::TParam p) {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.begun.push_back(p);
        record.beginThreads.push_back(std::this_thread::get_id());
    };
    component.OnExecute = [&](TThreadComponent::TParam p) {
        std::unique_lock<std::mutex> lock(record.mutex);
        record.executed.push_back(p);
        record.executeThreads.push_back(std::this_thread::get_id());
        record.changed.notify_all();
        // Every thread stays until the test has counted them all.
        record.changed.wait(lock, [&] { return record.released; });
    };
    component.OnFinishAll = [&] {
        std::lock_guard<std::mutex> lock(record.mutex);
        ++record.finishAll;
        record.executedWhenFinished = static_cast<int>(record.executed.size());
    };

    for (TThreadComponent::TParam p = 0; p < 4; ++p) component.Execute(p * 10);
    record.WaitForExecuting(4);
    EXPECT_EQ(component.Count(), 4);
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        // All four workers are held in OnExecute, so an OnFinishAll by now would have come too
        // early.
        EXPECT_EQ(record.finishAll, 0);
    }
    record.Release();
    component.WaitFor();

    EXPECT_EQ(component.Count(), 0);
    EXPECT_EQ(record.finishAll, 1);
    EXPECT_EQ(record.executedWhenFinished, 4);
    EXPECT_EQ(record.begun, (std::vector<TThreadComponent::TParam>{0, 10, 20, 30}));
    // Workers reach OnExecute in any order, so a sorted copy is compared with the order of the
    // starts.
    std::vector<TThreadComponent::TParam> executed = record.executed;
    std::sort(executed.begin(), executed.end());
    EXPECT_EQ(executed, record.begun);
    const std::thread::id self = std::this_thread::get_id();
    EXPECT_EQ(std::count(record.beginThreads.begin(), record.beginThreads.end(), self), 4);
    std::vector<std::thread::id> threads = record.executeThreads;
    std::sort(threads.begin(), threads.end());
    // No equal neighbours in the sorted ids means four different threads. This holds because all
    // four were alive together; an ended thread's id may be used again.
    EXPECT_EQ(std::unique(threads.begin(), threads.end()), threads.end()) << "two starts shared a thread";
    EXPECT_EQ(std::count(threads.begin(), threads.end(), self), 0);
}

TEST(ThreadComponentTest, ExceptionsGoToTheHandlerAndTheThreadStillEnds) {
    TRecord record;
    TThreadComponent component("test");
    // The second throw is an int, not a std::exception, so the handler must receive a substitute
    // that names the component.
    component.OnExecute = [](TThreadComponent::TParam p) {
        if (p == 1) throw std::runtime_error("first");
        if (p == 2) throw 42;
    };
    component.OnException = [&](const std::exception& error) {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.exceptions.push_back(error.what());
    };
    component.OnFinishAll = [&] {
        std::lock_guard<std::mutex> lock(record.mutex);
        ++record.finishAll;
        // Discarded by the component.
        throw std::runtime_error("from finish");
    };
    // Waiting after each start fixes the order of the exceptions and lets the count reach zero
    // twice, hence two calls of OnFinishAll.
    for (TThreadComponent::TParam p : {1, 2}) {
        component.Execute(p);
        component.WaitFor();
    }
    EXPECT_EQ(component.Count(), 0);
    EXPECT_EQ(record.finishAll, 2);
    ASSERT_EQ(record.exceptions.size(), 2u);
    EXPECT_EQ(record.exceptions[0], "first");
    EXPECT_EQ(record.exceptions[1], "Unknown exception in thread test");
}

TEST(ThreadComponentTest, ThreadsGetTheirStackAndOneStepBelowNormalPriority) {
    // getpriority may properly return -1, so only errno, cleared beforehand, tells an error from a
    // priority.
    errno = 0;
    const int normal = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    constexpr std::size_t kStack = std::size_t{64} << 20;
    TThreadComponent component("test", {.stackSize = kStack, .belowNormal = true});
    std::mutex mutex;
    std::vector<int> nices;
    std::vector<std::size_t> stacks;
    component.OnExecute = [&](TThreadComponent::TParam p) {
        pthread_attr_t attr;
        // Stays 0 if the attributes cannot be read, which then fails the size check at the end.
        std::size_t stack = 0;
        if (::pthread_getattr_np(::pthread_self(), &attr) == 0) {
            ::pthread_attr_getstacksize(&attr, &stack);
            ::pthread_attr_destroy(&attr);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            // On Linux the nice value belongs to the single thread, so the worker asks with its
            // own thread id.
            nices.push_back(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())));
            stacks.push_back(stack);
        }
        // A thread started from a worker is not pushed down a further step.
        if (p == 0) component.Execute(1);
    };
    component.Execute(0);
    // The first worker starts the second before it ends itself, so this wait has to last until
    // both are done.
    component.WaitFor();
    // A higher nice value means a lower priority, and 19 is the limit: 0 becomes 1, while 19 stays
    // 19.
    const int expected = std::min(normal + 1, 19);
    EXPECT_EQ(nices, (std::vector<int>{expected, expected}));
    ASSERT_EQ(stacks.size(), 2u);
    for (std::size_t stack : stacks) EXPECT_GE(stack, kStack);
}

}  // namespace
}  // namespace zelvan
