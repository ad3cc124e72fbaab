#pragma once

// Scratch memory of the split search. Buffers are lent to whichever thread
// scores a node and come back to a pool when it is done, so a build maps its
// large buffers a few times instead of once a node, and the pages stay
// resident between nodes instead of faulting in again.

#include <cstddef>

namespace zelvan {

// A buffer of at least the bytes asked for, contents undefined, aligned for
// any row type, lent from the pool for the lifetime of this object.
class TSearchScratch {
public:
    explicit TSearchScratch(std::size_t bytes);
    ~TSearchScratch();
    TSearchScratch(const TSearchScratch&) = delete;
    TSearchScratch& operator=(const TSearchScratch&) = delete;

    void* Data() const { return memory_; }

private:
    void* memory_ = nullptr;
    std::size_t bytes_ = 0;
    // The front of the buffer that may hold pages: what was lent for since
    // the pages past a request were last given back.
    std::size_t resident_ = 0;
};

// A turn to score a node's candidates, held for the lifetime of this
// object. At most as many threads as the machine has cores hold one at once,
// so the scratch in use stays within that many nodes' worth however many
// worker threads the build has started; the others wait for a turn as they
// would wait for a core. A thread that holds a turn is not stopped by
// asking again. A preferred thread gets the next free turn before the
// others: one working in a subtree with sorted columns (SortedColumns.h),
// so that the subtree ends and leaves their memory to the next one soon.
class TScoringTurn {
public:
    explicit TScoringTurn(bool preferred = false);
    ~TScoringTurn();
    TScoringTurn(const TScoringTurn&) = delete;
    TScoringTurn& operator=(const TScoringTurn&) = delete;

private:
    bool taken_ = false;
};

// How many threads may hold a turn at once: the machine's cores.
unsigned ScoringTurns();
// How many threads wait for a turn now.
std::size_t ThreadsWaitingForATurn();

// Gives every buffer the pool keeps back to the system; for the end of a
// build, when no thread holds one.
void ReleaseSearchScratch();

// Gives kept buffers back to the system, the largest first, until their
// resident pages came to at least `bytes` or none is left: for memory that
// another use is about to take.
void TrimSearchScratch(std::size_t bytes);

// Bytes the pool keeps now (lent buffers not included).
std::size_t KeptSearchScratchBytes();

}  // namespace zelvan
