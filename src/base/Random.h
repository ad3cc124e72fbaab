#pragma once

// The process-wide general-purpose random generator: seeded once from the
// clock at start, safe to call from several threads.

#include <cstdint>

namespace zelvan {

// A uniform integer in 0..range-1; 0 when range <= 0.
std::int32_t RandomInt(std::int32_t range);

// Seeds the generator again (from the clock, or with a fixed value for tests).
void Randomize();
void RandomSeed(std::uint64_t seed);

}  // namespace zelvan
