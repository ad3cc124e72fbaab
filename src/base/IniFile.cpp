/*
 * Keeps settings as sections of key and value text, and reads or writes them through IniStr,
 * IniBool and IniInt. Each such call goes through WithSettings, which works on the object opened
 * by IniFileBegin or, when none is open, loads the named file for that one access. Between
 * IniFileBegin and IniFileEnd changes stay in memory, and IniFileEnd writes them out together.
 * Names of sections and keys are compared without regard to case.
 */
#include "base/IniFile.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/Utf16.h"
#include "base/funcU.h"

namespace zelvan {

namespace {

constexpr std::string_view kLineBreak = "\r\n";
// Stands in for a line break inside a value, since an entry has to stay on one line of the file.
constexpr std::string_view kLineBreakMark = "&cRlF&";

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    // The search goes on behind the match in the source text, so replacements are not searched
    // again. The text looked for must not be empty, or the position would not move on.
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
    }
    out.append(text.substr(pos));
    return out;
}

// Blanks and control characters around a name or a line.
std::string_view Trimmed(std::string_view s) {
    std::size_t from = 0, to = s.size();
    while (from < to && static_cast<unsigned char>(s[from]) <= ' ') ++from;
    while (to > from && static_cast<unsigned char>(s[to - 1]) <= ' ') --to;
    return s.substr(from, to - from);
}

// Runs one access on the open object, or on the file alone when none is open.
template <typename Access>
void WithSettings(const std::string& fileName, bool write, Access access) {
    // An open object takes the access whatever file name was passed, and saving is left to
    // IniFileEnd. Without one, a write loads the whole file, changes one entry and saves it at
    // once, so many writes in a row are better put between IniFileBegin and IniFileEnd.
    if (ActiveIniFile) {
        access(*ActiveIniFile);
        return;
    }
    TSettingsFile file;
    file.FileName = fileName;
    file.Load();
    access(file);
    if (write && !file.Save()) throw EFOpenError(Format("Cannot create file %s", {fileName}));
}

// A missing entry gives nullopt, so callers can tell it from a stored 0 and keep their default.
std::optional<std::int32_t> StoredInt(const TSettingsFile& file, std::string_view section,
                                      std::string_view key) {
    const std::string* stored = file.Find(section, key);
    if (!stored) return std::nullopt;
    return ParseInt(Trimmed(*stored));
}

}  // namespace

void TSettingsFile::Load() {
    Sections.clear();
    std::ifstream in(FileName, std::ios::binary);
    // A file that cannot be opened leaves the settings empty, so reads fall back to the callers'
    // defaults.
    if (!in) return;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SetText(text);
}

bool TSettingsFile::Save() const { return WriteTextFileUTF8(FileName, Text(), 0, WriteBytes); }

// The pointer leads into the stored entries and is good until the next Set, SetText or Load.
const std::string* TSettingsFile::Find(std::string_view section, std::string_view key) const {
    for (const TSection& s : Sections) {
        if (!SameName(s.Name, section)) continue;
        for (const TEntry& e : s.Entries) {
            if (SameName(e.Key, key)) return &e.Value;
        }
    }
    return nullptr;
}

void TSettingsFile::Set(std::string_view section, std::string_view key, std::string value) {
    TSection* target = nullptr;
    for (TSection& s : Sections) {
        if (!SameName(s.Name, section)) continue;
        target = &s;
        for (TEntry& e : s.Entries) {
            if (SameName(e.Key, key)) {
                e.Value = std::move(value);
                return;
            }
        }
    }
    // A new section is added when no name matched; otherwise the new key joins the last matching
    // section, after its present entries.
    if (!target) target = &Sections.emplace_back(TSection{std::string(section), {}});
    target->Entries.push_back(TEntry{std::string(key), std::move(value)});
}

// Built from the entries alone, so comments and blank lines of the file that was read do not
// return when it is saved. Sections and keys keep their order.
std::string TSettingsFile::Text() const {
    std::string out;
    for (const TSection& s : Sections) {
        out.append("[").append(s.Name).append("]").append(kLineBreak);
        for (const TEntry& e : s.Entries) out.append(e.Key).append("=").append(e.Value).append(kLineBreak);
    }
    return out;
}

void TSettingsFile::SetText(std::string_view text) {
    Sections.clear();
    // A byte-order mark left by an editor is not part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Points into Sections, which may move its elements when it grows; it is set again from
    // emplace_back at that moment, so it stays valid.
    TSection* current = nullptr;
    for (const std::string_view line : SplitLines(text)) {
        const std::string_view bare = Trimmed(line);
        if (bare.empty() || bare.front() == ';') continue;
        if (bare.front() == '[' && bare.back() == ']') {
            const std::string_view name = Trimmed(bare.substr(1, bare.size() - 2));
            current = nullptr;
            // A section header that appears again continues the earlier section instead of
            // starting a second one.
            for (TSection& s : Sections) {
                if (SameName(s.Name, name)) {
                    current = &s;
                    break;
                }
            }
            if (!current) current = &Sections.emplace_back(TSection{std::string(name), {}});
            continue;
        }
        const std::size_t eq = line.find('=');
        // Lines outside a section and lines without "=" carry no setting.
        if (!current || eq == std::string_view::npos) continue;
        const std::string_view key = Trimmed(line.substr(0, eq));
        // Cut from the untrimmed line at the first "=", so blanks around a value are kept and it
        // may hold further "=" signs: " Name = a=b" gives the key "Name" and the value " a=b".
        // StoredInt trims for numbers.
        const std::string_view value = line.substr(eq + 1);
        bool known = false;
        for (const TEntry& e : current->Entries) known = known || SameName(e.Key, key);
        // The first of two equal keys is the one that counts.
        if (!known) current->Entries.push_back(TEntry{std::string(key), std::string(value)});
    }
}

bool SameName(std::string_view a, std::string_view b) {
    return a == b || LowerCaseText(std::string(a)) == LowerCaseText(std::string(b));
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        // CR LF counts as one break, a lone CR or LF as one too: "a\r\n\nb\n" gives "a", an empty
        // line and "b", with no empty line after the last break. The views point into the caller's
        // text and must not outlive it.
        pos = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    }
    return lines;
}

std::string EncodeIniText(std::string_view text) { return ReplaceAll(text, kLineBreak, kLineBreakMark); }

std::string DecodeIniText(std::string_view stored) { return ReplaceAll(stored, kLineBreakMark, kLineBreak); }

bool IniFileBegin(const std::string& FileName) {
    if (ActiveIniFile) {
        throw EFOpenError(
            Format("File %s not opening (alredy open file %s)", {FileName, ActiveIniFile->FileName}));
    }
    auto file = std::make_unique<TSettingsFile>();
    file->FileName = FileName;
    file->Load();
    // Made the open object after loading, so an exception on the way leaves none open.
    ActiveIniFile = std::move(file);
    return true;
}

bool IniFileEnd(const std::string& /*FileName*/) {
    if (!ActiveIniFile) throw EFOpenError("IniFileEnd: object closed. Use IniFileBegin before IniFileEnd");
    // Taken out before saving, so the object is closed even when the save fails and throws, and
    // IniFileBegin can be called again.
    const std::unique_ptr<TSettingsFile> file = std::move(ActiveIniFile);
    if (!file->Save()) throw EFOpenError(Format("Cannot create file %s", {file->FileName}));
    return true;
}

void IniStr(const std::string& FileName, std::string_view Section, std::string_view Key, std::string& Result,
            bool Write, std::string Value) {
    WithSettings(FileName, Write, [&](TSettingsFile& file) {
        if (Write) {
            file.Set(Section, Key, EncodeIniText(Value));
            // The caller gets the value as given, with its line breaks; the encoded form goes into
            // the file.
            Result = std::move(Value);
        } else if (const std::string* stored = file.Find(Section, Key)) {
            Result = DecodeIniText(*stored);
        } else {
            Result = std::move(Value);
        }
    });
}

bool IniBool(const std::string& FileName, std::string_view Section, std::string_view Key, bool Write,
             bool Value) {
    bool result = Value;
    WithSettings(FileName, Write, [&](TSettingsFile& file) {
        if (Write) {
            file.Set(Section, Key, Value ? "1" : "0");
        } else if (const auto stored = StoredInt(file, Section, Key)) {
            // Any number other than 0 counts as true, though writing stores just 1 or 0.
            result = *stored != 0;
        }
    });
    return result;
}

std::int32_t IniInt(const std::string& FileName, std::string_view Section, std::string_view Key,
                    std::int32_t Value, bool Write) {
    std::int32_t result = Value;
    WithSettings(FileName, Write, [&](TSettingsFile& file) {
        if (Write) {
            file.Set(Section, Key, Format("%d", {std::int64_t{Value}}));
        } else if (const auto stored = StoredInt(file, Section, Key)) {
            result = *stored;
        }
    });
    return result;
}

}  // namespace zelvan
