#pragma once

// The split-result cache: for the row sets of large nodes met before, in
// this build, an earlier one or an earlier run, the column set that won.
// Row sets are recognised by their MinHash signatures.

#include <cstdint>
#include <mutex>
#include <vector>

#include "data/ColumnSet.h"

namespace zelvan {

struct TCachedRec {
    std::vector<std::uint32_t> hashset;  // signature of the node's row set
    TColumnSet colset;                   // the set that won there
    std::int32_t KillTime = 100;         // saves left before the entry is dropped from the file
};

// Entries in the order they were loaded or made; only ever appended.
inline std::vector<TCachedRec> CachedRecs;
// Guards CachedRecs against build threads appending while others look up.
inline std::mutex CacheLock;

}  // namespace zelvan
