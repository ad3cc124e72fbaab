/*
 * Parses JSON text with ParseJson and checks the tree it returns or the EDataError it throws. One
 * test takes its input from TJsonWriter, so writer and reader must agree on escapes and digits;
 * the rest use literal text. Refused texts are matched by part of the message, so rewording an
 * error can break a case here.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "base/Errors.h"
#include "base/JsonReader.h"
#include "base/JsonWriter.h"

namespace zelvan {
namespace {

TEST(JsonReaderTest, ReadsWhatTheWriterWrites) {
    // 16777217 is 2^24 + 1, which a float would turn into 16777216, and 5e-324 is the smallest
    // subnormal double, lost if tiny results are flushed to zero.
    const double exact[] = {0.1, 1.0 / 3, 5e-324, std::numeric_limits<double>::max(), -2.5e-300, 16777217};
    TJsonWriter json;
    json.BeginObject().Key("name").String("a \"q\" \\ \xD0\xB4\xD0\xBB\xD0\xB8\xD0\xBD\xD0\xB0\r\n");
    json.Key("n").BeginArray();
    for (const double value : exact) json.Real(value);
    json.EndArray().Key("ok").Bool(true).Key("none").Null().Key("i").Int(-42).EndObject();
    const TJsonValue doc = ParseJson(" \r\n" + json.Text() + "\r\n");
    EXPECT_EQ(doc.At("name").String("name"), "a \"q\" \\ \xD0\xB4\xD0\xBB\xD0\xB8\xD0\xBD\xD0\xB0\r\n");
    const auto& numbers = doc.At("n").Array("n");
    ASSERT_EQ(numbers.size(), std::size(exact));
    for (std::size_t k = 0; k < numbers.size(); ++k) EXPECT_EQ(numbers[k].Number("n"), exact[k]);
    EXPECT_TRUE(doc.At("ok").Bool("ok"));
    EXPECT_TRUE(doc.At("none").IsNull());
    EXPECT_EQ(doc.At("i").Int("i"), -42);
    EXPECT_EQ(doc.Find("absent"), nullptr);
}

TEST(JsonReaderTest, EscapesAndSurrogatePairsBecomeUtf8) {
    // The raw literal leaves the escapes to the parser. The surrogate pair gives 0x10000 + (0x3C
    // << 10) + 0x333 = U+1F333, four bytes in UTF-8.
    EXPECT_EQ(ParseJson(R"("\u0041\u00e9\u20ac\ud83c\udf33\/\t")").String("s"),
              "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8C\xB3/\t");
}

TEST(JsonReaderTest, RefusesWhatIsNoJsonNamingWhere) {
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "the text ends where a value should be at line 1, column 1"},
        {"{\"a\":1,}", "no string where a key should be at line 1, column 8"},
        {"[1 2]", "no ',' or ']' in an array at line 1, column 4"},
        {"{\"a\":1,\"a\":2}", "a key repeated"},
        {"\"open", "a string the text never closes"},
        {"\"\\ud800\"", "a lone surrogate"},
        {"01", "no JSON value"},
        {"1.", "no digit after the point"},
        {"1e999", "a number beyond the range of double"},
        {"NaN", "no JSON value"},
        {"[1]\n x", "text after the value at line 2, column 2"},
        {std::string(300, '['), "values nested too deep"},
    };
    // Columns count from 1: in {"a":1,} the brace where a key should be is column 8.
    for (const auto& c : cases) {
        try {
            ParseJson(c.text);
            ADD_FAILURE() << c.text << " was read";
        } catch (const EDataError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(JsonReaderTest, WrongKindsNameWhatWasAskedFor) {
    const TJsonValue doc = ParseJson(R"({"n":1.5,"s":"x"})");
    // 1.5 is a number but not an integer, so Int throws instead of cutting it to 1.
    EXPECT_THROW(doc.At("n").Int("n"), EDataError);
    EXPECT_THROW(doc.At("s").Number("s"), EDataError);
    EXPECT_THROW(doc.At("missing"), EDataError);
    // Find gives nullptr for a key an object lacks, but on a string it throws.
    EXPECT_THROW(doc.At("s").Find("x"), EDataError);
}

}  // namespace
}  // namespace zelvan
