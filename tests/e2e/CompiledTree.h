#pragma once

// Running an exported tree as other programs do: tables written as CSV, the
// rows as the program holds them (each value the decimal text rounded once
// to single precision), and "TreeResult.pas" compiled with Free Pascal as the
// body of a function whose parameters are the columns, declared Double,
// which answers for every row.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "base/NumberText.h"

namespace zelvan::testing {

struct TTable {
    std::vector<std::string> names;              // input columns, then the class
    std::vector<std::vector<std::string>> rows;  // fields as written, the class last
};

// A deterministic table: inputs of a few decimals (so that products and
// quotients give thresholds of many digits), classes from a rule over several
// columns with some noise. `overflow` writes a field beyond single precision
// now and then, which the table holds as an infinity.
inline TTable MakeTable(int rows, int inputs, unsigned seed, bool overflow) {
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

// A fixture CSV (names, costs, rows; comma separated) as a table.
inline TTable TableOfCsv(const std::string& text) {
    TTable t;
    std::istringstream in(text);
    std::string line;
    auto fields = [](const std::string& l) {
        std::vector<std::string> out;
        std::string field;
        std::istringstream s(l);
        while (std::getline(s, field, ',')) {
            if (!field.empty() && field.back() == '\r') field.pop_back();
            out.push_back(field);
        }
        return out;
    };
    for (int k = 0; std::getline(in, line); ++k) {
        if (line.empty() || line == "\r") continue;
        if (k == 0)
            t.names = fields(line);
        else if (k > 1)
            t.rows.push_back(fields(line));
    }
    return t;
}

inline std::string CsvText(const TTable& t) {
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
inline std::string TrainingRowsText(const TTable& t) {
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

// A program reading those rows and writing the tree's answer for each, one
// a line. The quotient's 0.01 becomes a typed Double constant: as a literal,
// Free Pascal would compute the quotient in extended precision, the build in
// double.
inline std::string PascalProgram(const TTable& t, std::string tree) {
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
           "] of Double; cls, k: LongInt;\n"
           "begin\n  SetExceptionMask([exInvalidOp, exDenormalized, exZeroDivide, exOverflow, exUnderflow, "
           "exPrecision]);\n"
           "  Assign(f, ParamStr(1)); Reset(f);\n"
           "  while not Eof(f) do begin\n"
           "    for k := 0 to " +
           std::to_string(inputs - 1) +
           " do begin Read(f, bits); v[k] := PSingle(@bits)^; end;\n"
           "    ReadLn(f, cls);\n"
           "    WriteLn(Tree(" +
           args +
           "));\n"
           "  end;\n  Close(f);\nend.\n";
}

// Standard output of a command; status is its exit status as pclose gives it.
inline std::string CommandOutput(const std::string& command, int& status) {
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

// One answer a line, as the programs above write them.
inline std::vector<int> Answers(const std::string& out) {
    std::vector<int> answers;
    std::istringstream in(out);
    for (int a; in >> a;) answers.push_back(a);
    return answers;
}

// The classes of TrainingRowsText's rows, in its order.
inline std::vector<int> TrainingClasses(const TTable& t) {
    std::vector<int> classes{std::stoi(t.rows.front().back())};
    for (const auto& row : t.rows) classes.push_back(std::stoi(row.back()));
    return classes;
}

// Compiles "TreeResult.pas" of dir (wrapped by PascalProgram) and runs it on
// rows.txt there; the answers, or a failure text in error.
inline std::vector<int> RunPascalTree(const std::filesystem::path& dir, const TTable& t,
                                      const std::string& tree, std::string& error) {
    PutFile(dir / "TreeCheck.pas", PascalProgram(t, tree));
    int status = 0;
    const std::string compiled = CommandOutput(
        "cd '" + dir.string() + "' && '" + ZELVAN_FPC + "' -v0 -oTreeCheck TreeCheck.pas 2>&1", status);
    if (status != 0) {
        error = "fpc: " + compiled;
        return {};
    }
    const std::string out = CommandOutput("cd '" + dir.string() + "' && ./TreeCheck rows.txt", status);
    if (status != 0) error = "TreeCheck failed";
    return Answers(out);
}

}  // namespace zelvan::testing
