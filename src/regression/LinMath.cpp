#include "regression/LinMath.h"

#include <cmath>
#include <limits>

#include "base/NumberText.h"

namespace zelvan {

namespace {

// The power of two nearest above |value|'s magnitude, as a factor that
// brings it into [0.5, 1); scaling by it is exact.
double PowerOfTwoScale(double value) {
    int exponent = 0;
    std::frexp(value, &exponent);
    return std::ldexp(1.0, -exponent);
}

[[noreturn]] void ThrowSingular() { throw EMatrixError("Matrix is singular"); }

// Singular means: after every row and then every column is scaled by a power
// of two so that its largest element lies in [0.5, 1), complete-pivoting LU
// finds a pivot below n x machine epsilon of the largest one (a zero row or
// column counts at once). The scaling makes the decision independent of the
// units of the data's columns, and being exact it leaves the inverse as it
// would be without it. A matrix with two equal rows or columns, such as the
// normal matrix of a list naming one column twice, gives an exactly zero
// pivot; a well-conditioned one has every pivot far above the bound.
// Matrix is the working type: small matrices stay off the heap.
template <class Matrix>
Eigen::MatrixXd InverseOf(const Eigen::MatrixXd& m) {
    using Vector = Eigen::Matrix<double, Matrix::RowsAtCompileTime, 1, 0, Matrix::MaxRowsAtCompileTime, 1>;
    const Eigen::Index n = m.rows();
    if (!m.allFinite()) ThrowSingular();
    Vector rowScale(n), colScale(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double top = m.row(i).cwiseAbs().maxCoeff();
        if (top == 0) ThrowSingular();
        rowScale(i) = PowerOfTwoScale(top);
    }
    Matrix scaled = rowScale.asDiagonal() * m;
    for (Eigen::Index j = 0; j < n; ++j) {
        const double top = scaled.col(j).cwiseAbs().maxCoeff();
        if (top == 0) ThrowSingular();
        colScale(j) = PowerOfTwoScale(top);
    }
    scaled = scaled * colScale.asDiagonal();
    Eigen::FullPivLU<Matrix> lu(scaled);
    lu.setThreshold(static_cast<double>(n) * std::numeric_limits<double>::epsilon());
    if (!lu.isInvertible()) ThrowSingular();
    // scaled = R A C, so A^-1 = C scaled^-1 R.
    Eigen::MatrixXd inverse = colScale.asDiagonal() * Matrix(lu.inverse()) * rowScale.asDiagonal();
    if (!inverse.allFinite()) ThrowSingular();
    return inverse;
}

// Up to this size the inverse works in matrices of fixed capacity.
constexpr Eigen::Index kSmallInverse = 8;

}  // namespace

TDoubleMatrix TDoubleMatrix::Mult(const TDoubleMatrix& other) const {
    if (m_.cols() != other.m_.rows()) {
        throw EMatrixError(Format("Matrix product of %d x %d and %d x %d (columns x rows)",
                                  {std::int64_t{GetWidth()}, std::int64_t{GetHeight()},
                                   std::int64_t{other.GetWidth()}, std::int64_t{other.GetHeight()}}));
    }
    return TDoubleMatrix(m_ * other.m_);
}

TDoubleMatrix TDoubleMatrix::Transpose() const { return TDoubleMatrix(m_.transpose()); }

TDoubleMatrix TDoubleMatrix::Invert() const {
    if (m_.rows() != m_.cols()) {
        throw EMatrixError(Format("Inverse of a matrix of %d x %d (not square)",
                                  {std::int64_t{GetWidth()}, std::int64_t{GetHeight()}}));
    }
    using Small = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, kSmallInverse, kSmallInverse>;
    if (m_.rows() <= kSmallInverse) return TDoubleMatrix(InverseOf<Small>(m_));
    return TDoubleMatrix(InverseOf<Eigen::MatrixXd>(m_));
}

}  // namespace zelvan
