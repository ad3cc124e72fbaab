/*
 * Checks column names against Pascal's naming rules and derives usable replacements for those that
 * fail. Names are compared in lowered form, while the output keeps its letter case. The fault
 * check also drives the renaming: a column it does not list keeps its name, and the others are
 * rebuilt and then numbered until free.
 */
#include "export/PascalNames.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

namespace zelvan {

namespace {

// Words that Free Pascal refuses as a parameter's name in any of its usual
// modes (fpc, objfpc, delphi, tp), then the two words the rules use
// themselves: "abs" of a quotient and "Result" of a leaf.
constexpr std::string_view kUnusableNames =
    " and array as asm begin bitpacked case class const constref constructor cppclass "
    "destructor dispinterface div do downto else end except exports file finalization finally "
    "for function goto if implementation in inherited initialization interface is label "
    "library mod nil not object of operator or otherwise out packed procedure program property "
    "raise record repeat resourcestring set shl shr specialize string then threadvar to try "
    "type unit until uses var while with xor abs result ";

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The empty test must come first, since front() of an empty view is undefined.
bool IsIdentifier(std::string_view name) {
    return !name.empty() && IsLetter(name.front()) &&
           std::all_of(name.begin(), name.end(), [](char c) { return IsLetter(c) || IsDigit(c); });
}

std::string Lowered(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The spaces around the word make it match whole entries only, so "down" is not found inside
// "downto". This needs a lowered name without spaces, and a list that starts and ends with a
// space.
bool IsReserved(std::string_view lowered) {
    return kUnusableNames.find(" " + std::string(lowered) + " ") != std::string_view::npos;
}

// For example "2nd rate" becomes "2nd_rate", then "_2nd_rate", and "End" becomes "End_". The
// result may still equal another column's name; the caller resolves that.
std::string IdentifierOf(std::string_view name, std::size_t column) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (IsLetter(c) || IsDigit(c)) {
            out.push_back(c);
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            // One "_" for a whole UTF-8 character: its continuation bytes add none.
            out.push_back('_');
        }
    }
    if (out.empty()) return "column" + std::to_string(column + 1);
    if (IsDigit(out.front())) out.insert(out.begin(), '_');
    if (IsReserved(Lowered(out))) out.push_back('_');
    return out;
}

}  // namespace

std::vector<TColumnNameFault> PascalNameFaults(const std::vector<std::string>& names) {
    std::vector<TColumnNameFault> faults;
    std::map<std::string, std::size_t> first;
    for (std::size_t c = 0; c < names.size(); ++c) {
        const std::string key = Lowered(names[c]);
        // emplace keeps the first column of a key. Spellings that differ only in case share the
        // other two faults, so the earlier column of a Repeated entry is itself faultless.
        const auto [seen, isNew] = first.emplace(key, c);
        if (!IsIdentifier(names[c])) {
            faults.push_back({c, TPascalNameFault::NotIdentifier});
        } else if (IsReserved(key)) {
            faults.push_back({c, TPascalNameFault::ReservedWord});
        } else if (!isNew) {
            faults.push_back({c, TPascalNameFault::Repeated, seen->second});
        }
    }
    return faults;
}

std::vector<std::string> PascalIdentifiers(const std::vector<std::string>& names) {
    std::vector<std::string> out(names.size());
    std::set<std::string> taken;  // lowered
    // Sound names first, so that a renamed column never takes a name from one
    // that needed no renaming.
    std::vector<bool> faulty(names.size(), false);
    for (const TColumnNameFault& f : PascalNameFaults(names)) faulty[f.column] = true;
    for (std::size_t c = 0; c < names.size(); ++c)
        if (!faulty[c]) {
            out[c] = names[c];
            taken.insert(Lowered(names[c]));
        }
    for (std::size_t c = 0; c < names.size(); ++c) {
        if (!faulty[c]) continue;
        const std::string base = IdentifierOf(names[c], c);
        std::string name = base;
        // With "a b", "a_b" and "A b", the second is kept, the first becomes "a_b_2" and the third
        // "A_b_3". The number is added to the base, not to the last attempt. No reserved word
        // contains "_", so numbering cannot produce one.
        for (int number = 2; taken.count(Lowered(name)) != 0; ++number)
            name = base + "_" + std::to_string(number);
        taken.insert(Lowered(name));
        out[c] = name;
    }
    return out;
}

}  // namespace zelvan
