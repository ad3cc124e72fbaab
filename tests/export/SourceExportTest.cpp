// "TreeResult.py" of regression splits as long as MLR_level allows (1000
// columns) imports and answers as "TreeResult.c", for rows of plain floats
// and for the same rows held in a subclass of float, as numpy holds them,
// NaN and infinities included; and the class shares of both at the edges.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "base/NumberText.h"
#include "data/ColumnSet.h"
#include "export/SourceExport.h"
#include "tree/TreeTestSupport.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;
using testing::PutFile;
using testing::ReadFile;

// Builds one-node trees by hand, exports each as C and as Python, runs both programs on the same
// rows and compares their answers line by line. The fixture gives the test a scratch directory,
// and everything passes through files there: the rows, the two exported sources, their small
// drivers and the captured output. The rows are written once and serve each case, while the
// exported sources are overwritten and rebuilt per case.
class SourceExportTest : public testing::TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        // The process id keeps test processes running at once out of each other's files; a
        // directory left under a reused id is emptied first.
        dir_ = fs::temp_directory_path() / ("zelvan-source-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        TreeTest::TearDown();
    }

    // A command ended by a signal yields -1, so a check for 0 fails on it too.
    int Shell(const std::string& command) const {
        const int status = std::system(("cd '" + dir_.string() + "' && " + command).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
};

// Must equal the 20 written out in kCMain, which groups the numbers of rows.txt by that count and
// not by line.
constexpr int kColumns = 20;

const char* kCMain =
    "#include <stdio.h>\n"
    "int zelvan_tree_classify(const double *x);\n"
    "int main(int argc, char **argv) {\n"
    "    FILE *f = argc > 1 ? fopen(argv[1], \"r\") : NULL; double x[20]; int k;\n"
    "    if (!f) return 2;\n"
    "    for (;;) {\n"
    "        for (k = 0; k < 20; ++k) if (fscanf(f, \"%lf\", &x[k]) != 1) return 0;\n"
    "        printf(\"%d\\n\", zelvan_tree_classify(x));\n"
    "    }\n"
    "}\n";

// Each row twice: as floats, and as a float subclass holding the same values.
const char* kPythonMain =
    "import sys\n"
    "sys.path.insert(0, '.')\n"
    "import TreeResult\n"
    "class Real(float):\n"
    "    pass\n"
    "for line in open(sys.argv[1]):\n"
    "    row = [float(t) for t in line.split()]\n"
    "    print(TreeResult.classify(row), TreeResult.classify([Real(v) for v in row]))\n";

TEST_F(SourceExportTest, LongRegressionRulesImportAndTakeAnyRealNumber) {
    std::vector<std::string> names;
    for (int c = 0; c < kColumns; ++c) names.push_back("c" + std::to_string(c));
    // Each row has one value more than there are names: the last is the class, 0 in one row and 1
    // in the other.
    MakeTable(names, {std::vector<float>(kColumns + 1, 0.0f), std::vector<float>(kColumns + 1, 1.0f)});

    std::mt19937 gen(11);
    std::uniform_real_distribution<double> value(-1, 1);
    std::string rows;
    for (int r = 0; r < 40; ++r) {
        // 17 significant digits bring a double back exactly, so C and Python parse the same
        // values.
        for (int c = 0; c < kColumns; ++c) rows += FormatGeneral(value(gen), 17) + " ";
        rows += "\n";
    }
    for (const char* special : {"nan", "inf", "-inf"}) {
        for (int c = 0; c < kColumns; ++c) rows += (c == 1 ? std::string(special) : "0.25") + " ";
        rows += "\n";
    }
    PutFile(dir_ / "rows.txt", rows);

    const struct {
        std::size_t terms;
        double coefficient;  // 0.1 is rounded to single precision, 0.5 is not
    } cases[] = {{3, 0.1}, {1000, 0.1}, {1000, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.terms) + " terms of " + std::to_string(c.coefficient));
        TColumnSet set;
        set.UseMLR = true;
        // As kColumns is even, a column keeps its sign however often it recurs: with 0.1, column 1
        // always gets 0.1 and column 0 about -0.3. An infinity in column 1 therefore never meets
        // its opposite in the sum.
        for (std::size_t k = 0; k < c.terms; ++k) {
            set.Mcols.push_back(static_cast<std::int32_t>(k % kColumns));
            set.Mkoeff.push_back(k % 2 ? c.coefficient : -c.coefficient * 3);
        }
        // The constant term comes last, after one coefficient per column.
        set.Mkoeff.push_back(c.coefficient);
        TRecUzelDereva& root = Derevo[0];
        root.Column = set;
        root.Pravilo = ExpressionRuleText(set, BigData->Header) + "0.5";
        // With -1 for both children the root answers by itself: 1 below the threshold, 2
        // otherwise.
        root.IdxLess = root.IdxGreat = -1;
        root.OtvetLess = 1;
        root.OtvetGreat = 2;

        PutFile(dir_ / "TreeResult.c", ExportC());
        PutFile(dir_ / "TreeResult.py", ExportPython());
        PutFile(dir_ / "main.c", kCMain);
        PutFile(dir_ / "main.py", kPythonMain);
        ASSERT_EQ(Shell("gcc -std=c99 -Wall -Werror -O2 -o check main.c TreeResult.c -lm > gcc.txt 2>&1"), 0)
            << ReadFile(dir_ / "gcc.txt");
        ASSERT_EQ(Shell("./check rows.txt > c.txt"), 0);
        // -B stops Python from caching bytecode, which could otherwise let a later case import the
        // module of an earlier one.
        ASSERT_EQ(Shell(std::string("'") + ZELVAN_PYTHON3 + "' -B main.py rows.txt > python.txt 2> err.txt"),
                  0)
            << ReadFile(dir_ / "err.txt");

        std::istringstream fromCText(ReadFile(dir_ / "c.txt")), python(ReadFile(dir_ / "python.txt"));
        int answers[2] = {0, 0};
        int rowsRead = 0;
        for (int fromC; fromCText >> fromC; ++rowsRead) {
            int plain = -1, subclass = -1;
            ASSERT_TRUE(python >> plain >> subclass) << "row " << rowsRead;
            EXPECT_EQ(plain, fromC) << "row " << rowsRead;
            EXPECT_EQ(subclass, fromC) << "row " << rowsRead;
            ++answers[fromC == 1 ? 0 : 1];
        }
        // 40 random rows and 3 special ones; a C program that stops early is caught here, since
        // its output drives the loop.
        EXPECT_EQ(rowsRead, 43);
        // Both branches are taken, or the rows would prove little.
        EXPECT_GT(answers[0], 0);
        EXPECT_GT(answers[1], 0);
    }
}

// The shares at the edges: a node without a rule answers no class and no
// share, a leaf no training row reaches gives its own class 1, and any
// other leaf the shares of its training rows, alike in C and in Python.
TEST_F(SourceExportTest, SharesWithoutAnswerWithoutRowsAndOfTheTrainingRows) {
    MakeTable({"x", "y"}, {{0, 0, 0}, {1, 0, 1}, {1, 0, 1}, {1, 0, 0}, {2, 0, 1}});
    MaxClass = 2;
    // 0: x < 0.5 -> node 1, a marker; else node 2
    // 2: y < 0.5 -> class 1 (3 of its 4 rows), else class 2 (no rows)
    TRecUzelDereva& root = Derevo[0];
    root.Column = testing::Set(0);
    root.Pravilo = "x<0.5";
    root.ColumnTreshold = 0.5;
    root.IdxLess = 1;
    root.IdxGreat = 2;
    Derevo[1].Pravilo = "-";
    TRecUzelDereva& inner = Derevo[2];
    inner.Column = testing::Set(1);
    inner.Pravilo = "y<0.5";
    inner.ColumnTreshold = 0.5;
    inner.IdxLess = inner.IdxGreat = -1;
    inner.OtvetLess = 1;
    inner.OtvetGreat = 2;

    PutFile(dir_ / "TreeResult.c", ExportC());
    PutFile(dir_ / "TreeResult.py", ExportPython());
    PutFile(dir_ / "main.c",
            "#include <stdio.h>\n"
            "int zelvan_tree_proba(const double *x, double *p);\n"
            "int main(void) {\n"
            "    const double rows[3][2] = {{0, 0}, {1, 0}, {1, 1}}; double p[3]; int r;\n"
            "    for (r = 0; r < 3; ++r) {\n"
            "        int cls = zelvan_tree_proba(rows[r], p);\n"
            "        printf(\"%d %.17g %.17g %.17g\\n\", cls, p[0], p[1], p[2]);\n"
            "    }\n"
            "    return 0;\n"
            "}\n");
    PutFile(dir_ / "main.py",
            "import sys\n"
            "sys.path.insert(0, '.')\n"
            "import TreeResult\n"
            "for row in ([0, 0], [1, 0], [1, 1]):\n"
            "    print(TreeResult.classify(row), ' '.join('%.17g' % p for p in "
            "TreeResult.predict_proba(row)))\n");
    ASSERT_EQ(Shell("gcc -std=c99 -Wall -Werror -O2 -o check main.c TreeResult.c -lm > gcc.txt 2>&1"), 0)
        << ReadFile(dir_ / "gcc.txt") << ReadFile(dir_ / "TreeResult.c");
    ASSERT_EQ(Shell("./check > c.txt"), 0);
    ASSERT_EQ(Shell(std::string("'") + ZELVAN_PYTHON3 + "' -B main.py > python.txt 2> err.txt"), 0)
        << ReadFile(dir_ / "err.txt");
    const std::string expected = "-1 0 0 0\n1 0.25 0.75 0\n2 0 0 1\n";
    EXPECT_EQ(ReadFile(dir_ / "c.txt"), expected) << ReadFile(dir_ / "TreeResult.c");
    EXPECT_EQ(ReadFile(dir_ / "python.txt"), expected) << ReadFile(dir_ / "TreeResult.py");
    EXPECT_EQ(ExportPython().find("CLASS_NAMES"), std::string::npos);
}

}  // namespace
}  // namespace zelvan
