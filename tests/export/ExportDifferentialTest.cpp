// The three exports of a tree, compiled and run as their users run them (the
// Pascal with Free Pascal, the C with gcc, the Python with python3), answer
// as the program's own walk on every row, whatever the columns are called.
//
// Many small random tables, each generated from its own number: column names
// of every sort a CSV header can hold (identifiers, numbers, repeated names,
// names with operators, quotes, backslashes, comment marks and non-ASCII
// text), random build parameters with Deep -1 to 4 and regression splits, and
// values with ties, NaN, infinities, and very large and very small numbers.
// The trees are built here; the programs of many tables are compiled at once.
// ZELVAN_EXPORT_CHECKS sets the number of tables (50 by default) and
// ZELVAN_EXPORT_FIRST the number of the first, so that a failing table can
// run alone.
//
// The Pascal compiles where its names are Pascal identifiers; elsewhere the
// same table is built again with plain names, which must give the same tree,
// and that Pascal stands in. The walk computes each value in single
// precision, and so do the C and the Python: they answer as the walk on every
// row. The Pascal computes in the type its columns are declared: in double,
// as the build does, where a row's value at a node of its path lies within
// rounding of the threshold it may rightly part from the walk; declared
// Single, it computes a product or quotient of two columns as the walk does.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"
#include "base/Utf16.h"
#include "data/ColumnSet.h"
#include "export/PascalExport.h"
#include "export/PascalNames.h"
#include "export/SourceExport.h"
#include "export/TreeJson.h"
#include "export/TreeModel.h"
#include "regression/MLR_cache.h"
#include "tree/TreeEvaluation.h"
#include "tree/TreeTestSupport.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;
using testing::PutFile;
using testing::ReadFile;

// How the compiled Pascal is held to the walk: its columns (and the
// quotient's 0.01) declared Double or Single, and on which rows it must agree.
enum class TPascalCheck {
    None,                 // not compiled
    DoubleOffThresholds,  // Double; rows near a threshold may part
    DoubleEveryRow,       // Double, on tables whose values meet no rounding
    SingleEveryRow,       // Single, on trees of single columns, products and quotients of two
};

struct TCheckParams {
    std::int32_t absMin = 5, minRecords = 1, deep = -1, mlrLevel = 3;
    bool mlr = false;
    double minError = 0.005, press = 400, edge = 0.1;
};

struct TCheckTable {
    std::string label;  // how a failure names the table
    std::vector<std::string> names;
    std::vector<std::vector<float>> rows;  // the inputs, then the class
    std::vector<std::int32_t> costs;
    TCheckParams params;
};

// One table's exports, and the walk's answer for each of its rows.
struct TCheckedTree {
    const TCheckTable* table = nullptr;
    std::string pascal, c, python;
    std::vector<std::string> pascalNames;  // the parameters of the compiled Pascal
    std::vector<int> walk;
    std::vector<bool> nearThreshold;
};

std::string Describe(const TCheckTable& t) {
    std::ostringstream out;
    out << t.label << ": " << t.rows.size() << " rows; names";
    for (const std::string& n : t.names) out << " [" << n << "]";
    const TCheckParams& p = t.params;
    out << "; AbsMinTreeRecords=" << p.absMin << " MinTreeRecords=" << p.minRecords << " Deep=" << p.deep
        << " MinError=" << p.minError << " TreeTimePress=" << p.press << " EdgePenalty=" << p.edge
        << " MLR_use=" << p.mlr << " MLR_level=" << p.mlrLevel;
    return out.str();
}

std::string RandomName(std::mt19937& gen, const std::vector<std::string>& earlier) {
    static const std::vector<std::vector<std::string>> kinds = {
        {"x", "y", "z", "alpha", "Beta", "_t", "v1", "len", "width", "sepal_length", "X"},
        {"1", "2", "3", "10", "0.5", "1e3", "-2", "007", "1E-5"},
        {},  // a name of an earlier column
        {"a*b", "a+b", "x-1", "a/b", "(c)", "<", "abs(x)", "a<b", "+-", "2*x", "/*", "*/", "a b", ",", "x)",
         "a+-b", "-"},
        {"\"q\"", "it's", "a\\b", "\\", "\\n", "'", "\"", "x\\"},
        {"длина", "größe", "長さ", "ширина_2", "\xcf\xf0\xe8", "é"},
        {"begin", "End", "div", "type", "Result", "abs", "and"},
        {""},
    };
    std::size_t kind = gen() % kinds.size();
    if (kind == 2) {
        if (earlier.empty())
            kind = 0;
        else
            return earlier[gen() % earlier.size()];
    }
    const std::vector<std::string>& pool = kinds[kind];
    return pool[gen() % pool.size()];
}

// The values of one column: a style of its own, now and then a special value.
std::vector<float> RandomColumn(std::mt19937& gen, std::size_t rows) {
    const unsigned style = gen() % 4;
    const double specialShare = gen() % 4 == 0 ? 0.01 * (1 + gen() % 5) : 0.0;
    std::uniform_real_distribution<double> unit(0, 1);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::denorm_min(),
                              1e-40f,
                              0.0f,
                              -0.0f};
    std::vector<float> values(rows);
    for (float& v : values) {
        if (unit(gen) < specialShare) {
            v = specials[gen() % std::size(specials)];
            continue;
        }
        switch (style) {
            case 0:  // few values: ties everywhere
                v = static_cast<float>(gen() % 6);
                break;
            case 1:  // one or two decimals
                v = static_cast<float>(std::round((unit(gen) * 100 - 50) * 100) / 100);
                break;
            case 2:  // very large and very small magnitudes
                v = static_cast<float>((gen() % 2 ? 1 : -1) * std::pow(10.0, unit(gen) * 76 - 38));
                break;
            default:
                v = static_cast<float>(unit(gen) * 20 - 10);
        }
    }
    return values;
}

TCheckTable RandomTable(unsigned number) {
    std::mt19937 gen(number);
    TCheckTable t;
    t.label = "table " + std::to_string(number) + " (alone: ZELVAN_EXPORT_FIRST=" + std::to_string(number) +
              " ZELVAN_EXPORT_CHECKS=1)";
    const std::size_t inputs = 2 + gen() % 4;
    const std::size_t rows = 20 + gen() % 280;
    const bool plain = gen() % 3 == 0;
    for (std::size_t c = 0; c < inputs; ++c) {
        t.names.push_back(plain ? "c" + std::to_string(c) + "_" + std::to_string(gen() % 100)
                                : RandomName(gen, t.names));
        t.costs.push_back(1 + static_cast<std::int32_t>(gen() % 5));
    }
    std::vector<std::vector<float>> columns;
    for (std::size_t c = 0; c < inputs; ++c) columns.push_back(RandomColumn(gen, rows));
    // Classes from a random rule over two columns, a product or a weighted
    // sum, with some noise; the first two rows make sure two classes are
    // present.
    const std::size_t a = gen() % inputs, b = gen() % inputs;
    const bool linear = gen() % 2 == 0;
    const double weight = static_cast<double>(gen() % 7) - 3;
    const int classes = 2 + static_cast<int>(gen() % 3);
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<float> row;
        for (std::size_t c = 0; c < inputs; ++c) row.push_back(columns[c][r]);
        const double v = linear ? row[a] + weight * row[b] : static_cast<double>(row[a]) * row[b] + row[a];
        int cls = v > 3 ? 1 : (v < -20 && classes > 2 ? 2 : 0);
        if (gen() % 10 == 0) cls = static_cast<int>(gen() % static_cast<unsigned>(classes));
        if (r < 2) cls = static_cast<int>(r);
        row.push_back(static_cast<float>(cls));
        t.rows.push_back(row);
    }
    TCheckParams& p = t.params;
    p.absMin = 1 + static_cast<std::int32_t>(gen() % 10);
    p.minRecords = 1 + static_cast<std::int32_t>(gen() % 5);
    const std::int32_t deeps[] = {-1, 1, 2, 3, 4};
    p.deep = deeps[gen() % 5];
    p.mlr = gen() % 5 < 2;
    p.mlrLevel = 3 + static_cast<std::int32_t>(gen() % 6);
    const double errors[] = {0.001, 0.005, 0.05};
    const double presses[] = {10, 400, 900000};
    const double edges[] = {1e-8, 0.1, 0.3};
    p.minError = errors[gen() % 3];
    p.press = presses[gen() % 3];
    p.edge = edges[gen() % 3];
    return t;
}

// The size of the terms the value is made of, in double: it bounds the
// rounding of any order of computing them.
double Magnitude(const float* row, const TColumnSet& set, double value) {
    if (IsRegressionSet(set)) {
        double m = std::abs(set.Mkoeff.back());
        for (std::size_t k = 0; k < set.Mcols.size(); ++k) m += std::abs(set.Mkoeff[k] * row[set.Mcols[k]]);
        return m;
    }
    if (ExpressionKind(set) == TExpressionKind::QuotientPlusThird)
        return std::abs(value - row[set.Col3]) + std::abs(row[set.Col3]);
    return std::abs(value);
}

// Whether the walk of the row meets a node where single precision, double
// precision and the Pascal's own constants may decide differently: the
// walk's single-precision value and the build's double value lie on
// different sides of the threshold, or the double value lies within
// rounding of it, or overflows where the Pascal's 80 bits may not. A plain
// column is read exactly by all of them.
bool NearAThreshold(const float* row) {
    for (std::int32_t n = 0;;) {
        const TRecUzelDereva& node = Derevo[static_cast<std::size_t>(n)];
        const double t = node.ColumnTreshold;
        const bool less = static_cast<double>(ExpressionValueSingle(row, node.Column)) < t;
        if (ExpressionKind(node.Column) != TExpressionKind::Column) {
            const double value = WithExpressionValue<double>(
                node.Column, [row](const auto& expression) { return expression(row); });
            const double magnitude = Magnitude(row, node.Column, value);
            if ((value < t) != less || std::abs(value - t) <= 1e-12 * magnitude) return true;
            if (IsRegressionSet(node.Column) && !std::isfinite(magnitude)) return true;
        }
        n = less ? node.IdxLess : node.IdxGreat;
        if (n < 0) return false;
    }
}

// The reachable nodes' splits and branches, for comparing two builds.
std::string TreeShape() {
    std::ostringstream out;
    out << std::hexfloat;
    std::vector<std::int32_t> todo{0};
    while (!todo.empty()) {
        const TRecUzelDereva& d = Derevo[static_cast<std::size_t>(todo.back())];
        out << todo.back() << ": " << d.Column.Col1 << " " << d.Column.Col2 << " " << d.Column.Col3 << " "
            << d.Column.Operacija << " " << d.Column.UseMLR;
        for (std::int32_t c : d.Column.Mcols) out << " m" << c;
        for (double k : d.Column.Mkoeff) out << " k" << k;
        out << " < " << d.ColumnTreshold << " " << d.IdxLess << " " << d.IdxGreat << " " << d.OtvetLess << " "
            << d.OtvetGreat << "\n";
        todo.pop_back();
        if (d.IdxGreat > 0) todo.push_back(d.IdxGreat);
        if (d.IdxLess > 0) todo.push_back(d.IdxLess);
    }
    return out.str();
}

class ExportDifferentialTest : public testing::TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        saved_ = {MLR_min_coll, MLR_max_coll, MLR_level, MLR_smart};
        dir_ = fs::temp_directory_path() / ("zelvan-exports-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        MLRCacheSets.clear();
        MLR_min_coll = saved_[0];
        MLR_max_coll = saved_[1];
        MLR_level = saved_[2];
        MLR_smart = saved_[3];
        TreeTest::TearDown();
    }

    // Grows, as the build thread does, the tree of the table under `names`.
    static void Build(const TCheckTable& t, const std::vector<std::string>& names) {
        MakeTable(names, t.rows, t.costs);
        CheckClassColumn();
        const TCheckParams& p = t.params;
        AbsMinTreeRecords = p.absMin;
        MinTreeRecords = p.minRecords;
        MinError = p.minError;
        TreeTimePress = p.press;
        EdgePenalty = p.edge;
        Deep = p.deep;
        FastDeep = 0;
        MLR_use = p.mlr ? 1 : 0;
        MLR_min_coll = 10;
        MLR_max_coll = 100000;
        MLR_level = p.mlrLevel;
        MLR_smart = 30;
        // A clock that never runs out: the regression search goes as deep as
        // its level allows, whatever the machine's speed.
        BuildTuning.RegressionClock = [] { return 0.0; };
        MLRCacheSets.clear();
        ResetDerevo();
        GoodCountTotal = 0;
        StartRoot();
        DoNode(0);
        ASSERT_EQ(WaitForAllNodes(), TWaitResult::Finished);
        MergeEqualLeaves();
    }

    // Builds the table and keeps what its programs need.
    TCheckedTree Check(const TCheckTable& t) {
        SCOPED_TRACE(Describe(t));
        TCheckedTree tree;
        tree.table = &t;
        Build(t, t.names);
        tree.c = ExportC();
        tree.python = ExportPython();
        // Files the program writes are UTF-8, whatever bytes the names hold.
        EXPECT_EQ(ValidUtf8(tree.c), tree.c);
        EXPECT_EQ(ValidUtf8(tree.python), tree.python);
        tree.pascal = ExportPas(0);
        tree.pascalNames = t.names;
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            const float* row = BigData->MainArr[r];
            tree.walk.push_back(GetFromColumn(row, 0));
            tree.nearThreshold.push_back(NearAThreshold(row));
        }
        if (!PascalNameFaults(t.names).empty()) {
            const std::string shape = TreeShape();
            for (std::size_t c = 0; c < t.names.size(); ++c) tree.pascalNames[c] = "c" + std::to_string(c);
            Build(t, tree.pascalNames);
            EXPECT_EQ(TreeShape(), shape) << "the names changed the tree";
            tree.pascal = ExportPas(0);
        }
        return tree;
    }

    int Shell(const std::string& command) const {
        const int status = std::system(("cd '" + dir_.string() + "' && " + command).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Compiles the programs of the trees, runs them on every row and compares
    // each answer with the walk's.
    void CompareAnswers(const std::vector<TCheckedTree>& trees,
                        TPascalCheck pascal = TPascalCheck::DoubleOffThresholds);

    fs::path dir_;
    std::vector<std::int32_t> saved_;
};

// The trees as Pascal functions of columns declared `real` ("Double" or
// "Single").
std::string PascalProgram(const std::vector<TCheckedTree>& trees, const std::string& real) {
    std::string text = "program ExportCheck;\n{$mode objfpc}\nuses Math;\nconst C001: " + real + " = 0.01;\n";
    std::string calls;
    for (std::size_t k = 0; k < trees.size(); ++k) {
        // The quotient's 0.01 as a typed constant of the columns' type: a bare
        // literal would make Free Pascal compute the quotient in Extended.
        std::string body = trees[k].pascal;
        const std::string literal = "(0.01+abs(";
        for (std::size_t pos = 0; (pos = body.find(literal, pos)) != std::string::npos;)
            body.replace(pos, literal.size(), "(C001+abs(");
        std::string params, args;
        for (std::size_t c = 0; c < trees[k].pascalNames.size(); ++c) {
            params += (c ? "; " : "") + trees[k].pascalNames[c] + ": " + real;
            args += (c ? ", " : "") + std::string("v[") + std::to_string(c) + "]";
        }
        const std::string name = "ZTree" + std::to_string(k);
        text += "function " + name + "(" + params + "): Integer;\nbegin\nResult := -1;\n" + body + "\nend;\n";
        calls += "      " + std::to_string(k) + ": WriteLn(" + name + "(" + args + "));\n";
    }
    // Infinities make NaN of a product with zero, which Free Pascal traps
    // unless told otherwise, as C and the build do not.
    return text +
           "var f: Text; bits: LongWord; v: array[0..15] of Double; k, n, i: LongInt;\n"
           "begin\n"
           "  SetExceptionMask([exInvalidOp, exDenormalized, exZeroDivide, exOverflow, exUnderflow, "
           "exPrecision]);\n"
           "  Assign(f, ParamStr(1)); Reset(f);\n"
           "  while not Eof(f) do begin\n"
           "    Read(f, k, n);\n"
           "    for i := 0 to n - 1 do begin Read(f, bits); v[i] := PSingle(@bits)^; end;\n"
           "    ReadLn(f);\n"
           "    case k of\n" +
           calls + "    end;\n  end;\n  Close(f);\nend.\n";
}

// The main program calling tree k as ztree<k>, each tree compiled from a
// file of its own, treek.c, as its users compile it.
std::string CProgram(const std::vector<TCheckedTree>& trees) {
    std::string text = "#include <stdio.h>\n#include <string.h>\n";
    std::string calls;
    for (std::size_t k = 0; k < trees.size(); ++k) {
        const std::string name = "ztree" + std::to_string(k);
        text += "int " + name + "(const double *x);\n";
        calls += "        case " + std::to_string(k) + ": printf(\"%d\\n\", " + name + "(x)); break;\n";
    }
    return text +
           "int main(int argc, char **argv) {\n"
           "    FILE *f = argc > 1 ? fopen(argv[1], \"r\") : NULL;\n"
           "    int k, n, i; unsigned bits; float v; double x[16];\n"
           "    if (!f) return 2;\n"
           "    while (fscanf(f, \"%d %d\", &k, &n) == 2) {\n"
           "        for (i = 0; i < n; ++i) {\n"
           "            if (fscanf(f, \"%u\", &bits) != 1) return 3;\n"
           "            memcpy(&v, &bits, sizeof v); x[i] = v;\n"
           "        }\n"
           "        switch (k) {\n" +
           calls + "        default: return 4;\n        }\n    }\n    return 0;\n}\n";
}

const char* kPythonMain =
    "import importlib, struct, sys\n"
    "sys.path.insert(0, '.')\n"
    "trees = [importlib.import_module('tree%d' % k) for k in range(int(sys.argv[2]))]\n"
    "for line in open(sys.argv[1]):\n"
    "    f = line.split()\n"
    "    k, n = int(f[0]), int(f[1])\n"
    "    row = [struct.unpack('<f', struct.pack('<I', int(b)))[0] for b in f[2:2 + n]]\n"
    "    print(trees[k].classify(row))\n";

std::vector<int> Answers(const std::string& text) {
    std::vector<int> answers;
    std::istringstream in(text);
    for (int a; in >> a;) answers.push_back(a);
    return answers;
}

void ExportDifferentialTest::CompareAnswers(const std::vector<TCheckedTree>& trees,
                                            TPascalCheck pascalCheck) {
    std::string rows;
    std::size_t total = 0;
    for (std::size_t k = 0; k < trees.size(); ++k) {
        const TCheckTable& t = *trees[k].table;
        for (const std::vector<float>& row : t.rows) {
            rows += std::to_string(k) + " " + std::to_string(t.names.size());
            for (std::size_t c = 0; c < t.names.size(); ++c)
                rows += " " + std::to_string(std::bit_cast<std::uint32_t>(row[c]));
            rows += "\n";
            ++total;
        }
        PutFile(dir_ / ("tree" + std::to_string(k) + ".py"), trees[k].python);
    }
    PutFile(dir_ / "rows.txt", rows);
    const bool withPascal = pascalCheck != TPascalCheck::None;
    if (withPascal)
        PutFile(dir_ / "check.pas",
                PascalProgram(trees, pascalCheck == TPascalCheck::SingleEveryRow ? "Single" : "Double"));
    PutFile(dir_ / "check.c", CProgram(trees));
    std::string cFiles = "check.c";
    for (std::size_t k = 0; k < trees.size(); ++k) {
        const std::string name = "tree" + std::to_string(k);
        PutFile(dir_ / (name + ".c"), "#define zelvan_tree_classify z" + name +
                                          "\n#define zelvan_tree_proba p" + name + "\n" + trees[k].c);
        cFiles += " " + name + ".c";
    }
    PutFile(dir_ / "check.py", kPythonMain);
    std::string labels;
    for (const TCheckedTree& tree : trees) labels += tree.table->label + "\n";

    if (withPascal) {
        ASSERT_EQ(Shell("fpc -v0 -ocheckpas check.pas > fpc.txt 2>&1"), 0)
            << ReadFile(dir_ / "fpc.txt") << labels;
        ASSERT_EQ(Shell("./checkpas rows.txt > pascal.txt"), 0) << labels;
    }
    ASSERT_EQ(Shell("gcc -std=c99 -Wall -Werror -O2 -o checkc " + cFiles + " -lm > gcc.txt 2>&1"), 0)
        << ReadFile(dir_ / "gcc.txt") << labels;
    ASSERT_EQ(Shell("./checkc rows.txt > c.txt"), 0) << labels;
    ASSERT_EQ(Shell(std::string("'") + ZELVAN_PYTHON3 + "' -B check.py rows.txt " +
                    std::to_string(trees.size()) + " > python.txt 2> python-err.txt"),
              0)
        << ReadFile(dir_ / "python-err.txt") << labels;

    const std::vector<int> c = Answers(ReadFile(dir_ / "c.txt"));
    const std::vector<int> python = Answers(ReadFile(dir_ / "python.txt"));
    const std::vector<int> pascal = withPascal ? Answers(ReadFile(dir_ / "pascal.txt")) : c;
    ASSERT_EQ(pascal.size(), total);
    ASSERT_EQ(c.size(), total);
    ASSERT_EQ(python.size(), total);
    std::size_t at = 0;
    for (const TCheckedTree& tree : trees) {
        const TCheckTable& t = *tree.table;
        for (std::size_t r = 0; r < t.rows.size(); ++r, ++at) {
            const bool pascalMayPart =
                !withPascal || (tree.nearThreshold[r] && pascalCheck == TPascalCheck::DoubleOffThresholds);
            const bool agree = c[at] == tree.walk[r] && python[at] == tree.walk[r] &&
                               (pascalMayPart || pascal[at] == tree.walk[r]);
            if (agree) continue;
            std::ostringstream row;
            for (float v : t.rows[r]) row << v << " ";
            ADD_FAILURE() << Describe(t) << "\nrow " << r << ": " << row.str() << "\nwalk " << tree.walk[r]
                          << (tree.nearThreshold[r] ? " (near a threshold)" : "") << ", Pascal "
                          << (withPascal ? std::to_string(pascal[at]) : "not compiled") << ", C " << c[at]
                          << ", Python " << python[at] << "\n"
                          << tree.pascal << "\n"
                          << tree.c;
            at += t.rows.size() - r;
            break;
        }
    }
}

unsigned EnvNumber(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    return text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fallback;
}

TEST_F(ExportDifferentialTest, RandomTablesAnswerAsTheWalk) {
    const unsigned first = EnvNumber("ZELVAN_EXPORT_FIRST", 0);
    const unsigned count = EnvNumber("ZELVAN_EXPORT_CHECKS", 50);
    constexpr unsigned kBatch = 100;
    std::size_t rows = 0, near = 0, pascalAsIs = 0;
    for (unsigned start = first; start < first + count; start += kBatch) {
        std::vector<TCheckTable> tables;
        for (unsigned n = start; n < std::min(first + count, start + kBatch); ++n)
            tables.push_back(RandomTable(n));
        std::vector<TCheckedTree> trees;
        for (const TCheckTable& t : tables) {
            trees.push_back(Check(t));
            rows += t.rows.size();
            for (bool b : trees.back().nearThreshold) near += b;
            pascalAsIs += trees.back().pascalNames == t.names;
        }
        if (HasFailure()) return;
        CompareAnswers(trees);
        if (HasFailure()) return;
    }
    std::cout << count << " tables, " << pascalAsIs << " of them compiled under their own names; " << rows
              << " rows, " << near << " of them near a threshold\n";
}

// The leaves of "TreeResult.json" hold every training row once, each leaf's
// p is the share of its class in its rows, and the answered rows are those
// the build counted right. A root whose split was refused answers one class
// on both sides with p 1, whatever its rows.
void ExpectLeafCounts(const TTreeModel& model) {
    std::int64_t rows = 0, right = 0;
    const auto leaf = [&](const TTreeTarget& target, bool refused) {
        if (target.node >= 0) return;
        std::int64_t total = 0;
        for (const std::int64_t n : target.leaf.rows) total += n;
        rows += total;
        if (target.leaf.cls < 0) return;
        const std::int64_t own = target.leaf.rows[static_cast<std::size_t>(target.leaf.cls)];
        right += own;
        if (!refused && total > 0) {
            EXPECT_EQ(target.leaf.p, static_cast<double>(own) / static_cast<double>(total));
        }
    };
    for (const TTreeSplit& split : model.nodes) {
        const bool refused =
            split.less.node < 0 && split.greater.node < 0 && split.less.leaf.cls == split.greater.leaf.cls;
        leaf(split.less, refused);
        leaf(split.greater, refused);
    }
    if (model.nodes.empty()) return;
    EXPECT_EQ(rows, static_cast<std::int64_t>(BigData->MainArr.size()));
    EXPECT_EQ(right, GoodCountTotal.load());
}

// The tree read back is the node store's, split by split in the Pascal
// file's order: the same expressions, thresholds to the bit, costs, rules
// and leaf answers.
void ExpectSameTree(const TTreeModel& model) {
    std::vector<std::int32_t> todo{0};
    std::size_t k = 0;
    const auto branch = [](const TTreeTarget& target, std::int32_t idx, std::int32_t answer, double weight) {
        EXPECT_EQ(target.node < 0, idx <= 0);
        if (target.node >= 0) return;
        EXPECT_EQ(target.leaf.cls, answer);
        EXPECT_EQ(target.leaf.p, weight);
    };
    while (!todo.empty() && k < model.nodes.size()) {
        const TRecUzelDereva& node = Derevo[static_cast<std::size_t>(todo.back())];
        todo.pop_back();
        const TTreeSplit& split = model.nodes[k++];
        EXPECT_EQ(split.set, node.Column) << split.rule;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(split.threshold),
                  std::bit_cast<std::uint64_t>(node.ColumnTreshold));
        EXPECT_EQ(split.time, node.Time);
        EXPECT_EQ(split.rule, ValidUtf8(node.Pravilo));
        branch(split.less, node.IdxLess, node.OtvetLess, node.OtvetLessWeight);
        branch(split.greater, node.IdxGreat, node.OtvetGreat, node.OtvetGreatWeight);
        if (node.IdxGreat > 0) todo.push_back(node.IdxGreat);
        if (node.IdxLess > 0) todo.push_back(node.IdxLess);
    }
    EXPECT_EQ(k, model.nodes.size());
    EXPECT_TRUE(todo.empty());
}

// The tree read back from its JSON is the tree built, and answers every row
// as the walk, at the same cost, NaN and infinities included; nothing is
// compiled, so every table of the random sweep is checked.
TEST_F(ExportDifferentialTest, TreeReadBackFromJsonIsTheTreeAndAnswersAsTheWalk) {
    const unsigned first = EnvNumber("ZELVAN_EXPORT_FIRST", 0);
    const unsigned count = EnvNumber("ZELVAN_EXPORT_CHECKS", 50);
    std::size_t splits = 0;
    for (unsigned n = first; n < first + count; ++n) {
        const TCheckTable t = RandomTable(n);
        SCOPED_TRACE(Describe(t));
        Build(t, t.names);
        ExportPas(0);
        const TTreeModel model = ReadTreeJson(ExportJson({}));
        ASSERT_EQ(model.columnNames.size(), t.names.size());
        splits += model.nodes.size();
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            const float* row = BigData->MainArr[r];
            std::int64_t walkCost = 0, modelCost = 0;
            const std::int32_t walk = GetFromColumn(row, 0, walkCost);
            ASSERT_EQ(model.Classify(row, modelCost).cls, walk) << "row " << r;
            ASSERT_EQ(modelCost, walkCost) << "row " << r;
        }
        ExpectSameTree(model);
        ExpectLeafCounts(model);
        if (HasFailure()) return;
    }
    EXPECT_GT(splits, count);
}

// A table of 200 rows of quarters in 0.25 .. 10 whose class is whether a
// rule over the row holds. Products of quarters are exact in single
// precision, so the walk and the exports meet no rounding on products.
TCheckTable RuleTable(const std::string& label, std::vector<std::string> names, unsigned seed,
                      const std::function<bool(const std::vector<float>&)>& rule) {
    std::mt19937 gen(seed);
    TCheckTable t;
    t.label = label;
    t.names = std::move(names);
    t.costs.assign(t.names.size(), 1);
    for (int r = 0; r < 200; ++r) {
        std::vector<float> row;
        for (std::size_t c = 0; c < t.names.size(); ++c)
            row.push_back(static_cast<float>(1 + gen() % 40) / 4);
        row.push_back(rule(row) ? 1.0f : 0.0f);
        t.rows.push_back(row);
    }
    t.params.absMin = 2;
    t.params.deep = 4;
    return t;
}

// The tables on which the C and Python exports once read other columns than
// the split's, and the expression each must now read: digits taken for
// numbers, the first of two equal names taken for the second, and a column
// named "a*b" found inside the rule "c*a*b<5".
TEST_F(ExportDifferentialTest, NamesThatAreNoIdentifiersReadTheSplitsColumns) {
    const std::vector<TCheckTable> tables = {
        RuleTable("numbers", {"1", "2", "3", "4"}, 1, [](const auto& x) { return x[2] * x[3] < 7.5f; }),
        RuleTable("repeated", {"x", "x", "y", "y"}, 2, [](const auto& x) { return x[1] * x[3] < 7.5f; }),
        RuleTable("operators", {"a", "b", "a*b", "c"}, 3,
                  [](const auto& x) { return x[3] * x[0] * x[1] < 50; }),
    };
    const char* expressions[] = {"zelvan_product(x, 2, 3) <", "zelvan_product(x, 1, 3) <",
                                 "zelvan_product3(x, 0, 1, 3) <"};
    std::vector<TCheckedTree> trees;
    for (std::size_t k = 0; k < tables.size(); ++k) {
        trees.push_back(Check(tables[k]));
        EXPECT_NE(trees.back().c.find(expressions[k]), std::string::npos) << trees.back().c;
    }
    CompareAnswers(trees, TPascalCheck::DoubleEveryRow);
}

// Names that a comment of the C or Python file cannot hold as they are: C
// comment marks, which gcc -Wall refuses inside a comment, and bytes that
// are no UTF-8 (a table saved in Windows-1251), which the files may not carry.
TEST_F(ExportDifferentialTest, NamesInCommentsKeepTheFilesValid) {
    const TCheckTable table = RuleTable("comments", {"a/*b", "c*/", "\xcf\xf0\xe8"}, 4,
                                        [](const auto& x) { return x[0] * x[2] < 20; });
    CompareAnswers({Check(table)});
}

// A table of 1000 rows of four inputs in -10 .. 10 with every bit of single
// precision in use, unlike the quarters above, whose class is whether a
// product and a quotient of two columns lie on the same side of a bound; one
// class in eight is flipped, so that the tree grows many splits.
TCheckTable FullPrecisionTable() {
    std::mt19937 gen(17);
    std::uniform_real_distribution<float> value(-10, 10);
    TCheckTable t;
    t.label = "full precision";
    t.names = {"a", "b", "c", "d"};
    t.costs.assign(t.names.size(), 1);
    for (int r = 0; r < 1000; ++r) {
        std::vector<float> row;
        for (std::size_t c = 0; c < t.names.size(); ++c) row.push_back(value(gen));
        const bool product = row[0] * row[1] > 3, quotient = row[2] / (std::abs(row[3]) + 0.01f) > 1.5f;
        const bool noise = gen() % 8 == 0;
        row.push_back((product == quotient) != noise ? 1.0f : 0.0f);
        t.rows.push_back(row);
    }
    t.params.absMin = 2;
    t.params.deep = 2;
    return t;
}

// The kinds of expression the reachable splits compute.
std::set<TExpressionKind> SplitKinds() {
    std::set<TExpressionKind> kinds;
    for (std::vector<std::int32_t> todo{0}; !todo.empty();) {
        const TRecUzelDereva& d = Derevo[static_cast<std::size_t>(todo.back())];
        todo.pop_back();
        kinds.insert(ExpressionKind(d.Column));
        if (d.IdxGreat > 0) todo.push_back(d.IdxGreat);
        if (d.IdxLess > 0) todo.push_back(d.IdxLess);
    }
    return kinds;
}

// Whether the walk of the row meets a node whose threshold lies between the
// row's value in double precision, as the build computed it, and in single
// precision, as the walk computes it.
bool ThresholdBetweenDoubleAndSingle(const float* row) {
    for (std::int32_t n = 0; n >= 0;) {
        const TRecUzelDereva& node = Derevo[static_cast<std::size_t>(n)];
        const double t = node.ColumnTreshold;
        const bool less = static_cast<double>(ExpressionValueSingle(row, node.Column)) < t;
        const double value = WithExpressionValue<double>(
            node.Column, [row](const auto& expression) { return expression(row); });
        if ((value < t) != less) return true;
        n = less ? node.IdxLess : node.IdxGreat;
    }
    return false;
}

// Products and quotients of values of full precision fall between floats, so
// rows whose value in double and in single precision lie on either side of
// a threshold are many (the training row that sets a threshold is often
// one): C and Python must decide them as the walk does, and so must the
// Pascal with its columns declared Single, as Free Pascal computes Single
// operands in single precision.
TEST_F(ExportDifferentialTest, FullPrecisionProductsAndQuotientsAnswerAsTheWalk) {
    const TCheckTable table = FullPrecisionTable();
    const TCheckedTree tree = Check(table);
    const std::set<TExpressionKind> kinds = SplitKinds();
    EXPECT_TRUE(kinds.contains(TExpressionKind::Product)) << tree.pascal;
    EXPECT_TRUE(kinds.contains(TExpressionKind::Quotient)) << tree.pascal;
    // Declared Single, the Pascal computes these kinds as the walk does.
    for (TExpressionKind kind : kinds)
        EXPECT_TRUE(kind == TExpressionKind::Column || kind == TExpressionKind::Product ||
                    kind == TExpressionKind::Quotient)
            << tree.pascal;
    std::size_t between = 0;
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        between += ThresholdBetweenDoubleAndSingle(BigData->MainArr[r]);
    EXPECT_GE(between, 10u) << "too few rows meet the rounding\n" << tree.pascal;
    std::cout << between << " of " << table.rows.size()
              << " rows meet a threshold between their double and single values\n";

    const bool fpc = Shell("command -v fpc > /dev/null 2>&1") == 0;
    CompareAnswers({tree}, fpc ? TPascalCheck::SingleEveryRow : TPascalCheck::None);
    if (!fpc) GTEST_SKIP() << "no fpc here: the Pascal was not compiled";
}

}  // namespace
}  // namespace zelvan
