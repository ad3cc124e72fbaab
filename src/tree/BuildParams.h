#pragma once

// The build parameters, named after their keys in the parameter list. The
// apply ("Применить", the factory) writes them on the window's thread while
// build threads may be reading them, and the node processor writes `Deep`
// during a build, so every one is atomic.

#include <atomic>
#include <cstdint>

namespace zelvan {

inline std::atomic<std::int32_t> AbsMinTreeRecords{18};
inline std::atomic<double> MinTreeRatio{0.001};
// Derived from MinTreeRatio and the loaded row count; never a list row.
inline std::atomic<std::int32_t> MinTreeRecords{1};
inline std::atomic<double> MinError{0.005};
inline std::atomic<double> TreeTimePress{400};
inline std::atomic<double> EdgePenalty{0.1};
inline std::atomic<std::int32_t> Deep{-1};
inline std::atomic<std::int32_t> FastDeep{10};
inline std::atomic<std::int32_t> MLR_use{0};
inline std::atomic<std::int32_t> MLR_min_coll{40};
inline std::atomic<std::int32_t> MLR_max_coll{120};
inline std::atomic<std::int32_t> MLR_level{3};
inline std::atomic<std::int32_t> MLR_smart{30};

}  // namespace zelvan
