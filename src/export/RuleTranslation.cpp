#include "export/RuleTranslation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "base/Errors.h"
#include "data/ColumnSet.h"

namespace zelvan {

namespace {

using TKind = TRuleExpr::TKind;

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

// The type Free Pascal gives a literal: integers stay integers, a real takes
// the narrowest type that holds its value exactly.
TPascalType LiteralType(const std::string& text, long double value) {
    if (text.find_first_of(".eE") == std::string::npos) return TPascalType::Integer;
    // Beyond a type's range the conversion would be undefined, and the value
    // does not fit anyway.
    const long double magnitude = std::fabs(value);
    if (magnitude <= std::numeric_limits<float>::max() &&
        static_cast<long double>(static_cast<float>(value)) == value)
        return TPascalType::Single;
    if (magnitude <= std::numeric_limits<double>::max() &&
        static_cast<long double>(static_cast<double>(value)) == value)
        return TPascalType::Double;
    return TPascalType::Extended;
}

// A number of the rule, "-" for a negative one, as Free Pascal reads it.
std::unique_ptr<TRuleExpr> Literal(const std::string& text) {
    const bool negative = text.starts_with('-');
    const std::string digits = text.substr(negative ? 1 : 0);
    long double magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (!IsDecimal(digits) || error != std::errc() || end != digits.data() + digits.size() ||
        !std::isfinite(magnitude))
        throw EArgumentError("The rule's number \"" + text + "\" is no finite decimal number");
    auto node = std::make_unique<TRuleExpr>();
    node->kind = TKind::Literal;
    node->text = text;
    node->type = LiteralType(digits, magnitude);
    node->value = negative ? -magnitude : magnitude;
    return node;
}

std::unique_ptr<TRuleExpr> Column(std::int32_t col) {
    auto node = std::make_unique<TRuleExpr>();
    node->kind = TKind::Column;
    node->column = col;
    node->type = TPascalType::Double;
    return node;
}

std::unique_ptr<TRuleExpr> Binary(TKind kind, std::unique_ptr<TRuleExpr> a, std::unique_ptr<TRuleExpr> b) {
    auto node = std::make_unique<TRuleExpr>();
    node->kind = kind;
    node->type = std::max(a->type, b->type);
    node->left = std::move(a);
    node->right = std::move(b);
    return node;
}

// "a/(0.01+abs(b))": its 0.01 is the build's double constant, compiled as a
// typed Double.
std::unique_ptr<TRuleExpr> Quotient(std::int32_t a, std::int32_t b) {
    auto hundredth = std::make_unique<TRuleExpr>();
    hundredth->kind = TKind::Literal;
    hundredth->text = "0.01";
    hundredth->type = TPascalType::Double;
    hundredth->value = static_cast<double>(0.01);
    auto abs = std::make_unique<TRuleExpr>();
    abs->kind = TKind::Abs;
    abs->left = Column(b);
    abs->type = abs->left->type;
    return Binary(TKind::Divide, Column(a), Binary(TKind::Add, std::move(hundredth), std::move(abs)));
}

// "k0*c0+k1*c1-k2*c2+k3" as Pascal reads it: a sum from left to right in
// which a negative coefficient after the first is a subtraction.
std::unique_ptr<TRuleExpr> Regression(const TColumnSet& set) {
    std::unique_ptr<TRuleExpr> sum;
    for (std::size_t k = 0; k <= set.Mcols.size(); ++k) {
        const std::string text = RegressionConstantText(set.Mkoeff[k]);
        const bool first = k == 0;
        const bool minus = !first && text.starts_with('-');
        std::unique_ptr<TRuleExpr> term = Literal(minus ? text.substr(1) : text);
        if (k < set.Mcols.size()) term = Binary(TKind::Multiply, std::move(term), Column(set.Mcols[k]));
        sum = first ? std::move(term)
                    : Binary(minus ? TKind::Subtract : TKind::Add, std::move(sum), std::move(term));
    }
    return sum;
}

// The expression of the set, operand by operand as ExpressionRuleText
// writes it: the order fixes the rounding.
std::unique_ptr<TRuleExpr> Expression(const TColumnSet& set) {
    using K = TExpressionKind;
    switch (ExpressionKind(set)) {
        case K::Column:
            return Column(set.Col1);
        case K::Product:
            return Binary(TKind::Multiply, Column(set.Col1), Column(set.Col2));
        case K::TripleProduct:
            return Binary(TKind::Multiply, Binary(TKind::Multiply, Column(set.Col3), Column(set.Col1)),
                          Column(set.Col2));
        case K::Quotient:
            return Quotient(set.Col1, set.Col2);
        case K::QuotientPlusThird:
            return Binary(TKind::Add, Column(set.Col3), Quotient(set.Col1, set.Col2));
        case K::Regression:
            break;
    }
    return Regression(set);
}

int Precedence(const TRuleExpr& e) {
    switch (e.kind) {
        case TKind::Add:
        case TKind::Subtract:
            return 1;
        case TKind::Multiply:
        case TKind::Divide:
            return 2;
        case TKind::Literal:
            return e.text.starts_with('-') ? 3 : 4;
        default:
            return 4;
    }
}

const char* OperatorText(TKind kind) {
    switch (kind) {
        case TKind::Add:
            return "+";
        case TKind::Subtract:
            return "-";
        case TKind::Multiply:
            return "*";
        default:
            return "/";
    }
}

// Writes the expression in the infix syntax C and Python share; `literal`
// and `absName` write the parts where they differ. An abs reads one column,
// never an Extended value.
template <class LiteralText>
std::string Infix(const TRuleExpr& e, const LiteralText& literal, const char* absName) {
    auto operand = [&](const TRuleExpr& child, bool wrap) {
        const std::string text = Infix(child, literal, absName);
        return wrap ? "(" + text + ")" : text;
    };
    switch (e.kind) {
        case TKind::Column:
            return "x[" + std::to_string(e.column) + "]";
        case TKind::Literal:
            return literal(e);
        case TKind::Abs:
            return absName + ("(" + Infix(*e.left, literal, absName) + ")");
        default: {
            // Operations of one level run left to right, so a right operand of
            // the same level keeps its parentheses.
            const int p = Precedence(e);
            return operand(*e.left, Precedence(*e.left) < p) + OperatorText(e.kind) +
                   operand(*e.right, Precedence(*e.right) <= p);
        }
    }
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

// An Extended value as the Python pair (m, e), m * 2**e.
std::string ExtendedPair(long double value) {
    if (value == 0) return "(0, 0)";
    int exponent = 0;
    const long double fraction = std::frexp(std::fabs(value), &exponent);
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    exponent -= 64;
    while ((mantissa & 1) == 0) {
        mantissa >>= 1;
        ++exponent;
    }
    return std::string("(") + (value < 0 ? "-" : "") + std::to_string(mantissa) + ", " +
           std::to_string(exponent) + ")";
}

std::string PythonFloatLiteral(const TRuleExpr& e) { return e.text; }

std::string PythonFloat(const TRuleExpr& e) { return Infix(e, PythonFloatLiteral, "abs"); }

// An expression of Extended type through the exact helpers; its parts of
// narrower type are computed as Free Pascal computes them, in double.
std::string PythonExtended(const TRuleExpr& e) {
    if (e.type != TPascalType::Extended) {
        if (e.kind == TKind::Literal) return ExtendedPair(e.value);
        return "_e(" + PythonFloat(e) + ")";
    }
    switch (e.kind) {
        case TKind::Literal:
            return ExtendedPair(e.value);
        case TKind::Add:
        case TKind::Subtract: {
            // A sum of many terms as one flat call: nested calls would pass
            // Python's limit on nested parentheses.
            std::vector<std::string> terms;
            const TRuleExpr* sum = &e;
            for (; sum->type == TPascalType::Extended &&
                   (sum->kind == TKind::Add || sum->kind == TKind::Subtract);
                 sum = sum->left.get()) {
                const std::string term = PythonExtended(*sum->right);
                terms.push_back(sum->kind == TKind::Add ? term : "_neg(" + term + ")");
            }
            std::string text = "_sum(" + PythonExtended(*sum);
            for (auto term = terms.rbegin(); term != terms.rend(); ++term) text += ", " + *term;
            return text + ")";
        }
        case TKind::Multiply:
            return "_mul(" + PythonExtended(*e.left) + ", " + PythonExtended(*e.right) + ")";
        default:
            // Only sums and products of a regression rule reach Extended.
            throw EArgumentError("An Extended division or abs has no Python form");
    }
}

}  // namespace

TSplitRule SplitRule(const TColumnSet& set, const std::string& thresholdText) {
    TSplitRule rule;
    rule.expression = Expression(set);
    rule.threshold = Literal(thresholdText);
    return rule;
}

std::string RuleToC(const TSplitRule& rule) {
    auto literal = [](const TRuleExpr& e) { return e.text + (e.type == TPascalType::Extended ? "L" : ""); };
    return Infix(*rule.expression, literal, "fabs") + " < " + literal(*rule.threshold);
}

bool NeedsExtendedHelpers(const TSplitRule& rule) { return rule.expression->type == TPascalType::Extended; }

std::string RuleToPython(const TSplitRule& rule) {
    if (NeedsExtendedHelpers(rule)) {
        return "_lt(" + PythonExtended(*rule.expression) + ", " + ExtendedPair(rule.threshold->value) + ")";
    }
    // A double compared with a wider threshold: the least double above it
    // decides alike.
    const TRuleExpr& t = *rule.threshold;
    const std::string threshold =
        t.type == TPascalType::Extended ? DoubleText(DoubleThreshold(t.value)) : t.text;
    return PythonFloat(*rule.expression) + " < " + threshold;
}

std::string PythonExtendedHelpers() {
    return R"(# Free Pascal computes a rule holding a real constant that no double
# holds exactly in its 80-bit Extended type. These helpers do that exactly:
# a finite value is a pair (m, e) standing for m * 2**e, rounded to 64
# significant bits, half to even; infinities and NaN stay floats.
def _e(v):
    if v != v or v - v != 0:
        return v
    n, d = v.as_integer_ratio()
    return (n, 1 - d.bit_length())


def _r(m, e):
    b = abs(m).bit_length() - 64
    if b <= 0:
        return (m, e)
    a = abs(m)
    q = a >> b
    rest = a - (q << b)
    half = 1 << (b - 1)
    if rest > half or (rest == half and q & 1):
        q += 1
    return (q if m >= 0 else -q, e + b)


def _f(v):
    # Where an infinity or NaN takes part, only a finite value's sign counts.
    if isinstance(v, float):
        return v
    return 0.0 if v[0] == 0 else (1.0 if v[0] > 0 else -1.0)


def _neg(v):
    return -v if isinstance(v, float) else (-v[0], v[1])


def _add(a, b):
    if isinstance(a, float) or isinstance(b, float):
        return _f(a) + _f(b)
    e = min(a[1], b[1])
    return _r((a[0] << (a[1] - e)) + (b[0] << (b[1] - e)), e)


def _sum(a, *terms):
    # From left to right, each partial sum rounded, as Free Pascal adds.
    for b in terms:
        a = _add(a, b)
    return a


def _mul(a, b):
    if isinstance(a, float) or isinstance(b, float):
        return _f(a) * _f(b)
    return _r(a[0] * b[0], a[1] + b[1])


def _lt(a, b):
    if isinstance(a, float) or isinstance(b, float):
        return _f(a) < _f(b)
    e = min(a[1], b[1])
    return (a[0] << (a[1] - e)) < (b[0] << (b[1] - e))
)";
}

}  // namespace zelvan
