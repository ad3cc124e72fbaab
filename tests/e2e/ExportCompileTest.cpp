// "TreeResult.c" and "TreeResult.py" decide every row as the program does
// when it measures the tree. Each case builds a tree with the real program,
// the "C" and "Python" options on and the table itself as the test table;
// the C file must compile with gcc -Wall -Werror, the Python file must run
// with the system's python3 importing nothing but struct, both must give the
// same answer for every row as the table holds it, and those answers must
// make the confusion matrix the program reports for the table's rows. The
// class shares of zelvan_tree_proba and predict_proba must sum to 1, agree
// to the bit, and be the shares of the training rows at each leaf.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CompiledTree.h"
#include "RunDir.h"
#include "TestFiles.h"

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

std::string CMain(std::size_t inputs) {
    const std::string n = std::to_string(inputs);
    return "#include <stdio.h>\n#include <string.h>\n"
           "int zelvan_tree_classify(const double *x);\n"
           "int main(int argc, char **argv) {\n"
           "    FILE *f = argc > 1 ? fopen(argv[1], \"r\") : NULL;\n"
           "    double x[" +
           n +
           "]; unsigned bits; float v; int cls, k;\n"
           "    if (!f) return 2;\n"
           "    for (;;) {\n"
           "        for (k = 0; k < " +
           n +
           "; ++k) {\n"
           "            if (fscanf(f, \"%u\", &bits) != 1) return 0;\n"
           "            memcpy(&v, &bits, sizeof v); x[k] = v;\n"
           "        }\n"
           "        if (fscanf(f, \"%d\", &cls) != 1) return 3;\n"
           "        printf(\"%d\\n\", zelvan_tree_classify(x));\n"
           "    }\n}\n";
}

// As CMain, writing zelvan_tree_proba's class and shares: "class p0 p1 ...".
std::string CProbaMain(std::size_t inputs, std::size_t classes) {
    std::string main = CMain(inputs);
    const auto replace = [&main](const std::string& from, const std::string& to) {
        main.replace(main.find(from), from.size(), to);
    };
    const std::string n = std::to_string(classes);
    replace("int zelvan_tree_classify(const double *x);",
            "int zelvan_tree_proba(const double *x, double *p);");
    replace("int cls, k;", "int cls, k; double p[" + n + "];");
    replace("printf(\"%d\\n\", zelvan_tree_classify(x));",
            "printf(\"%d\", zelvan_tree_proba(x, p));\n"
            "        for (k = 0; k < " +
                n + "; ++k) printf(\" %.17g\", p[k]);\n        printf(\"\\n\");");
    return main;
}

const char* kPythonMain =
    "import struct, sys\n"
    "sys.path.insert(0, '.')\n"
    "import TreeResult\n"
    "for line in open(sys.argv[1]):\n"
    "    f = line.split()\n"
    "    row = [struct.unpack('<f', struct.pack('<I', int(b)))[0] for b in f[:-1]]\n"
    "    print(TreeResult.classify(row))\n";

const char* kPythonProbaMain =
    "import struct, sys\n"
    "sys.path.insert(0, '.')\n"
    "import TreeResult\n"
    "print('|'.join(TreeResult.CLASS_NAMES))\n"
    "for line in open(sys.argv[1]):\n"
    "    f = line.split()\n"
    "    row = [struct.unpack('<f', struct.pack('<I', int(b)))[0] for b in f[:-1]]\n"
    "    print(TreeResult.classify(row), ' '.join(repr(p) for p in TreeResult.predict_proba(row)))\n";

// One line of the probability programs: the class, then the shares.
struct TProbaLine {
    int cls = 0;
    std::vector<double> p;
};

std::vector<TProbaLine> ProbaLines(const std::string& out) {
    std::vector<TProbaLine> lines;
    std::istringstream in(out);
    for (std::string text; std::getline(in, text);) {
        std::istringstream fields(text);
        TProbaLine line;
        fields >> line.cls;
        for (double p; fields >> p;) line.p.push_back(p);
        lines.push_back(line);
    }
    return lines;
}

const char* kLabels = "[classes]\r\nno\r\nit's \\\\ yes\r\nmaybe\r\n[columns]\r\nx y=x_y\r\n";
const std::vector<std::string> kClassNames = {"no", "it's \\ yes", "maybe"};

struct TExportCase {
    const char* name;
    const char* fixture;  // a fixture table, or nullptr for a generated one
    int rows, inputs;
    unsigned seed;
    bool overflow;
    std::vector<std::string> params;
    std::string budget = {};  // "Бюджет"; none when empty
};

void PrintTo(const TExportCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> Depth(const char* deep) {
    return {"AbsMinTreeRecords=5", "MinTreeRatio=0.001",        "MinError=0.005", "TreeTimePress=400",
            "EdgePenalty=0.1",     std::string("Deep=") + deep, "FastDeep=0"};
}

std::vector<std::string> WithRegression(std::vector<std::string> params) {
    for (const char* p :
         {"MLR_use=1", "MLR_min_coll=40", "MLR_max_coll=100000", "MLR_level=3", "MLR_smart=250"})
        params.push_back(p);
    return params;
}

const std::vector<TExportCase> kExportCases = {
    {"single_columns", nullptr, 3000, 6, 1, false, Depth("-1")},
    {"products_and_quotients", nullptr, 3000, 5, 2, false, Depth("2")},
    {"triples", nullptr, 600, 4, 3, false, Depth("4")},
    {"overflowing_fields", nullptr, 1500, 4, 4, true, Depth("2")},
    {"regression_splits", nullptr, 2000, 4, 5, false, WithRegression(Depth("-1"))},
    {"fixture_quotient", "quotient.csv", 0, 0, 0, false, Depth("2")},
    {"fixture_cheap_column", "cheap-column.csv", 0, 0, 0, false, testing::CheapColumnParams()},
    // A budget below its root split: the tree of no split, one answer for every row.
    {"fixture_cheap_column_no_split", "cheap-column.csv", 0, 0, 0, false, testing::CheapColumnParams(),
     "0.5"},
    {"fixture_regression_sum", "regression-sum.csv", 0, 0, 0, false,
     WithRegression({"AbsMinTreeRecords=2", "MinTreeRatio=0.05", "MinError=0.005", "TreeTimePress=400",
                     "EdgePenalty=0.1", "Deep=-1", "FastDeep=10"})},
};

class ExportCompile : public ::testing::TestWithParam<TExportCase> {};

// The figures of the answers, one for each example of the table, as the
// program's JSON writes them: the confusion matrix (rows: the true class,
// columns: the answer) and the rows without an answer, by class.
std::string ConfusionText(const std::vector<int>& classes, const std::vector<int>& answers) {
    const int maxClass = *std::max_element(classes.begin(), classes.end());
    std::vector<std::vector<int>> confusion(maxClass + 1, std::vector<int>(maxClass + 1, 0));
    std::vector<int> noAnswer(maxClass + 1, 0);
    for (std::size_t r = 0; r < classes.size() && r < answers.size(); ++r) {
        if (answers[r] < 0)
            ++noAnswer[classes[r]];
        else
            ++confusion[classes[r]][answers[r]];
    }
    auto list = [](const std::vector<int>& values) {
        std::string text = "[";
        for (std::size_t k = 0; k < values.size(); ++k) text += (k ? "," : "") + std::to_string(values[k]);
        return text + "]";
    };
    std::string text = "\"confusion\":[";
    for (std::size_t c = 0; c < confusion.size(); ++c) text += (c ? "," : "") + list(confusion[c]);
    return text + "],\"no_answer\":" + list(noAnswer);
}

TEST_P(ExportCompile, CAndPythonAnswerAsTheProgramMeasures) {
    const TExportCase& c = GetParam();
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    TTable table;
    if (c.fixture) {
        const std::string text = testing::Fixture(c.fixture);
        PutFile(csv, text);
        table = testing::TableOfCsv(text);
    } else {
        table = testing::MakeTable(c.rows, c.inputs, c.seed, c.overflow);
        PutFile(csv, CsvText(table));
    }
    // Class names beside the table, more than the classes: CLASS_NAMES
    // holds one per class, and the lines after the blank one are no names.
    PutFile(dir.Data() / "table.labels", kLabels);
    TRunSettings settings;
    settings.params = c.params;
    settings.budget = c.budget;
    settings.exportC = true;
    settings.exportPython = true;
    dir.WriteSettings(settings);
    const TRunResult run =
        dir.Run({"build", csv.string(), "--test-table", csv.string(), "--export", "pas,c,py", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const fs::path work = dir.Work();
    const std::string pascal = ReadFile(work / "TreeResult.pas");
    const std::string cSource = ReadFile(work / "TreeResult.c");
    const std::string python = ReadFile(work / "TreeResult.py");
    ASSERT_FALSE(cSource.empty()) << run.err;
    ASSERT_FALSE(python.empty()) << run.err;
    std::string otherImports = python;
    const std::string structImport = "\nimport struct\r\n";
    for (std::size_t pos; (pos = otherImports.find(structImport)) != std::string::npos;)
        otherImports.erase(pos, structImport.size());
    EXPECT_FALSE(std::regex_search(otherImports, std::regex("(^|\n)\\s*(import|from)\\s"))) << python;
    if (std::string(c.name).find("regression") != std::string::npos) {
        EXPECT_NE(pascal.find(" < "), std::string::npos) << "no regression split:\n" << pascal;
        EXPECT_NE(python.find("_linear("), std::string::npos) << python;
    }

    if (!c.budget.empty()) {
        EXPECT_EQ(pascal.find("if ("), std::string::npos) << pascal;
        EXPECT_NE(cSource.find("    return 0; /* p=0.380952380952381 */\r\n}"), std::string::npos) << cSource;
        EXPECT_NE(python.find("def classify(row):\r\n    return 0\r\n"), std::string::npos) << python;
    }

    PutFile(work / "rows.txt", testing::TrainingRowsText(table));

    int status = 0;
    PutFile(work / "main.c", CMain(table.names.size() - 1));
    const std::string cd = "cd '" + work.string() + "' && ";
    std::string out = CommandOutput(cd + "gcc -std=c99 -Wall -Werror -O2 -c TreeResult.c 2>&1", status);
    ASSERT_EQ(status, 0) << out << cSource;
    out = CommandOutput(cd + "gcc -O2 -o ccheck main.c TreeResult.o -lm 2>&1", status);
    ASSERT_EQ(status, 0) << out;
    const std::vector<int> fromC = testing::Answers(CommandOutput(cd + "./ccheck rows.txt", status));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(fromC.size(), table.rows.size() + 1);
    // The first row of rows.txt is the copy of the first example the training
    // table holds; the test table holds the examples alone.
    const std::vector<int> classes = testing::TrainingClasses(table);
    EXPECT_NE(
        run.out.find(ConfusionText({classes.begin() + 1, classes.end()}, {fromC.begin() + 1, fromC.end()})),
        std::string::npos)
        << run.out << "\n"
        << cSource;

    PutFile(work / "check.py", kPythonMain);
    const std::vector<int> fromPython =
        testing::Answers(CommandOutput(cd + "'" + ZELVAN_PYTHON3 + "' check.py rows.txt", status));
    ASSERT_EQ(status, 0);
    EXPECT_EQ(fromPython, fromC) << python;

    // The shares of each row sum to 1, and among the training rows that get
    // one list of shares the classes come in exactly those shares: each
    // leaf's shares are its training rows of each class.
    const std::size_t classCount =
        static_cast<std::size_t>(*std::max_element(classes.begin(), classes.end())) + 1;
    PutFile(work / "proba.c", CProbaMain(table.names.size() - 1, std::max<std::size_t>(classCount, 2)));
    out = CommandOutput(cd + "gcc -O2 -o cproba proba.c TreeResult.o -lm 2>&1", status);
    ASSERT_EQ(status, 0) << out;
    const std::vector<TProbaLine> probaC = ProbaLines(CommandOutput(cd + "./cproba rows.txt", status));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(probaC.size(), classes.size());
    std::map<std::vector<double>, std::vector<int>> rowsByShares;
    for (std::size_t r = 0; r < probaC.size(); ++r) {
        EXPECT_EQ(probaC[r].cls, fromC[r]) << "row " << r;
        double sum = 0;
        for (const double p : probaC[r].p) sum += p;
        EXPECT_NEAR(sum, 1, 1e-12) << "row " << r;
        rowsByShares[probaC[r].p].push_back(classes[r]);
    }
    // A tree with a split answers two classes at least, from leaves of their own.
    const bool oneAnswer = std::set<int>(fromC.begin(), fromC.end()).size() == 1;
    EXPECT_EQ(rowsByShares.size() > 1, !oneAnswer);
    for (const auto& [shares, rowClasses] : rowsByShares)
        for (std::size_t k = 0; k < shares.size(); ++k)
            EXPECT_NEAR(
                shares[k],
                static_cast<double>(std::count(rowClasses.begin(), rowClasses.end(), static_cast<int>(k))) /
                    static_cast<double>(rowClasses.size()),
                1e-15)
                << "class " << k << " of " << rowClasses.size() << " rows";

    // Python gives the same shares, and the labels beside the table.
    PutFile(work / "proba.py", kPythonProbaMain);
    const std::string fromPythonProba =
        CommandOutput(cd + "'" + ZELVAN_PYTHON3 + "' proba.py rows.txt", status);
    ASSERT_EQ(status, 0) << fromPythonProba;
    const std::size_t firstLine = fromPythonProba.find('\n');
    std::string names;
    for (std::size_t k = 0; k < probaC.front().p.size(); ++k)
        names += (k > 0 ? "|" : "") + (k < kClassNames.size() ? kClassNames[k] : std::to_string(k));
    EXPECT_EQ(fromPythonProba.substr(0, firstLine), names);
    const std::vector<TProbaLine> probaPython = ProbaLines(fromPythonProba.substr(firstLine + 1));
    ASSERT_EQ(probaPython.size(), probaC.size());
    for (std::size_t r = 0; r < probaC.size(); ++r) {
        EXPECT_EQ(probaPython[r].cls, probaC[r].cls) << "row " << r;
        EXPECT_EQ(probaPython[r].p, probaC[r].p) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, ExportCompile, ::testing::ValuesIn(kExportCases),
                         [](const ::testing::TestParamInfo<TExportCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zelvan
