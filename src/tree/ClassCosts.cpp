#include "tree/ClassCosts.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "base/Errors.h"
#include "base/IniFile.h"
#include "base/NumberText.h"

namespace zelvan {

double TClassCosts::Of(std::size_t trueClass, std::int32_t answer) const {
    const std::vector<double>& row = Rows[trueClass];
    if (answer < 0 || static_cast<std::size_t>(answer) >= row.size())
        return *std::max_element(row.begin(), row.end());
    return row[static_cast<std::size_t>(answer)];
}

namespace {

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

}  // namespace

TClassCosts ParseClassCosts(std::string_view text) {
    TClassCosts costs;
    std::size_t lineNumber = 0;
    for (const std::string_view line : SplitLines(text)) {
        ++lineNumber;
        const std::vector<std::string_view> fields = Fields(line);
        if (fields.empty() || fields.front().starts_with("#")) continue;
        const std::string where = "class costs, line " + std::to_string(lineNumber) + ": ";
        std::vector<double> row;
        for (const std::string_view field : fields) {
            const std::optional<double> value = ParseReal(field);
            if (!value || !std::isfinite(*value) || *value < 0)
                throw EDataError(where + "\"" + std::string(field) + "\" is no number of at least 0");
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
    return costs;
}

void CheckClassCostsFit(const TClassCosts& costs, std::int32_t maxClass) {
    const auto classes = static_cast<std::size_t>(maxClass) + 1;
    if (costs.Classes() != classes)
        throw EDataError("class costs: " + std::to_string(costs.Classes()) + " classes, the table has " +
                         std::to_string(classes) + " (0.." + std::to_string(maxClass) + ")");
}

}  // namespace zelvan
