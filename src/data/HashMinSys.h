#pragma once

// MinHash signatures. A row's signature is the first words of Marsaglia's
// multiply-with-carry generator started from a state its input values were
// mixed into; a set of rows is signed by the element-wise minimum of its
// rows' signatures, and the share of equal positions of two signatures
// estimates how much their row sets overlap. All row signatures of a table
// live in one contiguous array (a million rows of 10 words take 40 MB and one
// allocation); node signatures and cache entries are plain word vectors, and
// the signature operations take spans of words so they serve all three.
// The array is a mapping rounded to small pages, so it takes no more than
// its words.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/RowTable.h"

namespace zelvan {

// Words in a row signature of a table with columnCount columns: one for every
// 15 columns, and never fewer than 10.
std::size_t SignatureSize(std::int32_t columnCount);

// The generator state: x0 the oldest word, x3 the newest, x4 the carry.
struct TRndStruct {
    std::array<std::uint32_t, 5> moaX{};
};

class THashItem {
public:
    // Create: a signature of Size words, empty and ready for values.
    explicit THashItem(std::size_t Size = 0);

    // Every byte of the state 7, every word of the signature 0.
    void init();
    // Mix a value into the state: a text by its UTF-16 code units (given as
    // UTF-8), a 32-bit word, a double by its two 32-bit halves, low first.
    void add(std::u16string_view s);
    void add(const std::string& utf8);
    void add(std::uint32_t v);
    void add(double doubl);
    // Fills ha from the generator. The state is not reset.
    void Complete();
    // The same into words outside the object: a row's place in a table's
    // signature array.
    void CompleteInto(std::span<std::uint32_t> words);

    const TRndStruct& Seed() const { return m_seed; }

    std::vector<std::uint32_t> ha;

private:
    std::uint32_t NextRandom();

    TRndStruct m_seed;
};

// Whether a node signature counts as empty: its first five words all 0.
bool SignatureLooksEmpty(std::span<const std::uint32_t> words);

// Lowers target to source element-wise over target's length; a target that
// looks empty takes source's words. source must be at least as long as
// target, and target at least five words.
void MergeMin(std::span<std::uint32_t> target, std::span<const std::uint32_t> source);

// Share of the positions of a at which a and b agree; b must be at least as
// long as a, a not empty.
double Similarity(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b);

// The start-up check of the hashing: the low four bits of each word of a
// known signature, in decimal, joined.
std::string HashSelfTestText();
inline constexpr const char* kHashSelfTestExpected = "1663120312135";

class TRowSignatures {
public:
    TRowSignatures() = default;
    // rowCount signatures of size words each, every word 0.
    TRowSignatures(std::size_t rowCount, std::size_t size);

    // Words per row, fixed when the store is created.
    std::size_t Size() const { return size_; }
    std::size_t RowCount() const { return size_ == 0 ? 0 : words_.size() / size_; }

    std::span<const std::uint32_t> Row(std::size_t i) const { return {words_.data() + i * size_, size_}; }
    std::span<std::uint32_t> Row(std::size_t i) { return {words_.data() + i * size_, size_}; }

    // MergeMin of the signatures of rows rowAt(0), ..., rowAt(count - 1) into
    // target, one after the other, with the same result. The rows' words
    // are fetched ahead of their turn: a large node's rows, in table order,
    // cost about one pass over memory instead of a wait for each row.
    template <class RowAt>
    void MergeRows(std::span<std::uint32_t> target, std::size_t count, RowAt rowAt) const;

    // The signatures move with their rows when the table reorders or splits.
    void SwapRows(std::size_t i, std::size_t j);
    // Moves rows `from`..end, in order, into a new store; this one keeps the head.
    TRowSignatures TakeTail(std::size_t from);
    // Drops every row and its memory; Size stays.
    void Clear();

private:
    std::size_t size_ = 0;
    std::vector<std::uint32_t, TRowListAllocator<std::uint32_t>> words_;
};

template <class RowAt>
void TRowSignatures::MergeRows(std::span<std::uint32_t> target, std::size_t count, RowAt rowAt) const {
    if (count == 0) return;
    const std::vector<std::uint32_t> start(target.begin(), target.end());
    MergeMin(target, Row(rowAt(0)));
    constexpr std::size_t kAhead = 16;
    for (std::size_t k = 1; k < count; ++k) {
        if (k + kAhead < count) {
            const std::uint32_t* ahead = words_.data() + static_cast<std::size_t>(rowAt(k + kAhead)) * size_;
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + size_ - 1);
        }
        const std::uint32_t* row = words_.data() + static_cast<std::size_t>(rowAt(k)) * size_;
        for (std::size_t i = 0; i < target.size(); ++i) target[i] = std::min(target[i], row[i]);
    }
    // The minimum only falls: had it looked empty after any row, it would
    // still look so, and only then would a row have been taken whole.
    if (!SignatureLooksEmpty(target)) return;
    std::copy(start.begin(), start.end(), target.begin());
    for (std::size_t k = 0; k < count; ++k) MergeMin(target, Row(rowAt(k)));
}

}  // namespace zelvan
