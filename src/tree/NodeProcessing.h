#pragma once

// Turning one node into a finished split: trying candidate expressions in a
// fixed order, keeping the lowest score, and dividing the node into leaves
// and children, which are processed at once: on this thread, or a large less
// child on a worker thread of its own.

#include <atomic>
#include <cstdint>
#include <vector>

#include "tree/TreeStore.h"

namespace zelvan {

// Nodes of at least this many rows evaluate their candidates on several
// threads at once; below it the threads' start would not pay off.
inline constexpr std::int32_t kParallelCandidateRows = 50000;
// The threshold in force. The program never changes it; tests do.
inline std::atomic<std::int32_t> ParallelCandidateRows{kParallelCandidateRows};
// Whether large nodes evaluate candidates in parallel at all. The tree is
// the same either way; tests switch it off to compare.
inline std::atomic<bool> ParallelCandidates{true};

// Working state of one DoNode call; the candidate stages update it through DoPorog.
struct TNodeSearch {
    std::int32_t node = 0;
    TColumnSet BestSet;            // best candidate so far; Col1 -1 while there is none
    double BestRes = 9e99;         // its score
    double BestEntrop = 9e99;      // lowest impurity of any candidate so far
    TColumnSet Cur;                // the candidate being tried
    double CurRes = 0;             // its score
    TColumnSet MLRSet;             // start set of the regression search
    bool RowClassesKnown = false;  // every row's Res1 holds its class

    // Evaluates Cur; true when it became the best.
    bool TryCurrent();
    // Evaluates the candidates in their order as TryCurrent would, on
    // several threads for a large node; Cur is the last of them afterwards.
    // False when the build is stopping.
    bool TryAll(const std::vector<TColumnSet>& candidates);
};

// One side of the chosen cut, as the division needs it.
struct TCutSide {
    std::int32_t rows = 0;      // rows on this side
    std::int32_t cls = 0;       // majority class
    std::int32_t clsCount = 0;  // rows of that class
    double share = 0;           // clsCount as a share of the side
    double error = 0;           // 1 - share, as the stopping rule sees it
};

// Processes the node: its data must hold its row indices.
void DoNode(std::int32_t node);

// Final division of a node whose rows are sorted and cut after position
// divideIdx: refuses the split, or makes each side a leaf or a child and
// processes the children (the less one first, or hands it off).
void DivideNode(std::int32_t node, std::int32_t divideIdx, const TCutSide& less, const TCutSide& great);

// Depth decisions of nodes when FastDeep is positive. `duration` is the time
// of the single-column stage in seconds plus 0.1. Each returns the depth the
// node goes on with (2 or 4 when the deeper stage is worth it, else -1) and
// logs the switch to a deeper stage.
std::int32_t FastDeepAfterSingles(double bestEntrop, std::int32_t colLearn, double duration);
std::int32_t FastDeepAfterPairs(double bestEntrop, std::int32_t colLearn, double duration);

}  // namespace zelvan
