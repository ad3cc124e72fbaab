/*
 * The calling thread and its helpers all run the same loop: they take an item under one mutex,
 * work on it outside the lock, and return to the lock only to record an exception. The helpers are
 * joined before any error is looked at.
 */
#include "base/ForkJoin.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zelvan {

void ForkJoin(std::size_t threads, std::size_t count,
              const std::function<void(std::size_t, std::size_t)>& work,
              const std::function<bool(std::size_t)>& take) {
    std::mutex lock;
    std::size_t next = 0;
    // No further item is taken: one raised, or `take` said so.
    bool closed = false;
    std::vector<std::exception_ptr> errors(count);
    const auto run = [&](std::size_t slot) {
        for (;;) {
            std::size_t k = 0;
            {
                const std::lock_guard<std::mutex> guard(lock);
                if (closed || next >= count) return;
                if (take && !take(next)) {
                    closed = true;
                    return;
                }
                k = next++;
            }
            try {
                work(slot, k);
            } catch (...) {
                const std::lock_guard<std::mutex> guard(lock);
                errors[k] = std::current_exception();
                closed = true;
            }
        }
    };
    std::vector<std::thread> helpers;
    // The caller is slot 0, so 8 threads for 3 items start only slots 1 and 2, and a count of 0 or
    // 1 starts none.
    for (std::size_t slot = 1; slot < std::min(threads, count); ++slot) {
        try {
            helpers.emplace_back(run, slot);
        } catch (const std::system_error&) {
            break;  // no more threads: the others share the work
        }
    }
    run(0);
    for (std::thread& helper : helpers) helper.join();
    // Items go out in ascending order, so everything below a failed item was taken too and has
    // ended by now.
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
}

}  // namespace zelvan
