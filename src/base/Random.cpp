#include "base/Random.h"

#include <chrono>
#include <mutex>
#include <random>

namespace zelvan {

namespace {

struct ProcessGenerator {
    std::mutex lock;
    std::mt19937_64 engine{ClockSeed()};

    static std::uint64_t ClockSeed() {
        return static_cast<std::uint64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count());
    }
};

// Built on first use, so callers from other modules' start-up code find it
// ready whatever the order of initialisation.
ProcessGenerator& Generator() {
    static ProcessGenerator generator;
    return generator;
}

// Seeds at start-up even when nothing draws a number early.
[[maybe_unused]] const bool seededAtStart = (Generator(), true);

}  // namespace

std::int32_t RandomInt(std::int32_t range) {
    if (range <= 0) return 0;
    ProcessGenerator& g = Generator();
    std::uniform_int_distribution<std::int32_t> pick(0, range - 1);
    std::lock_guard<std::mutex> hold(g.lock);
    return pick(g.engine);
}

void Randomize() { RandomSeed(ProcessGenerator::ClockSeed()); }

void RandomSeed(std::uint64_t seed) {
    ProcessGenerator& g = Generator();
    std::lock_guard<std::mutex> hold(g.lock);
    g.engine.seed(seed);
}

std::uint64_t TSeededRandom::Next() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::int32_t TSeededRandom::Below(std::int32_t range) {
    if (range <= 0) return 0;
    const auto span = static_cast<std::uint64_t>(range);
    // 2^64 mod span, computed without 2^64: with the draws below it left
    // out, every result has the same number of draws.
    const std::uint64_t uneven = (0 - span) % span;
    for (;;) {
        const std::uint64_t draw = Next();
        if (draw >= uneven) return static_cast<std::int32_t>(draw % span);
    }
}

}  // namespace zelvan
