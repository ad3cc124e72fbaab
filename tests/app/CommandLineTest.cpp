// The command line: which argument is the table, which asks for an
// unattended run, and which names a table that is not there.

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
