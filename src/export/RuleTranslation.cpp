#include "export/RuleTranslation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/Errors.h"

namespace zelvan {

namespace {

using TKind = TRuleExpr::TKind;

struct TToken {
    enum class TType { Number, Column, Abs, Symbol, End } type = TType::End;
    std::string text;  // the number's digits, or the symbol
    int column = -1;
};

bool IsIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void Fail(const std::string& rule, const std::string& why) {
    throw EArgumentError("Rule \"" + rule + "\": " + why);
}

std::vector<TToken> Tokenize(const std::string& rule, const std::vector<std::string>& header) {
    // Longer names first, so that "ab" is not read as "a" followed by "b".
    std::vector<int> byLength(header.size());
    for (std::size_t k = 0; k < header.size(); ++k) byLength[k] = static_cast<int>(k);
    std::stable_sort(byLength.begin(), byLength.end(),
                     [&header](int a, int b) { return header[a].size() > header[b].size(); });
    std::vector<TToken> tokens;
    std::size_t pos = 0;
    while (pos < rule.size()) {
        const char c = rule[pos];
        if (c == ' ') {
            ++pos;
            continue;
        }
        if (IsDigit(c) || c == '.') {
            std::size_t end = pos;
            while (end < rule.size() && (IsDigit(rule[end]) || rule[end] == '.')) ++end;
            if (end < rule.size() && (rule[end] == 'E' || rule[end] == 'e')) {
                ++end;
                if (end < rule.size() && (rule[end] == '+' || rule[end] == '-')) ++end;
                while (end < rule.size() && IsDigit(rule[end])) ++end;
            }
            tokens.push_back({TToken::TType::Number, rule.substr(pos, end - pos)});
            pos = end;
            continue;
        }
        if (rule.compare(pos, 3, "abs") == 0 && rule.find_first_not_of(' ', pos + 3) != std::string::npos &&
            rule[rule.find_first_not_of(' ', pos + 3)] == '(') {
            tokens.push_back({TToken::TType::Abs, "abs"});
            pos += 3;
            continue;
        }
        bool named = false;
        for (int col : byLength) {
            const std::string& name = header[col];
            if (name.empty() || rule.compare(pos, name.size(), name) != 0) continue;
            const std::size_t end = pos + name.size();
            // A name must not be the start of a longer identifier.
            if (end < rule.size() && IsIdentifierChar(name.back()) && IsIdentifierChar(rule[end])) continue;
            tokens.push_back({TToken::TType::Column, name, col});
            pos = end;
            named = true;
            break;
        }
        if (named) continue;
        if (std::string("+-*/()<").find(c) == std::string::npos)
            Fail(rule, "unknown text at " + rule.substr(pos));
        tokens.push_back({TToken::TType::Symbol, std::string(1, c)});
        ++pos;
    }
    tokens.push_back({});
    return tokens;
}

long double LiteralValue(const std::string& rule, const std::string& text) {
    long double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        Fail(rule, "the number " + text + " is out of range");
    return value;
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

class TParser {
public:
    TParser(const std::string& rule, std::vector<TToken> tokens) : rule_(rule), tokens_(std::move(tokens)) {}

    TParsedRule Rule() {
        TParsedRule parsed;
        parsed.expression = Expression();
        Expect("<");
        parsed.threshold = SignedNumber();
        if (Peek().type != TToken::TType::End) Fail(rule_, "text after the threshold");
        parsed.comparison = std::max(parsed.expression->type, parsed.threshold->type);
        return parsed;
    }

private:
    const TToken& Peek() const { return tokens_[pos_]; }
    bool IsSymbol(const char* s) const { return Peek().type == TToken::TType::Symbol && Peek().text == s; }
    void Expect(const char* s) {
        if (!IsSymbol(s)) Fail(rule_, std::string("\"") + s + "\" expected");
        ++pos_;
    }

    static std::unique_ptr<TRuleExpr> Binary(TKind kind, std::unique_ptr<TRuleExpr> a,
                                             std::unique_ptr<TRuleExpr> b) {
        auto node = std::make_unique<TRuleExpr>();
        node->kind = kind;
        node->type = std::max(a->type, b->type);
        // Integer by integer division is real division in Pascal.
        if (kind == TKind::Divide && node->type == TPascalType::Integer) node->type = TPascalType::Extended;
        node->left = std::move(a);
        node->right = std::move(b);
        return node;
    }

    std::unique_ptr<TRuleExpr> Literal(bool negative) {
        if (Peek().type != TToken::TType::Number) Fail(rule_, "number expected");
        auto node = std::make_unique<TRuleExpr>();
        node->kind = TKind::Literal;
        node->text = (negative ? "-" : "") + Peek().text;
        const long double magnitude = LiteralValue(rule_, Peek().text);
        node->type = LiteralType(Peek().text, magnitude);
        node->value = negative ? -magnitude : magnitude;
        ++pos_;
        return node;
    }

    std::unique_ptr<TRuleExpr> SignedNumber() {
        const bool negative = IsSymbol("-");
        if (negative || IsSymbol("+")) ++pos_;
        return Literal(negative);
    }

    // [sign] term {(+|-) term}. A sign before a number belongs to the
    // number: negation is exact, so -(c*a) and (-c)*a are the same value.
    std::unique_ptr<TRuleExpr> Expression() {
        std::unique_ptr<TRuleExpr> left;
        if (IsSymbol("-") || IsSymbol("+")) {
            const bool negative = IsSymbol("-");
            ++pos_;
            if (Peek().type == TToken::TType::Number) {
                left = Term(Literal(negative));
            } else {
                left = Term(Factor());
                if (negative) {
                    auto node = std::make_unique<TRuleExpr>();
                    node->kind = TKind::Negate;
                    node->type = left->type;
                    node->left = std::move(left);
                    left = std::move(node);
                }
            }
        } else {
            left = Term(Factor());
        }
        while (IsSymbol("+") || IsSymbol("-")) {
            const TKind kind = IsSymbol("+") ? TKind::Add : TKind::Subtract;
            ++pos_;
            left = Binary(kind, std::move(left), Term(Factor()));
        }
        return left;
    }

    // first {(*|/) factor}
    std::unique_ptr<TRuleExpr> Term(std::unique_ptr<TRuleExpr> first) {
        while (IsSymbol("*") || IsSymbol("/")) {
            const TKind kind = IsSymbol("*") ? TKind::Multiply : TKind::Divide;
            ++pos_;
            first = Binary(kind, std::move(first), Factor());
        }
        return first;
    }

    std::unique_ptr<TRuleExpr> Factor() {
        const TToken& token = Peek();
        if (token.type == TToken::TType::Number) return Literal(false);
        if (token.type == TToken::TType::Column) {
            auto node = std::make_unique<TRuleExpr>();
            node->kind = TKind::Column;
            node->column = token.column;
            node->type = TPascalType::Double;
            ++pos_;
            return node;
        }
        if (token.type == TToken::TType::Abs) {
            ++pos_;
            Expect("(");
            auto node = std::make_unique<TRuleExpr>();
            node->kind = TKind::Abs;
            node->left = Expression();
            node->type = node->left->type;
            Expect(")");
            return node;
        }
        Expect("(");
        auto inner = Expression();
        Expect(")");
        // The quotient's "(0.01+abs(...))": its 0.01 is the build's double
        // constant, compiled as a typed Double.
        if (inner->kind == TKind::Add && inner->left->kind == TKind::Literal && inner->left->text == "0.01" &&
            inner->right->kind == TKind::Abs) {
            inner->left->type = TPascalType::Double;
            inner->left->value = static_cast<double>(0.01);
            inner->type = std::max(TPascalType::Double, inner->right->type);
        }
        return inner;
    }

    const std::string& rule_;
    std::vector<TToken> tokens_;
    std::size_t pos_ = 0;
};

int Precedence(const TRuleExpr& e) {
    switch (e.kind) {
        case TKind::Add:
        case TKind::Subtract:
            return 1;
        case TKind::Multiply:
        case TKind::Divide:
            return 2;
        case TKind::Negate:
            return 3;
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
// and `absName` write the parts where they differ.
template <class LiteralText, class AbsName>
std::string Infix(const TRuleExpr& e, const LiteralText& literal, const AbsName& absName) {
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
            return absName(e) + "(" + Infix(*e.left, literal, absName) + ")";
        case TKind::Negate:
            return "-" + operand(*e.left, Precedence(*e.left) < 3);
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

std::string PythonFloat(const TRuleExpr& e) {
    return Infix(e, PythonFloatLiteral, [](const TRuleExpr&) { return std::string("abs"); });
}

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
        case TKind::Abs:
            return "_abs(" + PythonExtended(*e.left) + ")";
        case TKind::Negate:
            return "_neg(" + PythonExtended(*e.left) + ")";
        case TKind::Add:
            return "_add(" + PythonExtended(*e.left) + ", " + PythonExtended(*e.right) + ")";
        case TKind::Subtract:
            return "_add(" + PythonExtended(*e.left) + ", _neg(" + PythonExtended(*e.right) + "))";
        case TKind::Multiply:
            return "_mul(" + PythonExtended(*e.left) + ", " + PythonExtended(*e.right) + ")";
        default:
            throw EArgumentError("An Extended division has no Python form");
    }
}

}  // namespace

TParsedRule ParseRule(const std::string& rule, const std::vector<std::string>& header) {
    return TParser(rule, Tokenize(rule, header)).Rule();
}

std::string RuleToC(const TParsedRule& rule) {
    auto literal = [](const TRuleExpr& e) { return e.text + (e.type == TPascalType::Extended ? "L" : ""); };
    auto absName = [](const TRuleExpr& e) {
        return std::string(e.type == TPascalType::Extended ? "fabsl" : "fabs");
    };
    return Infix(*rule.expression, literal, absName) + " < " + literal(*rule.threshold);
}

bool NeedsExtendedHelpers(const TParsedRule& rule) { return rule.expression->type == TPascalType::Extended; }

std::string RuleToPython(const TParsedRule& rule) {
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
    if type(v) is float:
        return v
    return 0.0 if v[0] == 0 else (1.0 if v[0] > 0 else -1.0)


def _neg(v):
    return -v if type(v) is float else (-v[0], v[1])


def _abs(v):
    return abs(v) if type(v) is float else (abs(v[0]), v[1])


def _add(a, b):
    if type(a) is float or type(b) is float:
        return _f(a) + _f(b)
    e = min(a[1], b[1])
    return _r((a[0] << (a[1] - e)) + (b[0] << (b[1] - e)), e)


def _mul(a, b):
    if type(a) is float or type(b) is float:
        return _f(a) * _f(b)
    return _r(a[0] * b[0], a[1] + b[1])


def _lt(a, b):
    if type(a) is float or type(b) is float:
        return _f(a) < _f(b)
    e = min(a[1], b[1])
    return (a[0] << (a[1] - e)) < (b[0] << (b[1] - e))
)";
}

}  // namespace zelvan
