// Runs the real program unattended ("-autostart") and checks the files it
// leaves behind, each run in a directory of its own (RunDir.h).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RunDir.h"
#include "TestFiles.h"
#include "base/NumberText.h"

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

// Builds whose whole result file was worked out by hand. Row 0 of the table
// is a copy of the first example, so the root of a table of n examples holds
// n + 1 rows and the first example counts twice.
//
// cheap-column.csv: a costs 1, b costs 40; 21 rows (8 of class 0, 7 of
// class 1, 6 of class 2). MinTreeRecords = round(21 x 0.05) + 1 = 2.
// Scores are impurity + sqrt(rows / 20) x cost / 100 + edge term.
//  - Root: a<0.9 leaves {8 x 0, 1 x 1} | {6 x 1, 6 x 2}: impurity 70/189 =
//    0.370, cost 0.010, score 0.381. b<15 is purer, {8, 7, 0} | {0, 0, 6}:
//    0.356, but its cost term 0.410 makes 0.765; a wins. The threshold is
//    the single-precision 0.9 written with 15 digits.
//  - Less side, 9 rows: a<0.5 gives {5 x 0} | {1 x 1, 3 x 0}, 1/6 + 0.007
//    against b's 1/9 + 0.268. Its less side is pure, a leaf; its greater
//    side (4 rows) can only be cut so that the class-1 row stands alone, one
//    row is not above AbsMinTreeRecords 2, so the split is refused and both
//    answers are 0.
//  - Greater side, 12 rows: b<15 is pure, score 0.310; a's best cut takes
//    the lowest row alone (impurity 5/11, edge term 0.1), 0.562. Two pure
//    leaves, 1 and 2.
//  - Folding: the refused node folds into its parent (share 3/4), which then
//    answers 0 on both sides and folds into the root with share 8/9.
//    Correct: 5 + 3 + 6 + 6 = 20 of 21. Mean cost (1 x 21 + 40 x 12) / 21.
//
// quotient.csv, Deep 2: x and y cost 1 each, 13 rows, class 1 exactly where
// x > y. No single column, square or product comes below impurity 0.3;
// x/(0.01+abs(y)) puts the six class-0 rows (values 0.25..0.89) below the
// seven class-1 rows (1.12..3.98): impurity 0, cost term
// sqrt(13/12) x 2 / 400 = 0.005, cut at 5 of 12, no edge term. The threshold
// is 9 / 8.01 in double precision; two pure leaves; mean cost 2.
struct THandChecked {
    const char* table;     // fixture CSV
    const char* expected;  // fixture with the whole "TreeResult.pas"
    std::vector<std::string> params;
    bool useDat;
};

const std::vector<THandChecked> kHandChecked = {
    {"cheap-column.csv", "cheap-column.pas", CheapColumnParams(), false},
    // The binary twin of the table must give the very same tree.
    {"cheap-column.csv", "cheap-column.pas", CheapColumnParams(), true},
    {"quotient.csv",
     "quotient.pas",
     {"AbsMinTreeRecords=1", "MinTreeRatio=0.001", "MinError=0.005", "TreeTimePress=400", "EdgePenalty=0.1",
      "Deep=2", "FastDeep=0"},
     false},
};

void PrintTo(const THandChecked& c, std::ostream* os) { *os << c.expected << (c.useDat ? " with DAT" : ""); }

class HandCheckedBuild : public ::testing::TestWithParam<THandChecked> {};

TEST_P(HandCheckedBuild, WritesTheExpectedResultFile) {
    const THandChecked& c = GetParam();
    TRunDir dir;
    const fs::path csv = dir.Data() / c.table;
    PutFile(csv, Fixture(c.table));
    TRunSettings settings;
    settings.params = c.params;
    settings.useDat = c.useDat;
    dir.WriteSettings(settings);

    const TRunResult run = dir.Run({"-autostart", csv.string()});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir.Work() / "TreeResult.pas"), Fixture(c.expected));
    EXPECT_FALSE(fs::exists(dir.Work() / "TreeResult.pas1.bak"));
    EXPECT_FALSE(fs::exists(dir.Data() / "TreeResult.pas"));
    fs::path dat = csv;
    dat.replace_extension(".dat");
    EXPECT_EQ(fs::exists(dat), c.useDat);
}

INSTANTIATE_TEST_SUITE_P(Tables, HandCheckedBuild, ::testing::ValuesIn(kHandChecked),
                         [](const ::testing::TestParamInfo<THandChecked>& info) {
                             std::string name = fs::path(info.param.table).stem().string();
                             for (char& ch : name) {
                                 if (ch == '-') ch = '_';
                             }
                             return name + (info.param.useDat ? "_dat" : "");
                         });

TEST(AutostartRun, KeepsTwoGenerationsOfBackups) {
    TRunDir dir;
    const fs::path csv = dir.AddFixture("cheap-column.csv");
    const fs::path result = dir.Work() / "TreeResult.pas";
    PutFile(result, "older result");

    // Each run shows its own EdgePenalty in the parameter line, so the
    // generations can be told apart.
    std::vector<std::string> written;
    for (const char* edge : {"0.1", "0.2", "0.3"}) {
        TRunSettings settings;
        settings.params = CheapColumnParams(edge);
        settings.backupCount = 2;
        dir.WriteSettings(settings);
        const TRunResult run = dir.Run({"-autostart", csv.string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        written.push_back(ReadFile(result));
        EXPECT_NE(written.back().find(std::string("EdgePenalty=") + edge + " }"), std::string::npos);
    }

    EXPECT_EQ(ReadFile(result), written[2]);
    EXPECT_EQ(ReadFile(dir.Work() / "TreeResult.pas1.bak"), written[1]);
    EXPECT_EQ(ReadFile(dir.Work() / "TreeResult.pas2.bak"), written[0]);
    EXPECT_FALSE(fs::exists(dir.Work() / "TreeResult.pas3.bak"));
}

TEST(AutostartRun, TestShareLineComesFirstAndCommandLinePathIsSaved) {
    TRunDir dir;
    const fs::path csv = dir.AddFixture("cheap-column.csv");
    TRunSettings settings;
    settings.params = CheapColumnParams();
    settings.testSize = 30;
    settings.fileName = (dir.Data() / "earlier.csv").string();
    dir.WriteSettings(settings);

    const TRunResult run = dir.Run({"-autostart", csv.string()});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream text(ReadFile(dir.Work() / "TreeResult.pas"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 3u);
    const std::string& first = lines[0];
    const std::string head = "{Правильных ";
    const std::string tail = " (на независимой выборке) }\r";
    ASSERT_TRUE(first.starts_with(head) && first.ends_with(tail) && first.size() > head.size() + tail.size())
        << first;
    const auto share = ParseReal(first.substr(head.size(), first.size() - head.size() - tail.size()));
    ASSERT_TRUE(share.has_value()) << first;
    EXPECT_GE(*share, 0.0);
    EXPECT_LE(*share, 1.0);
    // Then the export as usual. Rows 0..20 (20 examples and the copy of the
    // first) split at 20 x 70 / 100 = 14: rows 0..13 stay for training.
    EXPECT_TRUE(lines[1].starts_with("{Time ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("{ Число правильных ")) << lines[2];
    EXPECT_NE(lines[2].find(" из 14, "), std::string::npos) << lines[2];

    const std::string saved = ReadFile(dir.SettingsFile());
    EXPECT_NE(saved.find("\r\nFileName=" + csv.string() + "\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\nTestSize=30\r\n"), std::string::npos) << saved;
}

TEST(AutostartRun, StopSignalEndsTheBuildWithoutAResult) {
    TRunDir dir;
    // Large enough that pairs and triples of columns keep the build busy for
    // seconds after the load.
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
    const fs::path csv = dir.Data() / "big.csv";
    PutFile(csv, table);
    TRunSettings settings;
    settings.params = {"AbsMinTreeRecords=2",  "MinTreeRatio=1E-7", "MinError=1E-7",
                       "TreeTimePress=900000", "EdgePenalty=1E-8",  "Deep=4",
                       "FastDeep=-1"};
    dir.WriteSettings(settings);

    const TRunResult run = dir.Run({"-autostart", csv.string()}, "Число строк 60000");

    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_FALSE(fs::exists(dir.Work() / "TreeResult.pas"));
    const std::string log = ReadFile(dir.LogFile());
    EXPECT_EQ(log.find("Файл TreeResult.pas записан!"), std::string::npos) << log;
    EXPECT_EQ(log.find("Подбор завершен!"), std::string::npos) << log;
    // Closing saved the settings.
    EXPECT_NE(ReadFile(dir.SettingsFile()).find("\r\nFileName=" + csv.string() + "\r\n"), std::string::npos);
}

// The lines of a text file, each without its CR LF; a line without one fails.
std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "no CR LF at the end of: " << text.substr(at);
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// A cache line without its KillTime (the last number), and the KillTime.
std::string WithoutKillTime(const std::string& line) { return line.substr(0, line.rfind(' ')); }
std::string KillTimeOf(const std::string& line) { return line.substr(line.rfind(' ') + 1); }

// Two starts with "Cached" on cheap-column.csv. The first finds no cache and
// remembers its four nodes: the root (21 rows), its less child (9), that
// child's greater side (4, its split refused) and the root's greater child
// (12), each with the column it split on and life 99 after the save. The
// second start's root finds its own entry (similarity 1, above the 0.92 its
// 21 rows ask for), tries column a from it and skips the full search. The
// other nodes have 13 rows or fewer, for which no similarity is enough: they
// search every column and remember themselves again. So the file then holds
// the four old entries, the root's refreshed (99) and the others one save
// older (98), followed by three new entries equal to the old ones but for
// life 99. The tree is the hand-checked one both times.
TEST(AutostartRun, CachedStartsRememberAndReuseSplits) {
    TRunDir dir;
    const fs::path csv = dir.AddFixture("cheap-column.csv");
    TRunSettings settings;
    settings.params = CheapColumnParams();
    settings.cached = true;
    settings.logLevel = 1;
    dir.WriteSettings(settings);
    const fs::path cache = dir.Data() / "cheap-column.cache";

    ASSERT_EQ(dir.Run({"-autostart", csv.string()}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir.Work() / "TreeResult.pas"), Fixture("cheap-column.pas"));
    const std::vector<std::string> first = CrLfLines(ReadFile(cache));
    ASSERT_EQ(first.size(), 4u) << ReadFile(cache);
    std::vector<std::string> cols;
    for (const std::string& line : first) {
        EXPECT_TRUE(line.starts_with("10 ")) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 12) << line;
        EXPECT_EQ(KillTimeOf(line), "99") << line;
        const std::string rest = WithoutKillTime(line);
        cols.push_back(rest.substr(rest.rfind(' ') + 1));
    }
    // The cheap a everywhere but on the root's greater child, where b is pure.
    EXPECT_EQ(cols, std::vector<std::string>({"0", "0", "0", "1"}));
    EXPECT_FALSE(fs::exists(dir.Data() / "cheap-column.cache1.bak"));
    const std::string firstLog = ReadFile(dir.LogFile());
    EXPECT_EQ(firstLog.find("Из кэша получили"), std::string::npos);

    ASSERT_EQ(dir.Run({"-autostart", csv.string()}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir.Work() / "TreeResult.pas"), Fixture("cheap-column.pas"));
    const std::string log = ReadFile(dir.LogFile());
    EXPECT_NE(log.find("#0 Из кэша получили BestEntrop=", firstLog.size()), std::string::npos) << log;
    const std::vector<std::string> second = CrLfLines(ReadFile(cache));
    ASSERT_EQ(second.size(), 7u) << ReadFile(cache);
    const char* killTimes[] = {"99", "98", "98", "98", "99", "99", "99"};
    for (std::size_t i = 0; i < 7; ++i) {
        const std::string& old = first[i < 4 ? i : i - 3];
        EXPECT_EQ(WithoutKillTime(second[i]), WithoutKillTime(old)) << i;
        EXPECT_EQ(KillTimeOf(second[i]), killTimes[i]) << i;
    }
    std::string firstText;
    for (const std::string& line : first) firstText += line + "\r\n";
    EXPECT_EQ(ReadFile(dir.Data() / "cheap-column.cache1.bak"), firstText);
}

// A damaged cache is reported and left out: the run builds as without one,
// ends with status 0, and writes a fresh cache, keeping the damaged file as
// its backup.
TEST(AutostartRun, ADamagedCacheIsReportedAndReplaced) {
    TRunDir dir;
    const fs::path csv = dir.AddFixture("cheap-column.csv");
    TRunSettings settings;
    settings.params = CheapColumnParams();
    settings.cached = true;
    dir.WriteSettings(settings);
    const fs::path cache = dir.Data() / "cheap-column.cache";
    const std::string damaged = "10 1 2 3 4 5 6 7 8 9 10 0 50\r\n10 1 2 x 4 5 6 7 8 9 10 0 50\r\n";
    PutFile(cache, damaged);

    const TRunResult run = dir.Run({"-autostart", csv.string()});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string reported = "Ошибка в файле кэша " + cache.string() + ", строка 2";
    EXPECT_NE(run.err.find(reported), std::string::npos) << run.err;
    EXPECT_NE(ReadFile(dir.LogFile()).find(reported), std::string::npos);
    EXPECT_EQ(ReadFile(dir.Work() / "TreeResult.pas"), Fixture("cheap-column.pas"));
    EXPECT_EQ(CrLfLines(ReadFile(cache)).size(), 4u) << ReadFile(cache);
    EXPECT_EQ(ReadFile(dir.Data() / "cheap-column.cache1.bak"), damaged);
}

// regression-sum.csv: 80 rows of a, b and c in [0, 1] (cost 1 each), class 1
// where a + b + c > 1.5. No column, product or quotient separates the
// classes; a linear expression over all three does, so the root (81 rows,
// between MLR_min_coll 40 and MLR_max_coll 120) splits on one, and the
// three-column list goes to table.MLRCache. A second start reads that file
// and refits the list before its own search.
TEST(AutostartRun, RegressionSplitWinsAndItsListIsUsedAgain) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    PutFile(csv, Fixture("regression-sum.csv"));
    TRunSettings settings;
    settings.params = {"AbsMinTreeRecords=2", "MinTreeRatio=0.05", "MinError=0.005", "TreeTimePress=400",
                       "EdgePenalty=0.1",     "Deep=-1",           "FastDeep=10",    "MLR_use=1",
                       "MLR_min_coll=40",     "MLR_max_coll=120",  "MLR_level=3",    "MLR_smart=250"};
    dir.WriteSettings(settings);
    const fs::path cache = dir.Data() / "table.MLRCache";

    const TRunResult first = dir.Run({"-autostart", csv.string()});

    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string log = ReadFile(dir.LogFile());
    EXPECT_NE(log.find("Файла кэша нет " + cache.string()), std::string::npos) << log;
    EXPECT_EQ(log.find("Удачно использовали MLR кэш"), std::string::npos) << log;
    const std::string tree = ReadFile(dir.Work() / "TreeResult.pas");
    // The root's rule: "<coefficient>*a", b and c in some order, the constant, " < ".
    const std::size_t rule = tree.find("\r\nif (");
    ASSERT_NE(rule, std::string::npos) << tree;
    const std::string firstRule = tree.substr(rule + 6, tree.find(") then", rule) - rule - 6);
    for (const char* column : {"*a", "*b", "*c", " < "}) {
        EXPECT_NE(firstRule.find(column), std::string::npos) << firstRule;
    }
    const std::string cached = ReadFile(cache);
    EXPECT_TRUE(cached.size() == 7 && cached.ends_with("\r\n")) << cached;
    for (const char* column : {"0", "1", "2"}) EXPECT_NE(cached.find(column), std::string::npos) << cached;

    const TRunResult second = dir.Run({"-autostart", csv.string()});

    ASSERT_EQ(second.exitCode, 0) << second.err;
    const std::string secondLog = ReadFile(dir.LogFile()).substr(log.size());
    EXPECT_NE(secondLog.find("Удачно использовали MLR кэш №0"), std::string::npos) << secondLog;
    EXPECT_EQ(ReadFile(dir.Work() / "TreeResult.pas"), tree);
    // Merged with what was on disk: the same list once, the former file as
    // the first backup.
    EXPECT_EQ(ReadFile(cache), cached);
    EXPECT_EQ(ReadFile(fs::path(cache.string() + "1.bak")), cached);
}

// Inputs the load refuses: the run ends with status 1, the reason in the log
// and on standard error, followed by the run's "Error: " line, and no result.
struct TRefusedInput {
    const char* name;
    const char* csvText;  // nullptr: the file does not exist
    const char* reason;
    bool reasonNamesFile;  // the reason ends with the CSV path
    int testSize = 0;      // the test share in percent
};

// 50 examples: with row 0, 51 rows, and a test share of 99 % takes them all.
// (Lines under five characters would be skipped.)
std::string FiftyExamples() {
    std::string text = "a,cls\n1.0,1\n";
    for (int i = 0; i < 50; ++i) text += std::to_string(i) + ".5," + std::to_string(i % 2) + "\n";
    return text;
}
const std::string kFiftyExamples = FiftyExamples();

const std::vector<TRefusedInput> kRefusedInputs = {
    {"missing", nullptr, "Не найден файл: ", true},
    {"tiny", "a,b\n", "Размер файла слишком мал. ", true},
    {"bad_class", "a,cls\n1.0,1\n1.0,0\n2.0,300\n3.0,1\n", "Error: В строке 4 файла ", true},
    // The class read as zeros would give a tree that is always right.
    {"text_class", "a,cls\n1.0,1\n1.0,yes\n2.0,no\n3.0,yes\n", "Error: В строке 3 файла ", true},
    // No input column: the build would have no candidate to split on.
    {"one_column", "a;b;cls\n1;1;1\n1;2;0\n2;3;1\n", "Error: В строке 1 файла ", true},
    {"no_training_rows", kFiftyExamples.c_str(),
     "Error: Для обучения осталось 0 строк из 51 при тестовой выборке 99 %; уменьшите тестовую выборку",
     false, 99},
};

void PrintTo(const TRefusedInput& c, std::ostream* os) { *os << c.name; }

class RefusedInput : public ::testing::TestWithParam<TRefusedInput> {};

TEST_P(RefusedInput, EndsWithStatusOneAndTheReasonLogged) {
    const TRefusedInput& c = GetParam();
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    if (c.csvText) PutFile(csv, c.csvText);
    // A path on the command line that names no file is not taken; the run
    // falls back on the file named in the settings.
    TRunSettings settings;
    settings.params = CheapColumnParams();
    settings.fileName = csv.string();
    settings.testSize = c.testSize;
    dir.WriteSettings(settings);

    const TRunResult run = dir.Run({"-autostart", csv.string()});

    EXPECT_EQ(run.exitCode, 1);
    const std::string reason = std::string(c.reason) + (c.reasonNamesFile ? csv.string() : "");
    const std::string log = ReadFile(dir.LogFile());
    const std::size_t at = log.find(reason);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find("Error: ", at), std::string::npos) << log;
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.Work() / "TreeResult.pas"));
    // Nothing is written beside the table either.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.Data()))
        EXPECT_EQ(entry.path(), csv) << "written: " << entry.path();
    // The error stays on screen for five seconds before the window closes,
    // and closing saves the settings.
    EXPECT_GE(run.seconds, 5.0);
    EXPECT_NE(ReadFile(dir.SettingsFile()).find("\r\nHeight="), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Loads, RefusedInput, ::testing::ValuesIn(kRefusedInputs),
                         [](const ::testing::TestParamInfo<TRefusedInput>& info) { return info.param.name; });

}  // namespace
}  // namespace zelvan
