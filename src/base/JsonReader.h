#pragma once

// A JSON text read into values, for files the program wrote itself and reads
// back (the tree as data). Numbers are doubles, read exactly as std::from_chars
// reads them; strings are UTF-8 with their escapes resolved.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

class TJsonValue {
public:
    enum class TKind { Null, Bool, Number, String, Array, Object };

    TJsonValue() = default;

    TKind Kind() const { return kind_; }
    bool IsNull() const { return kind_ == TKind::Null; }

    // The value as the kind asked for; EDataError naming `what` when it is
    // another kind (or, for Int, no whole number in range).
    bool Bool(std::string_view what) const;
    double Number(std::string_view what) const;
    std::int64_t Int(std::string_view what) const;
    const std::string& String(std::string_view what) const;
    const std::vector<TJsonValue>& Array(std::string_view what) const;

    // A member of an object: nullptr when absent; At raises EDataError naming
    // the key. Both raise when the value is no object.
    const TJsonValue* Find(std::string_view key) const;
    const TJsonValue& At(std::string_view key) const;

private:
    friend class TJsonParser;

    void Expect(TKind kind, std::string_view what) const;

    TKind kind_ = TKind::Null;
    bool bool_ = false;
    double number_ = 0;
    std::string string_;
    std::vector<TJsonValue> array_;
    std::map<std::string, TJsonValue, std::less<>> object_;
};

// The one value the text holds, blanks around it aside. Raises EDataError
// with the line and column of the first character that does not fit.
TJsonValue ParseJson(std::string_view text);

}  // namespace zelvan
