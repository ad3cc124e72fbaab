// The command line: which argument is the table, which asks for an
// unattended run, which names a table that is not there, and a first
// argument that cannot start the program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace zelvan {
namespace {

TEST(ParseCmdLineTest, TablesSwitchesAndMissingTables) {
    // This source file exists wherever the tests run from its build.
    const std::string existing = __FILE__;
    struct Case {
        std::vector<std::string> arguments;
        std::string csvPath;
        bool autoStart;
        std::string missingPath;
    };
    const Case cases[] = {
        {{"-autostart", existing}, existing, true, ""},
        {{"/AutoStart", existing}, existing, true, ""},
        // An absolute path starts with "/" but is no switch.
        {{"-autostart", "/no/such/table.csv"}, "", true, "/no/such/table.csv"},
        {{"-autostart", "typo.csv", existing}, existing, true, "typo.csv"},
        {{existing, "-autostart", "-other"}, existing, true, ""},
        // Without a prefix "autostart" switches nothing on.
        {{"autostart"}, "", false, "autostart"},
        {{}, "", false, ""},
    };
    for (const Case& c : cases) {
        const TCommandLine parsed = ParseCmdLine(c.arguments);
        const std::string trace = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(parsed.csvPath, c.csvPath) << trace;
        EXPECT_EQ(parsed.autoStart, c.autoStart) << trace;
        EXPECT_EQ(parsed.missingPath, c.missingPath) << trace;
    }
}

TEST(FirstArgumentMistakeTest, OnlyAWordThatIsNoModeSwitchOrFile) {
    const std::string existing = __FILE__;
    const std::vector<std::vector<std::string>> fine = {
        {}, {"build", "t.csv"}, {"factory"}, {"-autostart", "typo.csv"}, {"/AutoStart"}, {existing}};
    for (const std::vector<std::string>& arguments : fine)
        EXPECT_FALSE(FirstArgumentMistake(arguments)) << (arguments.empty() ? "(none)" : arguments.front());
    for (const std::string first : {"predikt", "Build", "autostart", "/no/such/table.csv"}) {
        const auto mistake = FirstArgumentMistake({first, existing});
        ASSERT_TRUE(mistake) << first;
        EXPECT_TRUE(mistake->starts_with("ZelvanTreeBuild: \"" + first + "\" is no mode")) << *mistake;
    }
}

TEST(CommandLineInfoTest, HelpAndVersionOnly) {
    EXPECT_FALSE(CommandLineInfo({"-autostart", "table.csv"}));
    EXPECT_FALSE(CommandLineInfo({"-help"}));
    for (const char* help : {"--help", "-h"}) {
        const auto text = CommandLineInfo({"table.csv", help});
        ASSERT_TRUE(text) << help;
        for (const char* part :
             {"-autostart", "TreeResult.pas", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "Exit status"})
            EXPECT_NE(text->find(part), std::string::npos) << part;
    }
    const auto version = CommandLineInfo({"--version"});
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->starts_with("ZelvanTreeBuild ")) << *version;
}

}  // namespace
}  // namespace zelvan
