/*
 * Pins down, by tables of value and expected text, how numbers are written and read. The writing
 * side covers the shortest form with up to 15 digits, a variant that never reads above its value,
 * and Format with its width, precision and index rules. The reading side covers three grammars
 * that differ in the spaces, signs and incomplete numbers they accept, and a CSV fallback that
 * salvages digits from a bad field. Many rows sit on either side of a limit, so moving a limit by
 * one breaks a row.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "base/NumberText.h"

namespace zelvan {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FloatToStr, ShortestGeneralForm) {
    // At most 15 significant digits are kept and trailing zeros dropped, so 0.1f, widened to
    // double, shows its single precision error while 0.1 does not. Negative zero loses its sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {400, "400"},
        {5.4, "5.4"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {static_cast<double>(0.1f), "0.100000001490116"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        // E = -3 is the last fixed exponent on the small side.
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {1E-5, "1E-5"},
        {1E-7, "1E-7"},
        {-1.5E-10, "-1.5E-10"},
        // E = 15 is the last fixed exponent on the large side.
        {999999999999999.0, "999999999999999"},
        {1E15, "1E15"},
        {1.5E20, "1.5E20"},
        {123456789012345678.0, "1.23456789012346E17"},
        {1E100, "1E100"},
        // Rounding to 15 digits that carries into a new leading digit.
        {999999999999999.9, "1E15"},
        {0.99999999999999994, "1"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {kInf, "INF"},
        {-kInf, "-INF"},
        {kNaN, "NAN"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
}

// Positive values are cut and negative ones grow in magnitude: 2/3 ends in 6, where FloatToStr
// gives 7, and -1/3 ends in 4, where plain rounding would give 3.
TEST(FloatToStrBelow, RoundsTowardMinusInfinity) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {400, "400"},
        {-2.5, "-2.5"},
        {2.0 / 3, "0.666666666666666"},
        {-1.0 / 3, "-0.333333333333334"},
        {-2.0 / 3, "-0.666666666666667"},
        {1.0 / 3, "0.333333333333333"},
        {static_cast<double>(0.1f), "0.100000001490116"},
        {123456789012345678.0, "1.23456789012345E17"},
        {999999999999999.9, "999999999999999"},
        // The magnitude rounded up carries into a new leading digit.
        {-0.99999999999999994, "-1"},
        {-999999999999999.9, "-1E15"},
        {std::numeric_limits<double>::max(), "1.79769313486231E308"},
        {kInf, "INF"},
        {kNaN, "NAN"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStrBelow(c.value), c.text) << c.value;

    // Whatever the value, the text never reads above it.
    std::mt19937_64 gen(3);
    // The fixed seed gives the same values on each run, and random bit patterns spread them over
    // both signs and the whole range of exponents.
    for (int i = 0; i < 20000; ++i) {
        double v = 0;
        // A pattern whose exponent bits are all set is an infinity or a NaN, about one in 2048,
        // and is drawn again; a NaN would fail the comparison below.
        do {
            v = std::bit_cast<double>(gen());
        } while (!std::isfinite(v));
        // Reading back rounds to the nearest double. That cannot lift a text at or below v past v,
        // because v is itself a double.
        const std::optional<double> parsed = ParseReal(FloatToStrBelow(v));
        ASSERT_TRUE(parsed.has_value()) << v;
        ASSERT_LE(*parsed, v) << FloatToStrBelow(v);
    }
}

TEST(Format, GeneralDirectives) {
    // The precision counts significant digits and also sets when the exponent form begins: with 3
    // digits 123 stays fixed, while 1234.5 becomes 1.23E003. The exponent has at least three
    // digits here, unlike in FloatToStr. A width only pads: 3 becomes " 3" under %:2g, and 5.4,
    // already three characters long, is not cut.
    const struct {
        const char* pattern;
        double value;
        const char* text;
    } cases[] = {
        {"%:2g", 3, " 3"},
        {"%:2g", 5.4, "5.4"},
        {"%g", 400, "400"},
        {"%g", 1.5E-7, "1.5E-007"},
        {"%g", 1E15, "1E015"},
        {"%g", 1E16, "1E016"},
        {"%g", 0.1, "0.1"},
        {"%g", 0.0, "0"},
        {"%.3g", 1234.5, "1.23E003"},
        {"%.3g", 123, "123"},
        {"%.3g", 999.4, "999"},
        // Rounds to 1.00E3, whose exponent no longer allows fixed notation.
        {"%.3g", 999.7, "1E003"},
        {"%.3g", 0.0001, "0.0001"},
        {"%.3g", 0.00001, "1E-005"},
        {"%.3g", -0.000012345, "-1.23E-005"},
        {"%.4g", 0.5, "0.5"},
        {"%.4g", 0.98765, "0.9877"},
        {"%.5g", 20, "20"},
        // Exact halves round away from zero.
        {"%.3g", 12.25, "12.3"},
        {"%.1g", 0.25, "0.3"},
        {"%.2g", -0.125, "-0.13"},
        // Values printed as halves but stored just below them round down.
        {"%.1g", 0.15, "0.1"},
        {"%.3g", 2.675, "2.67"},
        {"%.4g", 0.00012345, "0.0001234"},
        {"%.3g", kInf, "INF"},
        {"%g", kNaN, "NAN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.pattern, {c.value}), c.text) << c.pattern << " " << c.value;
}

TEST(Format, FixedDirectives) {
    // Without a precision two decimals are written. Halves are judged on the stored double: 0.0625
    // is exact and goes up to 0.063, 1.005 is stored just below the half and gives 1.00, and
    // 99.995 is stored just above it and carries into 100.00.
    const struct {
        const char* pattern;
        double value;
        const char* text;
    } cases[] = {
        {"%f", 2.5, "2.50"},
        {"%f", 255.5, "255.50"},
        {"%3f", 1, "1.00"},
        {"%5f", 1, " 1.00"},
        {"%-6f|", 1, "1.00  |"},
        {"%.3f", 0.0625, "0.063"},
        {"%.3f", -0.0625, "-0.063"},
        {"%.0f", 2.5, "3"},
        {"%.0f", 0.5, "1"},
        {"%.0f", 0.4, "0"},
        {"%.1f", 0.05, "0.1"},
        {"%.2f", 1.005, "1.00"},
        {"%.2f", 9.995, "9.99"},
        {"%.2f", 99.995, "100.00"},
        {"%.1f", 9.96, "10.0"},
        {"%.3f", 1E-10, "0.000"},
        {"%.2f", 1E20, "100000000000000000000.00"},
        // Negative values that round to zero, and negative zero, have no sign.
        {"%.1f", -0.01, "0.0"},
        {"%f", -0.0, "0.00"},
        {"%f", -kInf, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.pattern, {c.value}), c.text) << c.pattern << " " << c.value;
}

TEST(Format, IntegersTextsAndPatterns) {
    EXPECT_EQ(Format("В строке %d значение класса %f", {3, 255.5}), "В строке 3 значение класса 255.50");
    EXPECT_EQ(Format("Годных %d из %d; %3f", {7, 8, 87.5}), "Годных 7 из 8; 87.50");
    // For an integer the precision is a least number of digits, filled with zeros: 7 becomes 007.
    EXPECT_EQ(Format("%d|%5d|%-5d|%.3d", {-42, 42, 42, 7}), "-42|   42|42   |007");
    // The magnitude of this value does not fit into a signed 64-bit integer, so simply negating it
    // before writing the digits would overflow.
    EXPECT_EQ(Format("%d", {std::numeric_limits<std::int64_t>::min()}), "-9223372036854775808");
    EXPECT_EQ(Format("File %s not found in %s", {"a.csv", "/tmp"}), "File a.csv not found in /tmp");
    // Width counts characters, not bytes.
    EXPECT_EQ(Format("[%4s]", {"да"}), "[  да]");
    // Explicit indexes, and the next plain directive goes on after the indexed one.
    EXPECT_EQ(Format("%1:d %0:d", {1, 2}), "2 1");
    // Braces are ordinary text. The two spaces after Time are the one in the pattern and the one
    // that pads 3 to width 2.
    EXPECT_EQ(Format("{Time %:2g} %g", {3.0, 4.5}), "{Time  3} 4.5");
    EXPECT_EQ(Format("100%% %D", {5}), "100% 5");
    // Unknown directives, missing arguments and a cut-off directive are kept.
    EXPECT_EQ(Format("%x %d %d", {1}), "%x 1 %d");
    EXPECT_EQ(Format("end %5", {1}), "end %5");
    // Mismatched kinds are written rather than refused.
    EXPECT_EQ(Format("%d %f %s %s %g", {2.5, 3, 1.5, 7, "t"}), "2.5 3.00 1.5 7 t");
}

// Unlike Format, which takes halves away from zero, this sends 2.5 to 2 and 3.5 to 4.
TEST(RoundHalfEven, TiesGoToEven) {
    const double cases[][2] = {{2.5, 2},    {3.5, 4},   {-2.5, -2},  {0.5, 0},
                               {1.4999, 1}, {-1.6, -2}, {254.5, 254}};
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c[0]), c[1]) << c[0];
}

TEST(ParseCsvNumber, Grammar) {
    // Leading spaces are accepted, but a leading tab or a trailing space is not. Digits may be
    // missing when a point or a complete exponent is there, so "." and "E5" are 0, while "E" and
    // "5e" are refused. Values too large become infinities and values too small become zero.
    const struct {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {"7", 7.0f},
        {"  -7", -7.0f},
        {"+1.5E+2", 150.0f},
        {"-.5e-1", -0.05f},
        {"5.", 5.0f},
        {".5", 0.5f},
        {"0.1", 0.1f},
        {".", 0.0f},
        {"E5", 0.0f},
        {".e-3", 0.0f},
        {"007", 7.0f},
        {"1e50", std::numeric_limits<float>::infinity()},
        {"-1e50", -std::numeric_limits<float>::infinity()},
        {"1e-50", 0.0f},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"7 ", std::nullopt},
        {"\t7", std::nullopt},
        {"5e", std::nullopt},
        {"5e+", std::nullopt},
        {"E", std::nullopt},
        {"+-5", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseCsvNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseCsvNumber, RoundsOnceToSinglePrecision) {
    // Just above the midpoint between 1 and the next float: as a double it
    // would land exactly on the midpoint and then round down to 1.
    EXPECT_EQ(ParseCsvNumber("1.000000059604644775390625000001"), std::nextafter(1.0f, 2.0f));
    // This text is the midpoint itself, 1 + 2^-24, and the tie goes to the even neighbour, 1.
    EXPECT_EQ(ParseCsvNumber("1.000000059604644775390625"), 1.0f);
}

TEST(CsvFieldValue, TrimsThenFallsBackToDigitsRead) {
    // A field that does not parse gives the digits read up to the first character that stops the
    // scan. One point is passed over without effect, so "12.5x" gives 125 and "1.2.3" gives 12. A
    // sign is lost, as "-2x" gives 2, and a quote at the start leaves 0.
    const struct {
        const char* text;
        float value;
        bool bad;
    } cases[] = {
        {"  7 ", 7, false},   {"\t3\r", 3, false},      {"1e3", 1000, false},
        {".", 0, false},      {"-0.25", -0.25f, false}, {"1.5e", 15, true},
        {"12.5x", 125, true}, {"-2x", 2, true},         {"\"3\"", 0, true},
        {"", 0, true},        {"   ", 0, true},         {"+", 0, true},
        {"1e3x", 1, true},    {"1.2.3", 12, true},      {"1 000", 1, true},
        {"--5", 0, true},     {"nan", 0, true},         {"123456789012x", 123456789012.0f, true},
    };
    for (const auto& c : cases) {
        // Starting from the opposite of the expected flag shows that the call sets it in both
        // cases, not only for bad fields.
        bool bad = !c.bad;
        EXPECT_EQ(CsvFieldValue(c.text, bad), c.value) << '"' << c.text << '"';
        EXPECT_EQ(bad, c.bad) << '"' << c.text << '"';
    }
}

TEST(ParseReal, DotSeparatorOnly) {
    // Spaces may stand on both sides here, and a lone point is refused, where ParseCsvNumber reads
    // it as 0. Overflow still gives infinity.
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1E-8", 1E-8},        {"0.002", 0.002},      {" 2.5 ", 2.5},        {"-3", -3.0},
        {"+4.", 4.0},          {".5", 0.5},           {"1e400", kInf},       {"0,1", std::nullopt},
        {"", std::nullopt},    {".", std::nullopt},   {"1e", std::nullopt},  {"abc", std::nullopt},
        {"inf", std::nullopt}, {"+-1", std::nullopt}, {"1 2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseReal(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseInt, ThirtyTwoBitDecimal) {
    // Both ends of the 32-bit range are read and one step past either is refused, not wrapped.
    // Unlike the two real number readers, this one takes no leading space.
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"42", 42},
        {"-7", -7},
        {"+5", 5},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"1.0", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-5", std::nullopt},
        {" 5", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace zelvan
