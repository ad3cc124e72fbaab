#include "tree/SplitSearch.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/CpuCaches.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "tree/ColumnValues.h"

namespace zelvan {

namespace {

// Out of line for the same reason as DescribeCut.
[[gnu::noinline]] TBestCut FindBestCut(const TRecUzelDereva& node) {
    return ScanCuts(TNodeRowsView{node.data.data()}, static_cast<std::int32_t>(node.data.size()),
                    node.Histogramm);
}

// What the best cut of n rows in the order of their values tells of the
// node: the memo note, EntropyAfterDivide, DividePoint, and the rule, whose
// threshold (ColumnTreshold) is `above`, the value of the first row past
// the cut.
void NoteCut(TRecUzelDereva& node, const TBestCut& best, std::int32_t n, double above) {
    const std::int32_t divideIdx = best.divideIdx;
    const double e = (n + best.sum) / n;
    node.memo += Format("Entrop %.3g. Divide at %d of %d (%.2g); ",
                        {e, divideIdx, n, static_cast<double>(divideIdx) / n});
    node.EntropyAfterDivide = e;
    // A single row has no cut and no spread; it is placed like the no-cut
    // case of two rows rather than dividing by zero.
    node.DividePoint = static_cast<double>(divideIdx) / std::max(n - 1, 1);
    // Only a node without a cut can meet a value that is not finite here; its
    // two branches answer alike, so any finite threshold serves its rule.
    node.ColumnTreshold = std::isfinite(above) ? above : 0.0;
    node.Pravilo = node.PraviloPart1;
    node.Pravilo += FloatToStrBelow(node.ColumnTreshold);
}

}  // namespace

std::int32_t DoDivide(std::int32_t nodeIdx) {
    if (BuildStopping()) return -1;
    return CutNodeRows(Derevo[nodeIdx]);
}

// Kept out of line: the children are processed below the division, one frame
// per tree level, and the histograms must not sit in each of those frames.
[[gnu::noinline]] TNodeCut DescribeCut(const TRecUzelDereva& node, std::int32_t divideIdx) {
    const TSimpleVal* rows = node.data.data();
    return DescribeCutOf(node.Histogramm, static_cast<std::int32_t>(node.data.size()), divideIdx,
                         [rows](std::int32_t i) { return rows[i].Res1; });
}

std::int32_t CutNodeRows(TRecUzelDereva& node) {
    TNodeRows& data = node.data;
    const auto n = static_cast<std::int32_t>(data.size());
    SortNodeRows(data);
    if (n > 0) {
        node.StatMin = data.front().val;
        node.StatMax = data.back().val;
    }
    const TBestCut best = FindBestCut(node);
    NoteCut(node, best, n, n > 0 ? data[best.divideIdx + 1].val : 0.0);
    return best.divideIdx;
}

double CandidateScore(const TRecUzelDereva& node) {
    return CandidateScore(node.EntropyAfterDivide, node.StatCount, node.Time, node.DividePoint);
}

namespace {

// The score of a cut found in n sorted rows, as CutNodeRows and
// CandidateScore compute it for the node itself.
void ScoreBestCut(const TSplitScore& terms, const TBestCut& best, std::int32_t n, std::int32_t time,
                  double& score, double& entrop) {
    const double e = (n + best.sum) / n;
    const double dividePoint = static_cast<double>(best.divideIdx) / std::max(n - 1, 1);
    entrop = e;
    score = terms.Of(e, n, time, dividePoint);
}

}  // namespace

bool ScoreColumnCandidate(const TRecUzelDereva& node, std::int32_t col, bool classesKnown, double& score,
                          double& entrop) {
    TCandidateScore outcome;
    if (!ScoreColumnCandidates(node, &col, 1, classesKnown, &outcome)) return false;
    score = outcome.score;
    entrop = outcome.entrop;
    return true;
}

std::size_t ColumnGroupSize(std::size_t rows, std::size_t columns, std::size_t budget) {
    const std::size_t perColumn = std::max<std::size_t>(rows, 1) * sizeof(std::uint32_t);
    const std::size_t most = std::clamp<std::size_t>(budget / perColumn, 1, kMaxColumnGroup);
    const std::size_t groups = std::max<std::size_t>((columns + most - 1) / most, 1);
    return std::max<std::size_t>((columns + groups - 1) / groups, 1);
}

std::size_t ColumnGroupBudget(unsigned sharers) {
    const TBigFloatArr& table = BigData->MainArr;
    const std::size_t values = table.size() * static_cast<std::size_t>(table.Width()) * sizeof(float);
    return std::max(values / 4 / std::max(sharers, 1u), Level2CacheBytes());
}

namespace {

// A column's rows as the sort of its keys starts from: each row's order key
// (ValueOrderKey of its float value) joined, when the sort's first pass moves
// it, to tag(i) (the class, and maybe the table row, as TSortedItem has
// them) as one 8-byte item, the key in the high half. So the fill writes 4
// bytes a row and column.
template <class TagFn>
struct TColumnKeys {
    const std::uint32_t* keys;
    TagFn tag;
    std::uint32_t Key(std::size_t i) const { return keys[i]; }
    std::uint64_t Item(std::size_t i) const { return (std::uint64_t{keys[i]} << 32) | tag(i); }
};

// Sorts a column's n rows into items by their keys. `a` and `b` hold n items
// each; returns the one with the sorted items.
template <class TagFn>
const std::uint64_t* SortColumnRows(const std::uint32_t* keys, TagFn tag, std::size_t n, std::uint64_t* a,
                                    std::uint64_t* b) {
    const TColumnKeys<TagFn> column{keys, tag};
    if (n >= kRadixSortMin) {
        const std::uint64_t* sorted = RadixSortItems<32>(
            column, n, [](std::uint64_t item) { return item >> 32; }, a, b);
        if (sorted != nullptr) return sorted;
        // Every key the same: the rows are in order as they are.
    }
    for (std::size_t i = 0; i < n; ++i) a[i] = column.Item(i);
    // Equal keys may fall in any order: no cut falls between equal values.
    if (n < kRadixSortMin) std::sort(a, a + n);
    return a;
}

// The score and impurity of a single column from its n rows in order, as
// `View` shows them.
template <class View>
TCandidateScore ScoreInOrder(const TSplitScore& terms, const View& rows, std::size_t n, std::int32_t time,
                             const THistogrammArray& hist) {
    TCandidateScore outcome;
    const auto count = static_cast<std::int32_t>(n);
    ScoreBestCut(terms, ScanCuts(rows, count, hist), count, time, outcome.score, outcome.entrop);
    return outcome;
}

// Keys of one column a cache line and more past the one before, so that the
// fill's writes to the columns of a row do not fall into one cache set.
std::size_t ColumnStride(std::size_t rows) {
    constexpr std::size_t kLineKeys = 64 / sizeof(std::uint32_t);
    return (rows + kLineKeys - 1) / kLineKeys * kLineKeys + kLineKeys;
}

// How PackExpressionItems packed a candidate's rows.
struct TExpressionItems {
    std::uint64_t windowBits = 0;  // the bits of an item that hold the window
    bool exact = false;            // equal windows are equal values
};

// Turns the order keys of n rows into the items the expression's sort moves:
// a window of `widest` bits of each key, at most 32 (fewer in a node of more
// than 2^24 rows), at the top, its position k below it and its class in the
// lowest byte. The
// window starts at the highest bit in which any two keys differ; the bits
// above it are the same in every key, so items in window order are in the
// keys' order but where windows are equal. A window holding every bit in
// which keys differ (values with few significant digits, say) is exact.
TExpressionItems PackExpressionItems(const TOrderKeysSpan& span, std::size_t n, int widest,
                                     const std::uint8_t* classes, std::uint64_t* keys) {
    const int positionBits = n > 1 ? static_cast<int>(std::bit_width(n - 1)) : 0;
    const int width = std::min(widest, 56 - std::max(positionBits, 24));
    const std::uint64_t differ = span.allOnes ^ span.anyOnes;
    const int shift = std::max(0, static_cast<int>(std::bit_width(differ)) - width);
    const std::uint64_t windowMask = (std::uint64_t{1} << width) - 1;
    for (std::size_t k = 0; k < n; ++k) {
        keys[k] = (((keys[k] >> shift) & windowMask) << (64 - width)) | (std::uint64_t{k} << 8) | classes[k];
    }
    return {~std::uint64_t{0} << (64 - width), (differ & ((std::uint64_t{1} << shift) - 1)) == 0};
}

// Puts each run of items whose windows agree in order by the values' whole
// keys, and notes in cutInRun, for every position inside a run but its
// last, whether a cut may fall after it.
void SortRunsByWholeKey(std::uint64_t* items, std::size_t size, const double* values,
                        std::uint64_t windowBits, std::uint8_t* cutInRun) {
    const auto value = [&](std::uint64_t item) { return values[(item & ~windowBits) >> 8]; };
    const auto key = [&](std::uint64_t item) { return ValueOrderKey(value(item) + 0.0); };
    for (std::size_t begin = 0; begin < size;) {
        std::size_t end = begin + 1;
        while (end < size && ((items[end] ^ items[begin]) & windowBits) == 0) ++end;
        if (end - begin > 1) {
            bool inOrder = true;
            for (std::size_t i = begin + 1; i < end && inOrder; ++i)
                inOrder = key(items[i - 1]) <= key(items[i]);
            if (!inOrder) {
                std::sort(items + begin, items + end,
                          [&](std::uint64_t a, std::uint64_t b) { return key(a) < key(b); });
            }
            for (std::size_t i = begin; i + 1 < end; ++i)
                cutInRun[i] = CutAllowedBetween(value(items[i]), value(items[i + 1])) ? 1 : 0;
        }
        begin = end;
    }
}

bool ScoreExpressionCandidate(const TNodeColumns& columns, const TColumnSet& set, double& score,
                              double& entrop) {
    const std::int32_t time = ExpressionCost(set, *BigData, columns.Node().Paid);
    const std::size_t size = columns.Rows();
    const auto n = static_cast<std::int32_t>(size);
    const std::size_t rows = std::max<std::size_t>(size, 1);
    // Items and their second buffer, the values and the cuts inside runs:
    // 25 bytes a row of the thread's scratch.
    const TSearchScratch scratch(rows * (3 * sizeof(std::uint64_t) + 1));
    auto* items = static_cast<std::uint64_t*>(scratch.Data());
    std::uint64_t* other = items + rows;
    auto* values = reinterpret_cast<double*>(other + rows);
    auto* cutInRun = reinterpret_cast<std::uint8_t*>(values + rows);
    const TOrderKeysSpan span = FillExpressionOrderKeys(columns, set, values, items);
    if (BuildStopping()) return false;
    // Sorted on the windows by radix: a window of 32 bits in three passes of
    // 11 bits (or four of 8) for large nodes, of 16 bits in two passes of 8
    // for small ones, whose few values rarely share so many bits; the
    // smallest by comparison.
    const bool small = size < kRadixSortMin;
    const TExpressionItems packing =
        PackExpressionItems(span, size, small ? 16 : 32, columns.Classes(), items);
    std::uint64_t* sorted = items;
    if (!small) {
        const auto upper = [](std::uint64_t item) { return item >> 32; };
        sorted = RadixSort<32>(items, other, size, upper);
    } else if (size >= kRadixSortSmallest) {
        sorted = RadixSort<16>(items, other, size, [](std::uint64_t item) { return item >> 48; });
    } else {
        std::sort(items, items + size);
    }
    const THistogrammArray& hist = columns.Histogramm();
    TBestCut best;
    if (packing.exact) {
        best = ScanCuts(TExpressionItemsView<true>{sorted, values, cutInRun, packing.windowBits, span.finite},
                        n, hist);
    } else {
        // Different values whose windows agree may lie out of order.
        SortRunsByWholeKey(sorted, size, values, packing.windowBits, cutInRun);
        best = ScanCuts(
            TExpressionItemsView<false>{sorted, values, cutInRun, packing.windowBits, span.finite}, n, hist);
    }
    ScoreBestCut(TSplitScore::Current(), best, n, time, score, entrop);
    return true;
}

}  // namespace

bool ScoreCandidate(const TRecUzelDereva& node, const TColumnSet& set, bool classesKnown, double& score,
                    double& entrop) {
    if (IsSingleColumnSet(set)) return ScoreColumnCandidate(node, set.Col1, classesKnown, score, entrop);
    // A column outside the table or an unknown operation raises before any
    // row is read, as a fill does.
    ExpressionCost(set, *BigData, node.Paid);
    ExpressionKind(set);
    const TNodeColumns columns(node, &set, 1, classesKnown);
    return ScoreExpressionCandidate(columns, set, score, entrop);
}

bool ScoreCandidate(const TNodeColumns& columns, const TColumnSet& set, double& score, double& entrop) {
    if (IsSingleColumnSet(set)) return ScoreColumnCandidate(columns.Node(), set.Col1, true, score, entrop);
    return ScoreExpressionCandidate(columns, set, score, entrop);
}

TColumnGroup::TColumnGroup(const TRecUzelDereva& node, const std::int32_t* cols, std::size_t count,
                           bool classesKnown, TSortedColumns* keep)
    : node_(node),
      rows_(node.data.size()),
      count_(std::min(count, kMaxColumnGroup)),
      classesKnown_(classesKnown),
      keep_(keep),
      stride_(keep != nullptr ? rows_ : ColumnStride(rows_)),
      scratch_((keep != nullptr ? 0 : stride_ * count_ * sizeof(std::uint32_t)) + rows_ + 1),
      keys_(keep != nullptr ? keep->Room(cols[0]) : static_cast<std::uint32_t*>(scratch_.Data())),
      classes_(static_cast<std::uint8_t*>(scratch_.Data()) +
               (keep != nullptr ? 0 : stride_ * count_ * sizeof(std::uint32_t))) {
    const TBigData& table = *BigData;
    for (std::size_t j = 0; j < count_; ++j) {
        cols_[j] = cols[j];
        TColumnSet column;
        column.Col1 = cols[j];
        times_[j] = ExpressionCost(column, table, node.Paid);
    }
}

void TColumnGroup::Fill(std::size_t begin, std::size_t end, THistogrammArray& hist) {
    FillColumnKeys(node_, cols_, count_, classesKnown_, begin, end, stride_, keys_, classes_, hist);
}

TCandidateScore TColumnGroup::Score(std::size_t j) const {
    const std::size_t n = rows_;
    const std::uint32_t* keys = keys_ + j * stride_;
    const TSearchScratch sortScratch(std::max<std::size_t>(n, 1) * 2 * sizeof(std::uint64_t));
    auto* a = static_cast<std::uint64_t*>(sortScratch.Data());
    const std::uint64_t* sorted = nullptr;
    if (keep_ == nullptr) {
        sorted = SortColumnRows(
            keys, [this](std::size_t i) { return std::uint64_t{classes_[i]}; }, n, a, a + n);
    } else {
        const TSimpleVal* rows = node_.data.data();
        const auto tag = [this, rows](std::size_t i) { return KeyedRowItem(0, rows[i].idx, classes_[i]); };
        // The sort's first pass has read the keys before they are replaced.
        sorted = SortColumnRows(keys, tag, n, a, a + n);
        keep_->Keep(cols_[j], sorted);
    }
    return ScoreInOrder(terms_, TColumnKeysView{sorted}, n, times_[j], hist_);
}

bool ScoreColumnCandidates(const TRecUzelDereva& node, const std::int32_t* cols, std::size_t count,
                           bool classesKnown, TCandidateScore* outcomes, TSortedColumns* keep) {
    TColumnGroup group(node, cols, count, classesKnown, keep);
    THistogrammArray hist;
    group.Fill(0, group.Rows(), hist);
    group.SetHistogramm(hist);
    for (std::size_t j = 0; j < group.Count(); ++j) {
        if (BuildStopping()) return false;
        outcomes[j] = group.Score(j);
    }
    return !BuildStopping();
}

THistogrammArray SortedRowsHistogramm(const TSortedRows& rows) {
    THistogrammArray hist{};
    const TSortedItem* items = rows.Column(0);
    for (std::size_t i = 0; i < rows.rows; ++i) ++hist[rows.Layout().Class(items[i])];
    return hist;
}

TCandidateScore ScoreSortedColumn(const TRecUzelDereva& node, std::int32_t col,
                                  const THistogrammArray& hist) {
    TColumnSet column;
    column.Col1 = col;
    const std::int32_t time = ExpressionCost(column, *BigData, node.Paid);
    const TSortedRows& sorted = node.Sorted;
    return ScoreInOrder(TSplitScore::Current(), TSortedItemsView{sorted.Column(col), sorted.Layout()},
                        sorted.rows, time, hist);
}

// Out of line for the same reason as DescribeCut.
[[gnu::noinline]] TNodeCut CutOnSortedColumn(TRecUzelDereva& node, const TColumnSet& set) {
    NoteNodeExpression(node, set);
    const TSortedRows& sorted = node.Sorted;
    node.Histogramm = SortedRowsHistogramm(sorted);
    CalcNodeStat(node);
    const TSortedItem* items = sorted.Column(set.Col1);
    const TSortedLayout& layout = sorted.Layout();
    const auto n = static_cast<std::int32_t>(sorted.rows);
    const TBigFloatArr& rows = BigData->MainArr;
    return WithExpressionValue<double>(set, [&](const auto& value) {
        const auto valueAt = [&](std::int32_t i) -> double { return value(rows[layout.Row(items[i])]); };
        node.StatMin = valueAt(0);
        node.StatMax = valueAt(n - 1);
        const TBestCut best = ScanCuts(TSortedItemsView{items, layout}, n, node.Histogramm);
        NoteCut(node, best, n, valueAt(best.divideIdx + 1));
        return DescribeCutOf(node.Histogramm, n, best.divideIdx,
                             [&](std::int32_t i) { return layout.Class(items[i]); });
    });
}

void LogCandidate(const TColumnSet& set) {
    WriteLog(Format("Обработка колонки %d %d %d ", {set.Col1, set.Col2, set.Col3}), 0);
}

bool KeepBestCandidate(const TColumnSet& cur, double entrop, double score, TColumnSet& bestSet,
                       double& bestRes, double& bestEntrop) {
    if (bestEntrop > entrop) bestEntrop = entrop;
    if (score < bestRes) {
        bestRes = score;
        bestSet = cur;
        return true;
    }
    return false;
}

bool DoPorog(const TColumnSet& cur, std::int32_t nodeIdx, double& curRes, TColumnSet& bestSet,
             double& bestRes, double& bestEntrop, std::int32_t* divideIdx) {
    TRecUzelDereva& node = Derevo[nodeIdx];
    if (node.data.size() > kLogCandidateRows) LogCandidate(cur);
    FillFromColumn(nodeIdx, cur);
    const std::int32_t cut = DoDivide(nodeIdx);
    if (divideIdx != nullptr) *divideIdx = cut;
    if (BuildStopping()) return false;
    curRes = CandidateScore(node);
    return KeepBestCandidate(cur, node.EntropyAfterDivide, curRes, bestSet, bestRes, bestEntrop);
}

}  // namespace zelvan
