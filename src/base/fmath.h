#pragma once

// The factory's own random numbers: a multiply-with-carry generator that
// starts from x = 1802, y = 9373 in every run, and normal deviates from it.
// Used from one thread only.

#include <cstdint>

namespace zelvan {

void SeedMWC(std::uint32_t x, std::uint32_t y);
std::int32_t RandMWC();
double RandUniform();
double Gauss();
double RandGauss(double mean, double stdDev);

}  // namespace zelvan
