#pragma once

// The build parameters: one table of every row of the parameter list (key,
// the global it sets, which gives its kind, default, bounds and place in the
// first-start list), the globals the build reads, named after their keys,
// and a reset to the defaults. The apply ("Применить", the factory) writes the globals on
// the window's thread while build threads may be reading them, so every one
// is atomic.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace zelvan {

// Declared first so that the table can name them; defined below, with the
// table's defaults.
extern std::atomic<std::int32_t> AbsMinTreeRecords;
extern std::atomic<double> MinTreeRatio;
extern std::atomic<double> MinError;
extern std::atomic<double> TreeTimePress;
extern std::atomic<double> EdgePenalty;
extern std::atomic<std::int32_t> Deep;
extern std::atomic<std::int32_t> FastDeep;
extern std::atomic<std::int32_t> MLR_use;
extern std::atomic<std::int32_t> MLR_min_coll;
extern std::atomic<std::int32_t> MLR_max_coll;
extern std::atomic<std::int32_t> MLR_level;
extern std::atomic<std::int32_t> MLR_smart;
extern std::atomic<std::int32_t> CostOncePerPath;

enum class TParamKind { Int, Real };

// A row that the first apply appends when it is missing.
inline constexpr int kAppendedRow = -1;
// A row that is only in the list when the user puts it there: missing, the
// parameter has its default and the list stays as it is, so lists and
// exports made before the parameter existed come out unchanged.
inline constexpr int kOptionalRow = -2;

// Lower bounds that depend on a parameter stored earlier in the same apply.
enum class TParamLowerBound {
    Fixed,
    ThreeTimesMinColl,  // 3 x MLR_min_coll
    ByMLRUse,           // 1 when MLR_use > 0, else -1
};

// The global a parameter sets; its type gives the parameter's kind. Made
// from the global itself, so a table row just names it.
struct TParamGlobal {
    constexpr TParamGlobal(std::atomic<std::int32_t>& value) : Kind(TParamKind::Int), Int(&value) {}
    constexpr TParamGlobal(std::atomic<double>& value) : Kind(TParamKind::Real), Real(&value) {}

    TParamKind Kind;
    std::atomic<std::int32_t>* Int = nullptr;
    std::atomic<double>* Real = nullptr;
};

struct TBuildParam {
    std::string_view Key;
    TParamGlobal Global;
    double Default;
    double Min;  // when LowerRule is Fixed
    double Max;
    TParamLowerBound LowerRule;
    // Row of the parameter in the list of the first start, or one of the two
    // kinds of row below.
    int FirstStartRow;

    constexpr TParamKind Kind() const { return Global.Kind; }
};

// Every parameter in the order the apply handles them; the order matters
// because later bounds come from values stored before.
inline constexpr std::array<TBuildParam, 13> BuildParamTable{{
    {"MinTreeRatio", MinTreeRatio, 0.001, 1e-7, 0.05, TParamLowerBound::Fixed, 1},
    {"AbsMinTreeRecords", AbsMinTreeRecords, 18, 1, 8000, TParamLowerBound::Fixed, 0},
    {"MinError", MinError, 0.005, 1e-7, 0.45, TParamLowerBound::Fixed, 2},
    {"TreeTimePress", TreeTimePress, 400, 1, 900000, TParamLowerBound::Fixed, 3},
    {"EdgePenalty", EdgePenalty, 0.1, 1e-8, 0.3, TParamLowerBound::Fixed, 4},
    {"MLR_use", MLR_use, 0, 0, 1, TParamLowerBound::Fixed, kAppendedRow},
    {"MLR_min_coll", MLR_min_coll, 40, 40, 10000000, TParamLowerBound::Fixed, kAppendedRow},
    {"MLR_max_coll", MLR_max_coll, 120, 0, 100000000, TParamLowerBound::ThreeTimesMinColl, kAppendedRow},
    {"MLR_level", MLR_level, 3, 3, 1000, TParamLowerBound::Fixed, kAppendedRow},
    {"MLR_smart", MLR_smart, 30, 30, 1000, TParamLowerBound::Fixed, kAppendedRow},
    {"Deep", Deep, -1, -1, 4, TParamLowerBound::Fixed, 5},
    {"FastDeep", FastDeep, 10, 0, 1000, TParamLowerBound::ByMLRUse, 6},
    {"CostOncePerPath", CostOncePerPath, 0, 0, 1, TParamLowerBound::Fixed, kOptionalRow},
}};

// Rows of the first-start list.
inline constexpr int kFirstStartRows = 7;

// The table's entry of a key (exact spelling).
constexpr const TBuildParam& BuildParam(std::string_view key) {
    for (const TBuildParam& param : BuildParamTable)
        if (param.Key == key) return param;
    throw std::invalid_argument("no build parameter of that key");
}

static_assert(
    [] {
        for (int row = 0; row < kFirstStartRows; ++row)
            if (std::count_if(BuildParamTable.begin(), BuildParamTable.end(),
                              [row](const TBuildParam& p) { return p.FirstStartRow == row; }) != 1)
                return false;
        return std::all_of(BuildParamTable.begin(), BuildParamTable.end(),
                           [](const TBuildParam& p) { return p.FirstStartRow < kFirstStartRows; });
    }(),
    "the first-start list has each of its rows once");

constexpr std::int32_t IntDefault(std::string_view key) {
    return static_cast<std::int32_t>(BuildParam(key).Default);
}
constexpr double RealDefault(std::string_view key) { return BuildParam(key).Default; }

inline constinit std::atomic<std::int32_t> AbsMinTreeRecords{IntDefault("AbsMinTreeRecords")};
inline constinit std::atomic<double> MinTreeRatio{RealDefault("MinTreeRatio")};
// Derived from MinTreeRatio and the loaded row count; never a list row.
inline constinit std::atomic<std::int32_t> MinTreeRecords{1};
inline constinit std::atomic<double> MinError{RealDefault("MinError")};
inline constinit std::atomic<double> TreeTimePress{RealDefault("TreeTimePress")};
inline constinit std::atomic<double> EdgePenalty{RealDefault("EdgePenalty")};
inline constinit std::atomic<std::int32_t> Deep{IntDefault("Deep")};
inline constinit std::atomic<std::int32_t> FastDeep{IntDefault("FastDeep")};
inline constinit std::atomic<std::int32_t> MLR_use{IntDefault("MLR_use")};
inline constinit std::atomic<std::int32_t> MLR_min_coll{IntDefault("MLR_min_coll")};
inline constinit std::atomic<std::int32_t> MLR_max_coll{IntDefault("MLR_max_coll")};
inline constinit std::atomic<std::int32_t> MLR_level{IntDefault("MLR_level")};
inline constinit std::atomic<std::int32_t> MLR_smart{IntDefault("MLR_smart")};
// 1: a row pays for each column once (see TPaidColumns); 0: for every read.
inline constinit std::atomic<std::int32_t> CostOncePerPath{IntDefault("CostOncePerPath")};

// Stores a value already clamped into the parameter's range; an Int
// parameter takes it as a whole number.
inline void StoreBuildParam(const TBuildParam& param, double value) {
    if (param.Kind() == TParamKind::Int)
        param.Global.Int->store(static_cast<std::int32_t>(value));
    else
        param.Global.Real->store(value);
}

// The lower bound in force, read from the parameters stored so far.
inline double LowerBound(const TBuildParam& param) {
    switch (param.LowerRule) {
        case TParamLowerBound::ThreeTimesMinColl:
            return 3.0 * MLR_min_coll.load();
        case TParamLowerBound::ByMLRUse:
            return MLR_use.load() > 0 ? 1 : -1;
        case TParamLowerBound::Fixed:
            break;
    }
    return param.Min;
}

// Every parameter back to its default and MinTreeRecords to 1: the values of
// the first start, after its first apply and before any load.
inline void ResetBuildParams() {
    for (const TBuildParam& param : BuildParamTable) StoreBuildParam(param, param.Default);
    MinTreeRecords = 1;
}

}  // namespace zelvan
