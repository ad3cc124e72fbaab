#include "data/SplitResultCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/funcU.h"

namespace zelvan {

namespace {

// The candidates of a lookup, most similar first after sorting.
struct TCandidate {
    double similarity;
    std::int32_t index;
};

// Sorts candidates L..R by similarity, highest first. Equal similarities end
// up in the order this particular partitioning leaves them, which is what the
// cache's users have always seen, so it is kept as it is.
void QuickSortCandidates(std::vector<TCandidate>& c, std::int32_t L, std::int32_t R) {
    std::int32_t i = 0;
    do {
        i = L;
        std::int32_t j = R;
        const double pivot = c[static_cast<std::size_t>((L + R) / 2)].similarity;
        do {
            while (c[static_cast<std::size_t>(i)].similarity > pivot) ++i;
            while (c[static_cast<std::size_t>(j)].similarity < pivot) --j;
            if (i <= j) {
                std::swap(c[static_cast<std::size_t>(i)], c[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (L < j) QuickSortCandidates(c, L, j);
        L = i;
    } while (i < R);
}

// Signatures longer than this are no signature of a table this program reads
// (15 columns a word): the number is a damaged word count.
constexpr std::int64_t kMaxCacheWords = 1 << 20;

// Reads the whitespace-separated integers of a cache file, knowing its line.
class TCacheTokens {
public:
    TCacheTokens(std::string text, const std::string& path) : text_(std::move(text)), path_(path) {}

    // False at the end of the file; otherwise a new entry starts here.
    bool More() {
        SkipBlanks();
        entryStart_ = pos_;
        return pos_ < text_.size();
    }

    std::int64_t Next() {
        SkipBlanks();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ') ++pos_;
        const auto value = ParseInt64(std::string_view(text_).substr(start, pos_ - start));
        if (!value) Damaged();
        return *value;
    }

    std::int32_t Next32() {
        const std::int64_t value = Next();
        if (value < INT32_MIN || value > INT32_MAX) Damaged();
        return static_cast<std::int32_t>(value);
    }

    void SkipLine() {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        if (pos_ < text_.size()) ++pos_;
    }

    // Names the line on which the damaged entry starts.
    [[noreturn]] void Damaged() const {
        std::int64_t line = 1;
        for (std::size_t k = 0; k < entryStart_; ++k) line += text_[k] == '\n';
        throw EDataError("Ошибка в файле кэша " + path_ + ", строка " + Format("%d", {line}));
    }

private:
    void SkipBlanks() {
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') ++pos_;
    }

    std::string text_;
    const std::string& path_;
    std::size_t pos_ = 0;
    std::size_t entryStart_ = 0;
};

struct TLoadedRec {
    std::vector<std::uint32_t> hashset;
    TColumnSet colset;
    std::int32_t KillTime;
};

std::string ReadWholeFile(const std::string& path) {
    const int fd = OpenFile(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EDataError("Не удалось прочитать файл кэша " + path + ": " + ErrnoText(errno));
    std::string text;
    char buffer[65536];
    for (;;) {
        const TReadResult read = ReadFully(fd, buffer, sizeof buffer);
        text.append(buffer, read.bytes);
        if (read.failed) {
            const int error = errno;
            ::close(fd);
            throw EDataError("Не удалось прочитать файл кэша " + path + ": " + ErrnoText(error));
        }
        if (read.bytes < sizeof buffer) break;
    }
    ::close(fd);
    return text;
}

std::vector<TLoadedRec> ReadCacheFile(const std::string& path) {
    TCacheTokens tokens(ReadWholeFile(path), path);
    std::vector<TLoadedRec> recs;
    while (tokens.More()) {
        const std::int64_t n = tokens.Next();
        if (n < 1 || n > kMaxCacheWords) tokens.Damaged();
        TLoadedRec rec;
        rec.hashset.resize(static_cast<std::size_t>(n));
        // The low 32 bits of each number are the word.
        for (std::uint32_t& w : rec.hashset) w = static_cast<std::uint32_t>(tokens.Next());
        rec.colset.Col1 = tokens.Next32();
        rec.KillTime = tokens.Next32();
        tokens.SkipLine();
        recs.push_back(std::move(rec));
    }
    return recs;
}

void LoadCache(const std::string& path) {
    if (!FileExists(path)) return;
    // The whole file or nothing: a damaged file adds no half of itself.
    for (const TLoadedRec& rec : ReadCacheFile(path)) {
        if (!CachedRecs.Append(rec.hashset, rec.colset, rec.KillTime)) break;
    }
}

// Ages every entry by one save and gives the lines of those still alive.
std::string AgedCacheText() {
    std::string text;
    for (std::size_t i = 0; i < CachedRecs.size(); ++i) {
        TCachedRec& rec = CachedRecs[i];
        const std::int32_t killTime = rec.KillTime.fetch_sub(1) - 1;
        if (killTime <= 0) continue;
        if (rec.colset.Col2 >= 0 || rec.colset.UseMLR)
            WriteLog("Ошибка! Недопустимый набор колонок при записи к кэш", 5);
        text += Format("%d ", {static_cast<std::int64_t>(rec.hashset.size())});
        for (const std::uint32_t w : rec.hashset) text += Format("%d ", {std::int64_t{w}});
        text += Format("%d %d\r\n", {std::int64_t{rec.colset.Col1}, std::int64_t{killTime}});
    }
    return text;
}

void WriteTempFile(const std::string& tmp, const std::string& text) {
    const int fd = OpenFile(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw EZelvanError(tmp + ": " + ErrnoText(errno));
    int error = 0;
    if (WriteFully(fd, text.data(), text.size()) != text.size() || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(tmp.c_str());
        throw EZelvanError(tmp + ": " + ErrnoText(error));
    }
}

void SaveCache(const std::string& path) {
    const std::string tmp = path + RandomLetters(3) + ".tmp";
    WriteTempFile(tmp, AgedCacheText());
    RotateBackups(path, 1);
    WriteLog("Записываем " + path, 1);
    if (std::rename(tmp.c_str(), path.c_str()) != 0) WriteLog("Не удалось переименовать " + tmp, 4);
}

}  // namespace

bool TCachedRecList::Append(std::span<const std::uint32_t> hashset, const TColumnSet& colset,
                            std::int32_t killTime) {
    std::lock_guard<std::mutex> lock(CacheLock);
    const std::size_t n = count_.load(std::memory_order_relaxed);
    const std::size_t chunk = n / kChunkSize;
    if (chunk >= kMaxChunks) return false;
    if (!chunks_[chunk]) chunks_[chunk] = std::make_unique<TCachedRec[]>(kChunkSize);
    TCachedRec& rec = chunks_[chunk][n % kChunkSize];
    rec.hashset.assign(hashset.begin(), hashset.end());
    rec.colset = colset;
    rec.KillTime.store(killTime, std::memory_order_relaxed);
    // Readers see the entry only from here on, complete.
    count_.store(n + 1, std::memory_order_release);
    return true;
}

void TCachedRecList::Clear() {
    std::lock_guard<std::mutex> lock(CacheLock);
    count_.store(0, std::memory_order_release);
    for (auto& chunk : chunks_) chunk.reset();
}

void FindSimilarCache(std::span<const std::uint32_t> hashs, T1DIntegerArray& result, double minSimilarity) {
    result.clear();
    double best = 0;
    std::vector<TCandidate> candidates;
    const std::size_t count = CachedRecs.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<std::uint32_t>& entry = CachedRecs[i].hashset;
        // A signature made for a table of another width cannot be compared.
        if (entry.size() < hashs.size()) continue;
        const double s = Similarity(hashs, entry);
        if (s > best) best = s;
        if (s > minSimilarity) candidates.push_back({s, static_cast<std::int32_t>(i)});
    }
    WriteLog(Format("Лучший кэш близок на %f (минимум требуется %f)", {best, minSimilarity}), 0);

    if (candidates.size() <= 3) {
        for (const TCandidate& c : candidates) result.push_back(c.index);
        return;
    }
    QuickSortCandidates(candidates, 0, static_cast<std::int32_t>(candidates.size()) - 1);
    result.push_back(candidates[0].index);
    for (std::size_t k = 1; k < candidates.size() && result.size() < 4; ++k) {
        const std::int32_t lastCol = CachedRecs[static_cast<std::size_t>(result.back())].colset.Col1;
        if (CachedRecs[static_cast<std::size_t>(candidates[k].index)].colset.Col1 != lastCol)
            result.push_back(candidates[k].index);
    }
}

void LoadSaveCache(const std::string& path, bool Save) {
    if (Save) {
        SaveCache(path);
    } else {
        LoadCache(path);
    }
}

std::string CacheFileName(const std::string& csvPath) { return ChangeFileExt(csvPath, ".cache"); }

}  // namespace zelvan
