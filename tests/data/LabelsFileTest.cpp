/*
 * Checks that label text written by LabelsText comes back unchanged through ParseLabels, and what
 * the lookups return when there is no labels file.
 */
#include <gtest/gtest.h>

#include "data/LabelsFile.h"

namespace zelvan {
namespace {

TEST(LabelsFile, TextReadsBackWithEscapesAndUnknownSections) {
    TTableLabels labels;
    labels.Classes = {"setosa", "[odd]", "two\r\nlines", "back\\slash"};
    labels.Renamed = {{"mean radius", "mean_radius"}, {"a=b", "a_b"}};
    labels.Codes = {{"colour", {"blue", "red"}}};
    const std::string text = LabelsText(labels);
    // The heading takes 11 bytes, setosa 8 and the escaped [odd] 8, line ends included, which
    // makes 27; without its backslash that class would look like a section heading.
    EXPECT_EQ(text.substr(0, 27), "[classes]\r\nsetosa\r\n\\[odd]\r\n");

    const TTableLabels read = ParseLabels("note before any section\r\n[later]\r\nx\r\n" + text);
    EXPECT_EQ(read.Classes, labels.Classes);
    EXPECT_EQ(read.Renamed, labels.Renamed);
    EXPECT_EQ(read.Codes, labels.Codes);
}

TEST(LabelsFile, NoFileGivesNoLabels) {
    EXPECT_TRUE(LabelsBesideTable("/nonexistent/folder/table.csv").Classes.empty());
    EXPECT_EQ(LabelsFileName("dir/table.csv"), "dir/table.labels");
    EXPECT_EQ(ClassName({"no", "yes"}, 1), "yes");
    EXPECT_EQ(ClassName({"no", "yes"}, 2), "2");
}

}  // namespace
}  // namespace zelvan
