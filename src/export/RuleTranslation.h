#pragma once

// A split rule of "TreeResult.pas" read back as an expression, so that the C
// and Python exports take their constants and thresholds from the very text
// the Pascal export writes.
//
// The exports must decide every row as the compiled Pascal does, and Free
// Pascal does not compute a rule in double throughout: a real literal takes
// the smallest type that holds its value exactly (Single, Double, otherwise
// the 80-bit Extended), and an operation or comparison takes the wider type of
// its operands. The columns are Double, and the 0.01 of a quotient is taken
// as a typed Double constant, as the build computes it. Each node of the
// expression therefore carries the type Free Pascal gives it: the C text
// marks Extended literals with "L" (long double is the same x87 type on
// x86-64), and the Python text, which has only doubles, computes Extended
// operations exactly in integers and rounds them to 64 significant bits.

#include <memory>
#include <string>
#include <vector>

namespace zelvan {

// Ordered from the narrowest: the wider of two operands gives the type of
// an operation.
enum class TPascalType { Integer, Single, Double, Extended };

struct TRuleExpr {
    enum class TKind { Column, Literal, Abs, Negate, Add, Subtract, Multiply, Divide };
    TKind kind = TKind::Literal;
    TPascalType type = TPascalType::Double;
    int column = -1;                         // for Column: index into the table's columns
    std::string text;                        // for Literal: the digits as written in the rule
    long double value = 0;                   // for Literal: its value as Free Pascal reads it
    std::unique_ptr<TRuleExpr> left, right;  // operands; only left for Abs and Negate
};

// "expression < threshold".
struct TParsedRule {
    std::unique_ptr<TRuleExpr> expression;
    std::unique_ptr<TRuleExpr> threshold;  // a literal, negated or not
    TPascalType comparison = TPascalType::Double;
};

// Reads a rule text such as "a*b<7.5", "c+a/(0.01+abs(b))<1.25" or
// "0.5*a-2*b+1 < -0.3"; the names are the table's column names. Raises
// EArgumentError for a text outside that grammar or naming no column.
TParsedRule ParseRule(const std::string& rule, const std::vector<std::string>& header);

// The condition in C over `const double *x`: "x[0]*x[1] < 7.5".
std::string RuleToC(const TParsedRule& rule);

// The condition in Python over the sequence `x`. An expression of Extended
// type calls the helpers of PythonExtendedHelpers (_e, _add, _mul, ...).
std::string RuleToPython(const TParsedRule& rule);

// Whether RuleToPython of the rule needs those helpers.
bool NeedsExtendedHelpers(const TParsedRule& rule);

// Python definitions of the exact Extended arithmetic: values are pairs
// (m, e) standing for m * 2**e, infinities and NaN stay floats.
std::string PythonExtendedHelpers();

}  // namespace zelvan
