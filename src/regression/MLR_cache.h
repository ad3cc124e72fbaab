#pragma once

// The regression cache: lists of columns that regression fits have used,
// kept for the process and in the regression cache file.

#include <atomic>
#include <cstdint>

namespace zelvan {

// Largest number of entries written to the regression cache file.
inline std::atomic<std::int32_t> maxMLRCacheSize{1500};

}  // namespace zelvan
