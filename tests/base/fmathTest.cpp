#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/fmath.h"

namespace zelvan {
namespace {

// The first three outputs after SeedMWC(1802, 9373), worked out by hand:
//   t = 18000*1802 + 0      = 32436000   -> x = 61216, cx = 494   (494*65536 = 32374784)
//   u = 30903*9373 + 0      = 289653819  -> y = 50235, cy = 4419  (4419*65536 = 289603584)
//   r1 = 61216*65536 + 50235 = 4011902011 -> 4011902011 - 2^32 = -283065285
//   t = 18000*61216 + 494   = 1101888494 -> x = 31726, cx = 16813
//   u = 30903*50235 + 4419  = 1552416624 -> y = 65392, cy = 23687
//   r2 = 31726*65536 + 65392 = 2079260528
//   t = 18000*31726 + 16813 = 571084813  -> x = 4109,  cx = 8714
//   u = 30903*65392 + 23687 = 2020832663 -> y = 30103, cy = 30835
//   r3 = 4109*65536 + 30103  = 269317527
constexpr std::int32_t kR1 = -283065285;
constexpr std::int32_t kR2 = 2079260528;
constexpr std::int32_t kR3 = 269317527;

TEST(fmath, MultiplyWithCarrySequence) {
    SeedMWC(1802, 9373);
    EXPECT_EQ(RandMWC(), kR1);
    EXPECT_EQ(RandMWC(), kR2);
    EXPECT_EQ(RandMWC(), kR3);
}

TEST(fmath, SeedClearsTheCarries) {
    SeedMWC(1802, 9373);
    RandMWC();
    RandMWC();
    SeedMWC(1802, 9373);
    EXPECT_EQ(RandMWC(), kR1);
}

TEST(fmath, UniformMapsTheSignedRangeOntoZeroToOne) {
    SeedMWC(1802, 9373);
    EXPECT_EQ(RandUniform(), (kR1 + 2147483648.0) / 4294967296.0);  // a negative output
    EXPECT_EQ(RandUniform(), (kR2 + 2147483648.0) / 4294967296.0);  // a positive one
}

TEST(fmath, GaussReturnsCosineThenCachedSine) {
    SeedMWC(1802, 9373);
    const double u1 = (kR1 + 2147483648.0) / 4294967296.0;
    const double u2 = (kR2 + 2147483648.0) / 4294967296.0;
    const double rho = std::sqrt(-2 * std::log(u1));
    const double theta = 2 * std::numbers::pi * u2;
    // The generator works in extended precision; this double recomputation
    // differs in the last bits of the angle only.
    EXPECT_NEAR(Gauss(), rho * std::cos(theta), 1e-14);
    EXPECT_NEAR(Gauss(), rho * std::sin(theta), 1e-14);
    // The second deviate came from the cache: the generator has moved two steps.
    EXPECT_EQ(RandMWC(), kR3);
}

TEST(fmath, RandGaussScalesAndShifts) {
    SeedMWC(1802, 9373);
    const double g = Gauss();
    // Reseeding also drops the cached sine, so the sequence starts over.
    SeedMWC(1802, 9373);
    EXPECT_EQ(RandGauss(10, 0.5), 10 + 0.5 * g);
}

TEST(fmath, GaussDrawsAgainOnZeroUniform) {
    // From x = 2048, y = 0 the first output is -2^31, a uniform of exactly 0:
    //   t = 18000*2048 = 36864000 = 562*65536 + 32768 -> x = 32768, cx = 562; y stays 0
    //   t = 18000*32768 + 562 = 589824562 = 9000*65536 + 562 -> x = 562, cx = 9000
    //   t = 18000*562 + 9000 = 10125000 = 154*65536 + 32456 -> x = 32456
    SeedMWC(2048, 0);
    const double u1 = (562 * 65536.0 + 2147483648.0) / 4294967296.0;
    const double u2 = (32456 * 65536.0 + 2147483648.0) / 4294967296.0;
    const double expected = std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
    EXPECT_NEAR(Gauss(), expected, 1e-14);
}

}  // namespace
}  // namespace zelvan
