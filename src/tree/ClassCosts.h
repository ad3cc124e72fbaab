#pragma once

// What an answer costs: the class-cost matrix, one row per true class, one
// column per class answered. It prices a tree's mistakes, so that the
// budget and the factory can weigh them against the evaluation cost.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zelvan {

// The most decimals a cost may have, and the largest cost in units of its
// last decimal: sums of costs over billions of rows stay exact in 64 bits,
// and their products with evaluation costs in 128.
inline constexpr std::int32_t kClassCostMaxDecimals = 6;
inline constexpr std::int64_t kClassCostMaxUnits = 2147483647;

struct TClassCosts {
    // Rows[true class][answered class], each at least 0.
    std::vector<std::vector<double>> Rows;
    // The most decimals any cost has: the leaf answers and the pruning count
    // costs in whole units of the last one, so that sums compare exactly.
    std::int32_t Decimals = 0;

    std::size_t Classes() const { return Rows.size(); }
    // The cost of the answer for a row of the true class. A row the tree
    // gives no answer for (-1) costs its class's dearest answer.
    double Of(std::size_t trueClass, std::int32_t answer) const;
    // The cost of an answer in whole units of 10^-Decimals.
    std::int64_t UnitsOf(std::size_t trueClass, std::size_t answer) const;
};

// The matrix of a text: one line per true class, from class 0 up, each with
// one number per class separated by commas or blanks ("." as the point);
// lines that are empty or begin with "#" are skipped. Raises EDataError,
// naming the line, for a field that is no number of at least 0 or has more
// than kClassCostMaxDecimals decimals, for a matrix that is not square, and
// for a cost above kClassCostMaxUnits units of the matrix's last decimal.
TClassCosts ParseClassCosts(std::string_view text);

// Raises EDataError when the matrix does not have one row per class of a
// table whose classes are 0..maxClass.
void CheckClassCostsFit(const TClassCosts& costs, std::int32_t maxClass);

}  // namespace zelvan
