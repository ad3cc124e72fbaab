#pragma once

// Sorting for the split search: one least-significant-digit radix sort that
// orders a node's rows by value or by table row, a single column's keyed rows
// and an expression's items, and the comparison sorts small lists take
// instead. The order among equal keys is free: no cut falls between equal
// values.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tree/TreeStore.h"

namespace zelvan {

// Below this many items a comparison sort beats the radix passes.
inline constexpr std::size_t kRadixSortMin = 256;
// Below this many items a comparison sort beats even two passes of 8 bits.
inline constexpr std::size_t kRadixSortSmallest = 32;

// Eleven-bit digits take one pass fewer than bytes over 32-bit keys. They
// pay for their 2,048 buckets from about as many items on (measured alike on
// an Intel Xeon and an AMD EPYC), as long as the buckets' write positions, a
// cache line each, stay in the level 2 cache with room to spare.
inline constexpr int kWideDigitBits = 11;
// Whether n items are sorted by eleven-bit digits rather than bytes.
bool WideDigits(std::size_t n);

// The items a radix sort starts from: Key(i) is item i's key and Item(i) the
// item, made when the first pass moves it (a column's keys joined to their
// rows' tags, say). An array of items already made (TItemArray) shows them
// as `items`.
template <class T, class KeyFn>
struct TItemArray {
    const T* items;
    KeyFn key;
    auto Key(std::size_t i) const { return key(items[i]); }
    T Item(std::size_t i) const { return items[i]; }
};

// Radix sort of the n items of `source` by keys of KeyBits bits, Bits bits a
// pass; key(item) gives the key of an item once moved. The passes move the
// items into `a` first, then between `b` and `a`; a digit the same in every
// item needs no pass, which drops several passes for plain columns, whose
// doubles come from floats. Returns the buffer that holds the sorted items,
// or nullptr when no pass was needed: the source is in order as it is.
template <int Bits, int KeyBits, class T, class Source, class KeyFn>
T* RadixSortPasses(const Source& source, std::size_t n, KeyFn key, T* a, T* b) {
    constexpr int kDigits = (KeyBits + Bits - 1) / Bits;
    constexpr std::size_t kBuckets = std::size_t{1} << Bits;
    constexpr std::uint64_t kMask = kBuckets - 1;
    // Items already made are moved as they are, from their own array.
    constexpr bool kMadeOnFirstPass = !requires(const Source& s) { s.items; };
    // On the heap once a thread: a frame of the recursion over the tree's
    // levels carries none of it.
    thread_local std::vector<std::array<std::uint32_t, kBuckets>> counts(kDigits);
    for (auto& digit : counts) digit.fill(0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t k = source.Key(i);
        for (int d = 0; d < kDigits; ++d) ++counts[d][(k >> (Bits * d)) & kMask];
    }
    const std::uint64_t firstKey = source.Key(0);
    const T* from = nullptr;
    if constexpr (!kMadeOnFirstPass) from = source.items;
    T* sorted = nullptr;
    T* dst = a;
    for (int d = 0; d < kDigits; ++d) {
        const int shift = Bits * d;
        std::array<std::uint32_t, kBuckets>& offsets = counts[d];
        if (offsets[(firstKey >> shift) & kMask] == n) continue;
        std::uint32_t sum = 0;
        for (std::uint32_t& c : offsets) {
            const std::uint32_t count = c;
            c = sum;
            sum += count;
        }
        if (kMadeOnFirstPass && from == nullptr) {
            for (std::size_t i = 0; i < n; ++i)
                dst[offsets[(source.Key(i) >> shift) & kMask]++] = source.Item(i);
        } else {
            for (std::size_t i = 0; i < n; ++i) dst[offsets[(key(from[i]) >> shift) & kMask]++] = from[i];
        }
        sorted = dst;
        from = dst;
        dst = dst == a ? b : a;
    }
    return sorted;
}

// RadixSortPasses with the digit width that suits n items.
template <int KeyBits, class T, class Source, class KeyFn>
T* RadixSortItems(const Source& source, std::size_t n, KeyFn key, T* a, T* b) {
    return WideDigits(n) ? RadixSortPasses<kWideDigitBits, KeyBits>(source, n, key, a, b)
                         : RadixSortPasses<8, KeyBits>(source, n, key, a, b);
}

// Sorts the n items of `data` by key(item), `other` holding as many; returns
// the buffer with the sorted items, `data` or `other`.
template <int KeyBits, class T, class KeyFn>
T* RadixSort(T* data, T* other, std::size_t n, KeyFn key) {
    T* sorted = RadixSortItems<KeyBits>(TItemArray<T, KeyFn>{data, key}, n, key, other, data);
    return sorted != nullptr ? sorted : data;
}

// -1, 0 or 1 as a.val is below, equal to or above b.val.
int CompareSimpleVal(const TSimpleVal& a, const TSimpleVal& b);

// Sorts positions left..right by val, ascending.
void QuickSortVals(TNodeRows& data, std::int32_t left, std::int32_t right);

// Sorts a node's whole row list by val; the one place that picks the sort.
// Equal values keep no particular order: no cut falls between them.
void SortNodeRows(TNodeRows& data);

// Puts a node's rows in the order of their table rows, so that filling
// values reads the table front to back.
void SortRowsInTableOrder(TNodeRows& data);

}  // namespace zelvan
