#pragma once

// The training rows of each class that every leaf of the finished tree
// holds, as the build divided them: each split's value in double precision,
// a row below the threshold on the less side. A leaf's weight (the p of
// "TreeResult.pas") is the share of its answered class in these counts.

#include <cstdint>
#include <vector>

namespace zelvan {

class TBigData;

// One split's two branches; a branch with a child keeps no counts.
struct TLeafCounts {
    std::vector<std::int64_t> less;  // indexed by class 0..MaxClass
    std::vector<std::int64_t> great;
};

// Counts for every node of the store, by node index, from every row of the
// table (the training rows); nodes the root does not reach keep zeros. Rows
// whose class lies outside 0..MaxClass are left out.
std::vector<TLeafCounts> LeafClassCounts(const TBigData& table);

}  // namespace zelvan
