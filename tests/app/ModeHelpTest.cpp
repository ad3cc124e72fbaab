// The --help text of the factory, made from the flag table.

#include <gtest/gtest.h>

#include <string>

#include "app/ModeOptions.h"
#include "app/ParamFactory.h"

namespace zelvan {
namespace {

// The text with every run of blanks and line breaks made one blank.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank)
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    return line;
}

// The help's own words for --vary must name the list the factory really
// varies when the settings name none.
TEST(ModeHelp, FactoryHelpNamesTheDefaultVariedKeys) {
    std::string keys;
    for (const std::string_view key : kDefaultVariedKeys)
        keys += (keys.empty() ? "" : ", ") + std::string(key);
    EXPECT_NE(OneLine(ModeHelp(TMode::Factory)).find("(default: the settings' list, or " + keys + ")"),
              std::string::npos);
}

}  // namespace
}  // namespace zelvan
