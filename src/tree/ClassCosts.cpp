/*
 * Turns the text of a class cost matrix into rows of doubles and one decimal count shared by the
 * whole matrix, then answers lookups either as the double read or as whole units of that last
 * decimal. Parsing checks fields, row lengths, squareness and unit range in that order, so a
 * caller gets a complete matrix or an EDataError. Parsing sees only the text, so the match with a
 * table's classes takes a separate call.
 */
#include "tree/ClassCosts.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "base/Errors.h"
#include "base/IniFile.h"
#include "base/NumberText.h"

namespace zelvan {

// An answer outside the row, negative or too large, costs as much as the dearest answer for that
// true class. trueClass itself is not checked and must be a valid row.
double TClassCosts::Of(std::size_t trueClass, std::int32_t answer) const {
    const std::vector<double>& row = Rows[trueClass];
    if (answer < 0 || static_cast<std::size_t>(answer) >= row.size())
        return *std::max_element(row.begin(), row.end());
    return row[static_cast<std::size_t>(answer)];
}

namespace {

// 10 to the power of the decimals, exact for every count of them allowed.
double UnitScale(std::int32_t decimals) { return std::pow(10.0, decimals); }

// A run of separators counts as one, so "1,,2" gives two fields. The views point into the line's
// text and must not outlive it.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    const auto separator = [](char c) { return c == ',' || c == ' ' || c == '\t'; };
    while (start < line.size()) {
        while (start < line.size() && separator(line[start])) ++start;
        std::size_t end = start;
        while (end < line.size() && !separator(line[end])) ++end;
        if (end > start) fields.push_back(line.substr(start, end - start));
        start = end;
    }
    return fields;
}

// The fewest decimals that give the value exactly as read; none beyond
// kClassCostMaxDecimals.
std::optional<std::int32_t> DecimalsOf(double value) {
    // For 0.25 the tries give 0, then 0.2, then 0.25, so the result is 2 if the limit allows it.
    for (std::int32_t decimals = 0; decimals <= kClassCostMaxDecimals; ++decimals)
        if (std::nearbyint(value * UnitScale(decimals)) / UnitScale(decimals) == value) return decimals;
    return std::nullopt;
}

// Refuses a matrix whose costs the units cannot hold.
void CheckUnits(const TClassCosts& costs) {
    // Needs the final Decimals, since a later row can raise it and so enlarge the units of earlier
    // ones.
    for (const std::vector<double>& row : costs.Rows)
        for (const double value : row)
            if (std::nearbyint(value * UnitScale(costs.Decimals)) > static_cast<double>(kClassCostMaxUnits))
                throw EDataError("class costs: " + FloatToStr(value) + " is more than " +
                                 std::to_string(kClassCostMaxUnits) + " units of the last decimal (" +
                                 std::to_string(costs.Decimals) + ")");
}

}  // namespace

// Rounds because the product can land just below the whole number: 0.29 * 100 would truncate to
// 28. Unlike Of, it needs both indexes in range.
std::int64_t TClassCosts::UnitsOf(std::size_t trueClass, std::size_t answer) const {
    return static_cast<std::int64_t>(std::nearbyint(Rows[trueClass][answer] * UnitScale(Decimals)));
}

TClassCosts ParseClassCosts(std::string_view text) {
    TClassCosts costs;
    std::size_t lineNumber = 0;
    for (const std::string_view line : SplitLines(text)) {
        ++lineNumber;
        const std::vector<std::string_view> fields = Fields(line);
        // Skipped lines are still counted, so errors name the line as it stands in the text.
        if (fields.empty() || fields.front().starts_with("#")) continue;
        const std::string where = "class costs, line " + std::to_string(lineNumber) + ": ";
        std::vector<double> row;
        for (const std::string_view field : fields) {
            const std::optional<double> value = ParseReal(field);
            // NaN would pass the test for negatives; isfinite stops it.
            if (!value || !std::isfinite(*value) || *value < 0)
                throw EDataError(where + "\"" + std::string(field) + "\" is no number of at least 0");
            const std::optional<std::int32_t> decimals = DecimalsOf(*value);
            if (!decimals)
                throw EDataError(where + "\"" + std::string(field) + "\" has more than " +
                                 std::to_string(kClassCostMaxDecimals) + " decimals");
            // One field of 2.5 makes a cost of 1 elsewhere count as 10 units.
            costs.Decimals = std::max(costs.Decimals, *decimals);
            row.push_back(*value);
        }
        if (!costs.Rows.empty() && row.size() != costs.Rows.front().size())
            throw EDataError(where + std::to_string(row.size()) + " numbers, the first row has " +
                             std::to_string(costs.Rows.front().size()));
        costs.Rows.push_back(std::move(row));
    }
    if (costs.Rows.empty()) throw EDataError("class costs: no row");
    if (costs.Rows.size() != costs.Rows.front().size())
        throw EDataError("class costs: " + std::to_string(costs.Rows.size()) + " rows of " +
                         std::to_string(costs.Rows.front().size()) +
                         " numbers; one row per class, as many "
                         "numbers as rows");
    CheckUnits(costs);
    return costs;
}

// The count must match exactly: a maxClass of 2 needs 3 classes.
void CheckClassCostsFit(const TClassCosts& costs, std::int32_t maxClass) {
    const auto classes = static_cast<std::size_t>(maxClass) + 1;
    if (costs.Classes() != classes)
        throw EDataError("class costs: " + std::to_string(costs.Classes()) + " classes, the table has " +
                         std::to_string(classes) + " (0.." + std::to_string(maxClass) + ")");
}

}  // namespace zelvan
