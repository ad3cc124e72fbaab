#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "data/ClassLabels.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

// The [classes] section as the import writes it, wherever it stands, its
// escapes undone; the other sections are not class names.
TEST(ClassLabelsTest, ReadsTheClassesSectionOnly) {
    const fs::path file = fs::temp_directory_path() / ("zelvan-labels-" + std::to_string(::getpid()));
    testing::PutFile(file,
                     "[columns]\r\nsepal length=sepal_length\r\n[classes]\r\n\\[odd]\r\nback\\\\slash\r\n"
                     "two\\nlines\r\nsetosa\r\n[codes colour]\r\nred\r\n");
    EXPECT_EQ(ReadClassLabels(file.string()),
              (std::vector<std::string>{"[odd]", "back\\slash", "two\nlines", "setosa"}));
    testing::PutFile(file, "[columns]\r\na b=a_b\r\n");
    EXPECT_TRUE(ReadClassLabels(file.string()).empty());
    fs::remove(file);
    EXPECT_TRUE(ReadClassLabels(file.string()).empty());
}

}  // namespace
}  // namespace zelvan
