/*
 * Builds JSON with TJsonWriter and JsonString and compares the exact text, so a change in spacing,
 * escapes or digits fails here. The writer puts in commas and colons itself from the order of the
 * calls, and each Begin is matched by its End before the text is read. Numbers are also read back
 * with strtod, because a short text is of use only if it gives the same double.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "base/JsonWriter.h"

namespace zelvan {
namespace {

TEST(JsonWriterTest, SeparatesValuesAndNestsContainers) {
    TJsonWriter json;
    json.BeginObject();
    json.Key("a")
        .Int(-3)
        .Key("b")
        .BeginArray()
        .Real(0.5)
        .Real(1e-7)
        .Real(2.5e20)
        .Null()
        .Bool(true)
        .EndArray();
    // The comma depends on what came before at the same level: none before the inner [], one
    // before the 1 that follows it.
    json.Key("c").BeginObject().EndObject().Key("d").BeginArray().BeginArray().EndArray().Int(1).EndArray();
    json.EndObject();
    EXPECT_EQ(json.Text(), R"({"a":-3,"b":[0.5,1e-07,2.5e+20,null,true],"c":{},"d":[[],1]})");
}

// A reader gets back the very double the program measured.
TEST(JsonWriterTest, NumbersReadBackAsTheSameDouble) {
    const double values[] = {std::numeric_limits<double>::max(),
                             43.0 / 46,
                             102.0 / 105,
                             std::numeric_limits<double>::denorm_min(),
                             -0.1,
                             1e15,
                             3};
    for (const double value : values) {
        // A fresh writer for each value keeps the text a bare number, which strtod can read whole.
        TJsonWriter json;
        json.Real(value);
        SCOPED_TRACE(json.Text());
        EXPECT_EQ(std::strtod(json.Text().c_str(), nullptr), value);
    }
    TJsonWriter json;
    json.BeginArray().Real(std::numeric_limits<double>::max()).Real(43.0 / 46).Real(3).EndArray();
    EXPECT_EQ(json.Text(), "[1.7976931348623157e+308,0.9347826086956522,3]");
}

TEST(JsonWriterTest, NumbersJsonCannotHoldBecomeNull) {
    TJsonWriter json;
    json.BeginArray();
    // JSON has no literal for infinity or NaN; null holds the place, so later elements keep their
    // index.
    json.Real(std::numeric_limits<double>::infinity()).Real(-std::numeric_limits<double>::infinity());
    json.Real(std::numeric_limits<double>::quiet_NaN()).Real(0).EndArray();
    EXPECT_EQ(json.Text(), "[null,null,null,0]");
}

TEST(JsonWriterTest, StringsAreEscapedAndStayUtf8) {
    struct Case {
        std::string text;
        std::string json;
    };
    // The number of replacements follows well-formed prefixes: E0 A0 could begin a character and
    // becomes one U+FFFD, while A0 may not follow ED, so ED A0 80 becomes three.
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"quote \" and \\ back", R"("quote \" and \\ back")"},
        {"line\r\nbreak\ttab\x01", R"("line\u000d\u000abreak\u0009tab\u0001")"},
        {"Правильных", "\"Правильных\""},
        {"\xF0\x9F\x8C\xB3 tree", "\"\xF0\x9F\x8C\xB3 tree\""},
        // A name in an 8-bit code page, a cut sequence, an overlong form, a surrogate.
        {"\xCF\xF0\xE0", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"a\xD0", "\"a\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        // A sequence cut short counts once, as everywhere else in the program.
        {"\xE0\xA0", "\"\xEF\xBF\xBD\""},
        {"x\xF0\x9F\x8C", "\"x\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

}  // namespace
}  // namespace zelvan
