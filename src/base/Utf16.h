#pragma once

#include <string>

namespace zelvan {

// UTF-8 to UTF-16 code units; malformed bytes become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);

// The text as well-formed UTF-8: malformed bytes become U+FFFD.
std::string ValidUtf8(const std::string& text);

// Lower case of a UTF-8 text for the letters of Latin-1, Latin Extended-A,
// Greek and Cyrillic; other characters stay as they are.
std::string LowerCaseText(const std::string& text);

}  // namespace zelvan
