/*
 * Works out which columns a split expression reads, what they cost, how its rule is written and
 * what it yields for a row. ReadColumns feeds TPaidColumns::Add, ColumnsRead and ExpressionCost
 * alike, so the three agree on the columns, while ExpressionKind selects the formula for the value
 * functions. Where columns are paid once per row, a set must be priced before it is added to the
 * same TPaidColumns, or its own columns would already count as paid.
 */
#include "data/ColumnSet.h"

#include <algorithm>
#include <array>
#include <span>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "data/BigDataUnit.h"

namespace zelvan {

namespace {

void CheckColumn(const TBigData& table, std::int32_t col) {
    // The upper bound is the last input column, so an expression that reads the class column is
    // refused too.
    if (col < 0 || col > table.ColLearn) {
        throw EArgumentError(Format("Column %d (not in range 0..%d)", {col, table.ColLearn}));
    }
}

bool KnownOperation(const TColumnSet& set) { return set.Operacija >= -1 && set.Operacija <= 1; }

// The columns the set reads, in the order of its definition, a column it
// repeats as often as it appears. A column set's own columns go into `own`.
std::span<const std::int32_t> ReadColumns(const TColumnSet& set, std::array<std::int32_t, 3>& own) {
    // The result only points into set.Mcols or into own, so both must outlive it.
    if (IsRegressionSet(set)) return set.Mcols;
    std::size_t n = 0;
    own[n++] = set.Col1;
    // A known product or quotient lists Col2 even when it is -1, so that ExpressionCost raises for
    // it; an unknown operation lists Col2 only when it is set. A plain column ignores Col2 and
    // Col3.
    const bool pair = set.Operacija != -1 && (KnownOperation(set) || set.Col2 >= 0);
    if (pair) {
        own[n++] = set.Col2;
        if (set.Col3 >= 0) own[n++] = set.Col3;
    }
    return {own.data(), n};
}

}  // namespace

TExpressionKind ExpressionKind(const TColumnSet& set) {
    if (IsRegressionSet(set)) return TExpressionKind::Regression;
    switch (set.Operacija) {
        case -1:
            return TExpressionKind::Column;
        case 0:
            return set.Col3 >= 0 ? TExpressionKind::TripleProduct : TExpressionKind::Product;
        case 1:
            return set.Col3 >= 0 ? TExpressionKind::QuotientPlusThird : TExpressionKind::Quotient;
        default:
            throw EArgumentError(Format("Operacija = %d (not in range -1..1)", {set.Operacija}));
    }
}

TPaidColumns TPaidColumns::OncePerRow() {
    TPaidColumns paid;
    paid.once_ = true;
    return paid;
}

bool TPaidColumns::Paid(std::int32_t col) const {
    return std::binary_search(cols_.begin(), cols_.end(), col);
}

void TPaidColumns::Add(const TColumnSet& set) {
    if (!once_) return;
    std::array<std::int32_t, 3> own{};
    for (const std::int32_t col : ReadColumns(set, own)) {
        // Inserting at the lower bound keeps the list sorted, which the binary search in Paid
        // relies on: adding 5 and 3 to {2, 5} gives {2, 3, 5}.
        const auto at = std::lower_bound(cols_.begin(), cols_.end(), col);
        if (col >= 0 && (at == cols_.end() || *at != col)) cols_.insert(at, col);
    }
}

std::vector<std::int32_t> ColumnsRead(const TColumnSet& set) {
    std::array<std::int32_t, 3> own{};
    const std::span<const std::int32_t> read = ReadColumns(set, own);
    std::vector<std::int32_t> cols;
    for (const std::int32_t col : read)
        if (col >= 0) cols.push_back(col);
    std::sort(cols.begin(), cols.end());
    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
    return cols;
}

std::int32_t ExpressionCost(const TColumnSet& set, const TBigData& table, const TPaidColumns& paid) {
    const bool regression = IsRegressionSet(set);
    if (regression && set.Mkoeff.size() != set.Mcols.size() + 1) {
        throw EArgumentError(Format(
            "Mkoeff holds %d values for %d columns",
            {static_cast<std::int64_t>(set.Mkoeff.size()), static_cast<std::int64_t>(set.Mcols.size())}));
    }
    std::array<std::int32_t, 3> own{};
    const std::span<const std::int32_t> cols = ReadColumns(set, own);
    std::int32_t time = regression ? 1 : 0;
    for (std::size_t k = 0; k < cols.size(); ++k) {
        const std::int32_t col = cols[k];
        CheckColumn(table, col);
        // A column is free if it was paid higher up or stands earlier in this set. For the product
        // of column 2 with itself at cost 5, the total is 10 with every read paid, 5 when paid
        // once, and 0 if column 2 is already known. The range check comes first, so it covers free
        // columns as well.
        if (paid.OnceEach() &&
            (paid.Paid(col) || std::find(cols.begin(), cols.begin() + k, col) != cols.begin() + k))
            continue;
        time += table.WeightArr[col];
    }
    return time;
}

std::string ExpressionRuleText(const TColumnSet& set, const std::vector<std::string>& header) {
    if (IsRegressionSet(set)) {
        std::string text;
        for (std::size_t k = 0; k < set.Mcols.size(); ++k) {
            text += RegressionConstantText(set.Mkoeff[k]);
            text += '*';
            text += header[set.Mcols[k]];
            text += '+';
        }
        // The last coefficient is the constant term, so Mkoeff must be one longer than Mcols.
        text += RegressionConstantText(set.Mkoeff.back());
        text += " < ";
        // A negative coefficient after "+" reads as a plain minus.
        std::string out;
        for (std::size_t pos = 0; pos < text.size(); ++pos) {
            if (text[pos] == '+' && pos + 1 < text.size() && text[pos + 1] == '-') continue;
            out += text[pos];
        }
        return out;
    }
    const bool triple = set.Col3 >= 0;
    switch (set.Operacija) {
        case -1:
            return header[set.Col1] + "<";
        case 0:
            return (triple ? header[set.Col3] + "*" : std::string()) + header[set.Col1] + "*" +
                   header[set.Col2] + "<";
        case 1:
            // The 0.01 keeps the divisor above zero: 3 divided by a column value of 0 gives 300.
            return (triple ? header[set.Col3] + "+" : std::string()) + header[set.Col1] + "/(0.01+abs(" +
                   header[set.Col2] + "))<";
        default:
            return {};
    }
}

std::string RegressionConstantText(double value) { return FloatToStr(value); }

float ExpressionValueSingle(const float* row, const TColumnSet& set) {
    // The coefficients and the 0.01 are narrowed to float before use, so the result can differ
    // from ExpressionValueDouble in its last digits.
    return WithExpressionValue<float>(set, [row](const auto& value) { return value(row); });
}

double ExpressionValueDouble(const float* row, const TColumnSet& set) {
    return WithExpressionValue<double>(set, [row](const auto& value) { return value(row); });
}

}  // namespace zelvan
