#include "tree/TreeEvaluation.h"

#include <cmath>
#include <vector>

#include "data/BigDataUnit.h"
#include "tree/ColumnValues.h"

namespace zelvan {

float ColumnValueSingle(const float* row, const TColumnSet& set) {
    if (IsRegressionSet(set)) {
        float v = 0.0f;
        for (std::size_t k = set.Mcols.size(); k-- > 0;) {
            v = v + row[set.Mcols[k]] * static_cast<float>(set.Mkoeff[k]);
        }
        return v + static_cast<float>(set.Mkoeff.back());
    }
    const float x1 = row[set.Col1];
    switch (set.Operacija) {
        case 0: {
            const float v = x1 * row[set.Col2];
            return set.Col3 >= 0 ? v * row[set.Col3] : v;
        }
        case 1: {
            const float v = x1 / (std::abs(row[set.Col2]) + 0.01f);
            return set.Col3 >= 0 ? v + row[set.Col3] : v;
        }
        default:
            return x1;
    }
}

std::int32_t GetFromColumn(const float* row, std::int32_t nodeIdx) {
    for (;;) {
        const TRecUzelDereva& node = Derevo[nodeIdx];
        const float v = ColumnValueSingle(row, node.Column);
        // The single-precision value is compared exactly with the stored threshold.
        if (static_cast<double>(v) >= node.ColumnTreshold) {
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
        const double t = std::nearbyint(static_cast<double>(row[classCol]));
        // The class check at load keeps every class in 0..MaxClass.
        if (!(t >= 0 && t <= MaxClass)) continue;
        const auto cls = static_cast<std::size_t>(t);
        ++totals[cls];
        if (p == static_cast<std::int32_t>(t)) ++hits[cls];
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
