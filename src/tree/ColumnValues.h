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
// from data/ColumnSet.h). Raises EArgumentError for an Operacija outside
// -1..1 (after Time and PraviloPart1 are set, before any row is touched), for
// a column outside the table and for a class outside 0..255.
void FillFromColumn(std::int32_t node, const TColumnSet& set);
// The same on any node record, such as a private copy of a node's rows.
void FillNodeValues(TRecUzelDereva& node, const TColumnSet& set);

// The values of column `col` for the node's rows, in the order of the rows,
// packed for the split search: each key holds the order key of the float
// value in its high 32 bits (sign bit flipped for positive values, all bits
// for negative ones) and the class in its low 32 bits. `hist` receives the
// class histogram. With `classesKnown` the classes come from the rows'
// Res1 (see FillNodeClasses), else from the table. Returns the column's cost.
// Raises as FillFromColumn does for a column outside the table and a class
// outside 0..255.
std::int32_t FillColumnKeys(const TRecUzelDereva& node, std::int32_t col, bool classesKnown,
                            std::uint64_t* keys, THistogrammArray& hist);

// Sets every row's Res1 to its class, as a fill does, so that later fills of
// the node need not read the class column again. False, with Res1 partly
// set, when a class is outside 0..255: the fills then report it.
bool FillNodeClasses(TRecUzelDereva& node);

// True when every row of the node has a class the fill accepts.
bool NodeClassesValid(const TRecUzelDereva& node);

// StatCount, StatEntropy (natural logarithm) and StatMean from the node's
// rows and Histogramm.
void CalcNodeStat(std::int32_t node);
void CalcNodeStat(TRecUzelDereva& node);

}  // namespace zelvan
