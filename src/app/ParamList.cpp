#include "app/ParamList.h"

#include <cmath>
#include <limits>

#include "base/NumberText.h"
#include "base/Utf16.h"
#include "data/BigDataUnit.h"
#include "tree/BuildParams.h"

namespace zelvan {

namespace {

bool SameKey(std::string_view a, std::string_view b) {
    return a == b || LowerCaseText(std::string(a)) == LowerCaseText(std::string(b));
}

std::int32_t AsInt(double value) { return static_cast<std::int32_t>(value); }

}  // namespace

const std::array<TParamKey, 12> ParamKeys{{
    {"MinTreeRatio", TParamKind::Real, 1e-7, 0.05, TParamLowerBound::Fixed,
     [](double v) {
         MinTreeRatio = v;
         CalcMinTreeRecords();
     }},
    {"AbsMinTreeRecords", TParamKind::Int, 1, 8000, TParamLowerBound::Fixed,
     [](double v) { AbsMinTreeRecords = AsInt(v); }},
    {"MinError", TParamKind::Real, 1e-7, 0.45, TParamLowerBound::Fixed, [](double v) { MinError = v; }},
    {"TreeTimePress", TParamKind::Real, 1, 900000, TParamLowerBound::Fixed,
     [](double v) { TreeTimePress = v; }},
    {"EdgePenalty", TParamKind::Real, 1e-8, 0.3, TParamLowerBound::Fixed, [](double v) { EdgePenalty = v; }},
    {"MLR_use", TParamKind::Int, 0, 1, TParamLowerBound::Fixed, [](double v) { MLR_use = AsInt(v); }},
    {"MLR_min_coll", TParamKind::Int, 40, 10000000, TParamLowerBound::Fixed,
     [](double v) { MLR_min_coll = AsInt(v); }},
    {"MLR_max_coll", TParamKind::Int, 0, 100000000, TParamLowerBound::ThreeTimesMinColl,
     [](double v) { MLR_max_coll = AsInt(v); }},
    {"MLR_level", TParamKind::Int, 3, 1000, TParamLowerBound::Fixed, [](double v) { MLR_level = AsInt(v); }},
    {"MLR_smart", TParamKind::Int, 30, 1000, TParamLowerBound::Fixed, [](double v) { MLR_smart = AsInt(v); }},
    {"Deep", TParamKind::Int, -1, 4, TParamLowerBound::Fixed, [](double v) { Deep = AsInt(v); }},
    {"FastDeep", TParamKind::Int, 0, 1000, TParamLowerBound::ByMLRUse, [](double v) { FastDeep = AsInt(v); }},
}};

int TParamList::IndexOfKey(std::string_view key) const {
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        if (SameKey(Rows[i].Key, key)) return static_cast<int>(i);
    }
    return -1;
}

std::string TParamList::Value(std::string_view key) const {
    const int i = IndexOfKey(key);
    return i < 0 ? std::string() : Rows[static_cast<std::size_t>(i)].Value;
}

void TParamList::SetValue(std::string_view key, std::string value) {
    const int i = IndexOfKey(key);
    if (i < 0) {
        Rows.push_back(TRow{std::string(key), std::move(value)});
    } else {
        Rows[static_cast<std::size_t>(i)].Value = std::move(value);
    }
}

void TParamList::DeleteKey(std::string_view key) {
    const int i = IndexOfKey(key);
    if (i >= 0) Rows.erase(Rows.begin() + i);
}

std::string TParamList::Text() const {
    std::string out;
    for (const TRow& row : Rows) out.append(row.Key).append("=").append(row.Value).append("\r\n");
    return out;
}

void TParamList::SetText(std::string_view text) {
    Rows.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Lines end in CR LF, LF or CR alone.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
        if (line.empty()) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            Rows.push_back(TRow{std::string(line), {}});
        } else {
            Rows.push_back(TRow{std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))});
        }
    }
}

TParamList InitialParamList() {
    TParamList list;
    list.Rows = {{"AbsMinTreeRecords", "18"}, {"MinTreeRatio", "0.001"}, {"MinError", "0.005"},
                 {"TreeTimePress", "400"},    {"EdgePenalty", "0.1"},    {"Deep", "-1"},
                 {"FastDeep", "10"}};
    return list;
}

void ParamIntRange(const std::string& Text, std::int32_t& Out, std::int32_t Min, std::string& OutText,
                   std::int32_t Max) {
    std::int32_t value = ParseInt(Text).value_or(Min);
    if (value < Min) value = Min;
    if (value > Max) value = Max;
    Out = value;
    OutText = Format("%d", {std::int64_t{value}});
}

void ParamFloatRange(const std::string& Text, double& Out, std::string& OutText, double Min, double Max) {
    // Number text is locale-free throughout the program, so there is no
    // decimal separator to set here.
    double value = ParseReal(Text).value_or(Min);
    if (value < Min) value = Min;
    if (value > Max) value = Max;
    Out = value;
    OutText = FloatToStr(value);
}

void ApplyParams(TParamList& list) {
    list.DeleteKey("MinTreeRecords");
    for (const TParamKey& param : ParamKeys) {
        double min = param.Min;
        if (param.LowerRule == TParamLowerBound::ThreeTimesMinColl) min = 3.0 * MLR_min_coll;
        if (param.LowerRule == TParamLowerBound::ByMLRUse) min = MLR_use > 0 ? 1 : -1;
        const std::string text = list.Value(param.Key);
        std::string normal;
        if (param.Kind == TParamKind::Int) {
            std::int32_t value = 0;
            ParamIntRange(text, value, AsInt(min), normal, AsInt(param.Max));
            param.Store(value);
        } else {
            double value = 0;
            ParamFloatRange(text, value, normal, min, param.Max);
            param.Store(value);
        }
        list.SetValue(param.Key, std::move(normal));
    }
    list.Modified = false;
}

std::int32_t MinTreeRecordsFor(std::size_t rows, double ratio) {
    if (rows <= 1) return 1;
    const double records = RoundHalfEven(static_cast<double>(rows) * ratio) + 1;
    // A ratio that is no number or a count beyond the integer range counts as failed.
    if (!(records >= 1 && records <= std::numeric_limits<std::int32_t>::max())) return 1;
    return static_cast<std::int32_t>(records);
}

void CalcMinTreeRecords() {
    MinTreeRecords = BigData ? MinTreeRecordsFor(BigData->MainArr.size(), MinTreeRatio) : 1;
}

}  // namespace zelvan
