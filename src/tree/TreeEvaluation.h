#pragma once

// Classifying rows with the finished tree and the error on the test rows.

#include <cstdint>

#include "tree/TreeStore.h"

namespace zelvan {

// Walks from the node down to a leaf and returns the class it answers (-1 for
// a branch that never got an answer). Each node's value is computed in single
// precision throughout, as a program using the exported tree computes it.
std::int32_t GetFromColumn(const float* row, std::int32_t node);

// As GetFromColumn, adding the cost (Time) of every node on the path to cost.
std::int32_t GetFromColumn(const float* row, std::int32_t node, std::int64_t& cost);

// The test report's error (TTestReport::TestError) of the rows of
// BigDataTest. Requires BigDataTest and a finished tree.
double CalcTestError();

}  // namespace zelvan
