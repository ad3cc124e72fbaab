#pragma once

// The value a split tests, computed for every row of a node, with the
// candidate's cost, rule text, row classes, class histogram and node
// statistics.

#include <cstdint>

#include "tree/TreeStore.h"

namespace zelvan {

// Fills the node's row values and classes, Histogramm, Time, PraviloPart1,
// an empty memo and the statistics for the set. Raises EArgumentError for an
// Operacija outside -1..1 (after Time and PraviloPart1 are set, before any row
// is touched), for a column outside the table and for a class outside 0..255.
void FillFromColumn(std::int32_t node, const TColumnSet& set);
// The same on any node record, such as a private copy of a node's rows.
void FillNodeValues(TRecUzelDereva& node, const TColumnSet& set);

// True when every row of the node has a class the fill accepts.
bool NodeClassesValid(const TRecUzelDereva& node);

// StatCount, StatEntropy (natural logarithm) and StatMean from the node's
// rows and Histogramm.
void CalcNodeStat(std::int32_t node);
void CalcNodeStat(TRecUzelDereva& node);

// True for a linear-expression set: UseMLR with at least one column.
inline bool IsRegressionSet(const TColumnSet& set) { return set.UseMLR && !set.Mcols.empty(); }

}  // namespace zelvan
