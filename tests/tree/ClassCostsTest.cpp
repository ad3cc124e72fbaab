/*
 * Feeds matrix text to ParseClassCosts and checks the parsed rows, the lookups by true class and
 * answer, the scaling to whole units, and the exact error text for malformed input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Errors.h"
#include "tree/ClassCosts.h"

namespace zelvan {
namespace {

TEST(ClassCosts, ReadsOneRowPerTrueClass) {
    // Commas, spaces, tabs, CRLF ends, a blank line and a # line are mixed here; just the three
    // number lines become rows.
    const TClassCosts costs = ParseClassCosts(
        "# true class, then the cost of answering 0, 1, 2\r\n"
        "0, 1, 4\r\n\r\n2 0 1.5\r\n\t3,2 0\r\n");
    EXPECT_EQ(costs.Rows, (std::vector<std::vector<double>>{{0, 1, 4}, {2, 0, 1.5}, {3, 2, 0}}));
    EXPECT_EQ(costs.Of(0, 2), 4);
    EXPECT_EQ(costs.Of(1, 1), 0);
    // No answer costs the class's dearest one.
    EXPECT_EQ(costs.Of(1, -1), 2);
    // The second argument is the highest class, not a count: three rows cover classes 0 to 2, so 3
    // is refused.
    EXPECT_NO_THROW(CheckClassCostsFit(costs, 2));
    EXPECT_THROW(CheckClassCostsFit(costs, 3), EDataError);
}

// The leaves and the pruning count in whole units of the last decimal any
// cost has, so that sums over rows are exact.
TEST(ClassCosts, CountsInUnitsOfTheLastDecimal) {
    const TClassCosts costs = ParseClassCosts("0 0.25\n1.5 0.1\n");
    // 0.25 has the most decimals, two, so every cost is scaled by 100: 1.5 becomes 150.
    EXPECT_EQ(costs.Decimals, 2);
    EXPECT_EQ(costs.UnitsOf(0, 1), 25);
    EXPECT_EQ(costs.UnitsOf(1, 0), 150);
    EXPECT_EQ(costs.UnitsOf(1, 1), 10);
    EXPECT_EQ(ParseClassCosts("0 5\n1 0\n").UnitsOf(0, 1), 5);
}

TEST(ClassCosts, RefusesWhatIsNoSquareMatrixOfCosts) {
    // A comma separates numbers, so "0 1,5" reads as three. The limit applies after scaling: 0.5
    // brings one decimal, making 300000000 into 3000000000 units.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "class costs: no row"},
        {"# nothing\n", "class costs: no row"},
        {"0 1\n1 x\n", "class costs, line 2: \"x\" is no number of at least 0"},
        {"0 -1\n1 0\n", "class costs, line 1: \"-1\" is no number of at least 0"},
        {"0 1\n1 0 2\n", "class costs, line 2: 3 numbers, the first row has 2"},
        {"0 1 1\n1 0 1\n", "class costs: 2 rows of 3 numbers; one row per class, as many numbers as rows"},
        {"0 1,5\n1 0\n", "class costs, line 2: 2 numbers, the first row has 3"},
        {"0 0.1234567\n1 0\n", "class costs, line 1: \"0.1234567\" has more than 6 decimals"},
        {"0 2147483648\n1 0\n",
         "class costs: 2147483648 is more than 2147483647 units of the last decimal (0)"},
        {"0 300000000\n0.5 0\n",
         "class costs: 300000000 is more than 2147483647 units of the last decimal (1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseClassCosts(c.text);
            // Without this, text that parses without throwing would pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const EDataError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace zelvan
