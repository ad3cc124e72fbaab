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

// One minus the mean hit rate over the classes of the test rows, the worst
// class counting twice. Classes without test rows are left out; 1 without
// any test row. Requires BigDataTest and a finished tree. Never a non-number.
double CalcTestError();

}  // namespace zelvan
