// The Pareto front of the front page: the trees that no other tree beats on
// both cost and accuracy.

#include "app/ParetoFront.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvan {
namespace {

struct TCase {
    std::string name;
    std::vector<TCostAccuracy> points;
    std::vector<std::size_t> front;
};

TEST(ParetoFrontTest, KeepsThePointsNoOtherBeatsOnBothByRisingCost) {
    const std::vector<TCase> cases = {
        {"none", {}, {}},
        {"one", {{5, 0.5}}, {0}},
        // Dearer and more accurate each: all on the front, cheapest first.
        {"a staircase", {{40, 0.9}, {10, 0.7}, {20, 0.8}}, {1, 2, 0}},
        // (30, 0.75) is beaten by (20, 0.8); (50, 0.6) by everything.
        {"beaten points", {{10, 0.7}, {30, 0.75}, {20, 0.8}, {50, 0.6}}, {0, 2}},
        // Equal in one figure and worse in the other is beaten: same cost
        // and less accurate, or same accuracy and dearer.
        {"ties in one figure", {{10, 0.7}, {10, 0.6}, {15, 0.7}, {15, 0.9}}, {0, 3}},
        // Equal in both: the first stands for both, wherever it comes.
        {"equal points", {{20, 0.8}, {10, 0.6}, {20, 0.8}, {10, 0.6}}, {1, 0}},
        // A cost of 0 (columns that cost nothing) is the cheapest there is.
        {"free tree", {{0, 0.5}, {3, 0.5}, {3, 0.9}}, {0, 2}},
    };
    for (const TCase& c : cases) EXPECT_EQ(ParetoFront(c.points), c.front) << c.name;
}

}  // namespace
}  // namespace zelvan
