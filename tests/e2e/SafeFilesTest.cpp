// The real program where files go wrong: a disk that fills up while the
// result and the settings are written, a program folder that cannot be
// written, and command lines that must not open a window or build another
// table than the one named.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "RunDir.h"
#include "TestFiles.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

using testing::CheapColumnParams;
using testing::Fixture;
using testing::PutFile;
using testing::ReadFile;
using testing::TRunDir;
using testing::TRunResult;
using testing::TRunSettings;

std::vector<std::string> TemporaryFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
    return names;
}

// Every file write past 100 bytes fails, as on a full disk: the new result
// and the settings written at closing are both longer than that.
TEST(FullDisk, KeepsThePreviousResultAndSettingsWhole) {
    TRunDir dir;
    const fs::path csv = dir.AddFixture("cheap-column.csv");
    TRunSettings settings;
    settings.params = CheapColumnParams();
    settings.backupCount = 3;
    dir.WriteSettings(settings);
    const std::string settingsBefore = ReadFile(dir.SettingsFile());
    const fs::path result = dir.Work() / "TreeResult.pas";
    PutFile(result, "previous result");
    PutFile(dir.Work() / "TreeResult.pas1.bak", "older result");
    dir.InChild = [] {
        ::signal(SIGXFSZ, SIG_IGN);  // a failed write instead of a killed process
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };

    const TRunResult run = dir.Run({"-autostart", csv.string()});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadFile(result), "previous result");
    EXPECT_EQ(ReadFile(dir.Work() / "TreeResult.pas1.bak"), "older result");
    EXPECT_FALSE(fs::exists(dir.Work() / "TreeResult.pas2.bak"));
    EXPECT_EQ(ReadFile(dir.SettingsFile()), settingsBefore);
    EXPECT_EQ(TemporaryFiles(dir.Work()), std::vector<std::string>{});
    EXPECT_EQ(TemporaryFiles(dir.Bin()), std::vector<std::string>{});
}

// Where the per-user folders come from in a case.
struct TUserFolders {
    const char* name;
    bool xdg;  // XDG_STATE_HOME and XDG_CONFIG_HOME set; otherwise HOME alone
    const char* state;
    const char* config;
};

const std::vector<TUserFolders> kUserFolders = {
    {"xdg", true, "state/ZelvanTreeBuild", "config/ZelvanTreeBuild"},
    {"home", false, "home/.local/state/ZelvanTreeBuild", "home/.config/ZelvanTreeBuild"},
};

void PrintTo(const TUserFolders& c, std::ostream* os) { *os << c.name; }

class ReadOnlyProgramFolder : public ::testing::TestWithParam<TUserFolders> {};

// An installed copy: the user cannot write the executable's folder. Its
// settings file is still read; the log and the settings written at closing
// go to the per-user folders, and every message reaches the console.
TEST_P(ReadOnlyProgramFolder, LogsAndRemembersInTheUserFolders) {
    const TUserFolders& c = GetParam();
    TRunDir dir;
    const fs::path csv = dir.AddFixture("cheap-column.csv");
    TRunSettings settings;
    settings.params = CheapColumnParams();
    dir.WriteSettings(settings);
    const std::string settingsBefore = ReadFile(dir.SettingsFile());
    for (const char* sub : {"state", "config", "home"}) fs::create_directories(dir.Root() / sub);
    // Root may write anywhere, so as root the program runs as nobody.
    for (const fs::path& open :
         {dir.Work(), dir.Data(), dir.Root() / "state", dir.Root() / "config", dir.Root() / "home"})
        fs::permissions(open, fs::perms::all);
    fs::permissions(dir.Bin(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::string root = dir.Root().string();
    const std::string state = root + "/state", config = root + "/config", home = root + "/home";
    // The program finds its window module in the build folder, which another
    // user cannot reach when the clone lies in a private folder: it gets a
    // copy of its own, first on its library path.
    const fs::path lib = dir.Root() / "lib";
    fs::create_directories(lib);
    fs::copy_file(ZELVAN_WINDOW_MODULE, lib / fs::path(ZELVAN_WINDOW_MODULE).filename());
    const std::string libraryPath = lib.string();
    dir.InChild = [&] {
        if (c.xdg) {
            ::setenv("XDG_STATE_HOME", state.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
            ::unsetenv("XDG_CONFIG_HOME");
        }
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("LD_LIBRARY_PATH", libraryPath.c_str(), 1);
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(125);
    };

    const TRunResult built = dir.Run({"-autostart", csv.string()});
    const TRunResult missing = dir.Run({"-autostart", (dir.Data() / "missing.csv").string()});
    fs::permissions(dir.Bin(), fs::perms::owner_all, fs::perm_options::add);

    ASSERT_EQ(built.exitCode, 0) << built.err;
    // The parameters came from the settings beside the executable.
    EXPECT_EQ(ReadFile(dir.Work() / "TreeResult.pas"), Fixture("cheap-column.pas"));
    EXPECT_EQ(ReadFile(dir.SettingsFile()), settingsBefore);
    EXPECT_FALSE(fs::exists(dir.LogFile()));
    const std::string log = ReadFile(dir.Root() / c.state / "ZelvanTreeBuild.log");
    EXPECT_NE(log.find("Файл TreeResult.pas записан!"), std::string::npos) << log;
    const std::string saved = ReadFile(dir.Root() / c.config / "ZelvanTreeBuild.ini");
    EXPECT_NE(saved.find("\r\nFileName=" + csv.string() + "\r\n"), std::string::npos) << saved;
    // No notices of Qt's about the runtime folder or the offscreen platform.
    EXPECT_EQ(built.err, "");

    EXPECT_EQ(missing.exitCode, 1);
    const std::string notFound = "Не найден файл: " + (dir.Data() / "missing.csv").string();
    EXPECT_NE(missing.err.find(notFound), std::string::npos) << missing.err;
    EXPECT_NE(ReadFile(dir.Root() / c.state / "ZelvanTreeBuild.log").find(notFound), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Folders, ReadOnlyProgramFolder, ::testing::ValuesIn(kUserFolders),
                         [](const ::testing::TestParamInfo<TUserFolders>& info) { return info.param.name; });

// An unattended run builds the table it names or none: never the one the
// settings remember.
TEST(CommandLine, AMissingTableIsAnErrorNotTheRememberedOne) {
    TRunDir dir;
    const fs::path remembered = dir.AddFixture("cheap-column.csv");
    TRunSettings settings;
    settings.params = CheapColumnParams();
    settings.fileName = remembered.string();
    dir.WriteSettings(settings);
    const fs::path typo = dir.Data() / "cheap-colum.csv";

    const TRunResult run = dir.Run({"-autostart", typo.string()});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(fs::exists(dir.Work() / "TreeResult.pas"));
    EXPECT_NE(run.err.find("Не найден файл: " + typo.string()), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir.LogFile()).find("Число строк "), std::string::npos);
}

// A first argument that is no mode, no switch and no table is a usage
// error naming the modes, not a window nobody sees and that never ends.
TEST(CommandLine, AMistypedModeIsAUsageErrorThatNamesTheModes) {
    TRunDir dir;
    const fs::path csv = dir.AddFixture("cheap-column.csv");
    dir.Timeout = std::chrono::seconds(20);
    for (const std::string word : {"predikt", "biuld"}) {
        const TRunResult run = dir.Run({word, csv.string()});

        EXPECT_EQ(run.exitCode, 2) << word;
        EXPECT_TRUE(run.err.starts_with("ZelvanTreeBuild: \"" + word +
                                        "\" is no mode, no switch and no existing file."))
            << run.err;
        for (const char* mode :
             {"\n  ZelvanTreeBuild build TABLE.csv", "\n  ZelvanTreeBuild factory TABLE.csv"})
            EXPECT_NE(run.err.find(mode), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // No window: it would have saved its settings at closing.
        EXPECT_FALSE(fs::exists(dir.SettingsFile())) << word;
    }
}

struct TInfoSwitch {
    const char* argument;
    const char* begins;  // what standard output starts with
};

const std::vector<TInfoSwitch> kInfoSwitches = {
    {"--help", "Usage: ZelvanTreeBuild [FILE.csv] [-autostart]\n"},
    {"-h", "Usage: ZelvanTreeBuild [FILE.csv] [-autostart]\n"},
    {"--version", "ZelvanTreeBuild 0."},
};

void PrintTo(const TInfoSwitch& c, std::ostream* os) { *os << c.argument; }

class InfoSwitch : public ::testing::TestWithParam<TInfoSwitch> {};

// The text is printed and the program ends at once: no window, so no
// settings written at closing, no log and no build, also with -autostart.
TEST_P(InfoSwitch, PrintsAndExitsWithoutAWindow) {
    const TInfoSwitch& c = GetParam();
    TRunDir dir;
    const fs::path csv = dir.AddFixture("cheap-column.csv");

    const TRunResult run = dir.Run({"-autostart", csv.string(), c.argument});

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.starts_with(c.begins)) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(fs::exists(dir.SettingsFile()));
    EXPECT_FALSE(fs::exists(dir.LogFile()));
    EXPECT_FALSE(fs::exists(dir.Work() / "TreeResult.pas"));
}

INSTANTIATE_TEST_SUITE_P(Switches, InfoSwitch, ::testing::ValuesIn(kInfoSwitches),
                         [](const ::testing::TestParamInfo<TInfoSwitch>& info) {
                             std::string name;
                             for (const char ch : std::string(info.param.argument))
                                 if (ch != '-') name += ch;
                             return name;
                         });

}  // namespace
}  // namespace zelvan
