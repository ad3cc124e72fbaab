// "TreeResult.pas" is code that other programs compile. Each case builds a
// table with the real program, compiles the result with Free Pascal as the
// body of a function whose parameters are the columns, declared Double, and
// runs that function over the training rows as the table holds them: each
// value the decimal text rounded once to single precision. The compiled
// function must classify exactly as many rows correctly as the file's own
// line "{ Число правильных C из N ... }" says.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "CompiledTree.h"
#include "RunDir.h"
#include "TestFiles.h"
#include "base/NumberText.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

using testing::MakeTable;
using testing::PutFile;
using testing::ReadFile;
using testing::RunPascalTree;
using testing::TRunDir;
using testing::TRunResult;
using testing::TRunSettings;
using testing::TTable;

struct TPascalCase {
    const char* name;
    int rows, inputs;
    unsigned seed;
    bool overflow;
    std::vector<std::string> params;
    std::string budget = {};  // "Бюджет"; none when empty
};

void PrintTo(const TPascalCase& c, std::ostream* os) { *os << c.name; }

// Peer-like: leaves of 19 rows or more, impurity alone decides.
const std::vector<std::string> kPeerLike = {
    "AbsMinTreeRecords=18", "MinTreeRatio=1E-4", "MinError=1E-7", "TreeTimePress=900000",
    "EdgePenalty=1E-8",     "Deep=-1",           "FastDeep=0"};

std::vector<std::string> Depth(const char* deep) {
    return {"AbsMinTreeRecords=5", "MinTreeRatio=0.001",        "MinError=0.005", "TreeTimePress=400",
            "EdgePenalty=0.1",     std::string("Deep=") + deep, "FastDeep=0"};
}

const std::vector<TPascalCase> kPascalCases = {
    {"single_columns_peer_like", 5000, 6, 1, false, kPeerLike},
    {"products_and_quotients", 3000, 5, 2, false, Depth("2")},
    {"triples", 600, 4, 3, false, Depth("4")},
    {"overflowing_fields", 1500, 4, 4, true, Depth("2")},
    // A tree of the pruning sequence: its accuracy line is recomputed for it.
    {"pruned_to_a_budget", 3000, 5, 2, false, Depth("2"), "6"},
};

class PascalCompile : public ::testing::TestWithParam<TPascalCase> {};

TEST_P(PascalCompile, CompiledTreeClassifiesAsItsFileClaims) {
    const TPascalCase& c = GetParam();
    const TTable table = MakeTable(c.rows, c.inputs, c.seed, c.overflow);
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    PutFile(csv, CsvText(table));
    TRunSettings settings;
    settings.params = c.params;
    settings.budget = c.budget;
    dir.WriteSettings(settings);
    const TRunResult run = dir.Run({"-autostart", csv.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::string tree = ReadFile(dir.Work() / "TreeResult.pas");
    std::smatch claim;
    ASSERT_TRUE(std::regex_search(tree, claim, std::regex("Число правильных ([0-9]+) из ([0-9]+),"))) << tree;
    EXPECT_EQ(std::stoi(claim[2]), c.rows + 1);
    // Every threshold is a finite number (the comments may show infinities).
    std::size_t rules = 0;
    for (std::size_t pos = 0; (pos = tree.find("\nif (", pos)) != std::string::npos; ++pos) {
        const std::size_t end = tree.find(") then", pos);
        const std::size_t sign = tree.rfind('<', end);
        const std::optional<double> threshold = ParseReal(tree.substr(sign + 1, end - sign - 1));
        EXPECT_TRUE(threshold && std::isfinite(*threshold)) << tree.substr(pos + 1, end + 6 - pos - 1);
        ++rules;
    }
    EXPECT_GT(rules, 3u);

    PutFile(dir.Work() / "rows.txt", testing::TrainingRowsText(table));
    std::string error;
    const std::vector<int> answers = RunPascalTree(dir.Work(), table, tree, error);
    ASSERT_EQ(error, "");
    const std::vector<int> classes = testing::TrainingClasses(table);
    ASSERT_EQ(answers.size(), classes.size());
    int good = 0;
    for (std::size_t r = 0; r < classes.size(); ++r) good += answers[r] == classes[r];
    EXPECT_EQ(good, std::stoi(claim[1]));
}

INSTANTIATE_TEST_SUITE_P(Tables, PascalCompile, ::testing::ValuesIn(kPascalCases),
                         [](const ::testing::TestParamInfo<TPascalCase>& info) { return info.param.name; });

// A budget below every split writes the tree of no split: its one statement
// compiles as a function body and answers the majority class for every row.
TEST(PascalCompileNoSplit, TheTreeOfNoSplitAnswersItsClassForEveryRow) {
    const std::string csvText = testing::Fixture("cheap-column.csv");
    const TTable table = testing::TableOfCsv(csvText);
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    PutFile(csv, csvText);
    TRunSettings settings;
    settings.params = testing::CheapColumnParams();
    settings.budget = "0.5";
    dir.WriteSettings(settings);
    const TRunResult run = dir.Run({"-autostart", csv.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string tree = ReadFile(dir.Work() / "TreeResult.pas");
    ASSERT_EQ(tree.find("if ("), std::string::npos) << tree;

    PutFile(dir.Work() / "rows.txt", testing::TrainingRowsText(table));
    std::string error;
    const std::vector<int> answers = RunPascalTree(dir.Work(), table, tree, error);
    ASSERT_EQ(error, "");
    const std::vector<int> classes = testing::TrainingClasses(table);
    ASSERT_EQ(answers.size(), classes.size());
    EXPECT_EQ(std::count(answers.begin(), answers.end(), 0), static_cast<std::ptrdiff_t>(answers.size()));
    EXPECT_EQ(std::count(classes.begin(), classes.end(), 0), 8);
}

}  // namespace
}  // namespace zelvan
