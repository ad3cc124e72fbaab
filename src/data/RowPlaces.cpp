/*
 * Maps table rows to places in their source file for messages, storing a step only where line
 * numbering jumps and counting on from the nearest earlier step.
 */
#include "data/RowPlaces.h"

#include <algorithm>
#include <utility>

#include "base/NumberText.h"

namespace zelvan {

TRowPlaces TRowPlaces::Lines(std::string fileName) {
    TRowPlaces places;
    places.kind_ = TKind::Lines;
    places.fileName_ = std::move(fileName);
    return places;
}

TRowPlaces TRowPlaces::Records(std::string fileName) {
    TRowPlaces places;
    places.kind_ = TKind::Records;
    places.fileName_ = std::move(fileName);
    return places;
}

void TRowPlaces::Add(std::int64_t row, std::int64_t line) {
    if (!steps_.empty() && steps_.back().line + (row - steps_.back().row) == line) return;
    steps_.push_back({row, line});
}

std::string TRowPlaces::Of(std::int64_t row) const {
    if (kind_ == TKind::Unknown) return Format("строке %d", {row});
    row = std::max<std::int64_t>(row, 1);
    if (kind_ == TKind::Records) return Format("записи %d файла %s", {row, fileName_});
    const auto after = std::upper_bound(steps_.begin(), steps_.end(), row,
                                        [](std::int64_t r, const TStep& step) { return r < step.row; });
    if (after == steps_.begin()) return Format("строке %d", {row});
    const TStep& step = *(after - 1);
    return Format("строке %d файла %s", {step.line + (row - step.row), fileName_});
}

}  // namespace zelvan
