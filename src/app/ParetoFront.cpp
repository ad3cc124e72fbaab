#include "app/ParetoFront.h"

#include <algorithm>
#include <numeric>

namespace zelvan {

std::vector<std::size_t> ParetoFront(const std::vector<TCostAccuracy>& points) {
    std::vector<std::size_t> order(points.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Cheapest first; at one cost the most accurate, then the earliest.
    std::stable_sort(order.begin(), order.end(), [&points](std::size_t a, std::size_t b) {
        if (points[a].Cost != points[b].Cost) return points[a].Cost < points[b].Cost;
        return points[a].Accuracy > points[b].Accuracy;
    });
    // A point is on the front when it is more accurate than every point
    // before it in that order, all of which cost no more.
    std::vector<std::size_t> front;
    for (const std::size_t i : order)
        if (front.empty() || points[i].Accuracy > points[front.back()].Accuracy) front.push_back(i);
    return front;
}

}  // namespace zelvan
