#pragma once

// A split rule of "TreeResult.pas" as a condition for the C and Python
// exports. Its expression is the node's own split, from its column set, so no
// column name is ever read back; its threshold is the decimal text that the
// Pascal rule holds.
//
// The exports decide every row as the program does when it measures a tree
// (its accuracy, cost and front): a split on one column compares the
// column's value with the threshold; any other split computes its value as
// ExpressionValueSingle does, the same operations in the same order, from
// the row's values rounded to single precision and each result rounded to
// single precision in turn. Each file writes that computation once, one
// helper per kind of expression (SplitValueHelpersC, SplitValueHelpersPython),
// and a rule calls the helper of its kind.
//
// The comparison with the threshold the rule writes is exact. Free Pascal
// reads a real literal in the smallest type that holds its value exactly,
// the 80-bit Extended when no double does: the C text marks such a threshold
// with "L" (long double is the same x87 type on x86-64), and the Python
// text, which has only doubles, writes it as the least double above it,
// which decides every double alike.

#include <set>
#include <string>

#include "data/ColumnSet.h"

namespace zelvan {

// A number of the rule as written and as Free Pascal reads it.
struct TRuleNumber {
    std::string text;       // as written in the rule, "-" for a negative one
    long double value = 0;  // its value
    bool extended = false;  // a real literal that no double holds exactly
};

// "expression < threshold".
struct TSplitRule {
    TColumnSet set;
    TRuleNumber threshold;
};

// The rule of a split on `set` whose threshold the Pascal rule writes as
// `thresholdText`. Raises EArgumentError for a set of no known kind, for
// regression coefficients that are not finite or not one per column and a
// constant, and for a threshold that is no finite decimal number.
TSplitRule SplitRule(const TColumnSet& set, const std::string& thresholdText);

// The condition in C over `const double *x`: "x[0] < 7.5",
// "zelvan_product(x, 0, 1) < 7.5".
std::string RuleToC(const TSplitRule& rule);

// The condition in Python over the sequence `x`: "x[0] < 7.5",
// "_product(x, 0, 1) < 7.5".
std::string RuleToPython(const TSplitRule& rule);

// The definitions that conditions on expressions of these kinds call, each
// once, with a comment on how they compute; empty when the kinds are single
// columns only. Lines end in "\n"; the C ones use fabs of <math.h>, the
// Python ones import struct.
std::string SplitValueHelpersC(const std::set<TExpressionKind>& kinds);
std::string SplitValueHelpersPython(const std::set<TExpressionKind>& kinds);

}  // namespace zelvan
