/*
 * Turns the class counts from one walk of a table through the tree in Derevo into figures per
 * input column. A node's impurity decrease is credited to the columns its expression reads, and
 * the sums become shares only after the last node, once their total is known. The result stays in
 * column order; ColumnsByImportance filters and sorts it as a separate step.
 */
#include "tree/ColumnImportance.h"

#include <algorithm>

#include "data/BigDataUnit.h"

namespace zelvan {

namespace {

// n·G(h) = n − Σ h²/n, of the rows the histogram counts.
double WeightedImpurity(const std::vector<std::int64_t>& hist) {
    double n = 0, squares = 0;
    for (const std::int64_t k : hist) {
        n += static_cast<double>(k);
        squares += static_cast<double>(k) * static_cast<double>(k);
    }
    // Counts of 3 and 1 give 4 − 10/4 = 1.5, and a single class gives 0; the test keeps an empty
    // side from becoming 0/0.
    return n > 0 ? n - squares / n : 0;
}

}  // namespace

std::vector<TColumnImportance> ColumnImportance(const TBigData& table) {
    return ColumnImportance(table, CountTreeRows(table));
}

std::vector<TColumnImportance> ColumnImportance(const TBigData& table, const TTreeRowCounts& counts) {
    std::vector<TColumnImportance> columns(counts.columnRows.size());
    const double rows = static_cast<double>(counts.rows);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        columns[c].column = static_cast<std::int32_t>(c);
        if (c < table.Header.size()) columns[c].name = table.Header[c];
        columns[c].pathShare = rows > 0 ? static_cast<double>(counts.columnRows[c]) / rows : 0;
    }
    double total = 0;
    for (std::size_t n = 0; n < counts.less.size(); ++n) {
        if (counts.less[n].empty() && counts.greater[n].empty()) continue;
        const auto node = static_cast<std::int32_t>(n);
        const std::vector<std::int64_t> less = counts.BranchRows(node, false);
        const std::vector<std::int64_t> greater = counts.BranchRows(node, true);
        std::vector<std::int64_t> all(less);
        for (std::size_t k = 0; k < all.size(); ++k) all[k] += greater[k];
        // Never below 0 but for rounding.
        const double decrease = std::max(
            0.0, (WeightedImpurity(all) - WeightedImpurity(less) - WeightedImpurity(greater)) / rows);
        // The total grows once per credited column, not once per split: a decrease of 0.1 at a
        // split reading two columns adds 0.2, so the shares still add up to 1.
        for (const std::int32_t col : ColumnsRead(Derevo[n].Column)) {
            if (static_cast<std::size_t>(col) >= columns.size()) continue;
            columns[static_cast<std::size_t>(col)].importance += decrease;
            total += decrease;
        }
    }
    for (TColumnImportance& column : columns) column.importance = total > 0 ? column.importance / total : 0;
    return columns;
}

std::vector<TColumnImportance> ColumnsByImportance(std::vector<TColumnImportance> columns) {
    // Filtered by path share, not importance: a column that is read but lowers no impurity stays
    // listed.
    std::erase_if(columns, [](const TColumnImportance& c) { return c.pathShare <= 0; });
    std::stable_sort(
        columns.begin(), columns.end(),
        [](const TColumnImportance& a, const TColumnImportance& b) { return a.importance > b.importance; });
    return columns;
}

}  // namespace zelvan
