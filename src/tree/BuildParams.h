#pragma once

// The build parameters, named after their keys in the parameter list. They
// are set by the parameter apply on the window's thread while no build runs
// and read freely during a build; only `Deep` is also written by the node
// processor during a build, so it is atomic.

#include <atomic>
#include <cstdint>

namespace zelvan {

inline std::int32_t AbsMinTreeRecords = 18;
inline double MinTreeRatio = 0.001;
// Derived from MinTreeRatio and the loaded row count; never a list row.
inline std::int32_t MinTreeRecords = 1;
inline double MinError = 0.005;
inline double TreeTimePress = 400;
inline double EdgePenalty = 0.1;
inline std::atomic<std::int32_t> Deep{-1};
inline std::int32_t FastDeep = 10;
inline std::int32_t MLR_use = 0;
inline std::int32_t MLR_min_coll = 40;
inline std::int32_t MLR_max_coll = 120;
inline std::int32_t MLR_level = 3;
inline std::int32_t MLR_smart = 30;

}  // namespace zelvan
