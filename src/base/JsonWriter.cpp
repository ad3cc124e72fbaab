#include "base/JsonWriter.h"

#include <cmath>

#include "base/NumberText.h"
#include "base/Utf16.h"

namespace zelvan {

std::string JsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    // Once the text is well-formed UTF-8, every byte below 0x80 is a
    // character of its own and the rest pass through.
    for (const char c : ValidUtf8(std::string(text))) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void TJsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!filled_.empty()) {
        if (filled_.back()) text_ += ',';
        filled_.back() = true;
    }
}

TJsonWriter& TJsonWriter::BeginObject() {
    BeforeValue();
    text_ += '{';
    filled_.push_back(false);
    return *this;
}

TJsonWriter& TJsonWriter::EndObject() {
    text_ += '}';
    filled_.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::BeginArray() {
    BeforeValue();
    text_ += '[';
    filled_.push_back(false);
    return *this;
}

TJsonWriter& TJsonWriter::EndArray() {
    text_ += ']';
    filled_.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::Key(std::string_view key) {
    BeforeValue();
    text_ += JsonString(key);
    text_ += ':';
    afterKey_ = true;
    return *this;
}

TJsonWriter& TJsonWriter::String(std::string_view text) {
    BeforeValue();
    text_ += JsonString(text);
    return *this;
}

TJsonWriter& TJsonWriter::Int(std::int64_t value) {
    BeforeValue();
    text_ += std::to_string(value);
    return *this;
}

TJsonWriter& TJsonWriter::Real(double value) {
    if (!std::isfinite(value)) return Null();
    BeforeValue();
    // A reader gets back the very double: 15 digits would turn the largest
    // double into infinity and 43/46 into a neighbour. The form is a JSON
    // number: no leading point, an exponent only after a digit.
    text_ += ShortestRoundTrip(value);
    return *this;
}

TJsonWriter& TJsonWriter::Bool(bool value) {
    BeforeValue();
    text_ += value ? "true" : "false";
    return *this;
}

TJsonWriter& TJsonWriter::Null() {
    BeforeValue();
    text_ += "null";
    return *this;
}

}  // namespace zelvan
