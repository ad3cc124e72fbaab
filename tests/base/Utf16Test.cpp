#include <gtest/gtest.h>

#include "base/Utf16.h"

namespace zelvan {
namespace {

TEST(Utf8ToUtf16, CodeUnits) {
    EXPECT_EQ(Utf8ToUtf16("Ab"), u"Ab");
    EXPECT_EQ(Utf8ToUtf16("Ёж €"), u"Ёж €");
    // Above U+FFFF: a surrogate pair.
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string({0xD83D, 0xDE00}));
}

TEST(Utf8ToUtf16, MalformedBytesBecomeReplacementCharacters) {
    const struct {
        const char* bytes;
        std::u16string units;
    } cases[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\x80", u"\uFFFD"},
        {"\xD0", u"\uFFFD"},  // cut short at the end
        {"\xE2\x82"
         "x",
         u"\uFFFDx"},                                       // cut short inside: one replacement, x kept
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong "/"
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.bytes), c.units) << c.bytes;
        // The same characters as UTF-8 again: every malformed piece is one U+FFFD.
        EXPECT_EQ(Utf8ToUtf16(ValidUtf8(c.bytes)), c.units) << c.bytes;
    }
    EXPECT_EQ(ValidUtf8("Ёж € \xF0\x9F\x98\x80"), "Ёж € \xF0\x9F\x98\x80");
    EXPECT_EQ(ValidUtf8("\xCF\xF0\xE8"), "\uFFFD\uFFFD\uFFFD");  // Windows-1251 bytes
}

TEST(LowerCaseText, ScriptsWithCase) {
    const char* cases[][2] = {
        {"AutoStart", "autostart"},
        {"ÀÉÖ×ÞßÿŸ", "àéö×þßÿÿ"},
        {"ĀĲŁŃŽİ", "āĳłńži"},
        {"ΑΩΆΏΪΣς", "αωάώϊσς"},
        {"АВТОСТАРТ ЁЄЇЎЏ", "автостарт ёєїўџ"},
        {"ҐӀӁӐ", "ґӏӂӑ"},
        {"123-_/ 中", "123-_/ 中"},
        {"A\xFFZ", "a\xFFz"},  // broken bytes pass through
    };
    for (const auto& c : cases) EXPECT_EQ(LowerCaseText(c[0]), c[1]) << c[0];
}

}  // namespace
}  // namespace zelvan
