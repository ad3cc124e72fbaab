#pragma once

// What a split compares with its threshold, and the one definition of what
// such an expression means: its value in double precision (the build), its
// value in single precision (a program walking the exported tree), its rule
// text and its cost. The build, the evaluation and the export all take the
// expression from here.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelvan {

class TBigData;

// A value type: copies copy the regression arrays too. Col1 -1 without
// UseMLR means "no set chosen yet".
struct TColumnSet {
    std::int32_t Col1 = -1;
    std::int32_t Col2 = -1;
    std::int32_t Col3 = -1;
    // -1 plain Col1, 0 product, 1 quotient (plus Col3 when used).
    std::int32_t Operacija = -1;
    bool UseMLR = false;
    std::vector<std::int32_t> Mcols;
    // One coefficient per entry of Mcols, then the constant term.
    std::vector<double> Mkoeff;

    bool operator==(const TColumnSet&) const = default;
};

// True for a linear-expression set: UseMLR with at least one column.
inline bool IsRegressionSet(const TColumnSet& set) { return set.UseMLR && !set.Mcols.empty(); }

// True for a candidate of one plain column.
inline bool IsSingleColumnSet(const TColumnSet& set) { return set.Operacija == -1 && !IsRegressionSet(set); }

enum class TExpressionKind { Column, Product, TripleProduct, Quotient, QuotientPlusThird, Regression };

// The expression the set stands for. Raises EArgumentError for an Operacija
// outside -1..1.
TExpressionKind ExpressionKind(const TColumnSet& set);

// What the rows reaching a node have already paid for. By default every
// read of a column is paid, and a column an expression reads twice is paid
// twice. Paid once per row (CostOncePerPath), a column's value, once
// measured, is known: a column read by a split higher on the row's path, or
// a second time in the same expression, costs nothing.
class TPaidColumns {
public:
    // Every read paid.
    TPaidColumns() = default;
    // Each column paid once per row; none read yet.
    static TPaidColumns OncePerRow();

    bool OnceEach() const { return once_; }
    // Whether the column was read higher on the path.
    bool Paid(std::int32_t col) const;
    // The columns the set reads are now known (when each is paid once).
    void Add(const TColumnSet& set);

    bool operator==(const TPaidColumns&) const = default;

private:
    bool once_ = false;
    std::vector<std::int32_t> cols_;  // ascending, each once
};

// The columns the set reads, ascending, each once.
std::vector<std::int32_t> ColumnsRead(const TColumnSet& set);

// The cost of reading the set's value where `paid` is already known: the
// costs of its columns, plus 1 for a regression set (the computation, which
// is never known ahead). With every read paid, a column used twice counts
// twice; paid once per row, each column not yet paid counts once. An
// unknown operation still counts its columns. Raises EArgumentError for a
// column outside the table and for a regression set whose Mkoeff is not one
// longer than Mcols. The one definition of cost for the split score and for
// every cost the program reports.
std::int32_t ExpressionCost(const TColumnSet& set, const TBigData& table,
                            const TPaidColumns& paid = TPaidColumns());

// The rule text without its threshold, ending in the comparison sign:
// "a<", "c*a*b<", "c+a/(0.01+abs(b))<", "0.5*a-2*b+1 < ". Empty for an
// unknown operation. The columns must lie in the table.
std::string ExpressionRuleText(const TColumnSet& set, const std::vector<std::string>& header);

// A regression coefficient or constant term as ExpressionRuleText writes it.
std::string RegressionConstantText(double value);

// The value of one kind of expression for a row, computed in Real from the
// row's single-precision values. The columns are copied in, so a loop over
// rows keeps them in registers.
template <class Real, TExpressionKind Kind>
class TExpressionValue {
public:
    explicit TExpressionValue(const TColumnSet& set)
        : c1_(set.Col1),
          c2_(set.Col2),
          c3_(set.Col3),
          cols_(set.Mcols.data()),
          koeff_(set.Mkoeff.data()),
          count_(set.Mcols.size()) {}

    static constexpr TExpressionKind kKind = Kind;

    Real operator()(const float* row) const {
        if constexpr (Kind == TExpressionKind::Column) {
            return Of(x(row, c1_), 0, 0);
        } else if constexpr (Kind == TExpressionKind::Product || Kind == TExpressionKind::Quotient) {
            return Of(x(row, c1_), x(row, c2_), 0);
        } else if constexpr (Kind == TExpressionKind::TripleProduct ||
                             Kind == TExpressionKind::QuotientPlusThird) {
            return Of(x(row, c1_), x(row, c2_), x(row, c3_));
        } else {
            // Summed from the last column to the first, then the constant.
            Real v = 0;
            for (std::size_t k = count_; k-- > 0;) v = v + x(row, cols_[k]) * static_cast<Real>(koeff_[k]);
            return v + static_cast<Real>(koeff_[count_]);
        }
    }

    // The value from the values x1, x2 and x3 of columns Col1, Col2 and Col3
    // (those the kind does not read are ignored), for every kind but a
    // regression set: the same for a row of the table and for columns of a
    // node's rows laid side by side.
    static Real Of(Real x1, [[maybe_unused]] Real x2, [[maybe_unused]] Real x3) {
        static_assert(Kind != TExpressionKind::Regression);
        if constexpr (Kind == TExpressionKind::Column) {
            return x1;
        } else if constexpr (Kind == TExpressionKind::Product) {
            return x1 * x2;
        } else if constexpr (Kind == TExpressionKind::TripleProduct) {
            return x1 * x2 * x3;
        } else if constexpr (Kind == TExpressionKind::Quotient) {
            return x1 / (std::abs(x2) + static_cast<Real>(0.01));
        } else {
            return x1 / (std::abs(x2) + static_cast<Real>(0.01)) + x3;
        }
    }

private:
    static Real x(const float* row, std::int32_t col) { return static_cast<Real>(row[col]); }

    std::int32_t c1_, c2_, c3_;
    const std::int32_t* cols_;
    const double* koeff_;
    std::size_t count_;
};

// Calls fn with the TExpressionValue<Real, kind> of the set's kind, so that
// a loop over rows is compiled once per kind without a branch on it.
// Raises as ExpressionKind does.
template <class Real, class Fn>
decltype(auto) WithExpressionValue(const TColumnSet& set, Fn&& fn) {
    using K = TExpressionKind;
    switch (ExpressionKind(set)) {
        case K::Column:
            return fn(TExpressionValue<Real, K::Column>(set));
        case K::Product:
            return fn(TExpressionValue<Real, K::Product>(set));
        case K::TripleProduct:
            return fn(TExpressionValue<Real, K::TripleProduct>(set));
        case K::Quotient:
            return fn(TExpressionValue<Real, K::Quotient>(set));
        case K::QuotientPlusThird:
            return fn(TExpressionValue<Real, K::QuotientPlusThird>(set));
        case K::Regression:
            break;
    }
    return fn(TExpressionValue<Real, K::Regression>(set));
}

// The set's value for one row in single precision throughout, as a program
// using the exported tree computes it.
float ExpressionValueSingle(const float* row, const TColumnSet& set);

// The set's value for one row in double precision, as the build computes it
// when it divides a node.
double ExpressionValueDouble(const float* row, const TColumnSet& set);

}  // namespace zelvan
