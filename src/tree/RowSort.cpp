#include "tree/RowSort.h"

#include <algorithm>

#include "base/CpuCaches.h"
#include "tree/ColumnValues.h"
#include "tree/SearchScratch.h"

namespace zelvan {

namespace {

// Sorts a node's rows in place by the key, the thread's scratch as second buffer.
template <int KeyBits, class KeyFn>
void RadixSortRows(TNodeRows& data, KeyFn key) {
    const std::size_t n = data.size();
    const TSearchScratch scratch(n * sizeof(TSimpleVal));
    auto* other = static_cast<TSimpleVal*>(scratch.Data());
    const TSimpleVal* sorted = RadixSort<KeyBits>(data.data(), other, n, key);
    if (sorted != data.data()) std::copy(sorted, sorted + n, data.data());
}

}  // namespace

bool WideDigits(std::size_t n) {
    constexpr std::size_t kCacheLine = 64;
    constexpr std::size_t kWideDigitBuckets = std::size_t{1} << kWideDigitBits;
    static const bool fit = 2 * kWideDigitBuckets * kCacheLine <= Level2CacheBytes();
    return fit && n >= kWideDigitBuckets;
}

int CompareSimpleVal(const TSimpleVal& a, const TSimpleVal& b) {
    if (ValueBefore(a.val, b.val)) return -1;
    if (ValueBefore(b.val, a.val)) return 1;
    return 0;
}

void QuickSortVals(TNodeRows& data, std::int32_t left, std::int32_t right) {
    if (left >= right) return;
    // Introsort: quicksort that cannot degrade. The order of equal values is
    // free, since cuts never fall between equal values; but minus zero comes
    // before plus zero, as in the radix sort and in every kept column, so
    // that the row just past a cut, whose value becomes the threshold, is
    // the same whichever of them sorts the rows.
    std::sort(data.begin() + left, data.begin() + right + 1, [](const TSimpleVal& a, const TSimpleVal& b) {
        return ValueOrderKey(a.val) < ValueOrderKey(b.val);
    });
}

void SortNodeRows(TNodeRows& data) {
    // The radix sort beat a library's parallel sort at every size, even
    // alone against two threads (a million rows of table values: about 10-18
    // ms against 53-62 ms), and a large node's candidates already keep every
    // core busy; so nodes of every size are sorted on their own thread.
    if (data.size() < kRadixSortMin) {
        if (data.size() > 1) QuickSortVals(data, 0, static_cast<std::int32_t>(data.size()) - 1);
        return;
    }
    RadixSortRows<64>(data, [](const TSimpleVal& r) { return ValueOrderKey(r.val); });
}

void SortRowsInTableOrder(TNodeRows& data) {
    const auto inOrder = [&data] {
        for (std::size_t k = 1; k < data.size(); ++k) {
            if (data[k - 1].idx > data[k].idx) return false;
        }
        return true;
    };
    if (inOrder()) return;
    if (data.size() < kRadixSortMin) {
        std::sort(data.begin(), data.end(),
                  [](const TSimpleVal& a, const TSimpleVal& b) { return a.idx < b.idx; });
        return;
    }
    // Row indices are never negative.
    RadixSortRows<32>(data, [](const TSimpleVal& r) { return static_cast<std::uint32_t>(r.idx); });
}

}  // namespace zelvan
