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

}  // namespace zelvan
