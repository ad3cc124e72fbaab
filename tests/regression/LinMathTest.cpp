#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "regression/LinMath.h"

namespace zelvan {
namespace {

TDoubleMatrix Make(std::int32_t width, std::int32_t height, const std::vector<double>& rowMajor) {
    TDoubleMatrix m;
    m.SetWidth(width);
    m.SetHeight(height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            m.SetItems(x, y, rowMajor[static_cast<std::size_t>(y * width + x)]);
    return m;
}

// A small generator that is the same everywhere.
struct TDraw {
    std::uint64_t state;
    double Uniform() {  // in [-1, 1)
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) * 0x1.0p-52 - 1.0;
    }
};

// Rows of data, one column per scale, drawn uniformly and scaled.
TDoubleMatrix Data(std::int32_t rows, const std::vector<double>& scales, std::uint64_t seed) {
    TDraw draw{seed};
    const auto k = static_cast<std::int32_t>(scales.size());
    TDoubleMatrix x;
    x.SetWidth(k + 1);
    x.SetHeight(rows);
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t j = 0; j < k; ++j)
            x.SetItems(j, r, draw.Uniform() * scales[static_cast<std::size_t>(j)]);
        x.SetItems(k, r, 1.0);
    }
    return x;
}

TEST(TDoubleMatrixTest, TransposeSwapsSizeAndElements) {
    std::vector<double> values;
    for (int i = 0; i < 15; ++i) values.push_back(i * 1.5);
    const TDoubleMatrix a = Make(3, 5, values);
    const TDoubleMatrix t = a.Transpose();
    EXPECT_EQ(t.GetWidth(), 5);
    EXPECT_EQ(t.GetHeight(), 3);
    EXPECT_EQ(t.GetItems(4, 2), a.GetItems(2, 4));
    EXPECT_EQ(t.GetItems(4, 2), 21.0);
    // The operand is left as it was.
    EXPECT_EQ(a.GetWidth(), 3);
    EXPECT_EQ(a.GetItems(2, 4), 21.0);
}

TEST(TDoubleMatrixTest, ProductOfThreeByFiveAndOneByThree) {
    const TDoubleMatrix a = Make(3, 5, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 2, -1, 0.5});
    const TDoubleMatrix b = Make(1, 3, {2, 3, 4});
    const TDoubleMatrix p = a.Mult(b);
    ASSERT_EQ(p.GetWidth(), 1);
    ASSERT_EQ(p.GetHeight(), 5);
    const double expected[] = {2, 3, 4, 9, 3};
    for (int y = 0; y < 5; ++y) EXPECT_EQ(p.GetItems(0, y), expected[y]) << y;
    EXPECT_THROW(b.Mult(b), EMatrixError);
}

TEST(TDoubleMatrixTest, ResizeToTheSameSizeKeepsTheElements) {
    TDoubleMatrix m = Make(2, 2, {1, 2, 3, 4});
    m.SetWidth(2);
    m.SetHeight(2);
    EXPECT_EQ(m.GetItems(1, 0), 2.0);
    EXPECT_EQ(m.GetItems(0, 1), 3.0);
    m.SetHeight(7);
    EXPECT_EQ(m.GetHeight(), 7);
    EXPECT_EQ(m.GetWidth(), 2);
}

TEST(TDoubleMatrixTest, InverseOfAKnownMatrix) {
    const TDoubleMatrix inverse = Make(2, 2, {4, 7, 2, 6}).Invert();
    const double expected[2][2] = {{0.6, -0.7}, {-0.2, 0.4}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_NEAR(inverse.GetItems(x, y), expected[y][x], 1e-15);
}

TEST(TDoubleMatrixTest, RefusesMatricesWithoutAnInverse) {
    EXPECT_THROW(Make(2, 3, {1, 2, 3, 4, 5, 6}).Invert(), EMatrixError);           // not square
    EXPECT_THROW(Make(2, 2, {0, 0, 0, 0}).Invert(), EMatrixError);                 // zero
    EXPECT_THROW(Make(2, 2, {1, 2, 2, 4}).Invert(), EMatrixError);                 // rank 1
    EXPECT_THROW(Make(2, 2, {1, NAN, 0, 1}).Invert(), EMatrixError);               // not a number
    EXPECT_THROW(Make(3, 3, {1, 2, 3, 4, 5, 6, 5, 7, 9}).Invert(), EMatrixError);  // row 3 = row 1 + row 2
}

// The normal matrix of a list that names one column twice has two equal rows
// and columns: it must be refused whatever the data, its size and units.
TEST(TDoubleMatrixTest, NormalMatrixOfARepeatedColumnIsAlwaysRefused) {
    // Up to 7 columns the normal matrix is inverted in fixed-capacity
    // matrices, beyond that on the heap: both ways are covered.
    for (std::int32_t k : {2, 3, 5, 7, 8, 12}) {
        for (double scale : {1e-6, 1.0, 1e3, 1e7}) {
            for (std::int32_t rows : {21, 60, 119, 500}) {
                for (std::int32_t seed = 1; seed <= 6; ++seed) {
                    std::vector<double> scales;
                    for (std::int32_t j = 0; j < k; ++j) scales.push_back(scale * (1 + j));
                    TDoubleMatrix x = Data(rows, scales, static_cast<std::uint64_t>(seed * 1000 + k));
                    // Column `to` repeats column `from`.
                    const std::int32_t from = seed % k;
                    std::int32_t to = (from + 1 + seed) % k;
                    if (to == from) to = (from + 1) % k;
                    for (std::int32_t r = 0; r < rows; ++r) x.SetItems(to, r, x.GetItems(from, r));
                    const TDoubleMatrix p = x.Transpose().Mult(x);
                    EXPECT_THROW(p.Invert(), EMatrixError)
                        << k << " columns, scale " << scale << ", " << rows << " rows, seed " << seed;
                }
            }
        }
    }
}

// Independent columns, in units far apart from each other, give a normal
// matrix that is well conditioned once its columns are brought to one scale;
// it is inverted, and the inverse is right.
TEST(TDoubleMatrixTest, WellConditionedNormalMatricesAreInverted) {
    const std::vector<std::vector<double>> scaleSets = {{1},
                                                        {1, 1},
                                                        {1e-8, 1e8},
                                                        {1e5, 1e-3, 1},
                                                        {3, 0.02, 7e4, 1e-6, 9, 250},
                                                        {1, 2, 3, 4, 5, 6, 7, 8, 9, 1e3, 1e-3}};
    for (const std::vector<double>& scales : scaleSets) {
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            const TDoubleMatrix x = Data(120, scales, seed);
            const TDoubleMatrix p = x.Transpose().Mult(x);
            TDoubleMatrix inverse;
            ASSERT_NO_THROW(inverse = p.Invert()) << scales.size() << " columns, seed " << seed;
            // P P^-1 = I up to rounding once rows and columns are brought to
            // one scale (D (P P^-1 - I) D^-1 with D = diag(1 / sqrt(P_ii))),
            // since P's entries span many orders of magnitude.
            const Eigen::Index n = p.GetHeight();
            const Eigen::VectorXd d = p.Values().diagonal().cwiseSqrt().cwiseInverse();
            const Eigen::MatrixXd residual =
                d.asDiagonal() * (p.Values() * inverse.Values() - Eigen::MatrixXd::Identity(n, n)) *
                d.cwiseInverse().asDiagonal();
            EXPECT_LE(residual.cwiseAbs().maxCoeff(), 1e-12) << scales.size() << " columns, seed " << seed;
        }
    }
}

}  // namespace
}  // namespace zelvan
