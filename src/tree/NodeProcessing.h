#pragma once

// Turning one node into a finished split: its search runs the candidate
// stages in their fixed order (tree/NodeStages.h), and the best candidate
// divides the node into leaves and children, which are processed at once:
// on this thread, or a large less child on a worker thread of its own.

#include <cstdint>

#include "tree/SplitSearch.h"

namespace zelvan {

// Processes the node: its data must hold its row indices.
void DoNode(std::int32_t node);

// Final division of a node whose rows are sorted and cut as `cut` says:
// refuses the split, or makes each side a leaf or a child and processes the
// children (the less one first, or hands it off).
void DivideNode(std::int32_t node, const TNodeCut& cut);

}  // namespace zelvan
