/*
 * LeafClass prices each class of the matrix as the leaf's answer through LeafMiss and keeps the
 * cheapest; without a matrix both work from plain row counts.
 */
#include "tree/LeafAnswer.h"

#include <numeric>

namespace zelvan {

std::int32_t LeafClass(const THistogrammArray& hist, const TClassCosts* costs) {
    if (!costs) return HistogrammMaxIdx(hist);
    std::int32_t best = 0;
    std::int64_t bestMiss = LeafMiss(hist, 0, costs);
    for (std::int32_t cls = 1; cls < static_cast<std::int32_t>(costs->Classes()); ++cls) {
        const std::int64_t miss = LeafMiss(hist, cls, costs);
        if (miss < bestMiss) {
            best = cls;
            bestMiss = miss;
        }
    }
    return best;
}

std::int64_t LeafMiss(const THistogrammArray& hist, std::int32_t cls, const TClassCosts* costs) {
    const auto answer = static_cast<std::size_t>(cls);
    if (!costs) return std::accumulate(hist.begin(), hist.end(), std::int64_t{0}) - hist[answer];
    std::int64_t miss = 0;
    // t is the rows' own class: counts {3, 2} answered with class 0 cost 3 * UnitsOf(0, 0) + 2 *
    // UnitsOf(1, 0).
    for (std::size_t t = 0; t < costs->Classes(); ++t) miss += hist[t] * costs->UnitsOf(t, answer);
    return miss;
}

}  // namespace zelvan
