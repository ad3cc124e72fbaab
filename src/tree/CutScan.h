#pragma once

// The cut scan of the split search: the class impurity of a histogram, the
// scan that finds the best cut of rows in the order of their values, the
// views through which it reads rows laid out in its callers' ways, and the
// two sides of the cut it found.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "data/BigDataUnit.h"
#include "tree/ColumnValues.h"
#include "tree/SortedColumns.h"
#include "tree/TreeStore.h"

namespace zelvan {

// Score of a candidate that allows no cut, before dividing by the row count.
inline constexpr double kNoCutSum = 9e99;

// The class histograms of the two sides of a cut while the scan moves it up
// through the sorted rows.
struct TCutHistogramms {
    THistogrammArray HistLess;
    THistogrammArray HistGreat;

    // Every row on the greater side.
    void Start(const THistogrammArray& all) {
        HistLess.fill(0);
        HistGreat = all;
    }
    void MoveToLess(std::int32_t cls) {
        ++HistLess[cls];
        --HistGreat[cls];
    }
};

// Minus the sum of h[k]^2 / S over the classes 0..MaxClass, S being their
// total; 0 for no rows.
double HistogrammImpurity(const THistogrammArray& hist);

// The highest class bin the impurity looks at.
inline std::int32_t TopClass() { return std::clamp(MaxClass, 0, 255); }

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
// them. Static, so that each including file has its own copies: GCC then
// folds a scan called from one place into its caller, as it does for the
// expression scans, where the call's cost measured about a tenth of a
// search of pairs or triples.
template <class Rows>
static TBestCut ScanCuts(const Rows& rows, std::int32_t n, const THistogrammArray& all) {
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

// A node's rows, filled and sorted for a candidate.
struct TNodeRowsView {
    const TSimpleVal* data;
    std::int32_t Class(std::int32_t i) const { return data[i].Res1; }
    bool CutAllowedAfter(std::int32_t i) const { return CutAllowedBetween(data[i].val, data[i + 1].val); }
};

// A column of a node's sorted columns.
struct TSortedItemsView {
    const TSortedItem* items;
    TSortedLayout layout;
    std::int32_t Class(std::int32_t i) const { return layout.Class(items[i]); }
    bool CutAllowedAfter(std::int32_t i) const { return (items[i + 1] & kNoCutBefore) == 0; }
};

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

// An expression's rows after sorting, each an item of the sorted run: the
// window of its value's order key above its row position and its class in
// the lowest byte (SplitSearch.cpp packs them). Different windows are
// different values; equal windows are told apart by the values themselves,
// unless the windows hold every bit in which the keys differ (Exact).
template <bool Exact>
struct TExpressionItemsView {
    const std::uint64_t* items;
    const double* values;  // by row position
    // By sorted position i inside a run of equal windows: whether a cut may
    // fall after i.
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

// One side of a cut, as the division of a node needs it.
struct TCutSide {
    std::int32_t rows = 0;      // rows on this side
    std::int32_t cls = 0;       // the class a leaf of the side answers (LeafClass)
    std::int32_t clsCount = 0;  // rows of that class
    double share = 0;           // clsCount as a share of the side
    std::int64_t miss = 0;      // what a leaf's mistakes cost (LeafMiss)
    double error = 0;           // 1 - the majority class's share, as the stopping rule sees it
};

// The cut found in a node: its sorted rows 0..divideIdx form the less side,
// the rest the greater side. The threshold and the rule are in the node
// (ColumnTreshold, Pravilo).
struct TNodeCut {
    std::int32_t divideIdx = -1;
    TCutSide less;
    TCutSide great;
};

// A side of `rows` rows with class histogram `hist`.
TCutSide DescribeSide(const THistogrammArray& hist, std::int32_t rows);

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

}  // namespace zelvan
