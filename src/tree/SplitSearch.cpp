#include "tree/SplitSearch.h"

#include <algorithm>
#include <cmath>

#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "tree/BuildParams.h"
#include "tree/ColumnValues.h"
#include "tree/NodeProcessing.h"

namespace zelvan {

namespace {

// The best cut of the sorted rows: rows 0..divideIdx form the less side.
struct TBestCut {
    double sum = kNoCutSum;
    std::int32_t divideIdx = -1;
};

// Scans the cuts between different neighbouring values; equal sums keep the
// earlier cut. The histograms live only in this frame, so the recursion into
// children that follows a final division does not carry them.
TBestCut FindBestCut(const TRecUzelDereva& node) {
    const std::vector<TSimpleVal>& data = node.data;
    const auto n = static_cast<std::int32_t>(data.size());
    TCutHistogramms hists;
    hists.Start(node.Histogramm);
    TBestCut best;
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        hists.MoveRowToLess(data[i]);
        if (data[i].val != data[i + 1].val) {
            const double sum = HistogrammImpurity(hists.HistLess) + HistogrammImpurity(hists.HistGreat);
            if (sum < best.sum) {
                best.sum = sum;
                best.divideIdx = i;
            }
        }
    }
    return best;
}

TCutSide DescribeSide(const THistogrammArray& hist, std::int32_t rows) {
    TCutSide side;
    side.rows = rows;
    side.cls = HistogrammMaxIdx(hist);
    side.clsCount = hist[side.cls];
    side.share = HistogrammShare(hist, side.cls);
    side.error = 1 - static_cast<double>(side.clsCount) / rows;
    return side;
}

void DivideAtCut(std::int32_t nodeIdx, std::int32_t divideIdx) {
    TCutSide less, great;
    {
        const TRecUzelDereva& node = Derevo[nodeIdx];
        const auto n = static_cast<std::int32_t>(node.data.size());
        TCutHistogramms hists;
        hists.Start(node.Histogramm);
        for (std::int32_t i = 0; i <= divideIdx; ++i) hists.MoveRowToLess(node.data[i]);
        less = DescribeSide(hists.HistLess, divideIdx + 1);
        great = DescribeSide(hists.HistGreat, n - 1 - divideIdx);
    }
    DivideNode(nodeIdx, divideIdx, less, great);
}

}  // namespace

double HistogrammImpurity(const THistogrammArray& hist) {
    const std::int32_t top = std::clamp(MaxClass, 0, static_cast<std::int32_t>(hist.size()) - 1);
    std::int64_t total = 0;
    for (std::int32_t k = 0; k <= top; ++k) total += hist[k];
    if (total == 0) return 0;
    const auto s = static_cast<double>(total);
    double sum = 0;
    for (std::int32_t k = 0; k <= top; ++k) {
        if (hist[k] > 0) {
            const auto h = static_cast<double>(hist[k]);
            sum += h * h / s;
        }
    }
    return -sum;
}

int CompareSimpleVal(const TSimpleVal& a, const TSimpleVal& b) {
    if (a.val < b.val) return -1;
    if (a.val > b.val) return 1;
    return 0;
}

void QuickSortVals(std::vector<TSimpleVal>& data, std::int32_t left, std::int32_t right) {
    if (left >= right) return;
    // Introsort: quicksort that cannot degrade. The order of equal values is
    // free, since cuts never fall between equal values.
    std::sort(data.begin() + left, data.begin() + right + 1,
              [](const TSimpleVal& a, const TSimpleVal& b) { return a.val < b.val; });
}

void SortNodeRows(std::vector<TSimpleVal>& data) {
    if (data.size() < 2) return;
    QuickSortVals(data, 0, static_cast<std::int32_t>(data.size()) - 1);
}

void DoDivide(std::int32_t nodeIdx, bool finalMode) {
    if (StopBuild.load()) return;
    TRecUzelDereva& node = Derevo[nodeIdx];
    std::vector<TSimpleVal>& data = node.data;
    const auto n = static_cast<std::int32_t>(data.size());
    SortNodeRows(data);
    if (n > 0) {
        node.StatMin = data.front().val;
        node.StatMax = data.back().val;
    }

    const TBestCut best = FindBestCut(node);
    const std::int32_t divideIdx = best.divideIdx;
    const double e = (n + best.sum) / n;
    node.memo += Format("Entrop %.3g. Divide at %d of %d (%.2g); ",
                        {e, divideIdx, n, static_cast<double>(divideIdx) / n});
    node.EntropyAfterDivide = e;
    // A single row has no cut and no spread; it is placed like the no-cut
    // case of two rows rather than dividing by zero.
    node.DividePoint = static_cast<double>(divideIdx) / std::max(n - 1, 1);
    node.ColumnTreshold = n > 0 ? data[divideIdx + 1].val : 0.0;
    node.Pravilo = node.PraviloPart1;
    node.Pravilo += FloatToStr(node.ColumnTreshold);

    if (finalMode) DivideAtCut(nodeIdx, divideIdx);
}

double EdgeTerm(double d) {
    if (d > 0.25 && d < 0.75) return 0;
    const double x = (std::abs(0.5 - d) - 0.25) * 4;
    return EdgePenalty * ((x * x) * (x * x));
}

double CandidateScore(const TRecUzelDereva& node) {
    const double e = node.EntropyAfterDivide;
    const double cost =
        std::sqrt(static_cast<double>(node.StatCount) / BigData->MaxIdx) * node.Time / TreeTimePress;
    return e + cost + EdgeTerm(node.DividePoint);
}

bool DoPorog(const TColumnSet& cur, std::int32_t nodeIdx, double& curRes, TColumnSet& bestSet,
             double& bestRes, double& bestEntrop) {
    TRecUzelDereva& node = Derevo[nodeIdx];
    if (node.data.size() > 300000) {
        WriteLog(Format("Обработка колонки %d %d %d ", {cur.Col1, cur.Col2, cur.Col3}), 0);
    }
    FillFromColumn(nodeIdx, cur);
    DoDivide(nodeIdx, false);
    if (StopBuild.load()) return false;
    const double e = node.EntropyAfterDivide;
    if (bestEntrop > e) bestEntrop = e;
    curRes = CandidateScore(node);
    if (curRes < bestRes) {
        bestRes = curRes;
        bestSet = cur;
        return true;
    }
    return false;
}

}  // namespace zelvan
