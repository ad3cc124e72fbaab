/*
 * Holds the parameter rows as text and turns them into the globals the tree builder reads. Text
 * enters by SetText, SetValue or InitialParamList and has no effect on a build until ApplyParams
 * parses, clamps and stores it. The apply also rewrites each row it stores in normal form, which
 * GrowLargeForFolds relies on when it compares rows with default texts.
 */
#include "app/ParamList.h"

#include <cmath>
#include <limits>

#include "base/IniFile.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "tree/BuildParams.h"

namespace zelvan {

namespace {

// Drops any fraction toward zero. The result must fit 32 bits, since the cast is undefined
// otherwise; here it only meets defaults and bounds of the parameter table.
std::int32_t AsInt(double value) { return static_cast<std::int32_t>(value); }

}  // namespace

std::string ParamDefaultText(const TBuildParam& param) {
    if (param.Kind() == TParamKind::Int) return Format("%d", {std::int64_t{AsInt(param.Default)}});
    return FloatToStr(param.Default);
}

// The first match wins. SetText can leave several rows with one key, and then the lookups,
// SetValue and DeleteKey all act on the first, while deleting it brings the next one into force.
int TParamList::IndexOfKey(std::string_view key) const {
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        if (SameName(Rows[i].Key, key)) return static_cast<int>(i);
    }
    return -1;
}

// An empty result can also mean a row with an empty value; IndexOfKey tells the two apart.
std::string TParamList::Value(std::string_view key) const {
    const int i = IndexOfKey(key);
    return i < 0 ? std::string() : Rows[static_cast<std::size_t>(i)].Value;
}

void TParamList::SetValue(std::string_view key, std::string value) {
    const int i = IndexOfKey(key);
    if (i < 0) {
        Rows.push_back(TRow{std::string(key), std::move(value)});
    } else {
        // The row keeps its place and the spelling of its key.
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
    // The old rows go first, so the text passed in must not be a view into them.
    Rows.clear();
    for (const std::string_view line : SplitLines(text)) {
        if (line.empty()) continue;
        // Only the first "=" splits, so "a=b=c" gives the key "a" with the value "b=c". Nothing is
        // trimmed.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            Rows.push_back(TRow{std::string(line), {}});
        } else {
            Rows.push_back(TRow{std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))});
        }
    }
}

// Rows are placed by FirstStartRow, not by table order, so each such number must be below
// kFirstStartRows and used once. Parameters with a negative number get no row.
TParamList InitialParamList() {
    TParamList list;
    list.Rows.resize(kFirstStartRows);
    for (const TBuildParam& param : BuildParamTable) {
        if (param.FirstStartRow >= 0)
            list.Rows[static_cast<std::size_t>(param.FirstStartRow)] = {std::string(param.Key),
                                                                        ParamDefaultText(param)};
    }
    return list;
}

// With bounds 1 and 100, "abc" and "-3" give 1 and "500" gives 100. Max is tested last and so wins
// if the bounds ever cross.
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

// Parameters are stored one by one, so a check that raises leaves the earlier ones in force, the
// later ones untouched and the modified mark as it was.
void ApplyParams(TParamList& list, const TParamCheck& check) {
    // The value is derived from MinTreeRatio below, so a row for it would have no say.
    list.DeleteKey("MinTreeRecords");
    for (const TBuildParam& param : BuildParamTable) {
        if (param.FirstStartRow == kOptionalRow && list.IndexOfKey(param.Key) < 0) {
            // Storing the default keeps a value from an earlier list from staying in force once
            // its row is gone.
            StoreBuildParam(param, param.Default);
            continue;
        }
        const double min = LowerBound(param);
        // A required key without a row reads as an empty text, so it ends at its lower bound and
        // not at its default.
        const std::string text = list.Value(param.Key);
        if (check) check(param, text, min);
        std::string normal;
        if (param.Kind() == TParamKind::Int) {
            std::int32_t value = 0;
            ParamIntRange(text, value, AsInt(min), normal, AsInt(param.Max));
            StoreBuildParam(param, value);
        } else {
            double value = 0;
            ParamFloatRange(text, value, normal, min, param.Max);
            StoreBuildParam(param, value);
        }
        // The minimum node size follows the ratio at once.
        if (param.Global.Real == &MinTreeRatio) CalcMinTreeRecords();
        list.SetValue(param.Key, std::move(normal));
    }
    list.Modified = false;
}

// 1000 rows at 0.01 give 10 + 1 = 11. Halves round to even, so 250 rows at 0.01 give 2.5, then 2,
// then 3.
std::int32_t MinTreeRecordsFor(std::size_t rows, double ratio) {
    if (rows <= 1) return 1;
    const double records = RoundHalfEven(static_cast<double>(rows) * ratio) + 1;
    // A ratio that is no number or a count beyond the integer range counts as failed.
    if (!(records >= 1 && records <= std::numeric_limits<std::int32_t>::max())) return 1;
    return static_cast<std::int32_t>(records);
}

// The result is a snapshot: it does not follow a later change of table or ratio until this is
// called again.
void CalcMinTreeRecords() {
    MinTreeRecords = BigData ? MinTreeRecordsFor(BigData->MainArr.size(), MinTreeRatio) : 1;
}

std::string GrowLargeForFolds(TParamList& list, const std::function<bool(std::string_view key)>& given) {
    static constexpr std::pair<std::string_view, std::string_view> kLarge[] = {
        {"AbsMinTreeRecords", "1"}, {"MinTreeRatio", "1E-7"}, {"MinError", "1E-7"}};
    std::string changed;
    for (const auto& [key, value] : kLarge) {
        // The comparison is by text, so the rows should be in normal form: a default typed with an
        // extra trailing zero would count as the user's own value and stay.
        if (given(key) || list.Value(key) != ParamDefaultText(BuildParam(key))) continue;
        list.SetValue(key, std::string(value));
        changed += (changed.empty() ? "" : ", ") + std::string(key) + "=" + std::string(value);
    }
    return changed;
}

void GrowLargeWithFolds(TParamList& list, const std::function<bool(std::string_view key)>& given) {
    const std::string changed = GrowLargeForFolds(list, given);
    // An empty text means no row changed, so the globals in force still hold and no apply is
    // needed.
    if (changed.empty()) return;
    ApplyParams(list);
    WriteLog("С кросс-проверкой дерево растёт до конца: " + changed, 3);
}

}  // namespace zelvan
