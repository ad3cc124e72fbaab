#include <gtest/gtest.h>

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
    struct Case {
        std::uint32_t x, y;
        double uniforms[3];
    };
    const Case cases[] = {
        // (kR + 2^31) / 2^32 of the outputs above: 1864418363 / 2^32 from the
        // negative kR1, 4226744176 / 2^32 and 2416801175 / 2^32 from kR2 and kR3.
        {1802, 9373, {0.43409372749738395, 0.98411556705832481, 0.56270537315867841}},
        // From x = 2048, y = 0 the outputs are -2^31, 562 * 2^16 and 32456 * 2^16
        // (worked out below): the lowest output maps to exactly 0.
        {2048, 0, {0.0, 0.508575439453125, 0.9952392578125}},
    };
    for (const Case& c : cases) {
        SeedMWC(c.x, c.y);
        for (double expected : c.uniforms) EXPECT_EQ(RandUniform(), expected) << c.x << ", " << c.y;
    }
}

// Box-Muller on the first two uniforms after SeedMWC(1802, 9373): the cosine
// deviate first, then the sine deviate of the same pair. Values as the
// generator gives them, intermediates in extended precision.
constexpr double kCosineDeviate = 1.2854648672331497;
constexpr double kSineDeviate = -0.12872329841372213;

TEST(fmath, GaussReturnsCosineThenCachedSine) {
    SeedMWC(1802, 9373);
    EXPECT_EQ(Gauss(), kCosineDeviate);
    EXPECT_EQ(Gauss(), kSineDeviate);
    // The second deviate came from the cache: the generator has moved two steps.
    EXPECT_EQ(RandMWC(), kR3);
}

TEST(fmath, RandGaussScalesAndShifts) {
    SeedMWC(1802, 9373);
    Gauss();
    // Reseeding also drops the cached sine, so the sequence starts over.
    SeedMWC(1802, 9373);
    EXPECT_EQ(RandGauss(10, 0.5), 10.642732433616574);  // 10 + 0.5 * kCosineDeviate
    EXPECT_EQ(RandGauss(10, 0.5), 9.9356383507931394);  // 10 + 0.5 * kSineDeviate
}

TEST(fmath, GaussDrawsAgainOnZeroUniform) {
    // From x = 2048, y = 0 the first output is -2^31, a uniform of exactly 0:
    //   t = 18000*2048 = 36864000 = 562*65536 + 32768 -> x = 32768, cx = 562; y stays 0
    //   t = 18000*32768 + 562 = 589824562 = 9000*65536 + 562 -> x = 562, cx = 9000
    //   t = 18000*562 + 9000 = 10125000 = 154*65536 + 32456 -> x = 32456
    // The deviate comes from the next two uniforms, 0.508575439453125 and
    // 0.9952392578125, instead of an infinite one from ln 0.
    SeedMWC(2048, 0);
    EXPECT_EQ(Gauss(), 1.1623570105840759);
}

}  // namespace
}  // namespace zelvan
