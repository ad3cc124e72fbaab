#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/PascalNames.h"

namespace zelvan {
namespace {

using Names = std::vector<std::string>;

TEST(PascalIdentifiersTest, UsableDistinctNames) {
    const struct {
        Names names;
        Names identifiers;
    } cases[] = {
        {{"a", "b_2", "cls"}, {"a", "b_2", "cls"}},
        {{"Sepal.Length", "petal width", "Species"}, {"Sepal_Length", "petal_width", "Species"}},
        {{"2nd", "", "end", "Result", "x-y"}, {"_2nd", "column2", "end_", "Result_", "x_y"}},
        // One "_" for each UTF-8 character, not for each byte.
        {{"\xd0\xb2\xd0\xb5\xd1\x81", "t\xc2\xb0"}, {"___", "t_"}},
        // A sound name keeps its name; the renamed one gets the number.
        {{"a.b", "a_b"}, {"a_b_2", "a_b"}},
        // Pascal ignores letter case.
        {{"X", "x", "x", "X.1", "x_1"}, {"X", "x_2", "x_3", "X_1_2", "x_1"}},
        {{"column2", ""}, {"column2", "column2_2"}},
    };
    for (const auto& c : cases) {
        const Names identifiers = PascalIdentifiers(c.names);
        EXPECT_EQ(identifiers, c.identifiers);
        EXPECT_TRUE(PascalNameFaults(identifiers).empty());
    }
}

}  // namespace
}  // namespace zelvan
