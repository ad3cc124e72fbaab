#pragma once

// One JSON text, written value by value on one line. Numbers use the
// program's number text; a number that is not finite becomes null, since
// JSON has none.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

class TJsonWriter {
public:
    TJsonWriter& BeginObject();
    TJsonWriter& EndObject();
    TJsonWriter& BeginArray();
    TJsonWriter& EndArray();
    // The name of the next value inside an object.
    TJsonWriter& Key(std::string_view key);
    TJsonWriter& String(std::string_view text);
    TJsonWriter& Int(std::int64_t value);
    TJsonWriter& Real(double value);
    TJsonWriter& Bool(bool value);
    TJsonWriter& Null();

    const std::string& Text() const { return text_; }

private:
    // The comma between values, except after a key or first in a container.
    void BeforeValue();

    std::string text_;
    // For each open container: whether a value has been written in it.
    std::vector<bool> filled_;
    bool afterKey_ = false;
};

// The text as a JSON string, quotes included. Bytes that are not UTF-8
// become U+FFFD, so that the output stays valid whatever a table's names hold.
std::string JsonString(std::string_view text);

}  // namespace zelvan
