/*
 * Turns tree walks into a class, a path cost and a balanced error. Both GetFromColumn overloads
 * share WalkTree and differ only in the visitor, so the cost never affects the answer.
 */
#include "tree/TreeEvaluation.h"

#include "data/BigDataUnit.h"
#include "tree/TestReport.h"

namespace zelvan {

std::int32_t GetFromColumn(const float* row, std::int32_t nodeIdx) {
    return WalkTree(row, nodeIdx, [](std::int32_t, const TRecUzelDereva&) {});
}

std::int32_t GetFromColumn(const float* row, std::int32_t nodeIdx, std::int64_t& cost) {
    return WalkTree(row, nodeIdx, [&cost](std::int32_t, const TRecUzelDereva& node) { cost += node.Time; });
}

double MeanPathCost(std::int64_t costSum, std::int64_t rows) {
    return rows > 0 ? static_cast<double>(costSum) / static_cast<double>(rows) : 0;
}

double BalancedError(const std::vector<std::int64_t>& totals, const std::vector<std::int64_t>& hits) {
    double sum = 0;
    // Above any possible rate, so the first class with rows replaces it.
    double worst = 9999;
    std::int32_t present = 0;
    for (std::size_t c = 0; c < totals.size(); ++c) {
        if (totals[c] == 0) continue;  // no rows: no hit rate, not a zero one
        const double rate = static_cast<double>(hits[c]) / static_cast<double>(totals[c]);
        sum += rate;
        if (rate < worst) worst = rate;
        ++present;
    }
    if (present == 0) return 1.0;
    // Rates 0.9 and 0.6 give 1 - (1.5 + 0.6) / 3 = 0.3, against 0.25 for a plain mean.
    return 1 - (sum + worst) / (present + 1);
}

// Builds a whole report, walking every test row again at each call.
double CalcTestError() { return MakeTestReport().TestError(); }

}  // namespace zelvan
