#pragma once

// Every conversion between numbers and text. Locale-free: "." is the decimal
// separator, there is no thousands separator, whatever the environment says.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zelvan {

// The shortest general form: 15 significant digits, fixed notation for
// decimal exponents -3..15 (value = 0.d1d2... x 10^E), otherwise d.dddE-n
// with no "+" and no padding of the exponent (1E-5, 1.5E20); INF, -INF, NAN.
std::string FloatToStr(double value);

// The same form with the 15 significant digits rounded toward minus infinity
// instead of to the nearest: the text never reads above the value. Used for
// the thresholds of rule texts, so that a program comparing with the text
// sends the rows holding the threshold itself the way the build did.
std::string FloatToStrBelow(double value);

// The shortest text that reads back as the same double (std::to_chars: 0.1,
// 1e-07, 1.7976931348623157e+308); INF, -INF, NAN as FloatToStr writes them.
// For numbers a program reads back, such as JSON.
std::string ShortestRoundTrip(double value);

// The %g / %.Ng form: N significant digits, fixed notation when -3 <= E <= N,
// otherwise scientific with at least three exponent digits (1.5E-007).
std::string FormatGeneral(double value, int significantDigits = 15);

// The %.Nf form: fixed notation with N decimals.
std::string FormatFixed(double value, int decimals);

// One argument of Format: an integer, a real or a text.
using FormatArg = std::variant<std::int64_t, double, std::string>;

// Formats like the classic "%" directives: %d, %f (2 decimals), %.Nf, %3f
// (width), %g, %.Ng, %:2g (index and width), %s, and %% for a percent sign.
// Directive syntax: "%" [index ":"] ["-"] [width] ["." precision] type.
// Halves of the exact binary value round away from zero; negative zero is
// written as zero.
std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args);

// "Round": to the nearest integer, halves to the even neighbour.
double RoundHalfEven(double value);

// CSV field value. Returns the value rounded once from the decimal text to
// single precision, or nothing when the field does not follow the grammar
// (leading blanks, optional sign, digits with an optional point, optional
// exponent; a lone point or a bare exponent read as 0).
std::optional<float> ParseCsvNumber(std::string_view field);

// The full field rule of the CSV reader: the grammar, then a second try with
// the characters of codes 0..32 trimmed from both ends. When both fail, `bad`
// is set and the value is the whole number formed by the digits read before
// the first offending character of the trimmed text (0 when there were none).
float CsvFieldValue(std::string_view field, bool& bad);

// A real number of the parameter list: "." as the separator, a decimal comma
// does not parse.
std::optional<double> ParseReal(std::string_view text);

// A decimal integer (32-bit, optional sign), nothing else around it.
std::optional<std::int32_t> ParseInt(std::string_view text);
// The same for a 64-bit integer.
std::optional<std::int64_t> ParseInt64(std::string_view text);

}  // namespace zelvan
