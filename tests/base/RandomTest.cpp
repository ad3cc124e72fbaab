#include <gtest/gtest.h>

#include <vector>

#include "base/Random.h"

namespace zelvan {
namespace {

TEST(RandomInt, StaysInRangeAndRepeatsAfterReseed) {
    EXPECT_EQ(RandomInt(0), 0);
    EXPECT_EQ(RandomInt(-5), 0);
    EXPECT_EQ(RandomInt(1), 0);

    RandomSeed(12345);
    std::vector<std::int32_t> first;
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 1000; ++i) {
        const std::int32_t v = RandomInt(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
        ++seen[static_cast<std::size_t>(v)];
        first.push_back(v);
    }
    for (int count : seen) EXPECT_GT(count, 0);  // every value of the range comes up

    RandomSeed(12345);
    for (std::int32_t v : first) ASSERT_EQ(RandomInt(7), v);
}

// Reference values of splitmix64, worked out apart from this code; a seeded
// test split must come out the same on every machine.
TEST(SeededRandom, GivesTheSameNumbersEverywhere) {
    TSeededRandom zero(0);
    EXPECT_EQ(zero.Next(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(zero.Next(), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(zero.Next(), 0x06C45D188009454Full);
    TSeededRandom other(1234567);
    EXPECT_EQ(other.Next(), 6457827717110365317ull);
    EXPECT_EQ(other.Next(), 3203168211198807973ull);

    TSeededRandom split(42);
    std::vector<std::int32_t> drawn;
    for (int i = 0; i < 20; ++i) drawn.push_back(split.Below(20) + 1);
    EXPECT_EQ(drawn, (std::vector<std::int32_t>{14, 12, 19, 5,  11, 3,  6,  9, 6, 15,
                                                8,  7,  19, 16, 17, 11, 10, 2, 8, 9}));
}

TEST(SeededRandom, BelowCoversTheRangeEvenly) {
    TSeededRandom random(7);
    EXPECT_EQ(random.Below(0), 0);
    EXPECT_EQ(random.Below(-3), 0);
    EXPECT_EQ(random.Below(1), 0);
    std::vector<int> seen(6, 0);
    for (int i = 0; i < 60000; ++i) {
        const std::int32_t v = random.Below(6);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 6);
        ++seen[static_cast<std::size_t>(v)];
    }
    for (int count : seen) EXPECT_NEAR(count, 10000, 500);
    // The largest range still gives values from its top half.
    bool high = false;
    for (int i = 0; i < 64 && !high; ++i) high = random.Below(0x7FFFFFFF) > 0x40000000;
    EXPECT_TRUE(high);
}

}  // namespace
}  // namespace zelvan
