/*
 * Holds the list of regression column sets that threads share, MLRCacheSets, and carries it to and
 * from a text file with one comma-separated list of column numbers per line. Loading parses a line
 * into a set and appends it unless the same columns are already listed; saving builds the whole
 * text first and then writes it. The functions here take MLRCacheLock around their use of the
 * list, and callers get copies of entries, not references.
 */
#include "regression/MLR_cache.h"

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/funcU.h"

namespace zelvan {

namespace {

// Backups kept of the cache file.
constexpr int kMLRCacheBackups = 5;

// Lines this short hold no list worth keeping (a list of one or two one-digit
// columns at most).
constexpr std::size_t kShortLine = 3;

std::string Trimmed(const std::string& text) {
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    // For a text of blanks only, first is the end and last the beginning, so the range would run
    // backwards without this test.
    return first < last ? std::string(first, last) : std::string();
}

// Appends without the lock: the caller holds it.
void AddLocked(const TColumnSet& set) {
    for (const TColumnSet& entry : MLRCacheSets) {
        if (SameMLRColumns(set, entry)) return;
    }
    TColumnSet copy = set;
    // An entry stands for its columns alone; neither the comparison nor the file text uses
    // coefficients.
    copy.Mkoeff.clear();
    MLRCacheSets.push_back(std::move(copy));
}

void LoadMLRCache(const std::string& fileName) {
    if (!FileExists(fileName)) {
        WriteLog("Файла кэша нет " + fileName, 3);
        return;
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EFileNotFound("Cannot open " + fileName + ": " + ErrnoText(errno));
    TColumnSet set;
    std::string line;
    // Held for the whole read because AddLocked expects it. Calling AddToMLRCache in the loop
    // would lock the same non-recursive mutex twice.
    std::lock_guard<std::mutex> lock(MLRCacheLock);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // "1,2" has three characters and is skipped; "10,2" has four and is read.
        if (line.size() <= kShortLine) continue;
        if (TextToColumnSet(set, line)) AddLocked(set);
    }
    // Reaching the end of the file sets only eofbit and failbit; badbit means a real read error.
    // Entries added before it stay in the list.
    if (in.bad()) throw EZelvanError("Cannot read " + fileName);
}

// The file's lines: the entries of more than 2 columns among the first
// maxMLRCacheSize + 1. Nothing for an empty list, which writes no file.
std::optional<std::string> MLRCacheFileText() {
    std::lock_guard<std::mutex> lock(MLRCacheLock);
    if (MLRCacheSets.empty()) return std::nullopt;
    // An inclusive index: with 10 entries and a maximum of 2 it is min(9, 2) = 2, so entries 0 to
    // 2 are looked at. The empty list has returned by now, so size() - 1 cannot wrap.
    const std::size_t last = std::min<std::size_t>(
        MLRCacheSets.size() - 1, static_cast<std::size_t>(std::max(0, maxMLRCacheSize.load())));
    std::string text;
    for (std::size_t i = 0; i <= last; ++i) {
        // A shorter entry is left out but still uses up a place within the limit.
        if (MLRCacheSets[i].Mcols.size() > 2) text += ColumnSetToText(MLRCacheSets[i]) + "\r\n";
    }
    return text;
}

void SaveMLRCache(const std::string& fileName) {
    // The lock is released once the text is built, so other threads do not wait for the disk.
    const std::optional<std::string> text = MLRCacheFileText();
    // Without a new file the old one only moves to its backups.
    const bool saved = text ? WriteTextFileUTF8(fileName, *text, kMLRCacheBackups)
                            : RotateBackups(fileName, kMLRCacheBackups);
    if (!saved) throw EZelvanError("Cannot write " + fileName + ": " + ErrnoText(errno));
}

}  // namespace

void LoadSaveMLRCache(const std::string& fileName, bool save) {
    if (save) {
        SaveMLRCache(fileName);
    } else {
        LoadMLRCache(fileName);
    }
}

void AddToMLRCache(const TColumnSet& set) {
    std::lock_guard<std::mutex> lock(MLRCacheLock);
    AddLocked(set);
}

// The bound is checked under the same lock as the read, so an index based on an earlier
// MLRCacheCount is harmless.
std::optional<TColumnSet> MLRCacheEntry(std::size_t i) {
    std::lock_guard<std::mutex> lock(MLRCacheLock);
    if (i >= MLRCacheSets.size()) return std::nullopt;
    return MLRCacheSets[i];
}

std::size_t MLRCacheCount() {
    std::lock_guard<std::mutex> lock(MLRCacheLock);
    return MLRCacheSets.size();
}

bool IsMLRColumnSet(const TColumnSet& set) { return set.UseMLR && !set.Mcols.empty(); }

bool SameMLRColumns(const TColumnSet& a, const TColumnSet& b) {
    if (!IsMLRColumnSet(a) || !IsMLRColumnSet(b) || a.Mcols.size() != b.Mcols.size()) return false;
    // Order does not matter: 1,2,3 matches 3,1,2. Equal sizes make this one-way search sufficient
    // as long as neither list repeats a column.
    return std::all_of(a.Mcols.begin(), a.Mcols.end(), [&b](std::int32_t col) {
        return std::find(b.Mcols.begin(), b.Mcols.end(), col) != b.Mcols.end();
    });
}

std::string ColumnSetToText(const TColumnSet& set) {
    std::string text;
    for (std::size_t i = 0; i < set.Mcols.size(); ++i) {
        if (i > 0) text += ',';
        text += Format("%d", {std::int64_t{set.Mcols[i]}});
    }
    return text;
}

bool TextToColumnSet(TColumnSet& set, const std::string& text) {
    // Collected apart from the set, so a bad item leaves the caller's set unchanged.
    std::vector<std::int32_t> cols;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            Trimmed(text.substr(start, comma == std::string::npos ? comma : comma - start));
        const std::optional<std::int32_t> col = ParseInt(item);
        if (!col) {
            WriteLog("Error setColumnSetString '" + item + "' is not a valid integer value " + text, 3);
            return false;
        }
        cols.push_back(*col);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    set.Col1 = -1;
    set.Col2 = -1;
    set.Col3 = -1;
    set.Operacija = -1;
    set.UseMLR = true;
    set.Mcols = std::move(cols);
    return true;
}

}  // namespace zelvan
