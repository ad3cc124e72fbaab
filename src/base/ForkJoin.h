#pragma once

// The one fork and join of the program: a list of items shared out among a
// few threads that start, take items in their order and end with the call.
// It owns the threads' start and end and the collection of their exceptions.

#include <cstddef>
#include <functional>

namespace zelvan {

// Runs work(slot, k) for the items k = 0..count-1 on up to `threads` threads,
// slot 0 being this thread and slots 1.. threads of their own; each thread
// takes the next item in order, so a slot the system refuses a thread only
// leaves its share to the others. `take`, when given, is asked under the
// lock that hands out the items, in their order, before item k is taken;
// false takes no further item and asks no more. Returns once every item
// taken is done. After an item raises, no further item is taken, and the
// exception of the lowest item that raised is raised here: the one a single
// thread would have met first.
void ForkJoin(std::size_t threads, std::size_t count,
              const std::function<void(std::size_t, std::size_t)>& work,
              const std::function<bool(std::size_t)>& take = {});

}  // namespace zelvan
