#include "data/SplitResultCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// Reads the blank-separated integers of one line of a cache file.
class TCacheLine {
public:
    TCacheLine(std::string_view text, const std::string& path, std::int64_t number)
        : text_(text), path_(path), number_(number) {}

    bool Blank() {
        SkipBlanks();
        return pos_ == text_.size();
    }

    // The next number; a line that ends before it is damaged.
    std::int64_t Next() {
        SkipBlanks();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ') ++pos_;
        const auto value = ParseInt64(text_.substr(start, pos_ - start));
        if (!value) Damaged();
        return *value;
    }

    std::int32_t Next32() {
        const std::int64_t value = Next();
        if (value < INT32_MIN || value > INT32_MAX) Damaged();
        return static_cast<std::int32_t>(value);
    }

    [[noreturn]] void Damaged() const {
        throw EDataError("Ошибка в файле кэша " + path_ + ", строка " + Format("%d", {number_}));
    }

private:
    void SkipBlanks() {
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') ++pos_;
    }

    std::string_view text_;
    const std::string& path_;
    std::int64_t number_;
    std::size_t pos_ = 0;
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

// The entries of a cache file, each on a line of its own; whatever follows
// an entry's life on its line is skipped, and blank lines are passed over.
std::vector<TLoadedRec> ReadCacheFile(const std::string& path) {
    const std::string text = ReadWholeFile(path);
    std::vector<TLoadedRec> recs;
    std::int64_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        TCacheLine line(std::string_view(text).substr(start, end - start), path, ++number);
        start = end + 1;
        if (line.Blank()) continue;
        const std::int64_t n = line.Next();
        if (n < 1 || n > kMaxCacheWords) line.Damaged();
        TLoadedRec rec;
        rec.hashset.resize(static_cast<std::size_t>(n));
        // The low 32 bits of each number are the word.
        for (std::uint32_t& w : rec.hashset) w = static_cast<std::uint32_t>(line.Next());
        rec.colset.Col1 = line.Next32();
        // No life in the file outlasts a fresh use, and every entry read is
        // seen at least once more.
        rec.KillTime = std::clamp(line.Next32(), 1, kCacheFullLife);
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

void SaveCache(const std::string& path) {
    if (!WriteTextFileUTF8(path, AgedCacheText(), 1)) throw EZelvanError(path + ": " + ErrnoText(errno));
    WriteLog("Записываем " + path, 1);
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
