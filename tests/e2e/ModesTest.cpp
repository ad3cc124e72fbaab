// The window-free modes of the real program, "build" and "factory", each run
// in a directory of its own (RunDir.h): their flags, usage errors, exit
// statuses and JSON, and the same result as the unattended window run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "RunDir.h"
#include "TestFiles.h"
#include "base/NumberText.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

using testing::CheapColumnParams;
using testing::Fixture;
using testing::GeneratedTable;
using testing::PutFile;
using testing::ReadFile;
using testing::TRunDir;
using testing::TRunResult;
using testing::TRunSettings;

std::vector<std::string> ParamFlags(const std::vector<std::string>& rows) {
    std::vector<std::string> flags;
    for (const std::string& row : rows) {
        flags.push_back("--param");
        flags.push_back(row);
    }
    return flags;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The checks of check_json.py beside this file; its complaints on failure.
std::string CheckJson(const std::vector<std::string>& args) {
    std::string command = std::string(ZELVAN_PYTHON3) + " " + ZELVAN_FIXTURES + "/../e2e/check_json.py";
    for (const std::string& arg : args) command += " '" + arg + "'";
    const fs::path errors =
        fs::temp_directory_path() / ("zelvan-check-" + std::to_string(::getpid()) + ".txt");
    command += " 2>" + errors.string();
    const int status = std::system(command.c_str());
    const std::string text = ReadFile(errors);
    fs::remove(errors);
    return status == 0 ? std::string() : "check_json.py failed (" + std::to_string(status) + "):\n" + text;
}

// Both runs on the same table: the unattended window run with its settings,
// and "build", either with the same settings file or with none and the
// parameters as flags. The result files are the same, byte for byte.
struct TSameResult {
    const char* name;
    const char* table;  // fixture
    std::vector<std::string> params;
    bool useDat;
    bool exports;  // C and Python too
    bool asFlags;  // build with --no-settings and flags instead of the settings file
};

const std::vector<TSameResult> kSameResult = {
    {"cheap_column_settings", "cheap-column.csv", CheapColumnParams(), false, false, false},
    {"cheap_column_flags", "cheap-column.csv", CheapColumnParams(), false, true, true},
    {"cheap_column_dat_flags", "cheap-column.csv", CheapColumnParams(), true, false, true},
    {"quotient_flags",
     "quotient.csv",
     {"AbsMinTreeRecords=1", "MinTreeRatio=0.001", "MinError=0.005", "TreeTimePress=400", "EdgePenalty=0.1",
      "Deep=2", "FastDeep=0"},
     false,
     true,
     true},
};

void PrintTo(const TSameResult& c, std::ostream* os) { *os << c.name; }

class SameResultAsAutostart : public ::testing::TestWithParam<TSameResult> {};

TEST_P(SameResultAsAutostart, ByteForByte) {
    const TSameResult& c = GetParam();
    TRunSettings settings;
    settings.params = c.params;
    settings.useDat = c.useDat;
    settings.exportC = settings.exportPython = c.exports;

    TRunDir window;
    PutFile(window.Data() / c.table, Fixture(c.table));
    window.WriteSettings(settings);
    const TRunResult autostart = window.Run({"-autostart", (window.Data() / c.table).string()});
    ASSERT_EQ(autostart.exitCode, 0) << autostart.err;

    TRunDir dir;
    const fs::path csv = dir.Data() / c.table;
    PutFile(csv, Fixture(c.table));
    std::vector<std::string> args{"build", csv.string()};
    if (c.asFlags) {
        // Settings that would give another tree, ignored.
        TRunSettings other;
        other.params = CheapColumnParams("0.3");
        dir.WriteSettings(other);
        args = Joined(args, ParamFlags(c.params));
        args.push_back("--no-settings");
        if (c.useDat) args.push_back("--dat");
        if (c.exports) args = Joined(args, {"--export", "pas,c,py"});
    } else {
        dir.WriteSettings(settings);
    }
    const std::string settingsBefore = ReadFile(dir.SettingsFile());
    const TRunResult build = dir.Run(args);

    ASSERT_EQ(build.exitCode, 0) << build.err;
    const std::string pas = ReadFile(dir.Work() / "TreeResult.pas");
    EXPECT_EQ(pas, ReadFile(window.Work() / "TreeResult.pas"));
    EXPECT_EQ(pas, Fixture(std::string(c.table).replace(std::string(c.table).find(".csv"), 4, ".pas")));
    // The Pascal text alone on standard output, as a script would take it.
    EXPECT_EQ(build.out, pas + "\n");
    for (const char* name : {"TreeResult.c", "TreeResult.py"}) {
        EXPECT_EQ(fs::exists(dir.Work() / name), c.exports) << name;
        if (c.exports) {
            EXPECT_EQ(ReadFile(dir.Work() / name), ReadFile(window.Work() / name)) << name;
        }
    }
    fs::path dat = csv;
    EXPECT_EQ(fs::exists(dat.replace_extension(".dat")), c.useDat);
    // The build mode never writes the settings file.
    EXPECT_EQ(ReadFile(dir.SettingsFile()), settingsBefore);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SameResultAsAutostart, ::testing::ValuesIn(kSameResult),
                         [](const ::testing::TestParamInfo<TSameResult>& info) { return info.param.name; });

// Folds 0 is no cross-validation: every fixture's files and printed text are
// those of a build without the flag, with a budget too.
TEST(BuildMode, NoFoldsChangesNothing) {
    for (const TSameResult& c : kSameResult) {
        for (const char* budget : {"0", "2"}) {
            SCOPED_TRACE(std::string(c.name) + " budget " + budget);
            std::string files[2][4];
            std::string printed[2];
            for (const bool folds : {false, true}) {
                TRunDir dir;
                const fs::path csv = dir.Data() / c.table;
                PutFile(csv, Fixture(c.table));
                std::vector<std::string> args =
                    Joined({"build", csv.string(), "--no-settings", "--test-share", "30", "--seed", "4",
                            "--budget", budget, "--export", "pas,c,py", "--report"},
                           ParamFlags(c.params));
                if (folds) args = Joined(args, {"--folds", "0"});
                const TRunResult run = dir.Run(args);
                ASSERT_EQ(run.exitCode, 0) << run.err;
                printed[folds] = run.out;
                const char* names[] = {"TreeResult.pas", "TreeResult.c", "TreeResult.py",
                                       "TreeResult.report.txt"};
                for (std::size_t f = 0; f < 4; ++f) files[folds][f] = ReadFile(dir.Work() / names[f]);
            }
            EXPECT_EQ(printed[1], printed[0]);
            for (std::size_t f = 0; f < 4; ++f) EXPECT_EQ(files[1][f], files[0][f]) << f;
        }
    }
}

const std::vector<std::string> kGeneratedParams = {
    "AbsMinTreeRecords=5", "MinTreeRatio=0.01", "MinError=0.02", "TreeTimePress=400",
    "EdgePenalty=0.05",    "Deep=-1",           "FastDeep=-1"};

// A seed gives the same test rows and so the same tree, run after run; a
// share without a seed is drawn from the clock.
TEST(BuildMode, SameSeedGivesTheSameTree) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    PutFile(csv, GeneratedTable(600));
    const std::vector<std::string> args =
        Joined({"build", csv.string(), "--no-settings", "--test-share", "30", "--report"},
               ParamFlags(kGeneratedParams));

    std::vector<std::string> results;
    for (const char* seed : {"17", "17", "18"}) {
        const TRunResult run = dir.Run(Joined(args, {"--seed", seed}));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        results.push_back(ReadFile(dir.Work() / "TreeResult.pas") +
                          ReadFile(dir.Work() / "TreeResult.report.txt"));
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_NE(results[0], results[2]);
}

// Every figure of the JSON object agrees with the result file and the test
// report; the files it lists are the ones written, in the output folder.
TEST(BuildMode, JsonAgreesWithTheFilesWritten) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    PutFile(csv, GeneratedTable(900));
    const TRunResult run =
        dir.Run(Joined({"build", csv.string(), "--no-settings", "--test-share", "40", "--seed", "3",
                        "--report", "--export", "py,pas,c", "--json", "--output-dir", "out/nested"},
                       ParamFlags(kGeneratedParams)));

    ASSERT_EQ(run.exitCode, 0) << run.err;
    const fs::path out = dir.Work() / "out" / "nested";
    for (const char* name : {"TreeResult.pas", "TreeResult.report.txt", "TreeResult.c", "TreeResult.py"}) {
        EXPECT_TRUE(fs::exists(out / name)) << name;
        EXPECT_FALSE(fs::exists(dir.Work() / name)) << name;
    }
    PutFile(dir.Root() / "out.json", run.out);
    EXPECT_EQ(CheckJson({"build", (dir.Root() / "out.json").string(), (out / "TreeResult.pas").string(),
                         (out / "TreeResult.report.txt").string(), "out/nested/TreeResult.pas",
                         "out/nested/TreeResult.report.txt", "out/nested/TreeResult.c",
                         "out/nested/TreeResult.py"}),
              "")
        << run.out;
    EXPECT_EQ(run.err, "");
}

// Tables as R, pandas or a European spreadsheet write them, which used to
// build nonsense or crash: status 1, the reason on standard error, no
// result. A class column of text gets the messages of its first 20 fields,
// one line for the rest, and the refusal, not a line per field.
TEST(BuildMode, TablesWrittenForOtherToolsAreRefused) {
    std::string textClasses = "\"Sepal.Length\",\"Sepal.Width\",\"Species\"\n1,1,1\n";
    for (int i = 0; i < 600; ++i) textClasses += Format("%d.5,3.5,\"setosa\"\n", {std::int64_t{i}});
    const struct {
        const char* name;
        std::string csv;
        std::vector<std::string> flags;
        const char* reason;  // after "Error: В строке ", then the file's path
    } cases[] = {
        {"text classes", textClasses, {}, "3 файла "},
        {"text classes from the DAT twin", textClasses, {"--dat"}, "3 файла "},
        {"blank inside names",
         "mean radius,mean texture,target\n1,1,1\n12.5,20.1,0\n13.1,18.2,1\n",
         {},
         "3 файла "},
        {"semicolons", "a;b;cls\n1;1;1\n1;2;0\n2;3;1\n", {}, "1 файла "},
        {"NUL byte in the header", std::string("a\0b,cls\n1,1,1\n1,2,0\n3,4,1\n", 26), {}, "1 файла "},
        {"decimal commas", "\"a\";\"b\";\"cls\"\n1;1;1\n5,1;3,5;0\n4,9;3,0;1\n", {}, "3 файла "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRunDir dir;
        const fs::path csv = dir.Data() / "table.csv";
        PutFile(csv, c.csv);
        const TRunResult run =
            dir.Run(Joined(Joined({"build", csv.string(), "--no-settings", "--json"}, c.flags),
                           ParamFlags(CheapColumnParams())));
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Contains(run.err, "Error: В строке " + std::string(c.reason) + csv.string())) << run.err;
        EXPECT_FALSE(fs::exists(dir.Work() / "TreeResult.pas"));
        EXPECT_FALSE(fs::exists(dir.Data() / "table.dat"));
        if (c.csv == textClasses) {
            const auto lines = std::count(run.err.begin(), run.err.end(), '\n');
            EXPECT_EQ(lines, 2 * 20 + 1 + 1) << run.err;
        }
    }
}

// "warnings" holds every warning and error the load logged, once each: here
// the cost row that is an example, a fractional class and two lines with the
// same bad field. A table that loads cleanly has none (check_json.py).
TEST(BuildMode, JsonListsTheLoadWarnings) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    std::string table = GeneratedTable(300);
    table.replace(table.find("1,3,10,40,1"), 11, "1,3,10,40.5,1");
    table += "1x,2,3,4,1\r\n1x,2,3,4,1\r\n5,6,7,8,1.5\r\n";
    PutFile(csv, table);
    const TRunResult run = dir.Run(
        Joined({"build", csv.string(), "--no-settings", "--quiet", "--json"}, ParamFlags(kGeneratedParams)));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string path = csv.string();
    const std::string warnings =
        "\"warnings\":[\"Error load CSV: 1x,2,3,4,1\",\"tmpVal: 1x data=1\",\"Вторая строка файла " + path +
        " не похожа на стоимости столбцов: у столбцов \\\"d\\\" 40.5 стоимость не целое число 1..1000. "
        "Стоимости "
        "округлены до целых 1..1000; если строки стоимостей в файле нет, первый пример прочитан как "
        "стоимости, "
        "вставьте её второй строкой\",\"В строке 305 файла " +
        path +
        " класс (столбец 5 \\\"class\\\") не целое число: 1.5; классы округлены до ближайшего целого, таких "
        "строк 1\"],";
    EXPECT_TRUE(Contains(run.out, warnings)) << run.out;
}

// Flags over the --params file over the settings; the file is the text of
// the parameter editor (CR LF lines). Each run's EdgePenalty shows in the
// result's parameter line.
TEST(BuildMode, FlagsWinOverTheFileAndTheFileOverTheSettings) {
    TRunDir dir;
    const fs::path csv = dir.AddFixture("cheap-column.csv");
    TRunSettings settings;
    settings.params = CheapColumnParams("0.3");
    dir.WriteSettings(settings);
    const fs::path file = dir.Data() / "params.txt";
    PutFile(file, "edgepenalty=0.2\r\n\r\nTreeTimePress=100\r\n");

    struct Case {
        std::vector<std::string> flags;
        const char* edge;
    };
    const Case cases[] = {
        {{}, "0.3"},
        {{"--params", file.string()}, "0.2"},
        {{"--params", file.string(), "--param", "EdgePenalty=0.1"}, "0.1"},
        {{"--param=EdgePenalty=0.1", "--params=" + file.string()}, "0.1"},
    };
    for (const Case& c : cases) {
        const TRunResult run = dir.Run(Joined({"build", csv.string()}, c.flags));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(
            Contains(ReadFile(dir.Work() / "TreeResult.pas"), std::string("EdgePenalty=") + c.edge + " }"))
            << c.edge;
    }
}

// The options the settings keep, and what the flags add: DAT twin, cache,
// report, exports. Without --report there is no report file.
TEST(BuildMode, TableAndOutputFlags) {
    TRunDir dir;
    const fs::path csv = dir.AddFixture("cheap-column.csv");
    const std::vector<std::string> base =
        Joined({"build", csv.string(), "--no-settings"}, ParamFlags(CheapColumnParams()));

    TRunResult run = dir.Run(Joined(base, {"--test-share", "30"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(dir.Work() / "TreeResult.report.txt"));
    EXPECT_FALSE(fs::exists(dir.Data() / "cheap-column.dat"));
    EXPECT_FALSE(fs::exists(dir.Data() / "cheap-column.cache"));

    run = dir.Run(Joined(base, {"--dat", "--cached", "--test-share", "30", "--report", "--export", "c"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir.Data() / "cheap-column.dat"));
    EXPECT_TRUE(fs::exists(dir.Data() / "cheap-column.cache"));
    EXPECT_TRUE(fs::exists(dir.Work() / "TreeResult.report.txt"));
    EXPECT_TRUE(fs::exists(dir.Work() / "TreeResult.c"));
    EXPECT_FALSE(fs::exists(dir.Work() / "TreeResult.py"));
    // The backups are as in every run.
    EXPECT_TRUE(fs::exists(dir.Work() / "TreeResult.pas1.bak"));
}

// --test-table: the tree grows on every row of the table, whatever share the
// settings hold, and is measured on the test table's examples alone.
// cheap-column.csv grows the tree of cheap-column.pas: a<0.9 answers 0 and
// reads a (cost 1); else b<15 answers 1, else 2, having read a and b (41).
// Of the five test rows (0.5,30) class 0 and (0.2,1) class 1 get 0, (1.5,3)
// class 1 gets 1, (3,18) class 2 gets 2 and (1,14) class 2 gets 1: 3 right,
// at 125 / 5 = 25 per row. A test table with other costs fails the run.
TEST(BuildMode, TestTableRowsAreTheTestRows) {
    TRunDir dir;
    const fs::path csv = dir.AddFixture("cheap-column.csv");
    const fs::path test = dir.Data() / "test.csv";
    PutFile(test, "a,b,cls\r\n1,40,1\r\n0.5,30,0\r\n0.2,1,1\r\n1.5,3,1\r\n3,18,2\r\n1,14,2\r\n");
    TRunSettings settings;
    settings.params = CheapColumnParams();
    settings.testSize = 30;
    dir.WriteSettings(settings);

    TRunResult run = dir.Run({"build", csv.string(), "--test-table", test.string(), "--report", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ReadFile(dir.Work() / "TreeResult.pas").ends_with(Fixture("cheap-column.pas")));
    EXPECT_TRUE(
        Contains(ReadFile(dir.Work() / "TreeResult.report.txt"), "Отчёт по независимой выборке: 5 строк"));
    for (const char* figure : {"\"training_rows\":21,\"test_rows\":5,\"test_share\":0,",
                               "\"test\":{\"rows\":5,\"right\":3,\"accuracy\":0.6,",
                               "\"mean_cost\":25,\"confusion\":[[1,0,0],[1,1,0],[0,1,1]]"})
        EXPECT_TRUE(Contains(run.out, figure)) << figure << "\n" << run.out;

    // The factory judges its attempts on the same rows.
    run = dir.Run({"factory", csv.string(), "--test-table", test.string(), "--attempts", "1", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "\"test\":{\"rows\":5,")) << run.out;

    PutFile(test, "a,b,cls\r\n1,20,1\r\n0.5,30,0\r\n0.2,1,1\r\n");
    fs::remove(dir.Work() / "TreeResult.pas");
    run = dir.Run({"build", csv.string(), "--test-table", test.string(), "--json"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(
        run.err, "Тестовая таблица " + test.string() + ": стоимость столбца 2 \"b\" 20, в таблице 40"))
        << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(dir.Work() / "TreeResult.pas"));
}

// Log lines of level 4 and up on standard error; --log-level moves the
// threshold, --quiet leaves errors only. The log file is written as always.
TEST(BuildMode, LogLevelOnStandardError) {
    TRunDir dir;
    const fs::path csv = dir.AddFixture("cheap-column.csv");
    const std::vector<std::string> base =
        Joined({"build", csv.string(), "--no-settings"}, ParamFlags(CheapColumnParams()));

    TRunResult run = dir.Run(base);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Contains(ReadFile(dir.LogFile()), "Файл TreeResult.pas записан!"));

    run = dir.Run(Joined(base, {"--log-level", "3"}));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.err, ": Файл TreeResult.pas записан!\n")) << run.err;
    EXPECT_FALSE(Contains(run.err, "Программа стартовала")) << run.err;
    run = dir.Run(Joined(base, {"--log-level=1"}));
    EXPECT_TRUE(Contains(run.err, "Программа стартовала")) << run.err;

    // A missing table: its error is shown even with --quiet, and the status is 1.
    run = dir.Run({"build", (dir.Data() / "missing.csv").string(), "--quiet"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "Не найден файл: " + (dir.Data() / "missing.csv").string())) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_LT(run.seconds, 5.0);
}

// A file that cannot be written fails the run: every write past 100 bytes
// fails, as on a full disk.
TEST(BuildMode, FailedFileGivesStatusOne) {
    TRunDir dir;
    const fs::path csv = dir.AddFixture("cheap-column.csv");
    dir.InChild = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    // Standard error is a file under the same limit: errors only.
    const TRunResult run =
        dir.Run(Joined({"build", csv.string(), "--no-settings", "--quiet"}, ParamFlags(CheapColumnParams())));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "Файл TreeResult.pas не записан!")) << run.err;
    EXPECT_FALSE(fs::exists(dir.Work() / "TreeResult.pas"));
}

// No widget, no display, no platform plugin, no Qt library at all: a
// platform that does not exist would stop any Qt GUI application at once,
// and the dynamic loader's own report (LD_DEBUG) names every library it
// loads. The unattended window run, for comparison, loads Qt's.
TEST(BuildMode, LoadsNoQt) {
    TRunDir dir;
    const fs::path csv = dir.AddFixture("cheap-column.csv");
    TRunSettings settings;
    settings.params = CheapColumnParams();
    dir.WriteSettings(settings);
    dir.InChild = [] {
        ::setenv("QT_QPA_PLATFORM", "no-such-platform", 1);
        ::setenv("LD_DEBUG", "files", 1);
    };
    const TRunResult run = dir.Run({"build", csv.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir.Work() / "TreeResult.pas"), Fixture("cheap-column.pas"));
    EXPECT_TRUE(Contains(run.err, "file=libc.so")) << run.err;
    EXPECT_FALSE(Contains(run.err, "libQt6")) << run.err;

    dir.InChild = [] { ::setenv("LD_DEBUG", "files", 1); };
    const TRunResult window = dir.Run({"-autostart", csv.string()});
    EXPECT_EQ(window.exitCode, 0);
    EXPECT_TRUE(Contains(window.err, "libQt6Widgets")) << window.err;
}

struct TUsageError {
    std::vector<std::string> args;  // after "build TABLE" (or the whole line with "factory")
    const char* message;
};

const std::vector<TUsageError> kUsageErrors = {
    {{"--frobnicate"}, "build: unknown flag \"--frobnicate\""},
    {{"--attempts", "3"}, "build: unknown flag \"--attempts\""},
    {{"--param", "Foo=1"}, "build: --param: unknown parameter key \"Foo\"; the keys are MinTreeRatio, "},
    {{"--param", "MinTreeRecords=5"}, "build: --param: unknown parameter key \"MinTreeRecords\""},
    {{"--param", "Deep"}, "build: --param takes KEY=VALUE, not \"Deep\""},
    {{"--param", "MinError=abc"},
     "build: --param: MinError takes a number with \".\" as the point, not \"abc\""},
    {{"--param", "EdgePenalty=0,1"}, "build: --param: EdgePenalty takes a number with \".\" as the point"},
    {{"--param", "Deep=1.5"}, "build: --param: Deep takes a whole number, not \"1.5\""},
    {{"--param", "Deep=7"}, "build: --param Deep=7: Deep takes a whole number from -1 to 4, not 7"},
    {{"--param", "minerror=0.9"},
     "build: --param MinError=0.9: MinError takes a number from 1E-7 to 0.45, not 0.9"},
    {{"--param", "MLR_min_coll=100", "--param", "MLR_max_coll=200"},
     "build: --param MLR_max_coll=200: MLR_max_coll takes a whole number from 300 to 100000000, not 200"},
    {{"--param", "MLR_use=1", "--param", "FastDeep=-1"},
     "build: --param FastDeep=-1: FastDeep takes a whole number from 1 to 1000, not -1"},
    {{"--budget", "-3"}, "build: --budget takes a number from 0 up, with \".\" as the point, not \"-3\""},
    {{"--budget", "1,5"}, "build: --budget takes a number from 0 up, with \".\" as the point, not \"1,5\""},
    {{"--cost-once=1"}, "build: --cost-once takes no value"},
    {{"--test-share", "100"}, "build: --test-share takes a whole number from 0 to 99, not \"100\""},
    {{"--test-share", "ten"}, "build: --test-share takes a whole number from 0 to 99, not \"ten\""},
    {{"--seed", "-1"}, "build: --seed takes a whole number from 0 to 18446744073709551615, not \"-1\""},
    {{"--seed"}, "build: --seed needs a value"},
    {{"--log-level", "6"}, "build: --log-level takes a whole number from 0 to 5, not \"6\""},
    {{"--export", "pas,java"},
     "build: --export takes a comma-separated list of pas, c, py and json, not \"pas,java\""},
    {{"--dat=1"}, "build: --dat takes no value"},
    {{"--report"}, "build: --report needs test rows: give --test-share 1 to 99"},
    {{"--quiet", "--log-level", "2"}, "build: --quiet and --log-level exclude each other"},
    {{"--test-table", "second.csv", "--test-share", "0"},
     "build: --test-table and --test-share exclude each other"},
    {{"--params", "missing.txt"}, "build: --params: cannot read missing.txt"},
    {{"--params", "."}, "build: --params: . is a folder, not a file"},
    {{"--params", "bad-params.txt"}, "build: --params bad-params.txt: unknown parameter key \"Depth\""},
    {{"second.csv"}, "build: one table only, not "},
    {{"factory", "table.csv", "--test-share", "30"}, "factory: the factory needs --attempts N"},
    {{"factory", "table.csv", "--attempts", "3"}, "factory: the factory needs --test-share PCT (1 to 99)"},
    {{"factory", "table.csv", "--attempts", "3", "--folds", "1"},
     "factory: --folds takes 0 (off) or a whole number from 2 to 20, not \"1\""},
    {{"--folds", "21"}, "build: --folds takes 0 (off) or a whole number from 2 to 20, not \"21\""},
    {{"--one-se"}, "build: --one-se needs --folds K"},
    {{"factory", "table.csv", "--attempts", "3", "--test-share", "0"},
     "factory: the factory needs --test-share"},
    {{"factory", "table.csv", "--attempts", "x", "--test-share", "5"},
     "factory: --attempts takes a whole number from 0 to 1000000, not \"x\""},
    {{"factory", "table.csv", "--attempts", "3", "--test-share", "5", "--vary", "Deep,Depth"},
     "factory: --vary takes a comma-separated list of parameter keys"},
    {{"factory", "--attempts", "3", "--test-share", "5"}, "factory: no table given"},
    {{"--objective", "cost"}, "build: unknown flag \"--objective\""},
    {{"--measure", "median"},
     "build: --measure takes accuracy, balanced, worst-twice or cost, not \"median\""},
    {{"--measure", "cost"}, "build: --measure cost needs --class-costs FILE"},
    {{"--class-costs", "missing.txt"}, "build: --class-costs: cannot read missing.txt"},
    {{"--class-costs", "bad-params.txt"},
     "build: --class-costs bad-params.txt: class costs, line 1: \"Deep=1\" is no number of at least 0"},
    {{"factory", "table.csv", "--attempts", "3", "--test-share", "5", "--objective", "total"},
     "factory: --objective total needs --class-costs FILE"},
    {{"factory", "table.csv", "--attempts", "3", "--test-share", "5", "--objective", "total", "--class-costs",
      "costs.txt", "--measure", "accuracy"},
     "factory: --objective total goes with --measure cost"},
    {{"factory", "table.csv", "--attempts", "3", "--test-share", "5", "--objective", "speed"},
     "factory: --objective takes error, budget, cost or total, not \"speed\""},
    {{"factory", "table.csv", "--attempts", "3", "--test-share", "5", "--objective", "cost", "--lambda",
      "-1"},
     "factory: --lambda takes a number from 0 up, with \".\" as the point, not \"-1\""},
    {{"factory", "table.csv", "--attempts", "3", "--test-share", "5", "--objective", "budget"},
     "factory: --objective budget needs a budget above 0: give --budget B"},
    {{"factory", "table.csv", "--attempts", "3", "--test-share", "5", "--objective", "budget", "--budget",
      "0"},
     "factory: --objective budget needs a budget above 0"},
    {{"factory", "table.csv", "--attempts", "3", "--test-share", "5", "--lambda", "0.1"},
     "factory: --lambda goes with --objective cost"},
};

void PrintTo(const TUsageError& c, std::ostream* os) { *os << c.message; }

class UsageError : public ::testing::TestWithParam<TUsageError> {};

// Status 2, the message naming the flag and what it takes, a pointer to the
// help, and nothing built.
TEST_P(UsageError, NamesTheFlagAndWhatItTakes) {
    const TUsageError& c = GetParam();
    TRunDir dir;
    PutFile(dir.Work() / "table.csv", Fixture("cheap-column.csv"));
    PutFile(dir.Work() / "second.csv", Fixture("cheap-column.csv"));
    PutFile(dir.Work() / "bad-params.txt", "Deep=1\r\nDepth=2\r\n");
    PutFile(dir.Work() / "costs.txt", "0 1 1\n1 0 1\n1 1 0\n");
    const bool factory = !c.args.empty() && c.args[0] == "factory";
    const TRunResult run = dir.Run(factory ? c.args : Joined({"build", "table.csv"}, c.args));

    EXPECT_EQ(run.exitCode, 2);
    const std::string mode = factory ? "factory" : "build";
    EXPECT_TRUE(run.err.starts_with(std::string("ZelvanTreeBuild ") + c.message)) << run.err;
    EXPECT_TRUE(run.err.ends_with("\nTry 'ZelvanTreeBuild " + mode + " --help'.\n")) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(dir.Work() / "TreeResult.pas"));
}

INSTANTIATE_TEST_SUITE_P(Flags, UsageError, ::testing::ValuesIn(kUsageErrors));

TEST(Modes, HelpForEachMode) {
    TRunDir dir;
    for (const char* mode : {"build", "factory"}) {
        for (const char* help : {"--help", "-h"}) {
            const TRunResult run = dir.Run({mode, help, "--no-such-flag"});
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_TRUE(run.out.starts_with(std::string("Usage: ZelvanTreeBuild ") + mode + " TABLE.csv"))
                << run.out;
            for (const char* flag :
                 {"--param KEY=VALUE", "--params FILE", "--no-settings", "--test-share PCT", "--seed N",
                  "--dat", "--cached", "--output-dir DIR", "--export LIST", "--report", "--json",
                  "--log-level N", "--quiet", "EdgePenalty"})
                EXPECT_TRUE(Contains(run.out, flag)) << mode << " " << flag;
            for (const char* flag :
                 {"--attempts N", "--params-out FILE", "--vary KEYS", "--objective GOAL", "--lambda L"})
                EXPECT_EQ(Contains(run.out, flag), std::string(mode) == "factory") << mode << " " << flag;
        }
    }
    // The window's help names the modes.
    EXPECT_TRUE(Contains(dir.Run({"--help"}).out, "ZelvanTreeBuild build TABLE.csv"));
}

// A table large enough that pairs and triples of columns keep the build busy
// for seconds after the load.
std::string SlowTable() {
    std::string table = "a,b,c,d,e,class\r\n1,1,1,1,1,1\r\n";
    std::uint64_t state = 99;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::int64_t>((state >> 33) % 1000);
    };
    for (int i = 0; i < 60000; ++i) {
        const std::int64_t a = next(), b = next(), c = next(), d = next(), e = next();
        table += Format("%d,%d,%d,%d,%d,%d\r\n",
                        {a, b, c, d, e, (a * b + c > 300000) ? std::int64_t{1} : next() % 3});
    }
    return table;
}

const std::vector<std::string> kSlowParams = {"AbsMinTreeRecords=2",  "MinTreeRatio=1E-7", "MinError=1E-7",
                                              "TreeTimePress=900000", "EdgePenalty=1E-8",  "Deep=4",
                                              "FastDeep=-1"};

// SIGTERM during the build: the build ends at its next check, nothing is
// written, no JSON is printed and the status is 1.
TEST(BuildMode, StopSignalWritesNothing) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "big.csv";
    PutFile(csv, SlowTable());
    TRunSettings settings;
    settings.params = kSlowParams;
    settings.logLevel = 1;
    dir.WriteSettings(settings);
    const std::string settingsBefore = ReadFile(dir.SettingsFile());

    // Sent once the build thread has begun: it reads the regression cache first.
    const TRunResult run = dir.Run({"build", csv.string(), "--json"}, "Файла кэша нет");

    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(dir.Work() / "TreeResult.pas"));
    const std::string log = ReadFile(dir.LogFile());
    EXPECT_TRUE(Contains(log, "Файла кэша нет")) << log;
    EXPECT_FALSE(Contains(log, "Файл TreeResult.pas записан!")) << log;
    EXPECT_FALSE(Contains(log, "Подбор завершен!")) << log;
    EXPECT_EQ(ReadFile(dir.SettingsFile()), settingsBefore);
}

// A --params FIFO whose writer says nothing keeps the run waiting to read
// it; a stop signal then ends it at once, with nothing built or written.
TEST(BuildMode, StopSignalEndsTheWaitForAParamsFile) {
    TRunDir dir;
    const fs::path csv = dir.AddFixture("cheap-column.csv");
    const fs::path fifo = dir.Data() / "params.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    dir.Timeout = std::chrono::seconds(20);

    // The writer's end opens only once the run holds the reading end; the
    // signal goes then.
    int writer = -1;
    const TRunResult run =
        dir.Run({"build", csv.string(), "--no-settings", "--params", fifo.string()}, [&writer, &fifo] {
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer >= 0;
        });
    if (writer >= 0) ::close(writer);

    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_LT(run.seconds, 10.0);
    EXPECT_FALSE(fs::exists(dir.Work() / "TreeResult.pas"));
}

// A failure outside the build (here the working folder was deleted, so a
// relative --params-out names nothing) ends the run with status 1 and its
// message, never with a crash.
TEST(FactoryMode, AFailureOutsideTheBuildEndsWithStatusOne) {
    TRunDir dir;
    const fs::path csv = dir.AddFixture("cheap-column.csv");
    const fs::path gone = dir.Work() / "gone";
    dir.InChild = [gone] {
        if (::mkdir(gone.c_str(), 0700) != 0 || ::chdir(gone.c_str()) != 0 || ::rmdir(gone.c_str()) != 0)
            ::_exit(126);
    };

    const TRunResult run = dir.Run({"factory", csv.string(), "--no-settings", "--attempts", "1",
                                    "--test-share", "30", "--params-out", "best.txt"});

    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, ": Error: ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "best.txt")) << run.err;
    EXPECT_EQ(run.out, "");
}

// Runs the program with standard error on a terminal, standard output to a
// file, until it ends; returns what the terminal showed.
std::string RunOnTerminal(const TRunDir& dir, const std::vector<std::string>& args, int& exitCode) {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    std::string exe = (dir.Bin() / "ZelvanTreeBuild").string();
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    const std::string out = (dir.Root() / "terminal-stdout.txt").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(master);
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFd < 0 || ::chdir(dir.Work().c_str()) != 0) ::_exit(126);
        ::dup2(outFd, 1);
        ::dup2(slave, 2);
        ::execv(exe.c_str(), raw.data());
        ::_exit(127);
    }
    ::close(slave);
    std::string shown;
    char buffer[4096];
    for (;;) {
        pollfd wait{master, POLLIN, 0};
        if (::poll(&wait, 1, 100) > 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                shown.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            while (true) {
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0) break;
                shown.append(buffer, static_cast<std::size_t>(n));
            }
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
    }
    ::close(master);
    return shown;
}

// On a terminal the progress line shows the load, then the build, and is
// erased at the end; elsewhere (every other test here) it never shows.
TEST(BuildMode, ProgressLineOnATerminalOnly) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    PutFile(csv, GeneratedTable(20000));
    const std::vector<std::string> args =
        Joined({"build", csv.string(), "--no-settings"}, ParamFlags(kGeneratedParams));

    int exitCode = -1;
    const std::string shown = RunOnTerminal(dir, args, exitCode);
    EXPECT_EQ(exitCode, 0) << shown;
    EXPECT_TRUE(Contains(shown, "\r\033[Kload, ")) << shown;
    EXPECT_TRUE(Contains(shown, "\r\033[Kbuild: ")) << shown;
    EXPECT_TRUE(Contains(shown, " training rows right so far, ")) << shown;
    EXPECT_TRUE(shown.ends_with("\r\033[K")) << shown;
    EXPECT_FALSE(Contains(ReadFile(dir.Root() / "terminal-stdout.txt"), "\033[K"));

    EXPECT_EQ(RunOnTerminal(dir, Joined(args, {"--quiet"}), exitCode), "");
    const TRunResult plain = dir.Run(args);
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.err, "");
}

// The factory's best list, read back by "build --params", gives the very
// tree the factory measured for it.
TEST(FactoryMode, BestListRebuildsTheTreeItReported) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    PutFile(csv, GeneratedTable(900));
    const std::vector<std::string> common = {"--no-settings", "--test-share", "35", "--seed", "21", "--json"};
    const TRunResult factory =
        dir.Run(Joined(Joined({"factory", csv.string(), "--attempts", "5", "--params-out", "best.txt",
                               "--vary", "AbsMinTreeRecords,MinError,EdgePenalty,TreeTimePress"},
                              common),
                       ParamFlags(kGeneratedParams)));

    ASSERT_EQ(factory.exitCode, 0) << factory.err;
    const std::string best = ReadFile(dir.Work() / "best.txt");
    EXPECT_TRUE(best.starts_with("AbsMinTreeRecords=") || best.starts_with("MinTreeRatio=")) << best;
    EXPECT_TRUE(Contains(best, "\r\nFastDeep=-1\r\n")) << best;
    const std::string log = ReadFile(dir.LogFile());
    EXPECT_TRUE(Contains(log, "Best error ")) << log;
    EXPECT_TRUE(Contains(log, "Best param ")) << log;

    const TRunResult build =
        dir.Run(Joined({"build", csv.string(), "--params", (dir.Work() / "best.txt").string()}, common));
    ASSERT_EQ(build.exitCode, 0) << build.err;
    PutFile(dir.Root() / "factory.out", factory.out);
    PutFile(dir.Root() / "build.json", build.out);
    EXPECT_EQ(
        CheckJson({"factory", (dir.Root() / "factory.out").string(), (dir.Root() / "build.json").string()}),
        "")
        << factory.out << "\n"
        << build.out;

    // Without --json the best list is printed as the file holds it.
    const TRunResult plain = dir.Run(Joined(
        {"factory", csv.string(), "--attempts", "1", "--test-share", "35", "--no-settings", "--seed", "21"},
        ParamFlags(kGeneratedParams)));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_TRUE(Contains(plain.out, "EdgePenalty=0.05\nDeep=-1\n")) << plain.out;
}

// With a price on cost the factory keeps the attempt of the lowest error +
// lambda x mean test cost; on this table, whose clean column is dear, that is
// a cheaper tree than the most accurate attempt. It varies Deep and
// CostOncePerPath too: the first attempt runs the list as given, without a
// CostOncePerPath row, and every later one with the row the factory added.
TEST(FactoryMode, CostObjectiveJudgesByErrorPlusPricedCost) {
    TRunDir dir;
    const fs::path csv = dir.AddFixture("factory-cost.csv");
    const std::vector<std::string> common = {"--no-settings", "--test-share", "35", "--seed", "21", "--json"};
    const std::vector<std::string> params = {"FastDeep=-1", "AbsMinTreeRecords=3", "MinTreeRatio=0.01",
                                             "TreeTimePress=100"};
    const TRunResult factory = dir.Run(
        Joined(Joined({"factory", csv.string(), "--attempts", "8", "--params-out", "best.txt", "--objective",
                       "cost", "--lambda", "0.01", "--vary", "TreeTimePress,Deep,CostOncePerPath,MinError"},
                      common),
               ParamFlags(params)));
    ASSERT_EQ(factory.exitCode, 0) << factory.err;
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = factory.out.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(factory.out.substr(start, end - start));
    ASSERT_EQ(lines.size(), 9u) << factory.out;
    EXPECT_FALSE(Contains(lines[0], "\"CostOncePerPath\"")) << lines[0];
    for (std::size_t attempt = 1; attempt < 8; ++attempt)
        EXPECT_TRUE(Contains(lines[attempt], "\"CostOncePerPath\":")) << lines[attempt];

    const std::string log = ReadFile(dir.LogFile());
    for (int attempt = 1; attempt <= 8; ++attempt)
        EXPECT_TRUE(Contains(log, Format("Попытка %d: ошибка ", {std::int64_t{attempt}}))) << log;
    EXPECT_TRUE(Contains(log, ", цель ")) << log;
    EXPECT_TRUE(Contains(log, "Best objective ")) << log;

    const TRunResult build =
        dir.Run(Joined({"build", csv.string(), "--params", (dir.Work() / "best.txt").string()}, common));
    ASSERT_EQ(build.exitCode, 0) << build.err;
    PutFile(dir.Root() / "factory.out", factory.out);
    PutFile(dir.Root() / "build.json", build.out);
    EXPECT_EQ(CheckJson({"factory", (dir.Root() / "factory.out").string(),
                         (dir.Root() / "build.json").string(), "0.01"}),
              "")
        << factory.out << "\n"
        << build.out;
}

// With a budget, each measure chooses from the front by its own figure, and
// the JSON names it; below the cheapest split the tree of no split is written.
TEST(BuildMode, BudgetChoosesByTheMeasure) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    PutFile(csv, GeneratedTable(900));
    const std::vector<std::string> common =
        Joined({"build", csv.string(), "--no-settings", "--test-share", "40", "--seed", "3", "--json"},
               ParamFlags(kGeneratedParams));
    for (const char* measure : {"accuracy", "balanced", "worst-twice"})
        for (const char* budget : {"9", "0.5"}) {
            SCOPED_TRACE(std::string(measure) + " " + budget);
            const TRunResult run = dir.Run(Joined(common, {"--measure", measure, "--budget", budget}));
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_TRUE(Contains(run.out, std::string("\"measure\":\"") + measure + "\"")) << run.out;
            PutFile(dir.Root() / "out.json", run.out);
            EXPECT_EQ(CheckJson({"choice", (dir.Root() / "out.json").string()}), "") << run.out;
            if (std::string(budget) == "0.5") {
                EXPECT_TRUE(Contains(run.out, "\"tree\":{\"splits\":0,\"leaves\":1,\"depth\":0}")) << run.out;
                EXPECT_EQ(ReadFile(dir.Work() / "TreeResult.pas").find("if ("), std::string::npos);
            }
        }
}

// The factory judges every attempt by the measure: its test error is one
// minus the test figure by that measure, and the best list rebuilds its tree.
TEST(FactoryMode, MeasureJudgesEveryAttempt) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    PutFile(csv, GeneratedTable(900));
    const std::vector<std::string> common = {"--no-settings", "--test-share", "35",      "--seed", "21",
                                             "--json",        "--measure",    "accuracy"};
    const TRunResult factory =
        dir.Run(Joined(Joined({"factory", csv.string(), "--attempts", "4", "--params-out", "best.txt",
                               "--vary", "AbsMinTreeRecords,MinError,TreeTimePress"},
                              common),
                       ParamFlags(kGeneratedParams)));
    ASSERT_EQ(factory.exitCode, 0) << factory.err;
    const TRunResult build =
        dir.Run(Joined({"build", csv.string(), "--params", (dir.Work() / "best.txt").string()}, common));
    ASSERT_EQ(build.exitCode, 0) << build.err;
    PutFile(dir.Root() / "factory.out", factory.out);
    PutFile(dir.Root() / "build.json", build.out);
    EXPECT_EQ(CheckJson({"factory", (dir.Root() / "factory.out").string(),
                         (dir.Root() / "build.json").string(), "--measure", "accuracy"}),
              "")
        << factory.out;
}

// Class costs price the mistakes: with the cost measure the budget takes the
// tree of the cheapest mistakes, and the total objective adds them to the
// evaluation cost, in the same units.
// [Param] ClassCosts names the matrix as --class-costs does; a file it
// names that cannot be read ends the run with status 2 before the build, and the result
// stays as it was.
TEST(BuildMode, ClassCostsOfTheSettingsPriceTheTreeAsTheFlagDoes) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    PutFile(csv, GeneratedTable(900));
    const fs::path costs = dir.Work() / "costs.txt";
    PutFile(costs, "0 100 100\n100 0 100\n500 500 0\n");
    const std::vector<std::string> split = {"--test-share", "35", "--seed", "21"};
    const auto build = [&](const std::vector<std::string>& flags) {
        const TRunResult run = dir.Run(Joined(Joined({"build", csv.string()}, split), flags));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return ReadFile(dir.Work() / "TreeResult.pas");
    };
    const std::string plain = build(Joined({"--no-settings"}, ParamFlags(kGeneratedParams)));
    const std::string priced =
        build(Joined({"--no-settings", "--class-costs", costs.string(), "--measure", "cost"},
                     ParamFlags(kGeneratedParams)));
    EXPECT_NE(priced, plain);
    TRunSettings settings;
    settings.params = kGeneratedParams;
    settings.classCosts = costs.string();
    settings.measure = "cost";
    dir.WriteSettings(settings);
    EXPECT_EQ(build({}), priced);

    settings.classCosts = (dir.Work() / "missing.txt").string();
    dir.WriteSettings(settings);
    const TRunResult refused = dir.Run(Joined({"build", csv.string()}, split));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(Contains(refused.err, "[Param] ClassCosts: cannot read " + settings.classCosts))
        << refused.err;
    EXPECT_EQ(ReadFile(dir.Work() / "TreeResult.pas"), priced);
}

TEST(FactoryMode, TotalCostIsMistakesPlusEvaluation) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    PutFile(csv, GeneratedTable(900));
    // Mistakes priced on the scale of the columns, so that splits pay for themselves.
    PutFile(dir.Work() / "costs.txt", "# a missed class 2 is dear\n0 100 100\n100 0 100\n500 500 0\n");
    const std::vector<std::string> common = {"--no-settings",
                                             "--test-share",
                                             "35",
                                             "--seed",
                                             "21",
                                             "--json",
                                             "--class-costs",
                                             (dir.Work() / "costs.txt").string()};
    // Two budgets, and none: the tree of least total cost.
    for (const char* budget : {"9", "2", "0"}) {
        const TRunResult build =
            dir.Run(Joined(Joined({"build", csv.string(), "--measure", "cost", "--budget", budget}, common),
                           ParamFlags(kGeneratedParams)));
        ASSERT_EQ(build.exitCode, 0) << build.err;
        EXPECT_TRUE(Contains(build.out, "\"misclassification_cost\":")) << build.out;
        PutFile(dir.Root() / "out.json", build.out);
        EXPECT_EQ(CheckJson({"choice", (dir.Root() / "out.json").string()}), "") << build.out;
    }

    const TRunResult factory =
        dir.Run(Joined(Joined({"factory", csv.string(), "--attempts", "4", "--params-out", "best.txt",
                               "--objective", "total", "--vary", "AbsMinTreeRecords,MinError,TreeTimePress"},
                              common),
                       ParamFlags(kGeneratedParams)));
    ASSERT_EQ(factory.exitCode, 0) << factory.err;
    const TRunResult build = dir.Run(
        Joined({"build", csv.string(), "--params", (dir.Work() / "best.txt").string(), "--measure", "cost"},
               common));
    ASSERT_EQ(build.exitCode, 0) << build.err;
    PutFile(dir.Root() / "factory.out", factory.out);
    PutFile(dir.Root() / "build.json", build.out);
    EXPECT_EQ(CheckJson({"factory", (dir.Root() / "factory.out").string(),
                         (dir.Root() / "build.json").string(), "1", "--measure", "cost", "--any-best"}),
              "")
        << factory.out;

    // A matrix of other classes than the table's is refused before the build.
    PutFile(dir.Work() / "two.txt", "0 1\n1 0\n");
    const std::string before = ReadFile(dir.Work() / "TreeResult.pas");
    const TRunResult refused = dir.Run(
        Joined({"build", csv.string(), "--no-settings", "--class-costs", (dir.Work() / "two.txt").string()},
               ParamFlags(kGeneratedParams)));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(Contains(ReadFile(dir.LogFile()), "class costs: 2 classes, the table has 3 (0..2)"));
    EXPECT_EQ(ReadFile(dir.Work() / "TreeResult.pas"), before);
}

// With folds the tree is chosen by them from the training rows alone, within
// the budget by the folds' cost; the front says so for every tree, the same
// seed gives the same folds, and the test rows measure the chosen tree once.
TEST(BuildMode, FoldsChooseTheTree) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    PutFile(csv, GeneratedTable(900));
    const std::vector<std::string> common =
        Joined({"build", csv.string(), "--no-settings", "--test-share", "30", "--seed", "3", "--json",
                "--folds", "5", "--measure", "accuracy"},
               ParamFlags(kGeneratedParams));
    std::string first;
    for (const char* budget : {"0", "3", "0.5"}) {
        SCOPED_TRACE(budget);
        const TRunResult run = dir.Run(Joined(common, {"--budget", budget, "--log-level", "3"}));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(Contains(run.out, "\"folds\":5,")) << run.out;
        EXPECT_TRUE(Contains(run.err, "Кросс-проверка (блоков 5): выбрано дерево ")) << run.err;
        PutFile(dir.Root() / "out.json", run.out);
        EXPECT_EQ(CheckJson({"choice", (dir.Root() / "out.json").string()}), "") << run.out;
        if (first.empty()) first = ReadFile(dir.Work() / "TreeResult.pas");
    }
    const TRunResult again = dir.Run(Joined(common, {"--budget", "0"}));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(ReadFile(dir.Work() / "TreeResult.pas"), first);

    // The stopping rules at their defaults let the tree grow as large as
    // they allow; a value given keeps, even the default's.
    const TRunResult large = dir.Run({"build", csv.string(), "--no-settings", "--folds", "5", "--seed", "3",
                                      "--json", "--param", "MinError=0.005", "--log-level", "3"});
    ASSERT_EQ(large.exitCode, 0) << large.err;
    EXPECT_TRUE(Contains(large.out, "\"AbsMinTreeRecords\":1,\"MinTreeRatio\":1e-07,\"MinError\":0.005,"))
        << large.out;
    EXPECT_TRUE(Contains(
        large.err, "С кросс-проверкой дерево растёт до конца: AbsMinTreeRecords=1, MinTreeRatio=1E-7\n"))
        << large.err;
}

// The factory with folds needs no test rows: it judges every attempt by its
// cross-validated error and cost, and the best list rebuilds the tree of that
// figure.
TEST(FactoryMode, FoldsJudgeEveryAttempt) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    PutFile(csv, GeneratedTable(900));
    const std::vector<std::string> common = {"--no-settings", "--seed", "21",        "--json",
                                             "--folds",       "4",      "--measure", "accuracy"};
    const TRunResult factory =
        dir.Run(Joined(Joined({"factory", csv.string(), "--attempts", "4", "--params-out", "best.txt",
                               "--vary", "AbsMinTreeRecords,MinError,TreeTimePress", "--log-level", "3"},
                              common),
                       ParamFlags(kGeneratedParams)));
    ASSERT_EQ(factory.exitCode, 0) << factory.err;
    EXPECT_TRUE(Contains(factory.err, "Попытка 4: ошибка кросс-проверки ")) << factory.err;
    const TRunResult build =
        dir.Run(Joined({"build", csv.string(), "--params", (dir.Work() / "best.txt").string()}, common));
    ASSERT_EQ(build.exitCode, 0) << build.err;
    PutFile(dir.Root() / "factory.out", factory.out);
    PutFile(dir.Root() / "build.json", build.out);
    EXPECT_EQ(CheckJson({"factory", (dir.Root() / "factory.out").string(),
                         (dir.Root() / "build.json").string(), "--measure", "accuracy", "--any-best"}),
              "")
        << factory.out;
}

}  // namespace
}  // namespace zelvan
