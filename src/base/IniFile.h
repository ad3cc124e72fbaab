#pragma once

// The settings file: a plain INI text of [section] lines, each followed by
// key=value lines, CR LF line ends. Section and key lookups ignore letter
// case. Strings are stored as their UTF-8 bytes with every CR LF pair inside
// the value replaced by "&cRlF&", so a multi-line text takes one line of the
// file; integers are decimal, Booleans 1 or 0.
//
// The window opens the file once with IniFileBegin, reads or writes every
// setting through IniStr, IniBool and IniInt, and closes it with IniFileEnd,
// which writes the file; between the two nothing touches the disk. These
// routines are meant for the window's thread only.
//
// Without an open object each read-or-write call is complete on its own: it
// reads the named file, does its one access, and for a write stores the file
// again at once. The program itself always opens the object first; the
// one-shot form only makes a stray call harmless.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/funcU.h"

namespace zelvan {

// One settings file held in memory, sections and keys in file order.
class TSettingsFile {
public:
    struct TEntry {
        std::string Key;
        std::string Value;  // the stored text, still encoded
    };
    struct TSection {
        std::string Name;
        std::vector<TEntry> Entries;
    };

    std::string FileName;
    std::vector<TSection> Sections;
    // Writes the file's bytes on Save.
    TWriteBytes WriteBytes = WriteFully;

    // Reads FileName; a missing or unreadable file reads as empty.
    void Load();
    // Replaces FileName by the whole text; false when it cannot be written,
    // and the old file is then left as it was.
    bool Save() const;

    // The stored text of a key, or nullptr when the key is absent.
    const std::string* Find(std::string_view section, std::string_view key) const;
    // Replaces the key's stored text, adding the section and key when absent.
    void Set(std::string_view section, std::string_view key, std::string value);

    std::string Text() const;
    void SetText(std::string_view text);
};

// The object between IniFileBegin and IniFileEnd; at most one is open.
inline std::unique_ptr<TSettingsFile> ActiveIniFile;

// Opens the settings object on the file. Raises EFOpenError when one is
// already open (which then stays open). Returns true.
bool IniFileBegin(const std::string& FileName);

// Writes the open object to its file and closes it; returns true. Raises
// EFOpenError when none is open, and when the file cannot be written (the
// object is closed all the same, so the next IniFileBegin works).
bool IniFileEnd(const std::string& FileName);

// While an object is open, FileName is not looked at: every access goes to
// the open object. With Write true Value is stored and given back; with
// Write false the stored value is given back, or Value when the key is
// absent (for integers and Booleans also when the stored text is no integer).
void IniStr(const std::string& FileName, std::string_view Section, std::string_view Key, std::string& Result,
            bool Write, std::string Value);
bool IniBool(const std::string& FileName, std::string_view Section, std::string_view Key, bool Write,
             bool Value);
std::int32_t IniInt(const std::string& FileName, std::string_view Section, std::string_view Key,
                    std::int32_t Value, bool Write);

// The value encoding of strings, exposed for the callers that build texts.
std::string EncodeIniText(std::string_view text);
std::string DecodeIniText(std::string_view stored);

// Section names, keys and the keys of the lists kept in the file match
// regardless of letter case.
bool SameName(std::string_view a, std::string_view b);

// The lines of a text, which end in CR LF, LF or CR alone (the last one
// maybe in nothing); the line ends are not part of the lines.
std::vector<std::string_view> SplitLines(std::string_view text);

}  // namespace zelvan
