#pragma once

// The least-squares fit of a regression expression over a node's rows: one
// coefficient per column and a constant term, the expression as text with
// its cost, and its error.

#include <cstddef>
#include <cstdint>
#include <semaphore>
#include <string>

#include "data/BigDataUnit.h"
#include "regression/LinMath.h"

namespace zelvan {

// One fit at a time: the fit works on matrices kept at module level and
// reused from fit to fit.
inline std::binary_semaphore MLRLock{1};

// The result of one fit.
struct TMultRegressRec {
    T1DIntegerArray ColumnSet;  // the columns, in the order of the terms; set before the fit
    T1DRealArray Coeff;         // one per column, then the constant term
    double FinalError = 0;      // root mean square of the residuals, plus the length penalty
    std::string Expression;     // " (2*a-0.5*b+1) {weight=7}"
};

// The design matrix (one column per entry of ColumnSet, then the constant
// column of ones; one row per row of the fit) and the target column (the
// class values as loaded). Used only under MLRLock; resized only when the
// size of a fit differs from the last one's.
inline TDoubleMatrix MLRDesign;
inline TDoubleMatrix MLRTarget;

// Fills MLRDesign and MLRTarget from `rows` rows of the table: rowOf(i) is
// the table row of the fit's row i. Values are widened from single to double
// precision; no row is weighted, no column centred or scaled.
template <class RowOf>
void PrepareMLRMatrices(const TBigData& table, std::size_t rows, RowOf rowOf, const TMultRegressRec& rec) {
    const auto k = static_cast<std::int32_t>(rec.ColumnSet.size());
    const auto n = static_cast<std::int32_t>(rows);
    MLRDesign.SetWidth(k + 1);
    MLRDesign.SetHeight(n);
    MLRTarget.SetWidth(1);
    MLRTarget.SetHeight(n);
    const std::int32_t classCol = table.ColLearn + 1;
    for (std::int32_t i = 0; i < n; ++i) {
        const float* row = table.MainArr[static_cast<std::size_t>(rowOf(static_cast<std::size_t>(i)))];
        for (std::int32_t j = 0; j < k; ++j)
            MLRDesign.SetItems(j, i, static_cast<double>(row[rec.ColumnSet[j]]));
        MLRDesign.SetItems(k, i, 1.0);
        MLRTarget.SetItems(0, i, static_cast<double>(row[classCol]));
    }
}

// Solves the normal equations on MLRDesign and MLRTarget: Coeff becomes
// (X^T X)^-1 X^T y, Expression its text over the table's column names and
// costs, FinalError the root mean square of the residuals plus, when the
// Expression is longer than maxLen characters, its length. A failed matrix
// operation (EMatrixError: a singular normal matrix) leaves the record as it
// was and is raised.
void SolveMLR(const TBigData& table, TMultRegressRec& rec, std::int32_t maxLen);

// The expression text of fitted coefficients over the given columns, and the
// sum of their costs: " (2*a-0.5*b+1) {weight=7}".
std::string MLRExpressionText(const TBigData& table, const T1DIntegerArray& columns,
                              const T1DRealArray& coeff);

}  // namespace zelvan
