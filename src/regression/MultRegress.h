#pragma once

// The least-squares fit of a regression expression over a node's rows.

#include <semaphore>

namespace zelvan {

// One fit at a time: the fit works on matrices kept at module level and
// reused from fit to fit.
inline std::binary_semaphore MLRLock{1};

}  // namespace zelvan
