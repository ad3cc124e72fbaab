#include "tree/ColumnValues.h"

#include <bit>
#include <cmath>
#include <string>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "data/BigDataUnit.h"

namespace zelvan {

namespace {

void CheckColumn(const TBigData& table, std::int32_t col) {
    if (col < 0 || col > table.ColLearn) {
        throw EArgumentError(Format("Column %d (not in range 0..%d)", {col, table.ColLearn}));
    }
}

// One pass over the node's rows: the value from `value`, the class and its
// histogram bin. The kind of value is a template argument so the loop body
// has no branch on it.
constexpr std::size_t kPrefetchAhead = 16;

template <class ValueFn>
void FillRows(TRecUzelDereva& node, const TBigData& table, int prefetchCol, ValueFn value) {
    const TBigFloatArr& rows = table.MainArr;
    const int classCol = table.ColLearn + 1;
    THistogrammArray& hist = node.Histogramm;
    hist.fill(0);
    TNodeRows& data = node.data;
    const std::size_t n = data.size();
    for (std::size_t k = 0; k < n; ++k) {
        // Rows are visited in the order of the last sort, all over memory:
        // ask for later rows early so their misses overlap.
        if (k + kPrefetchAhead < n) {
            const float* ahead = rows[static_cast<std::size_t>(data[k + kPrefetchAhead].idx)];
            __builtin_prefetch(ahead + prefetchCol);
            __builtin_prefetch(ahead + classCol);
        }
        TSimpleVal& r = data[k];
        const float* row = rows[static_cast<std::size_t>(r.idx)];
        r.val = value(row);
        const float cls = std::nearbyint(row[classCol]);
        if (!(cls >= 0.0f && cls <= 255.0f)) {
            throw EArgumentError(Format("Class %g of row %d (not in range 0..255)",
                                        {static_cast<double>(row[classCol]), r.idx}));
        }
        r.Res1 = static_cast<std::int32_t>(cls);
        ++hist[r.Res1];
    }
}

void FillRegression(TRecUzelDereva& node, const TBigData& table, const TColumnSet& set) {
    const std::vector<std::int32_t>& cols = set.Mcols;
    const std::vector<double>& koeff = set.Mkoeff;
    if (koeff.size() != cols.size() + 1) {
        throw EArgumentError(
            Format("Mkoeff holds %d values for %d columns",
                   {static_cast<std::int64_t>(koeff.size()), static_cast<std::int64_t>(cols.size())}));
    }
    node.Histogramm.fill(0);
    node.PraviloPart1.clear();
    node.memo.clear();
    node.Time = 1;
    for (std::int32_t col : cols) {
        CheckColumn(table, col);
        node.Time += table.WeightArr[col];
    }
    const double constant = koeff.back();
    std::string text;
    for (std::size_t k = 0; k < cols.size(); ++k) {
        text += FloatToStr(koeff[k]);
        text += '*';
        text += table.Header[cols[k]];
        text += '+';
    }
    text += FloatToStr(constant);
    text += " < ";
    // A negative coefficient after "+" reads as a plain minus.
    std::string& out = node.PraviloPart1;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (text[pos] == '+' && pos + 1 < text.size() && text[pos + 1] == '-') continue;
        out += text[pos];
    }

    const std::size_t last = cols.size() - 1;
    FillRows(node, table, cols.back(), [&](const float* row) {
        double v = 0;
        for (std::size_t k = last + 1; k-- > 0;) v += static_cast<double>(row[cols[k]]) * koeff[k];
        return v + constant;
    });
}

void FillColumns(TRecUzelDereva& node, const TBigData& table, const TColumnSet& set) {
    node.PraviloPart1.clear();
    node.memo.clear();
    const std::int32_t c1 = set.Col1, c2 = set.Col2, c3 = set.Col3;
    const std::vector<std::string>& names = table.Header;
    CheckColumn(table, c1);
    // An unknown operation still gets its cost before it is refused.
    const bool known = set.Operacija >= -1 && set.Operacija <= 1;
    const bool pair = set.Operacija != -1 && (known || c2 >= 0);
    if (pair) CheckColumn(table, c2);
    const bool triple = pair && c3 >= 0;
    if (triple) CheckColumn(table, c3);

    node.Time = table.WeightArr[c1];
    if (pair) node.Time += table.WeightArr[c2];
    if (triple) node.Time += table.WeightArr[c3];

    std::string& text = node.PraviloPart1;
    switch (set.Operacija) {
        case -1:
            text = names[c1] + "<";
            break;
        case 0:
            text = triple ? names[c3] + "*" + names[c1] + "*" + names[c2] + "<"
                          : names[c1] + "*" + names[c2] + "<";
            break;
        case 1:
            text = (triple ? names[c3] + "+" : std::string()) + names[c1] + "/(0.01+abs(" + names[c2] + "))<";
            break;
        default:
            break;
    }
    if (!known) {
        throw EArgumentError(Format("Operacija = %d (not in range -1..1)", {set.Operacija}));
    }

    // Values are computed in double from the stored single-precision inputs.
    auto x = [](const float* row, std::int32_t col) { return static_cast<double>(row[col]); };
    if (set.Operacija == -1) {
        FillRows(node, table, c1, [&](const float* row) { return x(row, c1); });
    } else if (set.Operacija == 0 && !triple) {
        FillRows(node, table, c1, [&](const float* row) { return x(row, c1) * x(row, c2); });
    } else if (set.Operacija == 0) {
        FillRows(node, table, c1, [&](const float* row) { return x(row, c1) * x(row, c2) * x(row, c3); });
    } else if (!triple) {
        FillRows(node, table, c1,
                 [&](const float* row) { return x(row, c1) / (std::abs(x(row, c2)) + 0.01); });
    } else {
        FillRows(node, table, c1,
                 [&](const float* row) { return x(row, c1) / (std::abs(x(row, c2)) + 0.01) + x(row, c3); });
    }
}

}  // namespace

void FillFromColumn(std::int32_t nodeIdx, const TColumnSet& set) { FillNodeValues(Derevo[nodeIdx], set); }

void FillNodeValues(TRecUzelDereva& node, const TColumnSet& set) {
    const TBigData& table = *BigData;
    if (IsRegressionSet(set)) {
        FillRegression(node, table, set);
    } else {
        FillColumns(node, table, set);
    }
    CalcNodeStat(node);
}

namespace {

inline std::uint64_t ColumnKey(float value, std::int32_t cls) {
    const auto u = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t order = (u >> 31) != 0 ? ~u : (u | 0x80000000u);
    return (static_cast<std::uint64_t>(order) << 32) | static_cast<std::uint32_t>(cls);
}

}  // namespace

std::int32_t FillColumnKeys(const TRecUzelDereva& node, std::int32_t col, bool classesKnown,
                            std::uint64_t* keys, THistogrammArray& hist) {
    const TBigData& table = *BigData;
    CheckColumn(table, col);
    const TBigFloatArr& rows = table.MainArr;
    const int classCol = table.ColLearn + 1;
    hist.fill(0);
    const std::size_t n = node.data.size();
    const TSimpleVal* data = node.data.data();
    if (classesKnown) {
        for (std::size_t k = 0; k < n; ++k) {
            // Rows in table order read the table front to back; in any other
            // order the prefetch overlaps the misses.
            if (k + kPrefetchAhead < n)
                __builtin_prefetch(rows[static_cast<std::size_t>(data[k + kPrefetchAhead].idx)] + col);
            const std::int32_t c = data[k].Res1;
            ++hist[c];
            keys[k] = ColumnKey(rows[static_cast<std::size_t>(data[k].idx)][col], c);
        }
        return table.WeightArr[col];
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (k + kPrefetchAhead < n) {
            const float* ahead = rows[static_cast<std::size_t>(data[k + kPrefetchAhead].idx)];
            __builtin_prefetch(ahead + col);
            __builtin_prefetch(ahead + classCol);
        }
        const float* row = rows[static_cast<std::size_t>(data[k].idx)];
        const float cls = std::nearbyint(row[classCol]);
        if (!(cls >= 0.0f && cls <= 255.0f)) {
            throw EArgumentError(Format("Class %g of row %d (not in range 0..255)",
                                        {static_cast<double>(row[classCol]), data[k].idx}));
        }
        const auto c = static_cast<std::int32_t>(cls);
        ++hist[c];
        keys[k] = ColumnKey(row[col], c);
    }
    return table.WeightArr[col];
}

bool FillNodeClasses(TRecUzelDereva& node) {
    const TBigFloatArr& rows = BigData->MainArr;
    const int classCol = BigData->ColLearn + 1;
    for (TSimpleVal& r : node.data) {
        const float cls = std::nearbyint(rows[static_cast<std::size_t>(r.idx)][classCol]);
        if (!(cls >= 0.0f && cls <= 255.0f)) return false;
        r.Res1 = static_cast<std::int32_t>(cls);
    }
    return true;
}

bool NodeClassesValid(const TRecUzelDereva& node) {
    const TBigFloatArr& rows = BigData->MainArr;
    const int classCol = BigData->ColLearn + 1;
    for (const TSimpleVal& r : node.data) {
        const float cls = std::nearbyint(rows[static_cast<std::size_t>(r.idx)][classCol]);
        if (!(cls >= 0.0f && cls <= 255.0f)) return false;
    }
    return true;
}

void CalcNodeStat(std::int32_t nodeIdx) { CalcNodeStat(Derevo[nodeIdx]); }

void CalcNodeStat(TRecUzelDereva& node) {
    const auto n = static_cast<std::int32_t>(node.data.size());
    node.StatCount = n;
    double entropy = 0;
    std::int64_t classSum = 0;
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(node.Histogramm.size()); ++k) {
        const std::int32_t h = node.Histogramm[k];
        if (h > 0 && n > 0) {
            const double p = static_cast<double>(h) / n;
            entropy += -p * std::log(p);
        }
        classSum += static_cast<std::int64_t>(k) * h;
    }
    node.StatEntropy = entropy;
    // An empty node (never made by a build) gets mean 0 rather than 0/0.
    node.StatMean = n > 0 ? static_cast<double>(classSum) / n : 0.0;
}

}  // namespace zelvan
