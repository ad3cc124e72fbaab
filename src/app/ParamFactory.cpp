#include "app/ParamFactory.h"

#include <cstdint>
#include <optional>

#include "base/NumberText.h"
#include "base/Random.h"
#include "base/fmath.h"

namespace zelvan {

double FactoryStepFactor(std::string_view key) {
    if (key == "MinTreeRatio" || key == "MinError" || key == "EdgePenalty") return 0.002;
    if (key == "AbsMinTreeRecords" || key == "MLR_min_coll" || key == "MLR_level") return 0.2;
    return 0.5;
}

namespace {

// A fair coin first: 0 adds, 1 subtracts a uniform 0..range-1.
std::int64_t RandomStep(std::int32_t range) {
    const bool add = RandomInt(2) == 0;
    const std::int64_t amount = RandomInt(range);
    return add ? amount : -amount;
}

}  // namespace

void MutateParams(TParamList& list, const std::string& ParamName, double Procent) {
    if (list.IndexOfKey(ParamName) < 0) return;
    const std::string text = list.Value(ParamName);
    if (text.empty()) return;

    if (text.find('.') != std::string::npos || text.find('E') != std::string::npos) {
        const std::optional<double> value = ParseReal(text);
        if (!value) return;
        list.SetValue(ParamName, Format("%.3g", {RandGauss(*value, Procent)}));
        return;
    }
    const std::optional<std::int32_t> parsed = ParseInt(text);
    if (!parsed) return;
    std::int64_t value = *parsed;
    value += RandomStep(static_cast<std::int32_t>(RoundHalfEven(static_cast<double>(value) * Procent)));
    value += RandomStep(2);
    list.SetValue(ParamName, Format("%d", {value}));
}

void MutateAllParams(TParamList& list, const std::vector<std::string>& keys, double step) {
    for (const std::string& key : keys)
        if (!key.empty()) MutateParams(list, key, step * FactoryStepFactor(key));
}

}  // namespace zelvan
