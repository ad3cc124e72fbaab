// The rules of "TreeResult.pas" as C and Python conditions. Free Pascal
// computes a rule with a real constant no double holds in 80-bit Extended, so
// the test feeds all three languages doubles placed a few units in the last
// place around each rule's boundary, and infinities and NaN: every condition
// must come out as the compiled Pascal's, row by row. The same rules
// evaluated naively in double must differ somewhere, or the rows would not
// reach the cases that matter.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"
#include "base/Errors.h"
#include "data/ColumnSet.h"
#include "export/RuleTranslation.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;
using testing::PutFile;
using testing::ReadFile;

const std::vector<std::string> kHeader = {"a", "b", "c", "class"};

TColumnSet Columns(std::int32_t op, std::int32_t c1, std::int32_t c2 = -1, std::int32_t c3 = -1) {
    TColumnSet set;
    set.Operacija = op;
    set.Col1 = c1;
    set.Col2 = c2;
    set.Col3 = c3;
    return set;
}

TColumnSet Linear(std::vector<std::int32_t> cols, std::vector<double> koeff) {
    TColumnSet set;
    set.UseMLR = true;
    set.Mcols = std::move(cols);
    set.Mkoeff = std::move(koeff);
    return set;
}

// A split and the threshold its Pascal rule writes.
struct TSplit {
    TColumnSet set;
    const char* threshold;
};

// The Pascal rule of a split, as the node holds it.
std::string PascalRule(const TSplit& s) { return ExpressionRuleText(s.set, kHeader) + s.threshold; }

const std::vector<TSplit> kSplits = {
    {Columns(-1, 0), "0.1"},
    {Columns(-1, 0), "-7.5"},
    {Columns(0, 0, 1), "7.5"},
    {Columns(0, 0, 1, 2), "1.79401996523834"},
    {Columns(1, 0, 1), "1.12359550561797"},
    {Columns(1, 0, 1, 2), "-0.5"},
    {Linear({2, 1, 0}, {0.941753939004992, 0.876034793234597, 0.797714593743635, -0.841679270718779}),
     "0.53565912289937"},
    {Linear({0, 1, 2}, {-0.1, 2, -1E-5, 3}), "-1.5"},
    {Linear({0, 1, 2}, {0.5, -0.25, 0.1, 0}), "0.3"},
};

double Step(double v, int ulps) {
    for (; ulps > 0; --ulps) v = std::nextafter(v, INFINITY);
    for (; ulps < 0; ++ulps) v = std::nextafter(v, -INFINITY);
    return v;
}

// Rows near each rule's boundary: one variable solved in long double, then
// moved a few units in the last place; then rows of special values.
std::vector<std::vector<double>> Rows() {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> value(-20, 20);
    std::vector<std::vector<double>> rows;
    auto around = [&rows](double a, double b, double c, int which) {
        for (int u = -3; u <= 3; ++u) {
            std::vector<double> row{a, b, c};
            row[static_cast<std::size_t>(which)] = Step(row[static_cast<std::size_t>(which)], u);
            rows.push_back(row);
        }
    };
    around(0.1, 1, 1, 0);
    around(-7.5, 1, 1, 0);
    for (int k = 0; k < 12; ++k) {
        const double a = value(gen), b = value(gen), c = value(gen);
        around(a, static_cast<double>(7.5L / a), c, 1);
        around(a, static_cast<double>(1.79401996523834L / (static_cast<long double>(c) * a)), c, 1);
        around(static_cast<double>(1.12359550561797L * (0.01 + std::fabs(b))), b, c, 0);
        around(static_cast<double>((-0.5L - c) * (0.01 + std::fabs(b))), b, c, 0);
        around(a, b,
               static_cast<double>((0.53565912289937L + 0.841679270718779L - 0.876034793234597L * b -
                                    0.797714593743635L * a) /
                                   0.941753939004992L),
               2);
        around(a, b, static_cast<double>((-1.5L + 0.1L * a - 2.0L * b - 3) / -1E-5L), 2);
        around(a, b, static_cast<double>((0.3L - 0.5L * a + 0.25L * b) / 0.1L), 2);
        // Integers make the double and the Extended results of the linear
        // rules meet the thresholds exactly more often.
        around(std::round(a), std::round(b),
               static_cast<double>((0.3L - 0.5L * std::round(a) + 0.25L * std::round(b)) / 0.1L), 2);
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double s : {inf, -inf, nan, 0.0, -0.0}) {
        rows.push_back({s, 1.5, 2});
        rows.push_back({1.5, s, 2});
        rows.push_back({1.5, 2, s});
        rows.push_back({s, s, 0});
    }
    return rows;
}

class RuleTranslationTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zelvan-rules-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    int Shell(const std::string& command) const {
        const int status = std::system(("cd '" + dir_.string() + "' && " + command).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
};

TEST_F(RuleTranslationTest, CAndPythonDecideAsTheCompiledPascal) {
    std::string rowsText;
    const auto rows = Rows();
    for (const auto& row : rows) {
        for (double v : row) rowsText += std::to_string(std::bit_cast<std::uint64_t>(v)) + " ";
        rowsText += "\n";
    }
    PutFile(dir_ / "rows.txt", rowsText);

    std::string pascal = "program RuleCheck;\n{$mode objfpc}\nuses Math;\nconst C001: Double = 0.01;\n";
    std::string c = "#include <math.h>\n#include <stdio.h>\n#include <string.h>\n";
    std::string python = PythonExtendedHelpers() + "\nRULES = [\n";
    std::string naive = "RULES = [\n";
    for (std::size_t k = 0; k < kSplits.size(); ++k) {
        const TSplitRule rule = SplitRule(kSplits[k].set, kSplits[k].threshold);
        std::string pascalRule = PascalRule(kSplits[k]);
        const std::size_t q = pascalRule.find("(0.01+abs(");
        if (q != std::string::npos) pascalRule.replace(q + 1, 4, "C001");
        const std::string n = std::to_string(k);
        pascal +=
            "function R" + n + "(a, b, c: Double): Boolean;\nbegin\nResult := " + pascalRule + ";\nend;\n";
        c += "static int r" + n + "(const double *x) { return " + RuleToC(rule) + "; }\n";
        python += "    lambda x: " + RuleToPython(rule) + ",\n";
        naive += "    lambda a, b, c: " + PascalRule(kSplits[k]) + ",\n";
    }
    python += "]\n";
    naive += "]\n";
    pascal +=
        "var f: Text; bits: QWord; v: array[0..2] of Double; k: LongInt;\nbegin\n"
        "  SetExceptionMask([exInvalidOp, exDenormalized, exZeroDivide, exOverflow, exUnderflow, "
        "exPrecision]);\n"
        "  Assign(f, ParamStr(1)); Reset(f);\n"
        "  while not Eof(f) do begin\n"
        "    for k := 0 to 2 do begin Read(f, bits); v[k] := PDouble(@bits)^; end;\n"
        "    ReadLn(f);\n";
    for (std::size_t k = 0; k < kSplits.size(); ++k)
        pascal += "    if R" + std::to_string(k) + "(v[0], v[1], v[2]) then Write('1') else Write('0');\n";
    pascal += "    WriteLn;\n  end;\nend.\n";
    c += "int main(int argc, char **argv) {\n"
         "    FILE *f = fopen(argv[1], \"r\"); unsigned long long bits; double x[3]; int k;\n"
         "    (void)argc;\n"
         "    for (;;) {\n"
         "        for (k = 0; k < 3; ++k) { if (fscanf(f, \"%llu\", &bits) != 1) return 0; "
         "memcpy(&x[k], &bits, 8); }\n";
    for (std::size_t k = 0; k < kSplits.size(); ++k)
        c += "        putchar(r" + std::to_string(k) + "(x) ? '1' : '0');\n";
    c += "        putchar('\\n');\n    }\n}\n";
    const std::string reader =
        "import struct, sys\n"
        "for line in open(sys.argv[1]):\n"
        "    v = [struct.unpack('<d', struct.pack('<Q', int(t)))[0] for t in line.split()]\n";
    python += reader + "    print(''.join('1' if r(v) else '0' for r in RULES))\n";
    naive += reader + "    print(''.join('1' if r(*v) else '0' for r in RULES))\n";
    PutFile(dir_ / "rulecheck.pas", pascal);
    PutFile(dir_ / "rulecheck.c", c);
    PutFile(dir_ / "rulecheck.py", python);
    PutFile(dir_ / "naive.py", naive);

    ASSERT_EQ(Shell("fpc -v0 rulecheck.pas > fpc.txt 2>&1"), 0) << ReadFile(dir_ / "fpc.txt") << pascal;
    ASSERT_EQ(Shell("./rulecheck rows.txt > pascal.txt"), 0);
    ASSERT_EQ(Shell("gcc -std=c99 -Wall -Werror -O2 -o crule rulecheck.c -lm > gcc.txt 2>&1"), 0)
        << ReadFile(dir_ / "gcc.txt") << c;
    ASSERT_EQ(Shell("./crule rows.txt > c.txt"), 0);
    const std::string py = std::string("'") + ZELVAN_PYTHON3 + "' ";
    ASSERT_EQ(Shell(py + "rulecheck.py rows.txt > python.txt 2> python-err.txt"), 0)
        << ReadFile(dir_ / "python-err.txt");
    ASSERT_EQ(Shell(py + "naive.py rows.txt > naive.txt"), 0);

    const std::string expected = ReadFile(dir_ / "pascal.txt");
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), static_cast<long>(rows.size()));
    EXPECT_EQ(ReadFile(dir_ / "c.txt"), expected) << c;
    EXPECT_EQ(ReadFile(dir_ / "python.txt"), expected) << python;
    EXPECT_NE(ReadFile(dir_ / "naive.txt"), expected);
}

TEST(RuleTranslation, TypesAndTexts) {
    const struct {
        TSplit split;
        const char* c;
        const char* python;
    } cases[] = {
        // Exact constants stay as written; a threshold no double holds becomes
        // the least double above its Extended value in Python.
        {{Columns(-1, 0), "0.5"}, "x[0] < 0.5", "x[0] < 0.5"},
        {{Columns(-1, 0), "0.1"}, "x[0] < 0.1L", "x[0] < 0.1"},
        {{Columns(-1, 0), "0.3"}, "x[0] < 0.3L", "x[0] < 0.30000000000000004"},
        {{Columns(-1, 0), "-3"}, "x[0] < -3", "x[0] < -3"},
        {{Columns(0, 0, 1, 2), "7.5"}, "x[2]*x[0]*x[1] < 7.5", "x[2]*x[0]*x[1] < 7.5"},
        {{Columns(1, 0, 1, 2), "1.5"},
         "x[2]+x[0]/(0.01+fabs(x[1])) < 1.5",
         "x[2]+x[0]/(0.01+abs(x[1])) < 1.5"},
        {{Linear({0, 1}, {0.5, -2, 1}), "0.25"}, "0.5*x[0]-2*x[1]+1 < 0.25", "0.5*x[0]-2*x[1]+1 < 0.25"},
        {{Linear({0, 1}, {-0.1, 1, 0}), "1E-5"},
         "-0.1L*x[0]+1*x[1]+0 < 1E-5L",
         "_lt(_sum(_mul((-14757395258967641293, -67), _e(x[0])), _e(1*x[1]), (0, 0)), "
         "(12089258196146291747, -80))"},
        {{Linear({2, 0}, {0.1, -0.2, -0.3}), "0"},
         "0.1L*x[2]-0.2L*x[0]-0.3L < 0",
         "_lt(_sum(_mul((14757395258967641293, -67), _e(x[2])), _neg(_mul((14757395258967641293, -66), "
         "_e(x[0]))), _neg((5534023222112865485, -64))), (0, 0))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PascalRule(c.split));
        const TSplitRule rule = SplitRule(c.split.set, c.split.threshold);
        EXPECT_EQ(RuleToC(rule), c.c);
        EXPECT_EQ(RuleToPython(rule), c.python);
    }
    // Thresholds and coefficients that are no finite decimal, and a set of no
    // known kind.
    for (const char* bad : {"", "-", ".", "1e", "1E5000", "NAN", "INF", "+1", "1.5.2", "0x10", "1 "})
        EXPECT_THROW(SplitRule(Columns(-1, 0), bad), EArgumentError) << bad;
    for (double bad : {NAN, INFINITY}) EXPECT_THROW(SplitRule(Linear({0}, {1, bad}), "0"), EArgumentError);
    EXPECT_THROW(SplitRule(Columns(2, 0, 1), "0"), EArgumentError);
}

}  // namespace
}  // namespace zelvan
