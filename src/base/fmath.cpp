#include "base/fmath.h"

#include <cmath>
#include <numbers>

namespace zelvan {

namespace {

// Multiply-with-carry state: two 16-bit halves with their carries, and the
// second deviate of the last Box-Muller pair.
std::uint32_t x = 1802;
std::uint32_t y = 9373;
std::uint32_t cx = 0;
std::uint32_t cy = 0;
double spare = 0;
bool spareValid = false;

}  // namespace

void SeedMWC(std::uint32_t newX, std::uint32_t newY) {
    x = newX;
    y = newY;
    cx = 0;
    cy = 0;
    // A reseeded generator repeats its deviates from the start, so a cached
    // sine from the old sequence must not come first.
    spareValid = false;
}

std::int32_t RandMWC() {
    const std::uint32_t t = 18000u * x + cx;
    x = t & 0xFFFFu;
    cx = t >> 16;
    const std::uint32_t u = 30903u * y + cy;
    y = u & 0xFFFFu;
    cy = u >> 16;
    return static_cast<std::int32_t>((x << 16) + y);
}

// Both the sum and the division by a power of two are exact in a double.
double RandUniform() { return (static_cast<double>(RandMWC()) + 2147483648.0) / 4294967296.0; }

double Gauss() {
    if (spareValid) {
        spareValid = false;
        return spare;
    }
    // ln 0 is undefined; a zero uniform (one state in 2^32) is drawn again
    // rather than giving an infinite deviate.
    double u1 = RandUniform();
    while (u1 == 0) u1 = RandUniform();
    // Intermediates in extended precision, each stored value rounded to a double.
    const double rho = static_cast<double>(std::sqrt(-2.0L * std::log(static_cast<long double>(u1))));
    const double u2 = RandUniform();
    const double theta = static_cast<double>(2.0L * std::numbers::pi_v<long double> * u2);
    spare = static_cast<double>(rho * std::sin(static_cast<long double>(theta)));
    spareValid = true;
    return static_cast<double>(rho * std::cos(static_cast<long double>(theta)));
}

double RandGauss(double mean, double stdDev) { return mean + stdDev * Gauss(); }

}  // namespace zelvan
