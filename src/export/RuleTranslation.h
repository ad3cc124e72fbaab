#pragma once

// A split rule of "TreeResult.pas" as an expression for the C and Python
// exports. Its structure comes from the node's column set, written as
// ExpressionRuleText writes the Pascal rule, so no column name is ever read
// back; its numbers are the decimal texts that the Pascal rule holds, so that
// the exports compute with the very constants and threshold the Pascal does.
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

namespace zelvan {

struct TColumnSet;

// Ordered from the narrowest: the wider of two operands gives the type of
// an operation.
enum class TPascalType { Integer, Single, Double, Extended };

struct TRuleExpr {
    enum class TKind { Column, Literal, Abs, Add, Subtract, Multiply, Divide };
    TKind kind = TKind::Literal;
    TPascalType type = TPascalType::Double;
    int column = -1;                         // for Column: index into the table's columns
    std::string text;                        // for Literal: the number as written in the rule
    long double value = 0;                   // for Literal: its value as Free Pascal reads it
    std::unique_ptr<TRuleExpr> left, right;  // operands; only left for Abs
};

// "expression < threshold".
struct TSplitRule {
    std::unique_ptr<TRuleExpr> expression;
    std::unique_ptr<TRuleExpr> threshold;  // a literal, negated or not
};

// The rule of a split on `set` whose threshold the Pascal rule writes as
// `thresholdText`. Raises EArgumentError for a set of no known kind and for
// a constant or threshold that is no finite decimal number.
TSplitRule SplitRule(const TColumnSet& set, const std::string& thresholdText);

// The condition in C over `const double *x`: "x[0]*x[1] < 7.5".
std::string RuleToC(const TSplitRule& rule);

// The condition in Python over the sequence `x`. An expression of Extended
// type calls the helpers of PythonExtendedHelpers (_e, _sum, _mul, ...).
std::string RuleToPython(const TSplitRule& rule);

// Whether RuleToPython of the rule needs those helpers.
bool NeedsExtendedHelpers(const TSplitRule& rule);

// Python definitions of the exact Extended arithmetic: values are pairs
// (m, e) standing for m * 2**e, infinities and NaN stay floats.
std::string PythonExtendedHelpers();

}  // namespace zelvan
