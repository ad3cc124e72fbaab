#pragma once

// How much memory the process holds.

#include <cstdint>

namespace zelvan {

// The resident set in bytes, from /proc/self/statm. Raises EZelvanError when
// the system does not tell.
std::int64_t ResidentSetBytes();

}  // namespace zelvan
