#include "tree/TreeEvaluation.h"

#include <cmath>
#include <vector>

#include "data/BigDataUnit.h"

namespace zelvan {

std::int32_t GetFromColumn(const float* row, std::int32_t nodeIdx) {
    std::int64_t cost = 0;
    return GetFromColumn(row, nodeIdx, cost);
}

std::int32_t GetFromColumn(const float* row, std::int32_t nodeIdx, std::int64_t& cost) {
    for (;;) {
        const TRecUzelDereva& node = Derevo[nodeIdx];
        cost += node.Time;
        const float v = ExpressionValueSingle(row, node.Column);
        // The single-precision value is compared exactly with the stored
        // threshold; a NaN is not below it and goes to the greater side.
        if (!(static_cast<double>(v) < node.ColumnTreshold)) {
            if (node.IdxGreat < 0) return node.OtvetGreat;
            nodeIdx = node.IdxGreat;
        } else {
            if (node.IdxLess < 0) return node.OtvetLess;
            nodeIdx = node.IdxLess;
        }
    }
}

double CalcTestError() {
    const TBigData& test = *BigDataTest;
    const std::size_t classes = static_cast<std::size_t>(MaxClass) + 1;
    std::vector<std::int64_t> totals(classes, 0), hits(classes, 0);
    const int classCol = test.ColLearn + 1;
    for (std::int32_t i = 0; i <= test.MaxIdx; ++i) {
        const float* row = test.MainArr[static_cast<std::size_t>(i)];
        const std::int32_t p = GetFromColumn(row, 0);
        std::int32_t t = 0;
        // The class check at load keeps every class in 0..MaxClass.
        if (!ClassOfValue(row[classCol], t) || t > MaxClass) continue;
        const auto cls = static_cast<std::size_t>(t);
        ++totals[cls];
        if (p == t) ++hits[cls];
    }
    double sum = 0;
    double worst = 9999;
    std::int32_t present = 0;
    for (std::size_t c = 0; c < classes; ++c) {
        if (totals[c] == 0) continue;  // no rows: no hit rate, not a zero one
        const double rate = static_cast<double>(hits[c]) / static_cast<double>(totals[c]);
        sum += rate;
        if (rate < worst) worst = rate;
        ++present;
    }
    if (present == 0) return 1.0;
    return 1 - (sum + worst) / (present + 1);
}

}  // namespace zelvan
