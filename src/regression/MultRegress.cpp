/*
 * Fits the least-squares expression and prices it. SolveMLR reads the design and target matrices
 * left at module level, so PrepareMLRMatrices must have filled them for the same record, with
 * MLRLock held across both calls. The solved coefficients go through MLRExpressionText to become
 * text, and the length of that text can then raise the error.
 */
#include "regression/MultRegress.h"

#include <cmath>
#include <vector>

#include "base/NumberText.h"

namespace zelvan {

namespace {

// Length in UTF-16 code units, as the program counts characters, without
// converting: every byte that starts a character counts one, a four-byte
// character two.
std::int64_t Utf16Length(const std::string& text) {
    std::int64_t length = 0;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte & 0xC0) != 0x80) ++length;
        if (byte >= 0xF0) ++length;
    }
    return length;
}

}  // namespace

std::string MLRExpressionText(const TBigData& table, const T1DIntegerArray& columns,
                              const T1DRealArray& coeff) {
    // All numbers are turned into text first, because the sign between two terms depends on how
    // the next number begins.
    std::vector<std::string> numbers;
    numbers.reserve(coeff.size());
    for (double c : coeff) numbers.push_back(FloatToStr(c));
    std::string text;
    std::int64_t weight = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The last coefficient is the constant and has no column, so columns must hold at least
        // one entry fewer than coeff.
        if (i + 1 == numbers.size()) {
            text += numbers[i];
            break;
        }
        text += numbers[i];
        text += '*';
        text += table.Header[static_cast<std::size_t>(columns[i])];
        weight += table.WeightArr[static_cast<std::size_t>(columns[i])];
        // A negative coefficient brings its own sign.
        if (!numbers[i + 1].starts_with('-')) text += '+';
    }
    return Format(" (%s) {weight=%d}", {text, weight});
}

void SolveMLR(const TBigData& table, TMultRegressRec& rec, std::int32_t maxLen) {
    const TDoubleMatrix& x = MLRDesign;
    const TDoubleMatrix& y = MLRTarget;
    const TDoubleMatrix t = x.Transpose();
    // The product is square with one row per coefficient, so the matrix to invert stays small
    // however many rows are fitted.
    const TDoubleMatrix p = t.Mult(x);
    const TDoubleMatrix inverse = p.Invert();
    const TDoubleMatrix q = inverse.Mult(t);
    const TDoubleMatrix c = q.Mult(y);

    const std::int32_t terms = c.GetHeight();
    T1DRealArray coeff(static_cast<std::size_t>(terms));
    // GetItems takes the column first, then the row.
    for (std::int32_t i = 0; i < terms; ++i) coeff[static_cast<std::size_t>(i)] = c.GetItems(0, i);
    std::string expression = MLRExpressionText(table, rec.ColumnSet, coeff);

    const std::int32_t k = terms - 1;
    const std::int32_t n = y.GetHeight();
    double sum = 0;
    for (std::int32_t r = 0; r < n; ++r) {
        double prediction = 0;
        for (std::int32_t i = 0; i < k; ++i)
            prediction += coeff[static_cast<std::size_t>(i)] * x.GetItems(i, r);
        prediction += coeff[static_cast<std::size_t>(k)];
        const double residual = y.GetItems(0, r) - prediction;
        sum += residual * residual;
    }
    double error = std::sqrt(sum / n);
    const std::int64_t length = Utf16Length(expression);
    // The whole length is added, not the excess: with maxLen 100, a text of 120 adds 120.
    if (length > maxLen) error += static_cast<double>(length);

    // The record is written only here, after the matrix operations that can throw.
    rec.Coeff = std::move(coeff);
    rec.Expression = std::move(expression);
    rec.FinalError = error;
}

}  // namespace zelvan
