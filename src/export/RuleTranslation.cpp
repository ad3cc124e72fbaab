#include "export/RuleTranslation.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/Errors.h"

namespace zelvan {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as the rule writes it: digits with an optional point and
// an optional exponent, no sign.
bool IsDecimal(const std::string& text) {
    std::size_t pos = 0;
    const std::size_t digitsStart = pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    bool digits = pos > digitsStart;
    if (pos < text.size() && text[pos] == '.') {
        const std::size_t fraction = ++pos;
        while (pos < text.size() && IsDigit(text[pos])) ++pos;
        digits = digits || pos > fraction;
    }
    if (!digits) return false;
    if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
        ++pos;
        if (pos < text.size() && text[pos] == '-') ++pos;
        const std::size_t exponent = pos;
        while (pos < text.size() && IsDigit(text[pos])) ++pos;
        if (pos == exponent) return false;
    }
    return pos == text.size();
}

// A number of the rule, "-" for a negative one, as Free Pascal reads it.
TRuleNumber Number(const std::string& text) {
    const bool negative = text.starts_with('-');
    const std::string digits = text.substr(negative ? 1 : 0);
    long double magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (!IsDecimal(digits) || error != std::errc() || end != digits.data() + digits.size() ||
        !std::isfinite(magnitude))
        throw EArgumentError("The rule's number \"" + text + "\" is no finite decimal number");
    TRuleNumber number;
    number.text = text;
    number.value = negative ? -magnitude : magnitude;
    // An integer stays an integer; a real takes the narrowest type that holds
    // its value exactly, Extended when no double does. Beyond the range of
    // double the conversion would be undefined, and the value does not fit
    // anyway.
    const bool real = digits.find_first_of(".eE") != std::string::npos;
    const bool inDouble = magnitude <= std::numeric_limits<double>::max() &&
                          static_cast<long double>(static_cast<double>(magnitude)) == magnitude;
    number.extended = real && !inDouble;
    return number;
}

std::string DoubleText(double value) {
    if (std::isinf(value)) return value > 0 ? "1e999" : "-1e999";
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, result.ptr);
    // A Python or C reader must see a real number, not an integer.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// The double d with "v < d" equal to "v < t" for every double v, t being of
// a wider type: t itself when it is a double, otherwise the least double
// above it.
double DoubleThreshold(long double t) {
    constexpr double kMax = std::numeric_limits<double>::max();
    if (t > kMax) return INFINITY;
    if (t < -kMax) return -kMax;
    double d = static_cast<double>(t);
    if (static_cast<long double>(d) < t) d = std::nextafter(d, INFINITY);
    return d;
}

// How each kind of expression is computed, in either language: the
// function's name after its language's prefix ("zelvan_" in C, "_" in
// Python) and its definitions, each the formula of TExpressionValue for its
// kind in single precision. Every operand and every result passes through the
// rounding helper; an operation of two single-precision values done in double
// and rounded once gives the single-precision result itself. A kind may call
// the helper of another (`uses`; Column for none), which comes first.
struct TKindHelper {
    TExpressionKind kind;
    TExpressionKind uses;
    const char* name;
    const char* c;
    const char* python;
};

const TKindHelper kKindHelpers[] = {
    {TExpressionKind::Product, TExpressionKind::Column, "product",
     R"(static double zelvan_product(const double *x, int a, int b)
{
    return zelvan_single(zelvan_single(x[a]) * zelvan_single(x[b]));
}
)",
     R"(def _product(x, a, b):
    return _single(_single(x[a]) * _single(x[b]))
)"},
    {TExpressionKind::TripleProduct, TExpressionKind::Product, "product3",
     R"(static double zelvan_product3(const double *x, int a, int b, int c)
{
    return zelvan_single(zelvan_product(x, a, b) * zelvan_single(x[c]));
}
)",
     R"(def _product3(x, a, b, c):
    return _single(_product(x, a, b) * _single(x[c]))
)"},
    {TExpressionKind::Quotient, TExpressionKind::Column, "quotient",
     R"(static double zelvan_quotient(const double *x, int a, int b)
{
    const double d = zelvan_single(fabs(zelvan_single(x[b])) + zelvan_single(0.01));
    return zelvan_single(zelvan_single(x[a]) / d);
}
)",
     R"(def _quotient(x, a, b):
    d = _single(abs(_single(x[b])) + _single(0.01))
    return _single(_single(x[a]) / d)
)"},
    {TExpressionKind::QuotientPlusThird, TExpressionKind::Quotient, "quotient_plus",
     R"(static double zelvan_quotient_plus(const double *x, int a, int b, int c)
{
    return zelvan_single(zelvan_quotient(x, a, b) + zelvan_single(x[c]));
}
)",
     R"(def _quotient_plus(x, a, b, c):
    return _single(_quotient(x, a, b) + _single(x[c]))
)"},
    {TExpressionKind::Regression, TExpressionKind::Column, "linear",
     R"(/* koeff: one coefficient per column, then the constant term. */
static double zelvan_linear(const double *x, int n, const int *cols, const double *koeff)
{
    double v = 0;
    int k;
    /* From the last column to the first, then the constant. */
    for (k = n - 1; k >= 0; --k)
        v = zelvan_single(v + zelvan_single(zelvan_single(x[cols[k]]) * zelvan_single(koeff[k])));
    return zelvan_single(v + zelvan_single(koeff[n]));
}
)",
     R"(def _linear(x, cols, koeff):
    # koeff: one coefficient per column, then the constant term. From the
    # last column to the first, then the constant.
    v = 0.0
    for k in range(len(cols) - 1, -1, -1):
        v = _single(v + _single(_single(x[cols[k]]) * _single(koeff[k])))
    return _single(v + _single(koeff[-1]))
)"},
};

const char* kSingleC = R"(/* A split on an expression computes its value as ZelvanTree Build does
   when it measures the tree: from the row's values rounded to float, each
   result rounded to float in turn. The store to a volatile float rounds
   also where float arithmetic keeps excess precision (FLT_EVAL_METHOD other
   than 0, as on x87). */
static double zelvan_single(double v)
{
    volatile float f = (float)v;
    return f;
}
)";

const char* kSinglePython = R"(import struct


def _single(v):
    # v rounded to single precision, an infinity beyond its range. A split
    # on an expression computes its value as ZelvanTree Build does when it
    # measures the tree: from the row's values rounded to single precision,
    # each result rounded in turn.
    try:
        return struct.unpack('f', struct.pack('f', v))[0]
    except OverflowError:
        return v * float('inf')
)";

const TKindHelper& KindHelper(TExpressionKind kind) {
    for (const TKindHelper& helper : kKindHelpers)
        if (helper.kind == kind) return helper;
    throw EArgumentError("No split value helper for this kind of expression");
}

// "a, b, c" of the given numbers.
template <class T, class Text>
std::string List(const std::vector<T>& values, const Text& text) {
    std::string list;
    for (std::size_t k = 0; k < values.size(); ++k) list += (k ? ", " : "") + text(values[k]);
    return list;
}

std::string IntText(std::int32_t value) { return std::to_string(value); }

// The split's value in C or in Python: a column is read as it is, any
// other kind through its helper.
std::string ValueText(const TColumnSet& set, bool c) {
    const TExpressionKind kind = ExpressionKind(set);
    if (kind == TExpressionKind::Column) return "x[" + std::to_string(set.Col1) + "]";
    const std::string name = (c ? "zelvan_" : "_") + std::string(KindHelper(kind).name);
    if (kind == TExpressionKind::Regression) {
        const std::string cols = List(set.Mcols, IntText), koeff = List(set.Mkoeff, DoubleText);
        if (c) {
            return name + "(x, " + std::to_string(set.Mcols.size()) + ", (const int[]){" + cols +
                   "}, (const double[]){" + koeff + "})";
        }
        // A tuple of one element needs its comma.
        return name + "(x, (" + cols + (set.Mcols.size() == 1 ? ",), (" : "), (") + koeff + "))";
    }
    std::vector<std::int32_t> cols{set.Col1, set.Col2};
    if (kind == TExpressionKind::TripleProduct || kind == TExpressionKind::QuotientPlusThird)
        cols.push_back(set.Col3);
    return name + "(x, " + List(cols, IntText) + ")";
}

// The rounding helper and the helpers of the kinds, with those they call,
// in C or in Python; empty when no kind has a helper.
std::string Helpers(std::set<TExpressionKind> kinds, bool c) {
    for (const TKindHelper& helper : kKindHelpers)
        if (kinds.contains(helper.kind)) kinds.insert(helper.uses);
    std::string text;
    for (const TKindHelper& helper : kKindHelpers)
        if (kinds.contains(helper.kind))
            text += (c ? "\n" : "\n\n") + std::string(c ? helper.c : helper.python);
    if (text.empty()) return text;
    return (c ? kSingleC : kSinglePython) + text;
}

}  // namespace

TSplitRule SplitRule(const TColumnSet& set, const std::string& thresholdText) {
    if (ExpressionKind(set) == TExpressionKind::Regression) {
        if (set.Mkoeff.size() != set.Mcols.size() + 1)
            throw EArgumentError("A regression split needs one coefficient per column and a constant");
        for (const double k : set.Mkoeff)
            if (!std::isfinite(k))
                throw EArgumentError("The rule's number \"" + RegressionConstantText(k) +
                                     "\" is no finite decimal number");
    }
    TSplitRule rule;
    rule.set = set;
    rule.threshold = Number(thresholdText);
    return rule;
}

std::string RuleToC(const TSplitRule& rule) {
    const TRuleNumber& t = rule.threshold;
    return ValueText(rule.set, true) + " < " + t.text + (t.extended ? "L" : "");
}

std::string RuleToPython(const TSplitRule& rule) {
    const TRuleNumber& t = rule.threshold;
    return ValueText(rule.set, false) + " < " + (t.extended ? DoubleText(DoubleThreshold(t.value)) : t.text);
}

std::string SplitValueHelpersC(const std::set<TExpressionKind>& kinds) { return Helpers(kinds, true); }

std::string SplitValueHelpersPython(const std::set<TExpressionKind>& kinds) { return Helpers(kinds, false); }

}  // namespace zelvan
