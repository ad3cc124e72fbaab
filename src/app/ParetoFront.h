#pragma once

// The trees worth offering among many: those that no other tree beats on
// both evaluation cost and accuracy.

#include <cstddef>
#include <vector>

namespace zelvan {

// A tree as the front page plots it: its mean evaluation cost per row and
// its accuracy (the share right with the worst class counted twice).
struct TCostAccuracy {
    double Cost = 0;
    double Accuracy = 0;
};

// The points on the Pareto front: no other point is as cheap or cheaper and
// as accurate or more. Of points equal in both, the first stands for them
// all. Returns their indices by rising cost (and so rising accuracy).
std::vector<std::size_t> ParetoFront(const std::vector<TCostAccuracy>& points);

}  // namespace zelvan
