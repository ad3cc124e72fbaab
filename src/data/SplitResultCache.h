#pragma once

// The split-result cache: for the row sets of large nodes met before, in
// this build, an earlier one or an earlier run, the column set that won.
// Row sets are recognised by their MinHash signatures. On disk it is
// NAME.cache beside NAME.csv, one entry per line: the word count, the
// words, Col1 and KillTime, separated by blanks, CR LF at the end.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "data/BigDataUnit.h"
#include "data/ColumnSet.h"

namespace zelvan {

// The life an entry gets when it is made or used: the saves it outlasts
// without another use.
inline constexpr std::int32_t kCacheFullLife = 100;

struct TCachedRec {
    std::vector<std::uint32_t> hashset;  // signature of the node's row set
    TColumnSet colset;                   // the set that won there
    // Saves left before the entry is dropped from the file; build threads
    // refresh it while others read it.
    std::atomic<std::int32_t> KillTime{kCacheFullLife};
};

// Entries in the order they were loaded or made, only ever appended. An
// entry never moves once made: entries sit in chunks of fixed size that are
// never reallocated, and the count is published only after the entry is
// complete, so lookups read without a lock while a build thread appends.
class TCachedRecList {
public:
    static constexpr std::size_t kChunkSize = 1024;
    static constexpr std::size_t kMaxChunks = 16384;

    TCachedRecList() = default;
    TCachedRecList(const TCachedRecList&) = delete;
    TCachedRecList& operator=(const TCachedRecList&) = delete;

    // Entries complete and visible to this thread.
    std::size_t size() const { return count_.load(std::memory_order_acquire); }
    TCachedRec& operator[](std::size_t i) { return chunks_[i / kChunkSize][i % kChunkSize]; }
    const TCachedRec& operator[](std::size_t i) const { return chunks_[i / kChunkSize][i % kChunkSize]; }

    // Appends an entry holding CacheLock. False, with nothing appended, once
    // the list holds kChunkSize * kMaxChunks entries.
    bool Append(std::span<const std::uint32_t> hashset, const TColumnSet& colset, std::int32_t killTime);
    // Drops every entry. Only while nothing else reads or appends.
    void Clear();

private:
    std::unique_ptr<TCachedRec[]> chunks_[kMaxChunks];
    std::atomic<std::size_t> count_{0};
};

inline TCachedRecList CachedRecs;
// Serialises appends to CachedRecs among build threads.
inline std::mutex CacheLock;

// Fills result with 0 to 4 indices into CachedRecs worth trying for a node of
// signature `hashs`: every entry whose similarity is strictly above
// minSimilarity when there are at most three, else the four most similar
// with no two neighbours of the same Col1. Entries whose signature is shorter
// than the node's are not compared.
void FindSimilarCache(std::span<const std::uint32_t> hashs, T1DIntegerArray& result, double minSimilarity);

// With Save false, appends the entries of the cache file, if there is one, to
// CachedRecs (raising EDataError, with nothing appended, for a file that
// does not follow the format, an entry cut short by the end of its line
// included); a life read is brought into 1..kCacheFullLife. With Save true,
// ages every entry by one save and writes those still alive, the old file
// becoming NAME.cache1.bak; a failure raises EZelvanError and leaves the old
// file as it was.
void LoadSaveCache(const std::string& path, bool Save);

// The cache file of a table: its CSV path with the extension ".cache".
std::string CacheFileName(const std::string& csvPath);

}  // namespace zelvan
