#pragma once

// A component that starts background threads on request: each thread runs
// the execute handler with the parameter it was started with and ends by
// itself. The component counts its running threads, hands exceptions of a
// thread to the exception handler, and calls the finish-all handler when its
// last running thread ends.
//
// Threads are joinable underneath: one that has ended is joined by the next
// start or by WaitFor, so none outlives the component and none leaks.

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/Errors.h"

namespace zelvan {

// A thread could not be started.
class EThreadError : public EZelvanError {
public:
    using EZelvanError::EZelvanError;
};

struct TThreadOptions {
    // Stack of every thread; 0 keeps the system's default.
    std::size_t stackSize = 0;
    // Run one priority step below the priority the component was created at.
    bool belowNormal = false;
};

class TThreadComponent {
public:
    using TParam = std::int64_t;

    // The name shows in debuggers and process lists (first 15 bytes).
    explicit TThreadComponent(std::string name, TThreadOptions options = {});
    // Waits for every thread to end.
    ~TThreadComponent();
    TThreadComponent(const TThreadComponent&) = delete;
    TThreadComponent& operator=(const TThreadComponent&) = delete;

    // The handlers are set before the first start and left alone while
    // threads run. Begin runs on the starting thread before the new thread
    // exists; execute and exception on the new thread; finish-all on the
    // thread that ended last. Exceptions of the exception and finish-all
    // handlers are discarded.
    std::function<void(TParam)> OnBegin;
    std::function<void(TParam)> OnExecute;
    std::function<void(const std::exception&)> OnException;
    std::function<void()> OnFinishAll;

    // Starts one thread. Raises EThreadError when the system refuses it (and
    // whatever OnBegin raises, before any thread is made).
    void Execute(TParam param);
    // Threads started and not yet ended.
    int Count() const;
    // Blocks until no thread runs and every ended thread is joined. Must not
    // be called from one of the component's own threads.
    void WaitFor();

private:
    struct TStart {
        TThreadComponent* owner;
        TParam param;
    };
    static void* ThreadMain(void* arg);
    void Run(TParam param);
    void Ended();
    void JoinEnded();

    const std::string name_;
    const TThreadOptions options_;
    int normalNice_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable allEnded_;
    int running_ = 0;
    // Threads that have left their handlers and wait to be joined.
    std::vector<pthread_t> ended_;
};

}  // namespace zelvan
