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

}  // namespace
}  // namespace zelvan
