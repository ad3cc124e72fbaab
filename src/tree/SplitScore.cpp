#include "tree/SplitScore.h"

#include <cmath>

#include "data/BigDataUnit.h"
#include "tree/BuildParams.h"

namespace zelvan {

TSplitScore TSplitScore::Current() {
    // The edge term needs no table; the cost term is only asked with one.
    return {TreeTimePress.load(), EdgePenalty.load(), BigData ? BigData->MaxIdx : 0};
}

double TSplitScore::Cost(std::int32_t statCount, std::int32_t time) const {
    return std::sqrt(static_cast<double>(statCount) / maxIdx) * time / treeTimePress;
}

double TSplitScore::Edge(double d) const {
    if (d > 0.25 && d < 0.75) return 0;
    const double x = (std::abs(0.5 - d) - 0.25) * 4;
    return edgePenalty * ((x * x) * (x * x));
}

double TSplitScore::Of(double entropy, std::int32_t statCount, std::int32_t time, double dividePoint) const {
    return entropy + Cost(statCount, time) + Edge(dividePoint);
}

bool TSplitScore::CannotWin(std::int32_t statCount, std::int32_t time, double bestRes) const {
    // The impurity and the edge penalty are never negative: the score is at
    // least the cost term, less what the impurity's rounding may take off,
    // far below the margin.
    constexpr double kRoundingMargin = 1e-9;
    return Cost(statCount, time) >= bestRes + kRoundingMargin;
}

double EdgeTerm(double dividePoint) { return TSplitScore::Current().Edge(dividePoint); }

double CostTerm(std::int32_t statCount, std::int32_t time) {
    return TSplitScore::Current().Cost(statCount, time);
}

double CandidateScore(double entropy, std::int32_t statCount, std::int32_t time, double dividePoint) {
    return TSplitScore::Current().Of(entropy, statCount, time, dividePoint);
}

bool CannotWin(std::int32_t statCount, std::int32_t time, double bestRes) {
    return TSplitScore::Current().CannotWin(statCount, time, bestRes);
}

}  // namespace zelvan
