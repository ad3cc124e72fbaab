#include "base/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace zelvan {

namespace {

// A double has at most 767 significant decimal digits, so 770 digits after
// the first one give its exact binary value.
constexpr int kExactPrecision = 770;
// Enough digits for any ordinary rounding; the exact expansion is fetched only
// when these leave a half-way case open.
constexpr int kFirstPrecision = 30;
constexpr int kMaxFixedDecimals = 1000;
constexpr int kMaxGeneralDigits = 767;

// |value| = 0.d1d2d3... x 10^exponent, the digits rounded half away from zero.
// No digits means the value rounded to zero.
struct DecimalDigits {
    std::string digits;
    int exponent = 0;
};

struct Expansion {
    char digits[kExactPrecision + 2];
    int count = 0;
    int exponent = 0;  // of the form 0.d1d2...
    bool exact = false;

    char At(int i) const { return i < count ? digits[i] : '0'; }
};

void Expand(double absValue, int precision, Expansion& out) {
    char text[kExactPrecision + 32];
    const auto result =
        std::to_chars(text, text + sizeof text, absValue, std::chars_format::scientific, precision);
    const char* p = text;
    out.count = 0;
    while (p != result.ptr && *p != 'e') {
        if (*p != '.') out.digits[out.count++] = *p;
        ++p;
    }
    int scientificExponent = 0;
    if (p != result.ptr) {
        ++p;
        if (*p == '+') ++p;
        std::from_chars(p, result.ptr, scientificExponent);
    }
    out.exponent = scientificExponent + 1;
    out.exact = precision >= kExactPrecision;
}

// How the digits beyond the kept ones move the last kept digit of |value|.
enum class TDigitRounding { HalfAwayFromZero, TowardZero, AwayFromZero };

// True when the digits after `keep` may not be what they look like in a
// correctly rounded short expansion: a tail of 5000... may hide a value just
// below or above the half, and a tail of 000... a value just above or below
// the kept digits (the rounding may even have carried into them).
bool TailAmbiguous(const Expansion& e, int keep, TDigitRounding rounding) {
    const bool zerosAfter =
        std::all_of(e.digits + keep + 1, e.digits + e.count, [](char c) { return c == '0'; });
    if (rounding == TDigitRounding::HalfAwayFromZero) return e.At(keep) == '5' && zerosAfter;
    return e.At(keep) == '0' && zerosAfter;
}

bool RoundsUp(const Expansion& e, int keep, TDigitRounding rounding) {
    switch (rounding) {
        case TDigitRounding::HalfAwayFromZero:
            return e.At(keep) >= '5';
        case TDigitRounding::TowardZero:
            return false;
        case TDigitRounding::AwayFromZero:
            return std::any_of(e.digits + std::min(keep, e.count), e.digits + e.count,
                               [](char c) { return c != '0'; });
    }
    return false;
}

// Rounds |value| (finite, non-zero) so that keepCount(E) digits stay, where E
// is the decimal exponent of the form 0.d1d2... Going through the correctly
// rounded short expansion is safe unless its tail after the cut is
// ambiguous: only then the exact expansion decides.
template <typename KeepCount>
DecimalDigits RoundDigits(double absValue, KeepCount keepCount,
                          TDigitRounding rounding = TDigitRounding::HalfAwayFromZero) {
    Expansion e;
    int precision = kFirstPrecision;
    int keep = 0;
    for (;;) {
        Expand(absValue, precision, e);
        keep = keepCount(e.exponent);
        if (keep < 0) return {};
        if (e.exact) break;
        if (keep + 1 > e.count) {
            precision = std::min(keep + 20, kExactPrecision);
            continue;
        }
        if (TailAmbiguous(e, keep, rounding)) {
            precision = kExactPrecision;
            continue;
        }
        break;
    }
    DecimalDigits r;
    r.exponent = e.exponent;
    r.digits.reserve(static_cast<std::size_t>(keep) + 1);
    for (int i = 0; i < keep; ++i) r.digits.push_back(e.At(i));
    if (RoundsUp(e, keep, rounding)) {
        int i = keep - 1;
        while (i >= 0 && r.digits[static_cast<std::size_t>(i)] == '9')
            r.digits[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) {
            ++r.digits[static_cast<std::size_t>(i)];
        } else {
            r.digits = "1";  // 999... carried into a new leading digit
            ++r.exponent;
        }
    }
    while (!r.digits.empty() && r.digits.back() == '0') r.digits.pop_back();
    return r;
}

bool NonFinite(double value, std::string& out) {
    if (std::isnan(value)) {
        out = "NAN";
        return true;
    }
    if (std::isinf(value)) {
        out = value < 0 ? "-INF" : "INF";
        return true;
    }
    return false;
}

// The general form: fixed notation for -3 <= E <= fixedLimit, otherwise
// d.dddE[-]xxx with the exponent padded to exponentDigits.
std::string General(double value, int significantDigits, int fixedLimit, int exponentDigits,
                    TDigitRounding rounding = TDigitRounding::HalfAwayFromZero) {
    std::string out;
    if (NonFinite(value, out)) return out;
    if (value == 0) return "0";
    const DecimalDigits r = RoundDigits(
        std::fabs(value), [&](int) { return significantDigits; }, rounding);
    if (value < 0) out.push_back('-');
    const std::string& d = r.digits;
    const int e = r.exponent;
    if (e >= -3 && e <= fixedLimit) {
        if (e <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-e), '0');
            out += d;
        } else if (static_cast<int>(d.size()) <= e) {
            out += d;
            out.append(static_cast<std::size_t>(e) - d.size(), '0');
        } else {
            out.append(d, 0, static_cast<std::size_t>(e));
            out.push_back('.');
            out.append(d, static_cast<std::size_t>(e));
        }
        return out;
    }
    out.push_back(d[0]);
    if (d.size() > 1) {
        out.push_back('.');
        out.append(d, 1);
    }
    out.push_back('E');
    int shown = e - 1;
    if (shown < 0) {
        out.push_back('-');
        shown = -shown;
    }
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, shown);
    const int len = static_cast<int>(res.ptr - buf);
    if (len < exponentDigits) out.append(static_cast<std::size_t>(exponentDigits - len), '0');
    out.append(buf, res.ptr);
    return out;
}

std::size_t Utf8Length(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string IntegerText(std::int64_t value, int minDigits) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string out(buf, res.ptr);
    const bool negative = value < 0;
    const int digits = static_cast<int>(out.size()) - (negative ? 1 : 0);
    if (minDigits > digits) out.insert(negative ? 1 : 0, static_cast<std::size_t>(minDigits - digits), '0');
    return out;
}

double AsDouble(const FormatArg& arg) {
    return std::holds_alternative<double>(arg) ? std::get<double>(arg)
                                               : static_cast<double>(std::get<std::int64_t>(arg));
}

// Each directive accepts any argument kind rather than failing on a mismatch,
// because messages are built on error paths where a second failure would hide
// the first: a real under %d is written in the shortest general form, an
// integer under %f or %g is taken as a real, a number under %s is written as
// it would be on its own, and a text under any directive is inserted as it is.
std::string RenderArg(char type, int precision, const FormatArg& arg) {
    if (const auto* text = std::get_if<std::string>(&arg)) return *text;
    switch (type) {
        case 'd':
            if (const auto* i = std::get_if<std::int64_t>(&arg)) return IntegerText(*i, precision);
            return FloatToStr(std::get<double>(arg));
        case 'f':
            return FormatFixed(AsDouble(arg), precision < 0 ? 2 : precision);
        case 'g':
            return FormatGeneral(AsDouble(arg), precision < 0 ? 15 : std::max(precision, 1));
        default:  // 's'
            if (const auto* i = std::get_if<std::int64_t>(&arg)) return IntegerText(*i, 0);
            return FloatToStr(std::get<double>(arg));
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a non-negative number of at most a few digits; larger values saturate.
int ReadCount(std::string_view s, std::size_t& pos, bool& any) {
    int value = 0;
    any = false;
    while (pos < s.size() && IsDigit(s[pos])) {
        value = std::min(value * 10 + (s[pos] - '0'), 100000);
        ++pos;
        any = true;
    }
    return value;
}

// Value of a number text already known to be out of float or double range:
// infinite when its magnitude is large, zero when small. The magnitude is
// read from the position of the first significant digit and the exponent.
template <typename T>
T OutOfRangeValue(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t magnitude = 0;  // decimal exponent of the first significant digit, roughly
    bool seenSignificant = false, afterPoint = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            afterPoint = true;
        } else if (text[i] != '0' || seenSignificant) {
            seenSignificant = true;
            if (!afterPoint) ++magnitude;
        } else if (afterPoint) {
            --magnitude;
        }
    }
    if (i < text.size()) {
        ++i;
        bool negExp = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negExp = text[i++] == '-';
        std::int64_t exp = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i)
            exp = std::min<std::int64_t>(exp * 10 + (text[i] - '0'), 1000000000);
        magnitude += negExp ? -exp : exp;
    }
    const T value = magnitude > 0 ? std::numeric_limits<T>::infinity() : T(0);
    return negative ? -value : value;
}

}  // namespace

std::string FloatToStr(double value) { return General(value, 15, 15, 1); }

std::string FloatToStrBelow(double value) {
    // Toward minus infinity: a positive value loses its further digits, a
    // negative one rounds its magnitude up.
    return General(value, 15, 15, 1, value < 0 ? TDigitRounding::AwayFromZero : TDigitRounding::TowardZero);
}

std::string ShortestRoundTrip(double value) {
    std::string out;
    if (NonFinite(value, out)) return out;
    // 24 characters hold the longest shortest form, -1.2345678901234567e-308.
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

std::string FormatGeneral(double value, int significantDigits) {
    const int n = std::clamp(significantDigits, 1, kMaxGeneralDigits);
    return General(value, n, n, 3);
}

std::string FormatFixed(double value, int decimals) {
    std::string out;
    if (NonFinite(value, out)) return out;
    const int n = std::clamp(decimals, 0, kMaxFixedDecimals);
    DecimalDigits r;
    if (value != 0) r = RoundDigits(std::fabs(value), [n](int exponent) { return exponent + n; });
    if (value < 0 && !r.digits.empty()) out.push_back('-');
    const auto digitAt = [&r](int i) {
        return i >= 0 && i < static_cast<int>(r.digits.size()) ? r.digits[static_cast<std::size_t>(i)] : '0';
    };
    if (r.digits.empty() || r.exponent <= 0) {
        out.push_back('0');
    } else {
        for (int i = 0; i < r.exponent; ++i) out.push_back(digitAt(i));
    }
    if (n > 0) {
        out.push_back('.');
        // The j-th decimal has place value 10^-j, digit index exponent + j - 1.
        for (int j = 1; j <= n; ++j) out.push_back(r.digits.empty() ? '0' : digitAt(r.exponent + j - 1));
    }
    return out;
}

std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args) {
    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t next = 0;
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        const std::size_t percent = pattern.find('%', pos);
        if (percent == std::string_view::npos) {
            out.append(pattern.substr(pos));
            break;
        }
        out.append(pattern.substr(pos, percent - pos));
        std::size_t p = percent + 1;
        if (p < pattern.size() && pattern[p] == '%') {
            out.push_back('%');
            pos = p + 1;
            continue;
        }
        // "%" [index ":"] ["-"] [width] ["." precision] type
        bool any = false;
        int first = ReadCount(pattern, p, any);
        std::size_t argIndex = next;
        bool leftAlign = false;
        int width = 0;
        if (p < pattern.size() && pattern[p] == ':') {
            argIndex = any ? static_cast<std::size_t>(first) : 0;
            ++p;
            any = false;
        }
        if (any) {
            width = first;
        } else {
            if (p < pattern.size() && pattern[p] == '-') {
                leftAlign = true;
                ++p;
            }
            width = ReadCount(pattern, p, any);
        }
        int precision = -1;
        if (p < pattern.size() && pattern[p] == '.') {
            ++p;
            precision = ReadCount(pattern, p, any);
        }
        if (p >= pattern.size()) {
            out.append(pattern.substr(percent));
            break;
        }
        const char type = static_cast<char>(pattern[p] | 0x20);  // the letter case does not matter
        const std::string_view directive = pattern.substr(percent, p + 1 - percent);
        pos = p + 1;
        if ((type != 'd' && type != 'f' && type != 'g' && type != 's') || argIndex >= args.size()) {
            out.append(directive);  // unknown directive or missing argument: written as it stands
            continue;
        }
        next = argIndex + 1;
        std::string text = RenderArg(type, precision, args.begin()[argIndex]);
        const std::size_t length = Utf8Length(text);
        if (static_cast<std::size_t>(width) > length) {
            const std::size_t pad = static_cast<std::size_t>(width) - length;
            if (leftAlign) {
                text.append(pad, ' ');
            } else {
                text.insert(0, pad, ' ');
            }
        }
        out += text;
    }
    return out;
}

double RoundHalfEven(double value) { return std::nearbyint(value); }

std::optional<float> ParseCsvNumber(std::string_view field) {
    const char* p = field.data();
    const char* const end = p + field.size();
    while (p != end && *p == ' ') ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end) return std::nullopt;
    // from_chars takes a "-" itself but no "+", and would accept "inf" or
    // "nan", which are not numbers here.
    const char c = *p;
    if (IsDigit(c) || (c == '.' && p + 1 != end && IsDigit(p[1]))) {
        const char* start = negative ? p - 1 : p;
        float value = 0;
        const auto res = std::from_chars(start, end, value, std::chars_format::general);
        if (res.ptr != end) return std::nullopt;
        if (res.ec == std::errc::result_out_of_range) return OutOfRangeValue<float>({start, end});
        return value;
    }
    // A mantissa without digits: a lone point, or an exponent after nothing
    // or after a point, reads as zero.
    if (c == '.') ++p;
    if (p != end) {
        if (*p != 'e' && *p != 'E') return std::nullopt;
        ++p;
        if (p != end && (*p == '+' || *p == '-')) ++p;
        if (p == end) return std::nullopt;
        while (p != end && IsDigit(*p)) ++p;
        if (p != end) return std::nullopt;
    }
    return negative ? -0.0f : 0.0f;
}

float CsvFieldValue(std::string_view field, bool& bad) {
    bad = false;
    if (const auto v = ParseCsvNumber(field)) return *v;
    std::size_t from = 0, to = field.size();
    while (from < to && static_cast<unsigned char>(field[from]) <= 32) ++from;
    while (to > from && static_cast<unsigned char>(field[to - 1]) <= 32) --to;
    const std::string_view trimmed = field.substr(from, to - from);
    if (const auto v = ParseCsvNumber(trimmed)) return *v;
    bad = true;
    // Follow the grammar up to the first character that breaks it, keeping the
    // mantissa digits; the exponent's digits are not part of the number.
    std::string digits;
    std::size_t i = 0;
    if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) ++i;
    for (; i < trimmed.size() && IsDigit(trimmed[i]); ++i) digits.push_back(trimmed[i]);
    if (i < trimmed.size() && trimmed[i] == '.') {
        for (++i; i < trimmed.size() && IsDigit(trimmed[i]); ++i) digits.push_back(trimmed[i]);
    }
    if (digits.empty()) return 0.0f;
    float value = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (res.ec == std::errc::result_out_of_range) return std::numeric_limits<float>::infinity();
    return value;
}

std::optional<double> ParseReal(std::string_view text) {
    // Blanks around the number are allowed, as users type them in the editor.
    std::size_t from = 0, to = text.size();
    while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
    std::string_view s = text.substr(from, to - from);
    std::size_t i = 0;
    if (!s.empty() && s[0] == '+') {
        s.remove_prefix(1);
    } else if (!s.empty() && s[0] == '-') {
        i = 1;
    }
    // At least one mantissa digit; from_chars would also take "inf" and "nan".
    if (i >= s.size() || !(IsDigit(s[i]) || (s[i] == '.' && i + 1 < s.size() && IsDigit(s[i + 1]))))
        return std::nullopt;
    double value = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (res.ptr != s.data() + s.size()) return std::nullopt;
    if (res.ec == std::errc::result_out_of_range) return OutOfRangeValue<double>(s);
    return value;
}

namespace {

template <class Int>
std::optional<Int> ParseWhole(std::string_view text) {
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text[0] == '-') return std::nullopt;
    }
    Int value = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::int32_t> ParseInt(std::string_view text) { return ParseWhole<std::int32_t>(text); }

std::optional<std::int64_t> ParseInt64(std::string_view text) { return ParseWhole<std::int64_t>(text); }

}  // namespace zelvan
