#include "tree/ColumnValues.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "data/BigDataUnit.h"

namespace zelvan {

namespace {

[[noreturn]] void ThrowClassOutOfRange(float value, std::int32_t row) {
    throw EArgumentError(
        Format("Class %g of row %d (not in range 0..255)", {static_cast<double>(value), row}));
}

// Rows are visited in table order or in the order of the last sort, all
// over memory: loops ask early for the row this many places ahead, and
// for the pointer to it twice as far ahead, so that the misses overlap.
constexpr std::size_t kPrefetchAhead = 16;

// The values of a row a loop reads: columns firstCol..lastCol, which may
// span several cache lines.
struct TRowSpan {
    int firstCol;
    int lastCol;
};

TRowSpan SpanOf(std::initializer_list<int> cols) {
    TRowSpan span{*cols.begin(), *cols.begin()};
    for (const int col : cols) {
        if (col < 0) continue;
        span.firstCol = std::min(span.firstCol, col);
        span.lastCol = std::max(span.lastCol, col);
    }
    return span;
}

// Inlined always: a call on its own has no effect the compiler must keep, and
// would be dropped.
[[gnu::always_inline]] inline void PrefetchAhead(const TBigFloatArr& rows, const TSimpleVal* data,
                                                 std::size_t k, std::size_t n, const TRowSpan& span) {
    if (k + 2 * kPrefetchAhead < n)
        __builtin_prefetch(rows.RowSlot(static_cast<std::size_t>(data[k + 2 * kPrefetchAhead].idx)));
    if (k + kPrefetchAhead >= n) return;
    const float* ahead = rows[static_cast<std::size_t>(data[k + kPrefetchAhead].idx)];
    constexpr int kLineValues = 64 / sizeof(float);
    for (int col = span.firstCol; col < span.lastCol; col += kLineValues) __builtin_prefetch(ahead + col);
    __builtin_prefetch(ahead + span.lastCol);
}

// One pass over the node's rows: the expression's value, the class and its
// histogram bin. The expression is a template argument so the loop body has
// no branch on its kind.
template <class ValueFn>
void FillRows(TRecUzelDereva& node, const TBigData& table, int prefetchCol, const ValueFn& value) {
    const TBigFloatArr& rows = table.MainArr;
    const int classCol = table.ColLearn + 1;
    THistogrammArray& hist = node.Histogramm;
    hist.fill(0);
    TNodeRows& data = node.data;
    const std::size_t n = data.size();
    const TRowSpan span = SpanOf({prefetchCol, classCol});
    for (std::size_t k = 0; k < n; ++k) {
        PrefetchAhead(rows, data.data(), k, n, span);
        TSimpleVal& r = data[k];
        const float* row = rows[static_cast<std::size_t>(r.idx)];
        r.val = value(row);
        if (!ClassOfValue(row[classCol], r.Res1)) ThrowClassOutOfRange(row[classCol], r.idx);
        ++hist[r.Res1];
    }
}

// The column whose values a fill reads first.
std::int32_t LeadColumn(const TColumnSet& set) { return IsRegressionSet(set) ? set.Mcols.back() : set.Col1; }

}  // namespace

void FillFromColumn(std::int32_t nodeIdx, const TColumnSet& set) { FillNodeValues(Derevo[nodeIdx], set); }

void NoteNodeExpression(TRecUzelDereva& node, const TColumnSet& set) {
    const TBigData& table = *BigData;
    node.PraviloPart1.clear();
    node.memo.clear();
    node.Time = ExpressionCost(set, table, node.Paid);
    node.PraviloPart1 = ExpressionRuleText(set, table.Header);
}

void FillNodeValues(TRecUzelDereva& node, const TColumnSet& set) {
    const TBigData& table = *BigData;
    NoteNodeExpression(node, set);
    // An unknown operation is refused here, with its cost and text already set.
    WithExpressionValue<double>(set,
                                [&](const auto& value) { FillRows(node, table, LeadColumn(set), value); });
    CalcNodeStat(node);
}

void FillColumnKeys(const TRecUzelDereva& node, const std::int32_t* cols, std::size_t count,
                    bool classesKnown, std::size_t begin, std::size_t end, std::size_t stride,
                    std::uint32_t* keys, std::uint8_t* classes, THistogrammArray& hist) {
    const TBigData& table = *BigData;
    const TBigFloatArr& rows = table.MainArr;
    const int classCol = table.ColLearn + 1;
    hist.fill(0);
    const TSimpleVal* data = node.data.data();
    TRowSpan span = SpanOf({cols[0], classesKnown ? -1 : classCol});
    for (std::size_t j = 0; j < count; ++j) {
        span.firstCol = std::min(span.firstCol, cols[j]);
        span.lastCol = std::max(span.lastCol, cols[j]);
    }
    for (std::size_t k = begin; k < end; ++k) {
        PrefetchAhead(rows, data, k, end, span);
        const float* row = rows[static_cast<std::size_t>(data[k].idx)];
        std::int32_t c = data[k].Res1;
        if (!classesKnown && !ClassOfValue(row[classCol], c))
            ThrowClassOutOfRange(row[classCol], data[k].idx);
        ++hist[c];
        classes[k] = static_cast<std::uint8_t>(c);
        std::uint32_t* key = keys + k;
        for (std::size_t j = 0; j < count; ++j, key += stride) *key = ValueOrderKey(row[cols[j]]);
    }
}

TNodeColumns::TSlots TNodeColumns::SlotsOf(const TColumnSet* sets, std::size_t count) {
    const std::int32_t last = BigData->ColLearn;
    TSlots slots;
    slots.byColumn.assign(static_cast<std::size_t>(last) + 1, kNotCopied);
    std::vector<bool> read(slots.byColumn.size(), false);
    for (std::size_t s = 0; s < count; ++s) {
        if (IsRegressionSet(sets[s]) || IsSingleColumnSet(sets[s])) continue;
        for (const std::int32_t col : {sets[s].Col1, sets[s].Col2, sets[s].Col3}) {
            if (col >= 0 && col <= last) read[static_cast<std::size_t>(col)] = true;
        }
    }
    for (std::size_t col = 0; col < read.size(); ++col) {
        if (read[col]) slots.byColumn[col] = slots.copied++;
    }
    return slots;
}

TNodeColumns::TNodeColumns(const TRecUzelDereva& node, const TColumnSet* sets, std::size_t count,
                           bool classesKnown)
    : node_(node),
      rows_(node.data.size()),
      slots_(SlotsOf(sets, count)),
      scratch_(slots_.copied * rows_ * sizeof(float) + rows_ + 1),
      values_(static_cast<float*>(scratch_.Data())),
      classes_(reinterpret_cast<std::uint8_t*>(values_ + slots_.copied * rows_)) {
    const TBigData& table = *BigData;
    const TBigFloatArr& rows = table.MainArr;
    const int classCol = table.ColLearn + 1;
    std::vector<std::int32_t> cols;
    for (std::size_t col = 0; col < slots_.byColumn.size(); ++col) {
        if (slots_.byColumn[col] != kNotCopied) cols.push_back(static_cast<std::int32_t>(col));
    }
    TRowSpan span = SpanOf({cols.empty() ? classCol : cols.front(), classesKnown ? -1 : classCol});
    if (!cols.empty()) span.lastCol = std::max(span.lastCol, cols.back());
    const TSimpleVal* data = node.data.data();
    const std::size_t n = rows_;
    for (std::size_t k = 0; k < n; ++k) {
        PrefetchAhead(rows, data, k, n, span);
        const float* row = rows[static_cast<std::size_t>(data[k].idx)];
        std::int32_t c = data[k].Res1;
        if (!classesKnown && !ClassOfValue(row[classCol], c))
            ThrowClassOutOfRange(row[classCol], data[k].idx);
        ++hist_[c];
        classes_[k] = static_cast<std::uint8_t>(c);
        float* value = values_ + k;
        for (std::size_t j = 0; j < cols.size(); ++j, value += n) *value = row[cols[j]];
    }
}

namespace {

// Calls fn(k, value) for every row position k of `columns` with the set's
// value there, the loop compiled once per kind of expression.
template <class Fn>
void ForEachValue(const TNodeColumns& columns, const TColumnSet& set, Fn&& fn) {
    const std::size_t n = columns.Rows();
    WithExpressionValue<double>(set, [&](const auto& value) {
        using TValue = std::decay_t<decltype(value)>;
        using K = TExpressionKind;
        constexpr K kKind = TValue::kKind;
        if constexpr (kKind == K::Regression) {
            throw EArgumentError("A regression set has no column values");
        } else {
            const float* x1 = columns.Column(set.Col1);
            if constexpr (kKind == K::Column) {
                for (std::size_t k = 0; k < n; ++k) fn(k, TValue::Of(x1[k], 0, 0));
            } else if constexpr (kKind == K::Product || kKind == K::Quotient) {
                const float* x2 = columns.Column(set.Col2);
                for (std::size_t k = 0; k < n; ++k) fn(k, TValue::Of(x1[k], x2[k], 0));
            } else {
                const float* x2 = columns.Column(set.Col2);
                const float* x3 = columns.Column(set.Col3);
                for (std::size_t k = 0; k < n; ++k) fn(k, TValue::Of(x1[k], x2[k], x3[k]));
            }
        }
    });
}

}  // namespace

TOrderKeysSpan FillExpressionOrderKeys(const TNodeColumns& columns, const TColumnSet& set, double* values,
                                       std::uint64_t* keys) {
    std::uint64_t allOnes = ~std::uint64_t{0}, anyOnes = 0;
    bool finite = true;
    ForEachValue(columns, set, [&](std::size_t k, double v) {
        values[k] = v;
        // Adding zero turns a minus zero into a plus zero and leaves every
        // other value as it is.
        const std::uint64_t key = ValueOrderKey(v + 0.0);
        keys[k] = key;
        allOnes &= key;
        anyOnes |= key;
        finite = finite && std::isfinite(v);
    });
    return {allOnes, anyOnes, finite};
}

bool FillNodeClasses(TRecUzelDereva& node) {
    const TBigFloatArr& rows = BigData->MainArr;
    const int classCol = BigData->ColLearn + 1;
    for (TSimpleVal& r : node.data) {
        if (!ClassOfValue(rows[static_cast<std::size_t>(r.idx)][classCol], r.Res1)) return false;
    }
    return true;
}

void CalcNodeStat(std::int32_t nodeIdx) { CalcNodeStat(Derevo[nodeIdx]); }

void CalcNodeStat(TRecUzelDereva& node) {
    const auto n = static_cast<std::int32_t>(node.data.size());
    node.StatCount = n;
    double entropy = 0;
    std::int64_t classSum = 0;
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(node.Histogramm.size()); ++k) {
        const std::int32_t h = node.Histogramm[k];
        if (h > 0 && n > 0) {
            const double p = static_cast<double>(h) / n;
            entropy += -p * std::log(p);
        }
        classSum += static_cast<std::int64_t>(k) * h;
    }
    node.StatEntropy = entropy;
    // An empty node (never made by a build) gets mean 0 rather than 0/0.
    node.StatMean = n > 0 ? static_cast<double>(classSum) / n : 0.0;
}

}  // namespace zelvan
