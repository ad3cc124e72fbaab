// Build, then predict with the tree written as data: every row gets the
// class of "TreeResult.py" and of the program's own measurement of the tree
// (its confusion matrix for the same rows), probabilities that sum to 1 and
// are the leaf's training counts, and the same lines whether the table is
// in the program's format or as a spreadsheet writes it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "CompiledTree.h"
#include "RunDir.h"
#include "TestFiles.h"
#include "export/TreeModel.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

using testing::CommandOutput;
using testing::PutFile;
using testing::ReadFile;
using testing::TRunDir;
using testing::TRunResult;
using testing::TRunSettings;
using testing::TTable;

const char* kPythonMain =
    "import struct, sys\n"
    "sys.path.insert(0, '.')\n"
    "import TreeResult\n"
    "for line in open(sys.argv[1]):\n"
    "    f = line.split()\n"
    "    row = [struct.unpack('<f', struct.pack('<I', int(b)))[0] for b in f[:-1]]\n"
    "    print(TreeResult.classify(row))\n";

struct TPredictCase {
    const char* name;
    int rows, inputs;
    unsigned seed;
    bool overflow;
    const char* deep;
    bool regression;
};

void PrintTo(const TPredictCase& c, std::ostream* os) { *os << c.name; }

const TPredictCase kPredictCases[] = {
    {"single_columns", 3000, 6, 1, false, "-1", false},
    {"products_and_quotients", 3000, 5, 2, false, "2", false},
    {"triples", 600, 4, 3, false, "4", false},
    {"overflowing_fields", 1500, 4, 4, true, "2", false},
    {"regression_splits", 2000, 4, 5, false, "-1", true},
};

std::vector<std::string> Params(const TPredictCase& c) {
    std::vector<std::string> params = {
        "AbsMinTreeRecords=5", "MinTreeRatio=0.001",          "MinError=0.005", "TreeTimePress=400",
        "EdgePenalty=0.1",     std::string("Deep=") + c.deep, "FastDeep=0"};
    if (c.regression)
        for (const char* p :
             {"MLR_use=1", "MLR_min_coll=40", "MLR_max_coll=100000", "MLR_level=3", "MLR_smart=250"})
            params.push_back(p);
    return params;
}

std::vector<std::string> CsvLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

// The key with its value, a number or an array, in a one-line JSON object.
std::string JsonPart(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos) return {};
    const std::size_t value = at + key.size() + 3;
    return json.substr(at, std::min(json.find(",\"", value), json.find('}', value)) - at);
}

// The table as a spreadsheet saves it: semicolons, decimal commas, the class
// first and the inputs in reverse order, a quoted field now and then, no
// cost row.
std::string SpreadsheetText(const TTable& t) {
    const auto line = [](const std::vector<std::string>& fields, std::size_t n) {
        std::string text = fields.back();
        for (std::size_t k = fields.size() - 1; k-- > 0;) {
            std::string field = fields[k];
            std::replace(field.begin(), field.end(), '.', ',');
            text += ";" + (n % 7 == k ? "\"" + field + "\"" : field);
        }
        return text + "\r\n";
    };
    std::string text = line(t.names, 99);
    for (std::size_t r = 0; r < t.rows.size(); ++r) text += line(t.rows[r], r);
    return text;
}

class Predict : public ::testing::TestWithParam<TPredictCase> {};

TEST_P(Predict, AnswersAsTheProgramAndThePythonExport) {
    const TPredictCase& c = GetParam();
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    const TTable table = testing::MakeTable(c.rows, c.inputs, c.seed, c.overflow);
    PutFile(csv, CsvText(table));
    TRunSettings settings;
    settings.params = Params(c);
    dir.WriteSettings(settings);
    const TRunResult build =
        dir.Run({"build", csv.string(), "--test-table", csv.string(), "--export", "pas,py,json", "--json"});
    ASSERT_EQ(build.exitCode, 0) << build.err;
    const fs::path work = dir.Work();
    if (c.regression) {
        ASSERT_NE(ReadFile(work / "TreeResult.pas").find(" < "), std::string::npos) << "no regression split";
    }

    const TRunResult predict =
        dir.Run({"predict", "TreeResult.json", csv.string(), "--proba", "--output", "rows.csv", "--json"});
    ASSERT_EQ(predict.exitCode, 0) << predict.err;
    EXPECT_NE(predict.out.find("\"rows\":" + std::to_string(table.rows.size()) + ",\"cost_row\":true"),
              std::string::npos)
        << predict.out;
    // The program's own measurement of the same rows.
    for (const char* key : {"confusion", "no_answer", "mean_cost", "accuracy_worst_class_twice"}) {
        const std::string part = JsonPart(predict.out, key);
        ASSERT_FALSE(part.empty()) << key << " in " << predict.out;
        EXPECT_NE(build.out.find(part), std::string::npos) << part << "\n" << build.out;
    }

    const std::vector<std::string> lines = CsvLines(ReadFile(work / "rows.csv"));
    ASSERT_EQ(lines.size(), table.rows.size() + 1);
    EXPECT_EQ(lines[0], "row,class,p_0,p_1,p_2,cost");

    // TreeResult.py on the rows as the table holds them; row 0 of rows.txt
    // is the training table's copy of the first example.
    PutFile(work / "rows.txt", testing::TrainingRowsText(table));
    PutFile(work / "check.py", kPythonMain);
    int status = 0;
    const std::vector<int> fromPython = testing::Answers(
        CommandOutput("cd '" + work.string() + "' && '" + ZELVAN_PYTHON3 + "' check.py rows.txt", status));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(fromPython.size(), table.rows.size() + 1);

    const TTreeModel model = ReadTreeJson(ReadFile(work / "TreeResult.json"));
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const std::vector<std::string> f = Fields(lines[r + 1]);
        ASSERT_EQ(f.size(), 6u) << lines[r + 1];
        EXPECT_EQ(f[0], std::to_string(r + 1));
        EXPECT_EQ(f[1].empty() ? -1 : std::stoi(f[1]), fromPython[r + 1]) << "row " << r + 1;
        std::vector<float> x;
        for (std::size_t k = 0; k + 1 < table.rows[r].size(); ++k) {
            bool bad = false;
            x.push_back(CsvFieldValue(table.rows[r][k], bad));
        }
        std::int64_t cost = 0;
        const TTreeLeaf& leaf = model.Classify(x.data(), cost);
        std::int64_t total = 0;
        for (const std::int64_t n : leaf.rows) total += n;
        double sum = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const double p = std::strtod(f[2 + k].c_str(), nullptr);
            sum += p;
            EXPECT_EQ(p, static_cast<double>(leaf.rows[k]) / static_cast<double>(total)) << lines[r + 1];
        }
        EXPECT_NEAR(sum, 1.0, 1e-12) << lines[r + 1];
        EXPECT_EQ(f[5], std::to_string(cost));
        if (HasFailure()) return;
    }

    // The same rows as a spreadsheet saves them give the same lines.
    const fs::path sheet = dir.Data() / "sheet.csv";
    PutFile(sheet, SpreadsheetText(table));
    const TRunResult again = dir.Run({"predict", "TreeResult.json", sheet.string(), "--proba"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, ReadFile(work / "rows.csv"));
}

INSTANTIATE_TEST_SUITE_P(Tables, Predict, ::testing::ValuesIn(kPredictCases),
                         [](const ::testing::TestParamInfo<TPredictCase>& info) { return info.param.name; });

// A spreadsheet's table with text classes, imported, built and predicted
// from as it was saved: the lines name the classes, the probabilities take
// their names, and the figures of its rows are the build's for the same rows.
// The user's own table, as the import read it: a renamed column and one of
// text go by their old names and values.
TEST(PredictNames, ImportBuildPredictSpeaksInClassNames) {
    TRunDir dir;
    std::string sheet = "petal length;\"shade\";kind\r\n";
    for (int r = 0; r < 300; ++r) {
        const int a = (r * 37) % 100, b = (r * 61) % 100;
        const char* kind = a < 30 ? "small" : (b < 50 ? "mid, wide" : "large");
        sheet += std::to_string(a) + "," + std::to_string(r % 10) + ";" + (b < 50 ? "dark" : "light") +
                 ";\"" + kind + "\"\r\n";
    }
    const fs::path in = dir.Data() / "sheet.csv";
    const fs::path table = dir.Data() / "table.csv";
    PutFile(in, sheet);
    TRunSettings settings;
    settings.params = Params(kPredictCases[0]);
    dir.WriteSettings(settings);
    const TRunResult import = dir.Run({"import", in.string(), table.string()});
    ASSERT_EQ(import.exitCode, 0) << import.err;
    const TRunResult build =
        dir.Run({"build", table.string(), "--test-table", table.string(), "--export", "json", "--json"});
    ASSERT_EQ(build.exitCode, 0) << build.err;
    const TRunResult predict =
        dir.Run({"predict", "TreeResult.json", in.string(), "--proba", "--output", "rows.csv", "--json"});
    ASSERT_EQ(predict.exitCode, 0) << predict.err;
    EXPECT_NE(predict.out.find("\"rows\":300,\"cost_row\":false"), std::string::npos) << predict.out;
    const std::string tree = ReadFile(dir.Work() / "TreeResult.json");
    EXPECT_NE(tree.find("\"name\":\"petal_length\",\"source_name\":\"petal length\""), std::string::npos);
    EXPECT_NE(tree.find("\"codes\":[\"dark\",\"light\"]"), std::string::npos);
    for (const char* key : {"confusion", "no_answer", "mean_cost"}) {
        const std::string part = JsonPart(predict.out, key);
        EXPECT_NE(build.out.find(part), std::string::npos) << part << "\n" << build.out;
    }
    const std::vector<std::string> lines = CsvLines(ReadFile(dir.Work() / "rows.csv"));
    ASSERT_EQ(lines.size(), 301u);
    EXPECT_EQ(lines[0], "row,class,p_large,\"p_mid, wide\",p_small,cost");
    std::size_t named = 0;
    for (std::size_t r = 1; r < lines.size(); ++r)
        for (const char* name : {",large,", ",\"mid, wide\",", ",small,"})
            named += lines[r].find(name) != std::string::npos;
    EXPECT_EQ(named, 300u);
}

// A budget below every split writes the tree of no split: every row gets
// the training rows' majority class, with their shares.
TEST(PredictNoSplit, EveryRowGetsTheMajorityClass) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    const TTable table = testing::MakeTable(300, 3, 11, false);
    PutFile(csv, CsvText(table));
    TRunSettings settings;
    settings.params = Params(kPredictCases[0]);
    dir.WriteSettings(settings);
    const TRunResult build = dir.Run({"build", csv.string(), "--budget", "0.001", "--export", "json,py"});
    ASSERT_EQ(build.exitCode, 0) << build.err;
    const TRunResult predict =
        dir.Run({"predict", "TreeResult.json", csv.string(), "--proba", "--output", "rows.csv"});
    ASSERT_EQ(predict.exitCode, 0) << predict.err;
    std::map<std::string, int> counts;
    for (std::size_t r = 0; r < table.rows.size(); ++r) ++counts[table.rows[r].back()];
    // The training rows count the copy of the first example, as the build does.
    ++counts[table.rows.front().back()];
    const auto majority = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
    const std::vector<std::string> lines = CsvLines(ReadFile(dir.Work() / "rows.csv"));
    ASSERT_EQ(lines.size(), table.rows.size() + 1);
    const std::string answer = lines[1].substr(lines[1].find(','));
    EXPECT_TRUE(answer.starts_with("," + majority->first + ",")) << lines[1];
    for (std::size_t r = 1; r < lines.size(); ++r) {
        EXPECT_EQ(lines[r].substr(lines[r].find(',')), answer) << "row " << r;
        EXPECT_TRUE(lines[r].ends_with(",0")) << lines[r];  // nothing is read
    }
    // Nor does any column matter.
    EXPECT_NE(ReadFile(dir.Work() / "TreeResult.json").find("\"importance\":0,\"path_share\":0}]"),
              std::string::npos);
}

// What predict refuses, and that a file named by --output stays as it was.
TEST(PredictRefusals, NameTheFaultAndKeepTheOutput) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    const TTable table = testing::MakeTable(400, 3, 7, false);
    PutFile(csv, CsvText(table));
    TRunSettings settings;
    settings.params = Params(kPredictCases[0]);
    dir.WriteSettings(settings);
    ASSERT_EQ(dir.Run({"build", csv.string(), "--export", "json", "--quiet"}).exitCode, 0);
    PutFile(dir.Work() / "old.csv", "kept");
    PutFile(dir.Data() / "no-x1.csv", "x0,x2,class\r\n1,2,0\r\n");
    PutFile(dir.Data() / "text.csv", "x0,x1,x2\r\n1,abc,2\r\n");
    PutFile(dir.Work() / "format2.json", "{\"format\":2}");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"predict", "TreeResult.json", (dir.Data() / "no-x1.csv").string(), "--output", "old.csv"},
         1,
         "no column \"x1\", which the tree reads"},
        {{"predict", "TreeResult.json", (dir.Data() / "text.csv").string(), "--output", "old.csv"},
         1,
         "text.csv, line 2: \"abc\" is no number"},
        {{"predict", "format2.json", csv.string(), "--output", "old.csv"},
         1,
         "format 2 (this program reads format 1)"},
        {{"predict", "TreeResult.json", csv.string(), "--json"},
         2,
         "name the predictions' file with --output"},
        {{"predict", "TreeResult.json"}, 2, "predict takes the tree and the table"},
    };
    for (const auto& k : cases) {
        const TRunResult run = dir.Run(k.args);
        EXPECT_EQ(run.exitCode, k.status) << run.err;
        EXPECT_NE(run.err.find(k.message), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(dir.Work() / "old.csv"), "kept");
    }
}

}  // namespace
}  // namespace zelvan
