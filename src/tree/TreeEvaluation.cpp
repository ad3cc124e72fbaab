#include "tree/TreeEvaluation.h"

#include "data/BigDataUnit.h"
#include "tree/TestReport.h"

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

double CalcTestError() { return MakeTestReport().TestError(); }

}  // namespace zelvan
