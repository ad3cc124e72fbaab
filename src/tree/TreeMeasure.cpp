/*
 * Maps each measure to its names and computes its figure from the rows and hits of each class.
 * MeasureValue gives a figure where higher is better, MeasureError the matching error to minimise.
 * The cost measure has names here but no computation, because totals and hits don't tell which
 * wrong class was answered.
 */
#include "tree/TreeMeasure.h"

#include <array>
#include <numeric>

#include "base/Errors.h"
#include "tree/TreeEvaluation.h"

namespace zelvan {

namespace {

// The name is matched against input text; the label is only shown to the user.
struct TMeasureNames {
    TMeasure measure;
    std::string_view name;
    const char* label;
};

constexpr std::array<TMeasureNames, 4> kMeasures = {{
    {TMeasure::WorstTwice, "worst-twice", "правильных"},
    {TMeasure::Accuracy, "accuracy", "доля верных"},
    {TMeasure::Balanced, "balanced", "средняя доля верных по классам"},
    {TMeasure::Cost, "cost", "стоимость ошибок на строку"},
}};

const TMeasureNames& Names(TMeasure measure) {
    for (const TMeasureNames& names : kMeasures)
        if (names.measure == measure) return names;
    // A value outside the enumeration falls back to the first entry, so that entry's place
    // matters; the order of the rest does not.
    return kMeasures[0];
}

}  // namespace

std::string_view MeasureName(TMeasure measure) { return Names(measure).name; }

// The match is exact, including case.
std::optional<TMeasure> MeasureFromName(std::string_view name) {
    for (const TMeasureNames& names : kMeasures)
        if (names.name == name) return names.measure;
    return std::nullopt;
}

std::string MeasureLabel(TMeasure measure) { return Names(measure).label; }

double MeasureValue(TMeasure measure, const std::vector<std::int64_t>& totals,
                    const std::vector<std::int64_t>& hits) {
    switch (measure) {
        case TMeasure::WorstTwice:
            // Leaves the switch for the return at the end, which uses BalancedError.
            break;
        case TMeasure::Accuracy: {
            // The 64-bit start value sets the type accumulate sums in; a plain 0 would sum in int.
            const std::int64_t rows = std::accumulate(totals.begin(), totals.end(), std::int64_t{0});
            const std::int64_t right = std::accumulate(hits.begin(), hits.end(), std::int64_t{0});
            return rows > 0 ? static_cast<double>(right) / static_cast<double>(rows) : 0;
        }
        case TMeasure::Balanced: {
            double sum = 0;
            std::int32_t present = 0;
            for (std::size_t c = 0; c < totals.size(); ++c) {
                // A class without rows would divide zero by zero and make the whole mean NaN.
                // Totals 10, 0, 4 with hits 8, 0, 1 give (0.8 + 0.25) / 2 = 0.525.
                if (totals[c] == 0) continue;
                sum += static_cast<double>(hits[c]) / static_cast<double>(totals[c]);
                ++present;
            }
            return present > 0 ? sum / present : 0;
        }
        case TMeasure::Cost:
            throw EArgumentError("MeasureValue: the cost measure needs each row's answer");
    }
    return 1 - BalancedError(totals, hits);
}

double MeasureError(TMeasure measure, const std::vector<std::int64_t>& totals,
                    const std::vector<std::int64_t>& hits) {
    // Taken directly because going through MeasureValue would subtract from one twice, and the
    // rounding could change the last bits.
    if (measure == TMeasure::WorstTwice) return BalancedError(totals, hits);
    // For the cost measure MeasureValue throws, so no error is returned for it here.
    return 1 - MeasureValue(measure, totals, hits);
}

}  // namespace zelvan
