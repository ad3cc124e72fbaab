#pragma once

// How a build shares its work among threads, the memory its node store may
// take, and the clock of the regression search's time budget. The sizes
// never change the tree, save a node store that runs out; the program always
// builds with the defaults, and tests set other values to choose which nodes
// take which path. Written only while no build runs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

#include "base/ProcessMemory.h"

namespace zelvan {

// Half the machine's memory; no limit when the system does not tell.
inline std::size_t HalfThePhysicalMemory() {
    const std::int64_t bytes = PhysicalMemoryBytes();
    return bytes > 0 ? static_cast<std::size_t>(bytes / 2) : std::numeric_limits<std::size_t>::max();
}

struct TBuildTuning {
    // Less children of at least this many rows go to a worker thread of their
    // own; smaller subtrees would not repay the thread's start.
    std::int32_t WorkerHandOffRows = 500;
    // Nodes of at least this many rows evaluate their candidates on several
    // threads at once; below it the threads' start would not pay off.
    std::int32_t ParallelCandidateRows = 50000;
    // Whether large nodes evaluate candidates in parallel at all.
    bool ParallelCandidates = true;
    // The memory the sorted columns of a build's subtrees may take at once
    // (SortedColumns.h): a share of the table's values and a fixed
    // allowance; a share of 0 keeps none. Beside the table, the nodes' rows
    // and the top nodes' sort buffers, a quarter keeps the build's peak
    // within twice the table's values with room to spare (a third came
    // within 10 MB of it on a 10M-row table). The allowance lets a table of
    // a million rows keep the columns of nodes of a quarter of its rows, two
    // at once, where they save the most sorting; a larger table's peak does
    // not come while its subtrees hold them.
    double SortedColumnsShare = 0.25;
    std::size_t SortedColumnsAllowance = std::size_t{20} << 20;
    // Pairs and triples of columns are made and scored this many at a time
    // (72 bytes each), so that a wide table's millions of triples never sit
    // in memory at once.
    std::size_t CandidateChunk = 4096;
    // The memory the node store may take. A tree has fewer split nodes than
    // training rows, so only a table of millions of rows grown down to leaves
    // of a few rows comes near half the machine's memory; a build that
    // reaches it ends its open branches as leaves and says so (DerevoFull),
    // rather than be stopped by the system with nothing written.
    std::size_t NodeStoreBytes = HalfThePhysicalMemory();
    // Seconds on a steady clock, for the time budget of the greedy regression
    // search; empty means the system's steady clock. Tests give a clock of
    // their own to run out of time at a chosen trial.
    std::function<double()> RegressionClock;
};

// The tuning the next build reads.
inline TBuildTuning BuildTuning;

}  // namespace zelvan
