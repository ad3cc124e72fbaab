// "TreeResult.pas" is code that other programs compile. Each case builds a
// table with the real program, compiles the result with Free Pascal as the
// body of a function whose parameters are the columns, declared Double, and
// runs that function over the training rows as the table holds them: each
// value the decimal text rounded once to single precision. The compiled
// function must classify exactly as many rows correctly as the file's own
// line "{ Число правильных C из N ... }" says.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "RunDir.h"
#include "TestFiles.h"
#include "base/NumberText.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

using testing::PutFile;
using testing::ReadFile;
using testing::TRunDir;
using testing::TRunResult;
using testing::TRunSettings;

struct TTable {
    std::vector<std::string> names;              // input columns, then the class
    std::vector<std::vector<std::string>> rows;  // fields as written, the class last
};

// A deterministic table: inputs of a few decimals (so that products and
// quotients give thresholds of many digits), classes from a rule over several
// columns with some noise. `overflow` writes a field beyond single precision
// now and then, which the table holds as an infinity.
TTable MakeTable(int rows, int inputs, unsigned seed, bool overflow) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> value(-50, 50);
    TTable t;
    for (int c = 0; c < inputs; ++c) t.names.push_back("x" + std::to_string(c));
    t.names.push_back("class");
    for (int r = 0; r < rows; ++r) {
        std::vector<double> x;
        for (int c = 0; c < inputs; ++c) x.push_back(value(gen));
        int cls = (x[0] * x[1] > 40 * x[2] ? 1 : 0) + (x[inputs - 1] / (std::abs(x[1]) + 1) > 0.7 ? 1 : 0);
        if (gen() % 10 == 0) cls = static_cast<int>(gen() % 3);
        std::vector<std::string> fields;
        for (int c = 0; c < inputs; ++c) {
            fields.push_back(FormatFixed(x[c], 1 + static_cast<int>(gen() % 5)));
            // Mostly in rows of class 2, so that a cut at the infinities pays.
            if (overflow && gen() % (cls == 2 ? 4 : 60) == 0) fields.back() = gen() % 3 ? "3e39" : "-3e39";
        }
        fields.push_back(std::to_string(cls));
        t.rows.push_back(fields);
    }
    return t;
}

std::string CsvText(const TTable& t) {
    std::string text;
    auto line = [&text](const std::vector<std::string>& fields) {
        for (std::size_t k = 0; k < fields.size(); ++k) text += (k ? "," : "") + fields[k];
        text += "\r\n";
    };
    line(t.names);
    line(std::vector<std::string>(t.names.size(), "1"));  // every column costs 1
    for (const auto& row : t.rows) line(row);
    return text;
}

// The training rows as the program holds them with no test share: row 0 is
// a copy of the first example. One line per row: the bits of each input's
// single-precision value, then the class.
std::string TrainingRowsText(const TTable& t) {
    std::string text;
    auto line = [&text](const std::vector<std::string>& fields) {
        for (std::size_t k = 0; k + 1 < fields.size(); ++k) {
            bool bad = false;
            text += std::to_string(std::bit_cast<std::uint32_t>(CsvFieldValue(fields[k], bad))) + " ";
        }
        text += fields.back() + "\n";
    };
    line(t.rows.front());
    for (const auto& row : t.rows) line(row);
    return text;
}

// The quotient's 0.01 becomes a typed Double constant: as a literal, Free
// Pascal would compute the quotient in extended precision, the build in double.
std::string PascalProgram(const TTable& t, std::string tree) {
    const std::string literal = "(0.01+abs(";
    for (std::size_t pos = 0; (pos = tree.find(literal, pos)) != std::string::npos;)
        tree.replace(pos, literal.size(), "(C001+abs(");
    const std::size_t inputs = t.names.size() - 1;
    std::string params, args;
    for (std::size_t k = 0; k < inputs; ++k) {
        params += (k ? "; " : "") + t.names[k] + ": Double";
        args += (k ? ", " : "") + std::string("v[") + std::to_string(k) + "]";
    }
    // Infinities in the table make NaN of a product with zero, which Free
    // Pascal traps unless told otherwise, as C and the build do not.
    return "program TreeCheck;\n{$mode objfpc}\nuses Math;\nconst C001: Double = 0.01;\n"
           "function Tree(" +
           params + "): Integer;\nbegin\nResult := -1;\n" + tree +
           "\nend;\n"
           "var f: Text; bits: LongWord; v: array[0.." +
           std::to_string(inputs - 1) +
           "] of Double; cls, k, good: LongInt;\n"
           "begin\n  SetExceptionMask([exInvalidOp, exDenormalized, exZeroDivide, exOverflow, exUnderflow, "
           "exPrecision]);\n"
           "  Assign(f, ParamStr(1)); Reset(f); good := 0;\n"
           "  while not Eof(f) do begin\n"
           "    for k := 0 to " +
           std::to_string(inputs - 1) +
           " do begin Read(f, bits); v[k] := PSingle(@bits)^; end;\n"
           "    ReadLn(f, cls);\n"
           "    if Tree(" +
           args +
           ") = cls then Inc(good);\n"
           "  end;\n  Close(f); WriteLn(good);\nend.\n";
}

// Standard output of a command, or nothing when it fails.
std::string CommandOutput(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    status = ::pclose(pipe);
    return out;
}

struct TPascalCase {
    const char* name;
    int rows, inputs;
    unsigned seed;
    bool overflow;
    std::vector<std::string> params;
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

    const fs::path source = dir.Work() / "TreeCheck.pas";
    PutFile(source, PascalProgram(table, tree));
    PutFile(dir.Work() / "rows.txt", TrainingRowsText(table));
    int status = 0;
    const std::string compiled = CommandOutput(
        "cd '" + dir.Work().string() + "' && '" + ZELVAN_FPC + "' -v0 -oTreeCheck TreeCheck.pas 2>&1",
        status);
    ASSERT_EQ(status, 0) << compiled;
    const std::string good =
        CommandOutput("cd '" + dir.Work().string() + "' && ./TreeCheck rows.txt", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(std::stoi(good), std::stoi(claim[1]));
}

INSTANTIATE_TEST_SUITE_P(Tables, PascalCompile, ::testing::ValuesIn(kPascalCases),
                         [](const ::testing::TestParamInfo<TPascalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zelvan
