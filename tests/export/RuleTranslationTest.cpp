// The rules of "TreeResult.pas" as C and Python conditions, which decide as
// the program's walk: a split's value in single precision, compared exactly
// with the threshold the rule writes. The test feeds both languages rows of
// floats placed a few units in the last place around each rule's boundary,
// and infinities and NaN: every condition must come out as the walk's, row by
// row. The same rules computed in double must differ somewhere, or the rows
// would not reach the cases that matter. Each row comes once more with its
// values moved a quarter of a float's last place, which a split on an
// expression rounds away, as the walk reads the table's floats; a single
// column is compared as it is given.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <set>
#include <sstream>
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

float Step(float v, int ulps) {
    for (; ulps > 0; --ulps) v = std::nextafter(v, INFINITY);
    for (; ulps < 0; ++ulps) v = std::nextafter(v, -INFINITY);
    return v;
}

// Rows of floats near each rule's boundary: one variable solved in double,
// rounded to a float, then moved a few units in the last place; then rows of
// special values.
std::vector<std::vector<float>> Rows() {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> value(-20, 20);
    std::vector<std::vector<float>> rows;
    auto around = [&rows](float a, float b, float c, int which, double solved) {
        for (int u = -3; u <= 3; ++u) {
            std::vector<float> row{a, b, c};
            row[static_cast<std::size_t>(which)] = Step(static_cast<float>(solved), u);
            rows.push_back(row);
        }
    };
    around(0, 1, 1, 0, 0.1);
    around(0, 1, 1, 0, -7.5);
    for (int k = 0; k < 12; ++k) {
        const float a = value(gen), b = value(gen), c = value(gen);
        const double fb = 0.01 + std::fabs(b);
        around(a, b, c, 1, 7.5 / a);
        around(a, b, c, 1, 1.79401996523834 / (static_cast<double>(c) * a));
        around(a, b, c, 0, 1.12359550561797 * fb);
        around(a, b, c, 0, (-0.5 - c) * fb);
        around(a, b, c, 2,
               (0.53565912289937 + 0.841679270718779 - 0.876034793234597 * b - 0.797714593743635 * a) /
                   0.941753939004992);
        around(a, b, c, 2, (-1.5 + 0.1 * a - 2.0 * b - 3) / -1E-5);
        around(a, b, c, 2, (0.3 - 0.5 * a + 0.25 * b) / 0.1);
    }
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float s : {inf, -inf, nan, 0.0f, -0.0f, std::numeric_limits<float>::max(), 1e-40f}) {
        rows.push_back({s, 1.5f, 2});
        rows.push_back({1.5f, s, 2});
        rows.push_back({1.5f, 2, s});
        rows.push_back({s, s, 0});
    }
    return rows;
}

// v moved a quarter of a float's last place toward zero, which rounds back
// to v.
double Nudged(float v) {
    if (!std::isfinite(v)) return v;
    return v + (static_cast<double>(std::nextafter(v, 0.0f)) - v) / 4;
}

long double ThresholdValue(const char* text) {
    long double t = 0;
    const bool negative = text[0] == '-';
    std::from_chars(text + negative, text + std::strlen(text), t);
    return negative ? -t : t;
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

// What each rule decides for the values x given to C and Python, whose
// floats the walk reads as `walked`: a column as given, any other split
// through the walk's value; one character per rule.
std::string Decisions(const std::vector<double>& x, const std::vector<float>& walked) {
    std::string line;
    for (const TSplit& split : kSplits) {
        const long double t = ThresholdValue(split.threshold);
        const bool less = ExpressionKind(split.set) == TExpressionKind::Column
                              ? x[static_cast<std::size_t>(split.set.Col1)] < t
                              : ExpressionValueSingle(walked.data(), split.set) < t;
        line += less ? '1' : '0';
    }
    return line + "\n";
}

TEST_F(RuleTranslationTest, CAndPythonDecideAsTheWalk) {
    const auto rows = Rows();
    std::string rowsText, expected, walked, inDouble;
    for (const auto& row : rows) {
        const std::vector<double> given(row.begin(), row.end());
        const std::vector<double> nudged{Nudged(row[0]), Nudged(row[1]), Nudged(row[2])};
        for (const std::vector<double>* x : {&given, &nudged}) {
            for (double v : *x) rowsText += std::to_string(std::bit_cast<std::uint64_t>(v)) + " ";
            rowsText += "\n";
            expected += Decisions(*x, row);
        }
        walked += Decisions(given, row);
        for (const TSplit& split : kSplits) {
            const double v = WithExpressionValue<double>(
                split.set, [&row](const auto& value) { return value(row.data()); });
            inDouble += v < ThresholdValue(split.threshold) ? '1' : '0';
        }
        inDouble += "\n";
    }
    PutFile(dir_ / "rows.txt", rowsText);

    std::set<TExpressionKind> kinds;
    for (const TSplit& split : kSplits) kinds.insert(ExpressionKind(split.set));
    std::string c =
        "#include <math.h>\n#include <stdio.h>\n#include <string.h>\n" + SplitValueHelpersC(kinds);
    std::string python = SplitValueHelpersPython(kinds) + "\nRULES = [\n";
    for (std::size_t k = 0; k < kSplits.size(); ++k) {
        const TSplitRule rule = SplitRule(kSplits[k].set, kSplits[k].threshold);
        c += "static int r" + std::to_string(k) + "(const double *x) { return " + RuleToC(rule) + "; }\n";
        python += "    lambda x: " + RuleToPython(rule) + ",\n";
    }
    python +=
        "]\n"
        "import sys\n"
        "for line in open(sys.argv[1]):\n"
        "    v = [struct.unpack('<d', struct.pack('<Q', int(t)))[0] for t in line.split()]\n"
        "    print(''.join('1' if r(v) else '0' for r in RULES))\n";
    c += "int main(int argc, char **argv) {\n"
         "    FILE *f = fopen(argv[1], \"r\"); unsigned long long bits; double x[3]; int k;\n"
         "    (void)argc;\n"
         "    for (;;) {\n"
         "        for (k = 0; k < 3; ++k) { if (fscanf(f, \"%llu\", &bits) != 1) return 0; "
         "memcpy(&x[k], &bits, 8); }\n";
    for (std::size_t k = 0; k < kSplits.size(); ++k)
        c += "        putchar(r" + std::to_string(k) + "(x) ? '1' : '0');\n";
    c += "        putchar('\\n');\n    }\n}\n";
    PutFile(dir_ / "rulecheck.c", c);
    PutFile(dir_ / "rulecheck.py", python);

    std::vector<std::string> outputs = {"c", "python"};
    // Also with float arithmetic in the x87 unit, which keeps excess
    // precision (FLT_EVAL_METHOD 2), and GNU C, which keeps it across casts.
    const std::vector<std::pair<std::string, std::string>> compilers = {
        {"c", "-std=c99"},
#if defined(__x86_64__)
        {"c-x87", "-std=gnu99 -mfpmath=387"},
#endif
    };
    for (const auto& [name, flags] : compilers) {
        ASSERT_EQ(Shell("gcc " + flags + " -Wall -Werror -O2 -o " + name + " rulecheck.c -lm > gcc.txt 2>&1"),
                  0)
            << ReadFile(dir_ / "gcc.txt") << c;
        ASSERT_EQ(Shell("./" + name + " rows.txt > " + name + ".txt"), 0);
        if (name != "c") outputs.push_back(name);
    }
    ASSERT_EQ(
        Shell(std::string("'") + ZELVAN_PYTHON3 + "' rulecheck.py rows.txt > python.txt 2> python-err.txt"),
        0)
        << ReadFile(dir_ / "python-err.txt");

    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), static_cast<long>(2 * rows.size()));
    for (const std::string& language : outputs) {
        std::istringstream got(ReadFile(dir_ / (language + ".txt"))), want(expected);
        std::string line, wanted;
        for (std::size_t r = 0; std::getline(want, wanted); ++r) {
            std::getline(got, line);
            if (line == wanted) continue;
            const auto& row = rows[r / 2];
            ADD_FAILURE() << language << ", row " << r << (r % 2 ? " (nudged)" : "") << " " << row[0] << " "
                          << row[1] << " " << row[2] << ": " << line << " instead of " << wanted;
            break;
        }
    }
    EXPECT_NE(inDouble, walked);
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
        // Any other split through the helper of its kind, with its columns in
        // the order of the set.
        {{Columns(0, 2, 0), "7.5"}, "zelvan_product(x, 2, 0) < 7.5", "_product(x, 2, 0) < 7.5"},
        {{Columns(0, 0, 1, 2), "7.5"}, "zelvan_product3(x, 0, 1, 2) < 7.5", "_product3(x, 0, 1, 2) < 7.5"},
        {{Columns(1, 1, 0), "0.3"},
         "zelvan_quotient(x, 1, 0) < 0.3L",
         "_quotient(x, 1, 0) < 0.30000000000000004"},
        {{Columns(1, 0, 1, 2), "-1.5"},
         "zelvan_quotient_plus(x, 0, 1, 2) < -1.5",
         "_quotient_plus(x, 0, 1, 2) < -1.5"},
        // The coefficients as the build holds them, each a double exactly.
        {{Linear({0, 1}, {0.5, -2, 1}), "0.25"},
         "zelvan_linear(x, 2, (const int[]){0, 1}, (const double[]){0.5, -2.0, 1.0}) < 0.25",
         "_linear(x, (0, 1), (0.5, -2.0, 1.0)) < 0.25"},
        {{Linear({2}, {0.1, -1.0000000000000002}), "1E-5"},
         "zelvan_linear(x, 1, (const int[]){2}, (const double[]){0.1, -1.0000000000000002}) < 1E-5L",
         "_linear(x, (2,), (0.1, -1.0000000000000002)) < 1e-05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PascalRule(c.split));
        const TSplitRule rule = SplitRule(c.split.set, c.split.threshold);
        EXPECT_EQ(RuleToC(rule), c.c);
        EXPECT_EQ(RuleToPython(rule), c.python);
    }
    // Thresholds that are no finite decimal, coefficients that are not
    // finite or not one per column and a constant, and a set of no known kind.
    for (const char* bad : {"", "-", ".", "1e", "1E5000", "NAN", "INF", "+1", "1.5.2", "0x10", "1 "})
        EXPECT_THROW(SplitRule(Columns(-1, 0), bad), EArgumentError) << bad;
    for (double bad : {NAN, INFINITY}) EXPECT_THROW(SplitRule(Linear({0}, {1, bad}), "0"), EArgumentError);
    EXPECT_THROW(SplitRule(Linear({0, 1}, {1, 2}), "0"), EArgumentError);
    EXPECT_THROW(SplitRule(Columns(2, 0, 1), "0"), EArgumentError);
}

// A file carries the helpers its splits call, and those they call in turn,
// each defined before its use; a tree of single columns carries none.
TEST(RuleTranslation, HelpersOfTheKindsUsed) {
    using K = TExpressionKind;
    EXPECT_EQ(SplitValueHelpersC({K::Column}), "");
    EXPECT_EQ(SplitValueHelpersPython({}), "");
    const struct {
        K kind;
        std::vector<std::string> c, python;  // definitions, in their order
        const char* absent;                  // a helper neither file holds
    } cases[] = {
        {K::Product, {"zelvan_single(", "zelvan_product("}, {"_single(", "_product("}, "quotient"},
        {K::TripleProduct,
         {"zelvan_single(", "zelvan_product(", "zelvan_product3("},
         {"_single(", "_product(", "_product3("},
         "quotient"},
        {K::QuotientPlusThird,
         {"zelvan_single(", "zelvan_quotient(", "zelvan_quotient_plus("},
         {"_single(", "_quotient(", "_quotient_plus("},
         "product"},
        {K::Regression, {"zelvan_single(", "zelvan_linear("}, {"_single(", "_linear("}, "quotient"},
    };
    for (const auto& c : cases) {
        for (const bool inC : {true, false}) {
            const std::string text =
                inC ? SplitValueHelpersC({K::Column, c.kind}) : SplitValueHelpersPython({c.kind});
            SCOPED_TRACE(text);
            std::size_t at = 0;
            for (const std::string& name : inC ? c.c : c.python) {
                const std::size_t defined = text.find((inC ? "static double " : "def ") + name);
                ASSERT_NE(defined, std::string::npos) << name;
                EXPECT_GE(defined, at) << name;
                at = defined;
            }
            EXPECT_EQ(text.find(c.absent), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace zelvan
