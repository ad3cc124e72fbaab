#pragma once

// How much memory the process holds, and the machine.

#include <cstdint>

namespace zelvan {

// The resident set in bytes, from /proc/self/statm. Raises EZelvanError when
// the system does not tell.
std::int64_t ResidentSetBytes();

// The largest resident set the process has had so far, in bytes (the figure
// /usr/bin/time reports as its maximum resident set size).
std::int64_t PeakResidentSetBytes();

// The machine's physical memory in bytes; 0 when the system does not tell.
std::int64_t PhysicalMemoryBytes();

}  // namespace zelvan
