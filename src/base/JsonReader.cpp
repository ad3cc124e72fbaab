/*
 * Turns a JSON text into a tree of TJsonValue by recursive descent. ParseJson runs one TJsonParser
 * over the text; its methods share the position at_ and move it past what they accept, and Value
 * chooses among them by the first character, calling itself for members and elements. A misfit
 * ends in Fail, which throws with the place at_ points to, so no partial tree reaches the caller.
 * Afterwards the typed accessors check a value's kind before they hand out the field that belongs
 * to it.
 */
#include "base/JsonReader.h"

#include <charconv>
#include <cmath>

#include "base/Errors.h"

namespace zelvan {

namespace {

// The phrases carry their article because Expect puts them straight into a sentence.
const char* KindName(TJsonValue::TKind kind) {
    switch (kind) {
        case TJsonValue::TKind::Null:
            return "null";
        case TJsonValue::TKind::Bool:
            return "true or false";
        case TJsonValue::TKind::Number:
            return "a number";
        case TJsonValue::TKind::String:
            return "a string";
        case TJsonValue::TKind::Array:
            return "an array";
        case TJsonValue::TKind::Object:
            return "an object";
    }
    return "";
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Each form puts the high bits in the first byte and six bits in every following one: 0x20AC gives
// E2 82 AC. String has already combined or refused surrogates, so code is at most 0x10FFFF and
// four bytes are enough.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

// Stays outside the unnamed namespace, since the friend declaration in TJsonValue names
// zelvan::TJsonParser; a class inside it would be another type without access to the private
// fields.
class TJsonParser {
public:
    explicit TJsonParser(std::string_view text) : text_(text) {}

    // Blanks are skipped before the end is tested, so a final line end is accepted while "1 2"
    // fails at the 2.
    TJsonValue Document() {
        TJsonValue value = Value(0);
        SkipBlanks();
        if (at_ != text_.size()) Fail("text after the value");
        return value;
    }

private:
    // Deeper nesting than any file the program writes is refused before the
    // recursion could exhaust the stack.
    static constexpr int kMaxDepth = 200;

    [[noreturn]] void Fail(const std::string& what) const {
        long long line = 1, column = 1;
        for (std::size_t i = 0; i < at_ && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        throw EDataError("JSON: " + what + " at line " + std::to_string(line) + ", column " +
                         std::to_string(column));
    }

    void SkipBlanks() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
            ++at_;
    }

    bool Take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // Near the end substr gives a shorter piece, which then compares unequal. What follows the
    // word is left to the caller: in "truex" the x is refused as text after the value.
    void Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) Fail("no JSON value");
        at_ += word.size();
    }

    // Leaves at_ just behind the value, with trailing blanks unread. The depth counts the arrays
    // and objects around the value, so the outermost has 0 and one inside 200 others is still
    // read.
    TJsonValue Value(int depth) {
        if (depth > kMaxDepth) Fail("values nested too deep");
        SkipBlanks();
        if (at_ == text_.size()) Fail("the text ends where a value should be");
        TJsonValue value;
        const char c = text_[at_];
        if (c == '{') {
            value.kind_ = TJsonValue::TKind::Object;
            ++at_;
            SkipBlanks();
            // The empty object is settled before the loop, because every pass demands a key. That
            // is also why a comma before the closing brace is refused.
            if (Take('}')) return value;
            do {
                SkipBlanks();
                if (at_ == text_.size() || text_[at_] != '"') Fail("no string where a key should be");
                std::string key = String();
                SkipBlanks();
                if (!Take(':')) Fail("no ':' after a key");
                TJsonValue member = Value(depth + 1);
                if (!value.object_.emplace(std::move(key), std::move(member)).second) Fail("a key repeated");
                SkipBlanks();
            } while (Take(','));
            if (!Take('}')) Fail("no ',' or '}' in an object");
        } else if (c == '[') {
            value.kind_ = TJsonValue::TKind::Array;
            ++at_;
            SkipBlanks();
            if (Take(']')) return value;
            do {
                // After a comma a value must follow: in "[1,]" the bracket reaches Number, which
                // refuses it.
                value.array_.push_back(Value(depth + 1));
                SkipBlanks();
            } while (Take(','));
            if (!Take(']')) Fail("no ',' or ']' in an array");
        } else if (c == '"') {
            value.kind_ = TJsonValue::TKind::String;
            value.string_ = String();
        } else if (c == 't') {
            Word("true");
            value.kind_ = TJsonValue::TKind::Bool;
            value.bool_ = true;
        } else if (c == 'f') {
            Word("false");
            value.kind_ = TJsonValue::TKind::Bool;
        } else if (c == 'n') {
            // A fresh TJsonValue is already Null, as its bool_ is already false in the branch
            // above.
            Word("null");
        } else {
            // Any other character lands here too, and Number reports it as no JSON value when it
            // starts no number.
            value.kind_ = TJsonValue::TKind::Number;
            value.number_ = Number();
        }
        return value;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    double Number() {
        const std::size_t start = at_;
        Take('-');
        // Moves past a run of digits and returns its length, so 0 means that a required digit is
        // missing.
        const auto digits = [this] {
            const std::size_t from = at_;
            while (at_ < text_.size() && IsDigit(text_[at_])) ++at_;
            return at_ - from;
        };
        const std::size_t leading = at_;
        // A zero may only stand alone before the point: "0.5" and "-0" pass, "01" and a bare "-"
        // do not.
        if (digits() == 0 || (text_[leading] == '0' && at_ - leading > 1)) Fail("no JSON value");
        if (Take('.') && digits() == 0) Fail("no digit after the point");
        if (Take('e') || Take('E')) {
            if (!Take('+')) Take('-');
            if (digits() == 0) Fail("no digit in the exponent");
        }
        double value = 0;
        // The grammar is checked by hand first because from_chars also takes forms JSON forbids,
        // such as "01" or "1.". It then has to use up exactly the characters accepted above.
        const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, value);
        if (error != std::errc() || end != text_.data() + at_ || !std::isfinite(value)) {
            // Back to the first character, so that the message points at the start of the number
            // and not behind it.
            at_ = start;
            Fail("a number beyond the range of double");
        }
        return value;
    }

    std::uint32_t Hex4() {
        if (at_ + 4 > text_.size()) Fail("a \\u escape cut short");
        std::uint32_t code = 0;
        const auto [end, error] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
        if (error != std::errc() || end != text_.data() + at_ + 4)
            Fail("a \\u escape without four hex digits");
        at_ += 4;
        return code;
    }

    // Called with at_ on the opening quote, for keys and values alike, and returns with at_ behind
    // the closing one. Bytes from 0x80 up are copied unchanged.
    std::string String() {
        ++at_;  // the opening quote
        std::string out;
        for (;;) {
            if (at_ == text_.size()) Fail("a string the text never closes");
            const char c = text_[at_++];
            if (c == '"') return out;
            // Without the cast, a platform with signed char would see UTF-8 bytes as negative and
            // refuse them as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                --at_;
                Fail("a control character in a string");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ == text_.size()) Fail("a string the text never closes");
            const char e = text_[at_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::uint32_t code = Hex4();
                    // A high surrogate counts only together with a second escape right behind it:
                    // D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high one with
                    // no escape after it, or a low one coming first, falls to the next branch.
                    if (code >= 0xD800 && code <= 0xDBFF && text_.substr(at_, 2) == "\\u") {
                        at_ += 2;
                        const std::uint32_t low = Hex4();
                        if (low < 0xDC00 || low > 0xDFFF) Fail("a surrogate pair broken");
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xD800 && code <= 0xDFFF) {
                        Fail("a lone surrogate");
                    }
                    AppendUtf8(out, code);
                    break;
                }
                default:
                    --at_;
                    Fail("an unknown escape");
            }
        }
    }

    std::string_view text_;
    // Never passes the size of text_, which the substr calls rely on: they would throw beyond it.
    std::size_t at_ = 0;
};

// A string where a number was wanted reads "X should be a number, not a string", with X being
// what.
void TJsonValue::Expect(TKind kind, std::string_view what) const {
    if (kind_ != kind)
        throw EDataError(std::string(what) + " should be " + KindName(kind) + ", not " + KindName(kind_));
}

bool TJsonValue::Bool(std::string_view what) const {
    Expect(TKind::Bool, what);
    return bool_;
}

double TJsonValue::Number(std::string_view what) const {
    Expect(TKind::Number, what);
    return number_;
}

// 3.0 and 3e0 pass, 2.5 does not. The range is tested before the cast, which is undefined for a
// double that does not fit. Above 2^53 the parse has already rounded: 9007199254740993 comes back
// as 9007199254740992.
std::int64_t TJsonValue::Int(std::string_view what) const {
    const double value = Number(what);
    // 2^63 as a double: every whole double below it fits.
    if (value != std::trunc(value) || value < -9223372036854775808.0 || value >= 9223372036854775808.0)
        throw EDataError(std::string(what) + " should be a whole number");
    return static_cast<std::int64_t>(value);
}

const std::string& TJsonValue::String(std::string_view what) const {
    Expect(TKind::String, what);
    return string_;
}

const std::vector<TJsonValue>& TJsonValue::Array(std::string_view what) const {
    Expect(TKind::Array, what);
    return array_;
}

// The pointer leads into this object's own map, so it is good only while this value lives and is
// not assigned to.
const TJsonValue* TJsonValue::Find(std::string_view key) const {
    Expect(TKind::Object, "the value holding \"" + std::string(key) + "\"");
    const auto it = object_.find(key);
    return it == object_.end() ? nullptr : &it->second;
}

// A member that is present with the value null is returned like any other; only an absent key
// raises.
const TJsonValue& TJsonValue::At(std::string_view key) const {
    const TJsonValue* value = Find(key);
    if (!value) throw EDataError("no \"" + std::string(key) + "\"");
    return *value;
}

TJsonValue ParseJson(std::string_view text) { return TJsonParser(text).Document(); }

}  // namespace zelvan
