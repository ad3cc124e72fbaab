#include "tree/SplitSearch.h"

#include <tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "base/CpuCaches.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "tree/BuildParams.h"
#include "tree/ColumnValues.h"
#include "tree/LeafAnswer.h"

namespace zelvan {

namespace {

// The highest class bin the impurity looks at.
std::int32_t TopClass() { return std::clamp(MaxClass, 0, 255); }

// Minus the sum of h^2 / S over classes 0..top, h = count(k) and S their
// total, term by term in class order.
template <class CountFn>
inline double Impurity(std::int32_t top, CountFn count) {
    std::int64_t total = 0;
    for (std::int32_t k = 0; k <= top; ++k) total += count(k);
    if (total == 0) return 0;
    const auto s = static_cast<double>(total);
    double sum = 0;
    for (std::int32_t k = 0; k <= top; ++k) {
        const std::int32_t h = count(k);
        if (h > 0) {
            const auto hd = static_cast<double>(h);
            sum += hd * hd / s;
        }
    }
    return -sum;
}

inline double Impurity(const THistogrammArray& hist, std::int32_t top) {
    return Impurity(top, [&hist](std::int32_t k) { return hist[k]; });
}

// The best cut of the sorted rows: rows 0..divideIdx form the less side.
struct TBestCut {
    double sum = kNoCutSum;
    std::int32_t divideIdx = -1;
};

// No cut between equal values, nor before an infinity or a NaN, which no
// rule text can hold as its threshold.
inline bool CutAllowedBetween(double value, double next) { return value != next && std::isfinite(next); }

// Scans the cuts between different neighbouring values; equal sums keep the
// earlier cut. `rows` gives, by sorted position, the class (Class) of n rows
// and whether a cut may fall after position i (CutAllowedAfter, as
// CutAllowedBetween their values); `all` is their class histogram. Only the
// less side's counts are kept: the greater side's are `all` minus them, so
// each row updates one count. The counts live only in this frame, so the
// recursion into children that follows a final division does not carry
// them.
template <class Rows>
TBestCut ScanCuts(const Rows& rows, std::int32_t n, const THistogrammArray& all) {
    THistogrammArray less{};
    const std::int32_t top = TopClass();
    // Running sums of squared class counts estimate each cut's impurity sum
    // to within rounding, without a pass over the classes. The exact sum,
    // added term by term, is computed only where the estimate comes near
    // the best so far; the margin is far above any rounding difference, so
    // the cut chosen is the one the exact sums alone would choose. The
    // estimate is compared multiplied by both sides' row counts, which spares
    // its two divisions and rounds as little. It needs every row's class
    // within 0..top (always so in a build).
    std::int64_t sqLess = 0, sqGreat = 0, counted = 0;
    for (std::int32_t k = 0; k <= top; ++k) {
        const std::int64_t h = all[k];
        counted += h;
        sqGreat += h * h;
    }
    const bool estimate = counted == n;
    constexpr double kMargin = 1e-9;
    TBestCut best;
    double bound = best.sum + kMargin * std::abs(best.sum);
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        const std::int32_t c = rows.Class(i);
        const std::int64_t before = less[c];
        sqLess += 2 * before + 1;
        sqGreat -= 2 * (all[c] - before) - 1;
        less[c] = static_cast<std::int32_t>(before + 1);
        if (!rows.CutAllowedAfter(i)) continue;
        if (estimate) {
            // -(sqLess / less + sqGreat / great) > bound, times less * great.
            const auto lessRows = static_cast<double>(i + 1), greatRows = static_cast<double>(n - 1 - i);
            if (-(static_cast<double>(sqLess) * greatRows + static_cast<double>(sqGreat) * lessRows) >
                bound * (lessRows * greatRows))
                continue;
        }
        const double sum =
            Impurity(less, top) + Impurity(top, [&](std::int32_t k) { return all[k] - less[k]; });
        if (sum < best.sum) {
            best.sum = sum;
            best.divideIdx = i;
            bound = best.sum + kMargin * std::abs(best.sum);
        }
    }
    return best;
}

// A column of a node's sorted columns.
struct TSortedItemsView {
    const TSortedItem* items;
    TSortedLayout layout;
    std::int32_t Class(std::int32_t i) const { return layout.Class(items[i]); }
    bool CutAllowedAfter(std::int32_t i) const { return (items[i + 1] & kNoCutBefore) == 0; }
};

struct TNodeRowsView {
    const TSimpleVal* data;
    std::int32_t Class(std::int32_t i) const { return data[i].Res1; }
    bool CutAllowedAfter(std::int32_t i) const { return CutAllowedBetween(data[i].val, data[i + 1].val); }
};

// Out of line for the same reason as DescribeCut.
[[gnu::noinline]] TBestCut FindBestCut(const TRecUzelDereva& node) {
    return ScanCuts(TNodeRowsView{node.data.data()}, static_cast<std::int32_t>(node.data.size()),
                    node.Histogramm);
}

// A single-column candidate's rows in 8 bytes each: the order key of the
// float value (ValueOrderKey) in the high half, the class in the lowest
// byte (KeyedRowItem). The key orders the rows as the value does, and tells
// equal and finite values apart without turning it back into the value.
struct TColumnKeysView {
    const std::uint64_t* keys;
    std::int32_t Class(std::int32_t i) const { return static_cast<std::int32_t>(keys[i] & 0xffu); }
    bool CutAllowedAfter(std::int32_t i) const {
        const auto key = static_cast<std::uint32_t>(keys[i] >> 32);
        const auto next = static_cast<std::uint32_t>(keys[i + 1] >> 32);
        return !OrderKeysEqual(key, next) && OrderKeyFinite(next);
    }
};

// Below this many rows a comparison sort beats the radix passes.
constexpr std::size_t kRadixSortMin = 256;
// Below this many rows a comparison sort beats even two passes of 8 bits.
constexpr std::size_t kRadixSortSmallest = 32;

// Eleven-bit digits take one pass fewer than bytes over 32-bit keys. They
// pay for their 2,048 buckets from about as many rows on (measured alike on
// an Intel Xeon and an AMD EPYC), as long as the buckets' write positions, a
// cache line each, stay in the level 2 cache with room to spare.
constexpr int kWideDigitBits = 11;
constexpr std::size_t kWideDigitBuckets = std::size_t{1} << kWideDigitBits;
bool WideDigits(std::size_t n) {
    constexpr std::size_t kCacheLine = 64;
    static const bool fit = 2 * kWideDigitBuckets * kCacheLine <= Level2CacheBytes();
    return fit && n >= kWideDigitBuckets;
}

// Least-significant-digit radix sort of n items by key(item), KeyBits wide,
// Bits bits per pass, with `other` as the second buffer of n items; passes whose
// digit is the same in every item are skipped, which drops several passes for
// plain columns, whose doubles come from floats. Returns the buffer holding
// the sorted items: `data` or `other`.
template <int Bits, int KeyBits, class T, class KeyFn>
T* RadixSort(T* data, T* other, std::size_t n, KeyFn key) {
    constexpr int kDigits = (KeyBits + Bits - 1) / Bits;
    constexpr std::size_t kBuckets = std::size_t{1} << Bits;
    constexpr std::uint64_t kMask = kBuckets - 1;
    thread_local std::vector<std::array<std::uint32_t, kBuckets>> counts(kDigits);
    for (auto& digit : counts) digit.fill(0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t k = key(data[i]);
        for (int d = 0; d < kDigits; ++d) ++counts[d][(k >> (Bits * d)) & kMask];
    }
    T* src = data;
    T* dst = other;
    const std::uint64_t firstKey = key(data[0]);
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
        for (std::size_t i = 0; i < n; ++i) dst[offsets[(key(src[i]) >> shift) & kMask]++] = src[i];
        std::swap(src, dst);
    }
    return src;
}

// Sorts a node's rows in place by the key, the thread's scratch as second buffer.
template <int KeyBits, class KeyFn>
void RadixSortRows(TNodeRows& data, KeyFn key) {
    const std::size_t n = data.size();
    const TSearchScratch scratch(n * sizeof(TSimpleVal));
    auto* other = static_cast<TSimpleVal*>(scratch.Data());
    TSimpleVal* sorted = WideDigits(n) ? RadixSort<kWideDigitBits, KeyBits>(data.data(), other, n, key)
                                       : RadixSort<8, KeyBits>(data.data(), other, n, key);
    if (sorted != data.data()) std::copy(sorted, sorted + n, data.data());
}

TCutSide DescribeSide(const THistogrammArray& hist, std::int32_t rows) {
    TCutSide side;
    side.rows = rows;
    side.cls = LeafClass(hist, LeafCosts());
    side.clsCount = hist[side.cls];
    side.share = HistogrammShare(hist, side.cls);
    side.miss = LeafMiss(hist, side.cls, LeafCosts());
    // The stopping rule asks how pure the side is, whatever it answers.
    side.error = 1 - static_cast<double>(hist[HistogrammMaxIdx(hist)]) / rows;
    return side;
}

// Both sides of a cut after position divideIdx of n rows, in the order of
// their values, whose classes are classOf(i) and `all` altogether.
template <class ClassFn>
TNodeCut DescribeCutOf(const THistogrammArray& all, std::int32_t n, std::int32_t divideIdx, ClassFn classOf) {
    TCutHistogramms hists;
    hists.Start(all);
    for (std::int32_t i = 0; i <= divideIdx; ++i) hists.MoveToLess(classOf(i));
    return {divideIdx, DescribeSide(hists.HistLess, divideIdx + 1),
            DescribeSide(hists.HistGreat, n - 1 - divideIdx)};
}

// What the best cut of n rows in the order of their values tells of the
// node: the memo note, EntropyAfterDivide, DividePoint, and the rule, whose
// threshold (ColumnTreshold) is `above`, the value of the first row past
// the cut.
void NoteCut(TRecUzelDereva& node, const TBestCut& best, std::int32_t n, double above) {
    const std::int32_t divideIdx = best.divideIdx;
    const double e = (n + best.sum) / n;
    node.memo += Format("Entrop %.3g. Divide at %d of %d (%.2g); ",
                        {e, divideIdx, n, static_cast<double>(divideIdx) / n});
    node.EntropyAfterDivide = e;
    // A single row has no cut and no spread; it is placed like the no-cut
    // case of two rows rather than dividing by zero.
    node.DividePoint = static_cast<double>(divideIdx) / std::max(n - 1, 1);
    // Only a node without a cut can meet a value that is not finite here; its
    // two branches answer alike, so any finite threshold serves its rule.
    node.ColumnTreshold = std::isfinite(above) ? above : 0.0;
    node.Pravilo = node.PraviloPart1;
    node.Pravilo += FloatToStrBelow(node.ColumnTreshold);
}

}  // namespace

double HistogrammImpurity(const THistogrammArray& hist) { return Impurity(hist, TopClass()); }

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

void ParallelSortVals(TNodeRows& data, std::int32_t left, std::int32_t right) {
    if (left >= right) return;
    // The library's sort is not stable: equal values are put in row order so
    // that a node's rows, and anything later summed over them, come out the
    // same in every run.
    tbb::parallel_sort(data.begin() + left, data.begin() + right + 1,
                       [](const TSimpleVal& a, const TSimpleVal& b) {
                           return ValueBefore(a.val, b.val) || (!ValueBefore(b.val, a.val) && a.idx < b.idx);
                       });
}

void SortNodeRows(TNodeRows& data) {
    // The radix sort beats the library's parallel sort at every size, even
    // alone against two threads (a million rows of table values: about 10-18
    // ms against 53-62 ms), and a large node's candidates already keep every
    // core busy; so large nodes are sorted the same way as medium ones.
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

std::int32_t DoDivide(std::int32_t nodeIdx) {
    if (BuildStopping()) return -1;
    return CutNodeRows(Derevo[nodeIdx]);
}

// Kept out of line: the children are processed below the division, one frame
// per tree level, and the histograms must not sit in each of those frames.
[[gnu::noinline]] TNodeCut DescribeCut(const TRecUzelDereva& node, std::int32_t divideIdx) {
    const TSimpleVal* rows = node.data.data();
    return DescribeCutOf(node.Histogramm, static_cast<std::int32_t>(node.data.size()), divideIdx,
                         [rows](std::int32_t i) { return rows[i].Res1; });
}

std::int32_t CutNodeRows(TRecUzelDereva& node) {
    TNodeRows& data = node.data;
    const auto n = static_cast<std::int32_t>(data.size());
    SortNodeRows(data);
    if (n > 0) {
        node.StatMin = data.front().val;
        node.StatMax = data.back().val;
    }
    const TBestCut best = FindBestCut(node);
    NoteCut(node, best, n, n > 0 ? data[best.divideIdx + 1].val : 0.0);
    return best.divideIdx;
}

double EdgeTerm(double d) {
    if (d > 0.25 && d < 0.75) return 0;
    const double x = (std::abs(0.5 - d) - 0.25) * 4;
    return EdgePenalty * ((x * x) * (x * x));
}

double CandidateScore(const TRecUzelDereva& node) {
    return CandidateScore(node.EntropyAfterDivide, node.StatCount, node.Time, node.DividePoint);
}

double CostTerm(std::int32_t statCount, std::int32_t time) {
    return std::sqrt(static_cast<double>(statCount) / BigData->MaxIdx) * time / TreeTimePress;
}

double CandidateScore(double entropy, std::int32_t statCount, std::int32_t time, double dividePoint) {
    return entropy + CostTerm(statCount, time) + EdgeTerm(dividePoint);
}

bool CannotWin(std::int32_t statCount, std::int32_t time, double bestRes) {
    // The impurity and the edge penalty are never negative: the score is at
    // least the cost term, less what the impurity's rounding may take off,
    // far below the margin.
    constexpr double kRoundingMargin = 1e-9;
    return CostTerm(statCount, time) >= bestRes + kRoundingMargin;
}

namespace {

// The score of a cut found in n sorted rows, as CutNodeRows and
// CandidateScore compute it for the node itself.
void ScoreBestCut(const TBestCut& best, std::int32_t n, std::int32_t time, double& score, double& entrop) {
    const double e = (n + best.sum) / n;
    const double dividePoint = static_cast<double>(best.divideIdx) / std::max(n - 1, 1);
    entrop = e;
    score = CandidateScore(e, n, time, dividePoint);
}

}  // namespace

bool ScoreColumnCandidate(const TRecUzelDereva& node, std::int32_t col, bool classesKnown, double& score,
                          double& entrop) {
    TCandidateScore outcome;
    if (!ScoreColumnCandidates(node, &col, 1, classesKnown, &outcome)) return false;
    score = outcome.score;
    entrop = outcome.entrop;
    return true;
}

std::size_t ColumnGroupSize(std::size_t rows, std::size_t columns, std::size_t budget) {
    const std::size_t perColumn = std::max<std::size_t>(rows, 1) * sizeof(std::uint32_t);
    const std::size_t most = std::clamp<std::size_t>(budget / perColumn, 1, kMaxColumnGroup);
    const std::size_t groups = std::max<std::size_t>((columns + most - 1) / most, 1);
    return std::max<std::size_t>((columns + groups - 1) / groups, 1);
}

std::size_t ColumnGroupBudget(unsigned sharers) {
    const TBigFloatArr& table = BigData->MainArr;
    const std::size_t values = table.size() * static_cast<std::size_t>(table.Width()) * sizeof(float);
    return std::max(values / 4 / std::max(sharers, 1u), Level2CacheBytes());
}

namespace {

// Sorts a column's rows by the order keys of their values, each row becoming
// one 8-byte item: the key in the high half, tag(i) (the class, and maybe
// the table row, as TSortedItem has them) in the low half. The first radix
// pass joins each key to its tag, so the fill writes 4 bytes a row and
// column. `a` and `b` hold n items each; returns the one with the sorted
// items.
template <int Bits, class TagFn>
const std::uint64_t* SortColumn(const std::uint32_t* keys, TagFn tag, std::size_t n, std::uint64_t* a,
                                std::uint64_t* b) {
    constexpr int kDigits = (32 + Bits - 1) / Bits;
    constexpr std::size_t kBuckets = std::size_t{1} << Bits;
    constexpr std::uint32_t kMask = kBuckets - 1;
    const auto join = [&](std::size_t i) { return (std::uint64_t{keys[i]} << 32) | tag(i); };
    std::array<std::array<std::uint32_t, kBuckets>, kDigits> counts{};
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t k = keys[i];
        for (int d = 0; d < kDigits; ++d) ++counts[d][(k >> (Bits * d)) & kMask];
    }
    const std::uint64_t* src = nullptr;
    std::uint64_t* dst = a;
    for (int d = 0; d < kDigits; ++d) {
        const int shift = Bits * d;
        std::array<std::uint32_t, kBuckets>& offsets = counts[d];
        // A digit the same in every row needs no pass.
        if (offsets[(keys[0] >> shift) & kMask] == n) continue;
        std::uint32_t sum = 0;
        for (std::uint32_t& c : offsets) {
            const std::uint32_t count = c;
            c = sum;
            sum += count;
        }
        if (src == nullptr) {
            for (std::size_t i = 0; i < n; ++i) dst[offsets[(keys[i] >> shift) & kMask]++] = join(i);
        } else {
            for (std::size_t i = 0; i < n; ++i) dst[offsets[(src[i] >> (32 + shift)) & kMask]++] = src[i];
        }
        src = dst;
        dst = dst == a ? b : a;
    }
    if (src == nullptr) {
        for (std::size_t i = 0; i < n; ++i) a[i] = join(i);
        src = a;
    }
    return src;
}

template <class TagFn>
const std::uint64_t* SortColumnRows(const std::uint32_t* keys, TagFn tag, std::size_t n, std::uint64_t* a,
                                    std::uint64_t* b) {
    if (n >= kRadixSortMin) {
        return WideDigits(n) ? SortColumn<kWideDigitBits>(keys, tag, n, a, b)
                             : SortColumn<8>(keys, tag, n, a, b);
    }
    // Equal keys may fall in any order: no cut falls between equal values.
    for (std::size_t i = 0; i < n; ++i) a[i] = (std::uint64_t{keys[i]} << 32) | tag(i);
    std::sort(a, a + n);
    return a;
}

// The score and impurity of a single column from its n rows in order, as
// `View` shows them.
template <class View>
TCandidateScore ScoreInOrder(const View& rows, std::size_t n, std::int32_t time,
                             const THistogrammArray& hist) {
    TCandidateScore outcome;
    const auto count = static_cast<std::int32_t>(n);
    ScoreBestCut(ScanCuts(rows, count, hist), count, time, outcome.score, outcome.entrop);
    return outcome;
}

// Keys of one column a cache line and more past the one before, so that the
// fill's writes to the columns of a row do not fall into one cache set.
std::size_t ColumnStride(std::size_t rows) {
    constexpr std::size_t kLineKeys = 64 / sizeof(std::uint32_t);
    return (rows + kLineKeys - 1) / kLineKeys * kLineKeys + kLineKeys;
}

// How PackExpressionItems packed a candidate's rows.
struct TExpressionItems {
    std::uint64_t windowBits = 0;  // the bits of an item that hold the window
    bool exact = false;            // equal windows are equal values
};

// Turns the order keys of n rows into the items the expression's sort moves:
// a window of `widest` bits of each key, at most 32 (fewer in a node of more
// than 2^24 rows), at the top, its position k below it and its class in the
// lowest byte. The
// window starts at the highest bit in which any two keys differ; the bits
// above it are the same in every key, so items in window order are in the
// keys' order but where windows are equal. A window holding every bit in
// which keys differ (values with few significant digits, say) is exact.
TExpressionItems PackExpressionItems(const TOrderKeysSpan& span, std::size_t n, int widest,
                                     const std::uint8_t* classes, std::uint64_t* keys) {
    const int positionBits = n > 1 ? static_cast<int>(std::bit_width(n - 1)) : 0;
    const int width = std::min(widest, 56 - std::max(positionBits, 24));
    const std::uint64_t differ = span.allOnes ^ span.anyOnes;
    const int shift = std::max(0, static_cast<int>(std::bit_width(differ)) - width);
    const std::uint64_t windowMask = (std::uint64_t{1} << width) - 1;
    for (std::size_t k = 0; k < n; ++k) {
        keys[k] = (((keys[k] >> shift) & windowMask) << (64 - width)) | (std::uint64_t{k} << 8) | classes[k];
    }
    return {~std::uint64_t{0} << (64 - width), (differ & ((std::uint64_t{1} << shift) - 1)) == 0};
}

// An expression's rows after sorting, each an item of the sorted run: the
// window of its value's order key (PackExpressionItems) above its row position
// and its class in the lowest byte. Different windows are different values;
// equal windows are told apart by the values themselves, unless the windows
// hold every bit in which the keys differ.
template <bool Exact>
struct TExpressionItemsView {
    const std::uint64_t* items;
    const double* values;  // by row position
    // By sorted position i inside a run of equal windows: whether a cut may
    // fall after i (SortRunsByWholeKey).
    const std::uint8_t* cutInRun;
    std::uint64_t windowBits;
    bool finite;  // no infinity, no NaN among the values
    std::int32_t Class(std::int32_t i) const { return static_cast<std::int32_t>(items[i] & 0xffu); }
    bool CutAllowedAfter(std::int32_t i) const {
        if (((items[i] ^ items[i + 1]) & windowBits) != 0)
            return finite || std::isfinite(values[(items[i + 1] & ~windowBits) >> 8]);
        if constexpr (Exact) return false;
        return cutInRun[i] != 0;
    }
};

// Puts each run of items whose windows agree in order by the values' whole
// keys, and notes in cutInRun, for every position inside a run but its
// last, whether a cut may fall after it.
void SortRunsByWholeKey(std::uint64_t* items, std::size_t size, const double* values,
                        std::uint64_t windowBits, std::uint8_t* cutInRun) {
    const auto value = [&](std::uint64_t item) { return values[(item & ~windowBits) >> 8]; };
    const auto key = [&](std::uint64_t item) { return ValueOrderKey(value(item) + 0.0); };
    for (std::size_t begin = 0; begin < size;) {
        std::size_t end = begin + 1;
        while (end < size && ((items[end] ^ items[begin]) & windowBits) == 0) ++end;
        if (end - begin > 1) {
            bool inOrder = true;
            for (std::size_t i = begin + 1; i < end && inOrder; ++i)
                inOrder = key(items[i - 1]) <= key(items[i]);
            if (!inOrder) {
                std::sort(items + begin, items + end,
                          [&](std::uint64_t a, std::uint64_t b) { return key(a) < key(b); });
            }
            for (std::size_t i = begin; i + 1 < end; ++i)
                cutInRun[i] = CutAllowedBetween(value(items[i]), value(items[i + 1])) ? 1 : 0;
        }
        begin = end;
    }
}

bool ScoreExpressionCandidate(const TNodeColumns& columns, const TColumnSet& set, double& score,
                              double& entrop) {
    const std::int32_t time = ExpressionCost(set, *BigData, columns.Node().Paid);
    const std::size_t size = columns.Rows();
    const auto n = static_cast<std::int32_t>(size);
    const std::size_t rows = std::max<std::size_t>(size, 1);
    // Items and their second buffer, the values and the cuts inside runs:
    // 25 bytes a row of the thread's scratch.
    const TSearchScratch scratch(rows * (3 * sizeof(std::uint64_t) + 1));
    auto* items = static_cast<std::uint64_t*>(scratch.Data());
    std::uint64_t* other = items + rows;
    auto* values = reinterpret_cast<double*>(other + rows);
    auto* cutInRun = reinterpret_cast<std::uint8_t*>(values + rows);
    const TOrderKeysSpan span = FillExpressionOrderKeys(columns, set, values, items);
    if (BuildStopping()) return false;
    // Sorted on the windows by radix: a window of 32 bits in three passes of
    // 11 bits (or four of 8) for large nodes, of 16 bits in two passes of 8
    // for small ones, whose few values rarely share so many bits; the
    // smallest by comparison.
    const bool small = size < kRadixSortMin;
    const TExpressionItems packing =
        PackExpressionItems(span, size, small ? 16 : 32, columns.Classes(), items);
    std::uint64_t* sorted = items;
    if (!small) {
        const auto upper = [](std::uint64_t item) { return item >> 32; };
        sorted = WideDigits(size) ? RadixSort<kWideDigitBits, 32>(items, other, size, upper)
                                  : RadixSort<8, 32>(items, other, size, upper);
    } else if (size >= kRadixSortSmallest) {
        sorted = RadixSort<8, 16>(items, other, size, [](std::uint64_t item) { return item >> 48; });
    } else {
        std::sort(items, items + size);
    }
    const THistogrammArray& hist = columns.Histogramm();
    TBestCut best;
    if (packing.exact) {
        best = ScanCuts(TExpressionItemsView<true>{sorted, values, cutInRun, packing.windowBits, span.finite},
                        n, hist);
    } else {
        // Different values whose windows agree may lie out of order.
        SortRunsByWholeKey(sorted, size, values, packing.windowBits, cutInRun);
        best = ScanCuts(
            TExpressionItemsView<false>{sorted, values, cutInRun, packing.windowBits, span.finite}, n, hist);
    }
    ScoreBestCut(best, n, time, score, entrop);
    return true;
}

}  // namespace

bool ScoreCandidate(const TRecUzelDereva& node, const TColumnSet& set, bool classesKnown, double& score,
                    double& entrop) {
    if (IsSingleColumnSet(set)) return ScoreColumnCandidate(node, set.Col1, classesKnown, score, entrop);
    // A column outside the table or an unknown operation raises before any
    // row is read, as a fill does.
    ExpressionCost(set, *BigData, node.Paid);
    ExpressionKind(set);
    const TNodeColumns columns(node, &set, 1, classesKnown);
    return ScoreExpressionCandidate(columns, set, score, entrop);
}

bool ScoreCandidate(const TNodeColumns& columns, const TColumnSet& set, double& score, double& entrop) {
    if (IsSingleColumnSet(set)) return ScoreColumnCandidate(columns.Node(), set.Col1, true, score, entrop);
    return ScoreExpressionCandidate(columns, set, score, entrop);
}

TColumnGroup::TColumnGroup(const TRecUzelDereva& node, const std::int32_t* cols, std::size_t count,
                           bool classesKnown, TSortedColumns* keep)
    : node_(node),
      rows_(node.data.size()),
      count_(std::min(count, kMaxColumnGroup)),
      classesKnown_(classesKnown),
      keep_(keep),
      stride_(keep != nullptr ? rows_ : ColumnStride(rows_)),
      scratch_((keep != nullptr ? 0 : stride_ * count_ * sizeof(std::uint32_t)) + rows_ + 1),
      keys_(keep != nullptr ? keep->Room(cols[0]) : static_cast<std::uint32_t*>(scratch_.Data())),
      classes_(static_cast<std::uint8_t*>(scratch_.Data()) +
               (keep != nullptr ? 0 : stride_ * count_ * sizeof(std::uint32_t))) {
    const TBigData& table = *BigData;
    for (std::size_t j = 0; j < count_; ++j) {
        cols_[j] = cols[j];
        TColumnSet column;
        column.Col1 = cols[j];
        times_[j] = ExpressionCost(column, table, node.Paid);
    }
}

void TColumnGroup::Fill(std::size_t begin, std::size_t end, THistogrammArray& hist) {
    FillColumnKeys(node_, cols_, count_, classesKnown_, begin, end, stride_, keys_, classes_, hist);
}

TCandidateScore TColumnGroup::Score(std::size_t j) const {
    const std::size_t n = rows_;
    const std::uint32_t* keys = keys_ + j * stride_;
    const TSearchScratch sortScratch(std::max<std::size_t>(n, 1) * 2 * sizeof(std::uint64_t));
    auto* a = static_cast<std::uint64_t*>(sortScratch.Data());
    const std::uint64_t* sorted = nullptr;
    if (keep_ == nullptr) {
        sorted = SortColumnRows(
            keys, [this](std::size_t i) { return std::uint64_t{classes_[i]}; }, n, a, a + n);
    } else {
        const TSimpleVal* rows = node_.data.data();
        const auto tag = [this, rows](std::size_t i) { return KeyedRowItem(0, rows[i].idx, classes_[i]); };
        // The sort's first pass has read the keys before they are replaced.
        sorted = SortColumnRows(keys, tag, n, a, a + n);
        keep_->Keep(cols_[j], sorted);
    }
    return ScoreInOrder(TColumnKeysView{sorted}, n, times_[j], hist_);
}

bool ScoreColumnCandidates(const TRecUzelDereva& node, const std::int32_t* cols, std::size_t count,
                           bool classesKnown, TCandidateScore* outcomes, TSortedColumns* keep) {
    TColumnGroup group(node, cols, count, classesKnown, keep);
    THistogrammArray hist;
    group.Fill(0, group.Rows(), hist);
    group.SetHistogramm(hist);
    for (std::size_t j = 0; j < group.Count(); ++j) {
        if (BuildStopping()) return false;
        outcomes[j] = group.Score(j);
    }
    return !BuildStopping();
}

THistogrammArray SortedRowsHistogramm(const TSortedRows& rows) {
    THistogrammArray hist{};
    const TSortedItem* items = rows.Column(0);
    for (std::size_t i = 0; i < rows.rows; ++i) ++hist[rows.Layout().Class(items[i])];
    return hist;
}

TCandidateScore ScoreSortedColumn(const TRecUzelDereva& node, std::int32_t col,
                                  const THistogrammArray& hist) {
    TColumnSet column;
    column.Col1 = col;
    const std::int32_t time = ExpressionCost(column, *BigData, node.Paid);
    const TSortedRows& sorted = node.Sorted;
    return ScoreInOrder(TSortedItemsView{sorted.Column(col), sorted.Layout()}, sorted.rows, time, hist);
}

// Out of line for the same reason as DescribeCut.
[[gnu::noinline]] TNodeCut CutOnSortedColumn(TRecUzelDereva& node, const TColumnSet& set) {
    NoteNodeExpression(node, set);
    const TSortedRows& sorted = node.Sorted;
    node.Histogramm = SortedRowsHistogramm(sorted);
    CalcNodeStat(node);
    const TSortedItem* items = sorted.Column(set.Col1);
    const TSortedLayout& layout = sorted.Layout();
    const auto n = static_cast<std::int32_t>(sorted.rows);
    const TBigFloatArr& rows = BigData->MainArr;
    return WithExpressionValue<double>(set, [&](const auto& value) {
        const auto valueAt = [&](std::int32_t i) -> double { return value(rows[layout.Row(items[i])]); };
        node.StatMin = valueAt(0);
        node.StatMax = valueAt(n - 1);
        const TBestCut best = ScanCuts(TSortedItemsView{items, layout}, n, node.Histogramm);
        NoteCut(node, best, n, valueAt(best.divideIdx + 1));
        return DescribeCutOf(node.Histogramm, n, best.divideIdx,
                             [&](std::int32_t i) { return layout.Class(items[i]); });
    });
}

void LogCandidate(const TColumnSet& set) {
    WriteLog(Format("Обработка колонки %d %d %d ", {set.Col1, set.Col2, set.Col3}), 0);
}

bool KeepBestCandidate(const TColumnSet& cur, double entrop, double score, TColumnSet& bestSet,
                       double& bestRes, double& bestEntrop) {
    if (bestEntrop > entrop) bestEntrop = entrop;
    if (score < bestRes) {
        bestRes = score;
        bestSet = cur;
        return true;
    }
    return false;
}

bool DoPorog(const TColumnSet& cur, std::int32_t nodeIdx, double& curRes, TColumnSet& bestSet,
             double& bestRes, double& bestEntrop, std::int32_t* divideIdx) {
    TRecUzelDereva& node = Derevo[nodeIdx];
    if (node.data.size() > kLogCandidateRows) LogCandidate(cur);
    FillFromColumn(nodeIdx, cur);
    const std::int32_t cut = DoDivide(nodeIdx);
    if (divideIdx != nullptr) *divideIdx = cut;
    if (BuildStopping()) return false;
    curRes = CandidateScore(node);
    return KeepBestCandidate(cur, node.EntropyAfterDivide, curRes, bestSet, bestRes, bestEntrop);
}

}  // namespace zelvan
