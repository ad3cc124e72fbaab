#pragma once

// The value a split tests, computed for every row of a node, with the
// candidate's cost, rule text, row classes, class histogram and node
// statistics.

#include <bit>
#include <cmath>
#include <cstdint>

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

// Fills the node's row values and classes, Histogramm, Time, PraviloPart1,
// an empty memo and the statistics for the set (its expression, cost and text
// from data/ColumnSet.h; the cost given what the node's rows have paid for
// above it, its Paid). Raises EArgumentError for an Operacija outside
// -1..1 (after Time and PraviloPart1 are set, before any row is touched), for
// a column outside the table and for a class outside 0..255.
void FillFromColumn(std::int32_t node, const TColumnSet& set);
// The same on any node record, such as a private copy of a node's rows.
void FillNodeValues(TRecUzelDereva& node, const TColumnSet& set);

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

// The values of a candidate expression other than a regression set for the
// node's rows, packed for the split search without touching the node: by row
// position k, values[k] is the value, classes[k] the class, and keys[k] the
// upper half of the value's order key (ValueOrderKey) over k. `hist`
// receives the class histogram; `classesKnown` as for FillColumnKeys.
// Returns the expression's cost as FillFromColumn gives it. Raises as
// FillFromColumn does.
std::int32_t FillExpressionKeys(const TRecUzelDereva& node, const TColumnSet& set, bool classesKnown,
                                double* values, std::uint8_t* classes, std::uint64_t* keys,
                                THistogrammArray& hist);

// Sets every row's Res1 to its class, as a fill does, so that later fills of
// the node need not read the class column again. False, with Res1 partly
// set, when a class is outside 0..255: the fills then report it.
bool FillNodeClasses(TRecUzelDereva& node);

// StatCount, StatEntropy (natural logarithm) and StatMean from the node's
// rows and Histogramm.
void CalcNodeStat(std::int32_t node);
void CalcNodeStat(TRecUzelDereva& node);

}  // namespace zelvan
