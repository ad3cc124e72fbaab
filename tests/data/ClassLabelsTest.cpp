/*
 * Checks how class names are read from the .labels file beside a CSV and what stands in for a
 * missing name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "data/ClassLabels.h"

namespace zelvan {
namespace {

using ClassLabelsTest = testing::DataDirTest;

TEST_F(ClassLabelsTest, LeadingLinesUpToTheFirstBlankOne) {
    // A line of only blanks ends the list just as an empty one does, and an empty first line gives
    // no names. A leading byte order mark is dropped, and a malformed byte becomes U+FFFD.
    const struct {
        const char* file;
        std::vector<std::string> names;
    } cases[] = {
        {"setosa\r\nversicolor\r\nvirginica\r\n", {"setosa", "versicolor", "virginica"}},
        {"\xEF\xBB\xBFno\nyes", {"no", "yes"}},
        // What follows a blank line is not a class name.
        {"low\nhigh\n\n[colour]\nred=0\n", {"low", "high"}},
        {"\r\nlow\n", {}},
        {"low\n \t\r\nhigh\n", {"low"}},
        {"a b, \"c\"\n\xC3\xA9t\xC3\xA9\n\xFF\n", {"a b, \"c\"", "\xC3\xA9t\xC3\xA9", "\xEF\xBF\xBD"}},
    };
    for (const auto& c : cases) {
        WriteFile("table.labels", c.file);
        EXPECT_EQ(ReadClassNames(Path("table.csv")), c.names) << c.file;
    }
}

TEST_F(ClassLabelsTest, NoFileNoNamesAndUnnamedClassesKeepTheirNumber) {
    EXPECT_EQ(ClassLabelsFileName("/data/iris.csv"), "/data/iris.labels");
    // No .labels file was written here, which gives an empty list and no error.
    EXPECT_TRUE(ReadClassNames(Path("table.csv")).empty());
    const std::vector<std::string> names{"no", "yes"};
    EXPECT_EQ(ClassName(names, 1), "yes");
    // Two names cover classes 0 and 1; class 2 falls back to its number.
    EXPECT_EQ(ClassName(names, 2), "2");
    EXPECT_EQ(ClassName({}, 0), "0");
}

}  // namespace
}  // namespace zelvan
