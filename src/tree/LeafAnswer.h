#pragma once

// What a leaf answers and what its mistakes cost. Without a class-cost
// matrix a leaf answers its majority class and a mistake costs one row;
// with one, it answers the class of least misclassification cost over its
// training rows, and its mistakes cost what the matrix says, in the
// matrix's whole units (ClassCosts.h), so that sums compare exactly.

#include <cstdint>
#include <optional>

#include "tree/ClassCosts.h"
#include "tree/TreeStore.h"

namespace zelvan {

// The matrix the leaves of the next build answer by; none for the majority
// class. A snapshot for the build: written only while no build runs, read by
// every thread of it.
inline std::optional<TClassCosts> LeafClassCosts;

// The matrix of LeafClassCosts, or null.
inline const TClassCosts* LeafCosts() { return LeafClassCosts ? &*LeafClassCosts : nullptr; }

// The class a leaf of these rows answers; ties go to the lowest class, 0
// for no rows.
std::int32_t LeafClass(const THistogrammArray& hist, const TClassCosts* costs);

// What answering cls costs these rows: the matrix's units summed over them,
// or without a matrix the rows of other classes.
std::int64_t LeafMiss(const THistogrammArray& hist, std::int32_t cls, const TClassCosts* costs);

}  // namespace zelvan
