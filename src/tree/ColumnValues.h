#pragma once

// The value a split tests, computed for every row of a node, with the
// candidate's cost, rule text, row classes, class histogram and node
// statistics.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tree/SearchScratch.h"
#include "tree/TreeStore.h"

namespace zelvan {

// The order of a node's values: numbers ascending, every NaN after them. A
// NaN never compares below a threshold, so its rows belong to the greater
// side, where a program comparing with the rule text sends them too.
inline bool ValueBefore(double a, double b) { return a < b || (std::isnan(b) && !std::isnan(a)); }

// Unsigned keys in that order, for radix sorts: negative values flipped
// whole, positive ones with the sign bit set, NaN of either sign the largest.
inline std::uint64_t ValueOrderKey(double v) {
    if (std::isnan(v)) return ~std::uint64_t{0};
    const auto u = std::bit_cast<std::uint64_t>(v);
    return (u >> 63) != 0 ? ~u : (u | 0x8000000000000000ull);
}
inline std::uint32_t ValueOrderKey(float v) {
    if (std::isnan(v)) return ~std::uint32_t{0};
    const auto u = std::bit_cast<std::uint32_t>(v);
    return (u >> 31) != 0 ? ~u : (u | 0x80000000u);
}

// What the float order keys of values in order tell without the values:
// whether a value equals the one before it (equal keys, or the keys of
// minus and plus zero, which are neighbours), whether it is plus infinity
// or NaN (the keys from plus infinity's up), and whether it is finite (minus
// infinity's key lies below the least finite one).
inline bool OrderKeysEqual(std::uint32_t before, std::uint32_t key) {
    return key == before || (before == 0x7fffffffu && key == 0x80000000u);
}
inline bool OrderKeyAboveFinite(std::uint32_t key) { return key >= 0xff800000u; }
inline bool OrderKeyFinite(std::uint32_t key) { return key >= 0x00800000u && !OrderKeyAboveFinite(key); }

// Fills the node's row values and classes, Histogramm, Time, PraviloPart1,
// an empty memo and the statistics for the set (its expression, cost and text
// from data/ColumnSet.h; the cost given what the node's rows have paid for
// above it, its Paid). Raises EArgumentError for an Operacija outside
// -1..1 (after Time and PraviloPart1 are set, before any row is touched), for
// a column outside the table and for a class outside 0..255.
void FillFromColumn(std::int32_t node, const TColumnSet& set);
// The same on any node record, such as a private copy of a node's rows.
void FillNodeValues(TRecUzelDereva& node, const TColumnSet& set);
// Only the set's part of that: an empty memo, Time and PraviloPart1.
void NoteNodeExpression(TRecUzelDereva& node, const TColumnSet& set);

// The values of columns cols[0..count) for the node's rows begin..end-1,
// packed for the split search: by row position k, column cols[j]'s order key
// (ValueOrderKey of the float value) at keys[j * stride + k] and the row's
// class at classes[k]. Each row is read once for all the columns. `hist`
// receives the class counts of those rows. With `classesKnown` the classes
// come from the rows' Res1 (see FillNodeClasses), else from the table, and
// a class outside 0..255 raises as FillFromColumn does.
void FillColumnKeys(const TRecUzelDereva& node, const std::int32_t* cols, std::size_t count,
                    bool classesKnown, std::size_t begin, std::size_t end, std::size_t stride,
                    std::uint32_t* keys, std::uint8_t* classes, THistogrammArray& hist);

// A node's rows as candidate expressions read them: the values of the
// columns they use copied out of the table once, column by column (by row
// position), each row's class and the class histogram. Computing a
// candidate's values from these reads memory front to back, and the table's
// rows once for all the candidates of a search.
class TNodeColumns {
public:
    // The columns read by sets[0..count) other than single columns and
    // regression sets (those outside the table left out: scoring such a set
    // raises first). `classesKnown` as for FillColumnKeys; a class outside
    // 0..255 raises as FillFromColumn does.
    TNodeColumns(const TRecUzelDereva& node, const TColumnSet* sets, std::size_t count, bool classesKnown);

    const TRecUzelDereva& Node() const { return node_; }
    std::size_t Rows() const { return rows_; }
    // Column `col`'s values by row position; it must be one of those copied.
    const float* Column(std::int32_t col) const {
        return values_ + slots_.byColumn[static_cast<std::size_t>(col)] * rows_;
    }
    const std::uint8_t* Classes() const { return classes_; }
    const THistogrammArray& Histogramm() const { return hist_; }

private:
    static constexpr std::size_t kNotCopied = ~std::size_t{0};
    struct TSlots {
        std::vector<std::size_t> byColumn;  // each column's place among the copied, or kNotCopied
        std::size_t copied = 0;
    };
    static TSlots SlotsOf(const TColumnSet* sets, std::size_t count);

    const TRecUzelDereva& node_;
    std::size_t rows_;
    TSlots slots_;
    TSearchScratch scratch_;
    float* values_;
    std::uint8_t* classes_;
    THistogrammArray hist_{};
};

// What FillExpressionOrderKeys found about a candidate's values.
struct TOrderKeysSpan {
    std::uint64_t allOnes = ~std::uint64_t{0};  // the bits set in every key
    std::uint64_t anyOnes = 0;                  // the bits set in some key
    bool finite = true;                         // no infinity, no NaN
};

// The values of a candidate expression (not a regression set) for the rows
// of `columns`, by row position, and their order keys (ValueOrderKey), a
// minus zero keyed as plus zero so that equal values have equal keys.
// Raises as ExpressionKind does.
TOrderKeysSpan FillExpressionOrderKeys(const TNodeColumns& columns, const TColumnSet& set, double* values,
                                       std::uint64_t* keys);

// Sets every row's Res1 to its class, as a fill does, so that later fills of
// the node need not read the class column again. False, with Res1 partly
// set, when a class is outside 0..255: the fills then report it.
bool FillNodeClasses(TRecUzelDereva& node);

// StatCount, StatEntropy (natural logarithm) and StatMean from the node's
// rows and Histogramm.
void CalcNodeStat(std::int32_t node);
void CalcNodeStat(TRecUzelDereva& node);

}  // namespace zelvan
