#pragma once

// The working state of one node's search for its best split: the best
// candidate so far, the lowest impurity seen, and the evaluation of a list of
// candidates in their fixed order, on several threads for a large node.

#include <cstdint>
#include <vector>

#include "tree/TreeStore.h"

namespace zelvan {

class TNodeSearch {
public:
    // Prepares the node for the candidates: what its rows have paid for on
    // their way (which every candidate's cost takes into account), its rows
    // in table order, so that a single-column candidate reads the table front
    // to back, and every row's class read once.
    explicit TNodeSearch(std::int32_t node);

    std::int32_t node;
    TColumnSet BestSet;        // best candidate so far; Col1 -1 while there is none
    double BestRes = 9e99;     // its score
    double BestEntrop = 9e99;  // lowest impurity of any candidate so far
    TColumnSet Cur;            // the candidate being tried
    double CurRes = 0;         // its score
    TColumnSet MLRSet;         // start set of the regression search
    // Signature of the node's row set, made only when the node consults the
    // split-result cache; empty otherwise.
    std::vector<std::uint32_t> CurrentHashs;
    // Cache entries found similar (indices into CachedRecs); emptied when the
    // full single-column search runs.
    std::vector<std::int32_t> CachedFound;

    std::int64_t Rows() const { return static_cast<std::int64_t>(Derevo[node].data.size()); }

    // Evaluates Cur; true when it became the best.
    bool TryCurrent();
    // Evaluates the candidates in their order as TryCurrent would, on
    // several threads for a large node; Cur is the last of them afterwards.
    // False when the build is stopping.
    bool TryAll(const std::vector<TColumnSet>& candidates);

private:
    // TryAll on this thread alone, the candidates in their order.
    bool TryInTurn(const std::vector<TColumnSet>& candidates);

    bool rowClassesKnown_ = false;  // every row's Res1 holds its class
};

}  // namespace zelvan
