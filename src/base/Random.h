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

// Numbers drawn from a seed that are the same on every machine and with every
// standard library, for draws a user repeats by giving the seed again:
// splitmix64, mapped onto a range by the remainder after rejecting the few
// lowest draws that would favour small results. Not thread-safe: one owner draws from it.
class TSeededRandom {
public:
    explicit TSeededRandom(std::uint64_t seed) : state_(seed) {}
    // The next 64 bits.
    std::uint64_t Next();
    // A uniform integer in 0..range-1; 0 when range <= 0.
    std::int32_t Below(std::int32_t range);

private:
    std::uint64_t state_;
};

}  // namespace zelvan
