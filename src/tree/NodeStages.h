#pragma once

// The stages of a node's search for its best split, in the order node
// processing runs them: the split-result cache, the single columns, the
// first depth decision, pairs of columns, the second depth decision, triples
// of columns, and the regression expressions. Each stage offers its
// candidates through the node's search; equal scores keep the earlier
// candidate, so the order matters.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tree/NodeSearch.h"

namespace zelvan {

// Offers the column sets that won on similar row sets before, ahead of the
// single columns, in a node large enough when the table has row signatures.
// Returns how many cache entries it found. (CachedSplits.cpp)
std::size_t TryCachedSplits(TNodeSearch& search);

// Makes the candidate a plain column again and starts the regression search
// from it, before the column stages.
void ResetCandidate(TNodeSearch& search);

// Every input column on its own, after forgetting the cache's offers. False
// when the build is stopping.
bool TrySingleColumns(TNodeSearch& search);

// Remembers the node's best single column for similar row sets of later
// nodes and runs, when the node consulted the cache and then searched every
// column. (CachedSplits.cpp)
void RememberSplit(const TNodeSearch& search);

// After the single columns, the regression search starts from the best column.
void StartRegressionFromBestColumn(TNodeSearch& search);

// The depth the node goes on with after its single columns and after its
// pairs. With a positive FastDeep the node decides it from the time its
// single columns took (`duration`, in seconds plus 0.1) and keeps the
// decision to itself; otherwise it is Deep as the user set it.
std::int32_t DepthAfterSingles(const TNodeSearch& search, double duration);
std::int32_t DepthAfterPairs(const TNodeSearch& search, std::int32_t deep, double duration);

// The two decisions themselves: 2 or 4 when the deeper stage is worth it,
// else -1; each logs a switch to a deeper stage.
std::int32_t FastDeepAfterSingles(double bestEntrop, std::int32_t colLearn, double duration);
std::int32_t FastDeepAfterPairs(double bestEntrop, std::int32_t colLearn, double duration);

// Products of column pairs for a depth of 1 or more, then quotients for 2 or
// more. False when the build is stopping.
bool TryPairs(TNodeSearch& search, std::int32_t deep);

// Products of column triples for a depth of 3 or more, then quotients plus a
// third column for 4. False when the build is stopping.
bool TryTriples(TNodeSearch& search, std::int32_t deep);

// Scores a chunk of candidates in their order; false ends the stage.
using TChunkScorer = std::function<bool(const std::vector<TColumnSet>&)>;

// The candidates of TryPairs and TryTriples in their order, all made from the
// candidate the stage starts with, handed to `score` at most
// BuildTuning.CandidateChunk at a time: the stage's memory does not grow with
// the cube of the column count. Where nothing reads the lowest impurity
// afterwards, candidates whose cost alone keeps them from beating the best
// score the stage started with are left out. False as soon as `score` is.
bool OfferPairs(const TNodeSearch& search, std::int32_t deep, const TChunkScorer& score);
bool OfferTriples(const TNodeSearch& search, std::int32_t deep, const TChunkScorer& score);

// Whether a node of this many rows may try regression expressions:
// MLR_use set and the size between MLR_min_coll and MLR_max_coll.
bool RegressionFitsNode(std::int64_t rows);

// Whether the node, once its single columns are scored, goes straight to its
// division: no depth that may bring pairs, no regression stage.
bool OnlyDivisionFollowsSingles(const TNodeSearch& search);

// Regression expressions, for a node still impure whose size lies between
// MLR_min_coll and MLR_max_coll: cached expressions refitted, then the
// greedy search.
void TryRegressionSets(TNodeSearch& search);

// Keeps a winning regression expression for later nodes and runs.
void RememberRegressionSet(const TColumnSet& best);

}  // namespace zelvan
