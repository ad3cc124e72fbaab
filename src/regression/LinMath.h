#pragma once

// A dense matrix of doubles with the few operations the regression fit needs.
// Every operation that yields a matrix gives a new one and leaves its
// operands as they were.

#include <Eigen/Dense>
#include <cstdint>

#include "base/Errors.h"

namespace zelvan {

// A matrix operation that has no result: the inverse of a singular matrix,
// or operands whose sizes do not fit.
class EMatrixError : public EZelvanError {
public:
    using EZelvanError::EZelvanError;
};

// x is the column (0 .. Width - 1), y the row (0 .. Height - 1). A new matrix
// is 0 x 0; after a resize the caller writes every element it reads later.
class TDoubleMatrix {
public:
    TDoubleMatrix() = default;

    std::int32_t GetWidth() const { return static_cast<std::int32_t>(m_.cols()); }
    std::int32_t GetHeight() const { return static_cast<std::int32_t>(m_.rows()); }
    // Resizing to the current size keeps the storage and the elements.
    void SetWidth(std::int32_t value) {
        if (value != GetWidth()) m_.resize(m_.rows(), value);
    }
    void SetHeight(std::int32_t value) {
        if (value != GetHeight()) m_.resize(value, m_.cols());
    }

    double GetItems(std::int32_t x, std::int32_t y) const { return m_(y, x); }
    void SetItems(std::int32_t x, std::int32_t y, double value) { m_(y, x) = value; }

    // self x other; raises EMatrixError when Width differs from other's Height.
    TDoubleMatrix Mult(const TDoubleMatrix& other) const;
    TDoubleMatrix Transpose() const;
    // The inverse of a square matrix. Raises EMatrixError for a matrix that is
    // not square or is singular (LinMath.cpp says how singularity is decided).
    TDoubleMatrix Invert() const;

    const Eigen::MatrixXd& Values() const { return m_; }

private:
    explicit TDoubleMatrix(Eigen::MatrixXd m) : m_(std::move(m)) {}

    Eigen::MatrixXd m_;
};

}  // namespace zelvan
