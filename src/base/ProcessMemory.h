#pragma once

// How much memory the process holds.

#include <cstdint>

namespace zelvan {

// The resident set in bytes, from /proc/self/statm. Raises EZelvanError when
// the system does not tell.
std::int64_t ResidentSetBytes();

// The largest resident set the process has had so far, in bytes (the figure
// /usr/bin/time reports as its maximum resident set size).
std::int64_t PeakResidentSetBytes();

}  // namespace zelvan
