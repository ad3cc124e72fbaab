#pragma once

// Regression expressions as split candidates of a node: one column list
// fitted on the node's rows, the lists of the regression cache refitted, and
// the greedy search that grows a list one column at a time.

#include <atomic>
#include <cstdint>
#include <string>

#include "data/ColumnSet.h"
#include "tree/NodeSearch.h"

namespace zelvan {

// DoMultRegress calls in progress; changed only under MLRLock, so more than
// one means the lock failed.
inline std::atomic<std::int32_t> MLRFitsRunning{0};

// Nodes with fewer rows get no fit.
inline constexpr std::size_t kMLRMinRows = 21;
// Above this resident set (bytes) no fit is started.
inline constexpr double kMLRMemoryLimit = 8e9;

// Fits set.Mcols on the node's rows (in table order) and makes the set that
// regression expression: Col1..Col3 and Operacija -1, UseMLR, Mkoeff the
// coefficients (empty when the fit failed, the failure logged at level 0).
// Leaves the set unchanged for a node of fewer than kMLRMinRows rows, above
// the memory limit, and for a list naming a column that is not an input
// column of the table. expression receives the fit's text. The caller holds
// MLRLock. Raises when the memory query fails.
void DoMultRegress(std::int32_t node, std::int32_t maxLen, TColumnSet& set, std::string& expression);

// Whether the set holds a fitted expression that may be scored: at least two
// coefficients, one per column and the constant.
bool UsableRegressionSet(const TColumnSet& set);

// Grows set.Mcols to target columns: for each new position every input
// column is fitted under MLRLock and scored by DoPorog against the node's
// running best, and the position keeps the column that scored lowest. Stops
// after FastDeep seconds of its own (waits for the lock not counted), on a
// stop request, or after a level where no trial could be scored. True when a
// trial became the node's best.
bool DoMLRgreedy(TColumnSet& set, std::int32_t node, std::int32_t target, double& curRes, double& bestEntrop,
                 double& bestRes, TColumnSet& bestSet);

// Refits every list of the regression cache, in list order, on the node and
// offers each as a candidate. Lists naming a column the table does not have
// are passed over.
void TryMLRCacheSets(TNodeSearch& search);

}  // namespace zelvan
