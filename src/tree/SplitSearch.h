#pragma once

// The evaluation of a node's candidates: DoPorog, the division of a node's
// rows at their best cut with the rule text it writes into the node, and the
// scoring of candidates without touching the node, alone, in groups of
// columns read together, or from the node's sorted columns. The score is the
// class impurity after the cut (CutScan.h) plus the terms of SplitScore.h;
// the lowest wins. The sorts are in RowSort.h.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tree/ColumnValues.h"
#include "tree/CutScan.h"
#include "tree/RowSort.h"
#include "tree/SearchScratch.h"
#include "tree/SortedColumns.h"
#include "tree/SplitScore.h"
#include "tree/TreeStore.h"

namespace zelvan {

// A candidate's score and its impurity after the cut.
struct TCandidateScore {
    double score = 0;
    double entrop = 0;
};

// Cuts the node's rows (values already filled for the candidate) at the best
// threshold: sorts them and writes StatMin, StatMax, EntropyAfterDivide,
// DividePoint, ColumnTreshold, Pravilo and the memo note. Returns the last
// position of the less side (-1 when no cut is possible); does nothing and
// returns -1 once a stop is requested.
std::int32_t DoDivide(std::int32_t node);

// Both sides of the node's cut after DoDivide.
TNodeCut DescribeCut(const TRecUzelDereva& node, std::int32_t divideIdx);

// DoDivide on any node record, such as a private copy of a node's rows.
std::int32_t CutNodeRows(TRecUzelDereva& node);

// The best cut of a node with sorted columns (SortedColumns.h) on the single
// column `set`, with its two sides. Writes into the node what FillFromColumn
// and CutNodeRows write, but for the rows' values: the column's kept order
// takes the place of their sort, so the rows are neither filled nor moved.
TNodeCut CutOnSortedColumn(TRecUzelDereva& node, const TColumnSet& set);

// Score of the candidate just evaluated in the node: impurity plus weighted
// cost plus edge penalty.
double CandidateScore(const TRecUzelDereva& node);

// Scores the single-column candidate on column `col` as DoPorog would (the
// score and the impurity after the cut) without changing the node: its rows
// keep their order and the work is done in the thread's own buffers, so
// several threads may score candidates of one node at once. `classesKnown`
// as for FillColumnKeys. Raises as FillFromColumn does. False after a stop
// request.
bool ScoreColumnCandidate(const TRecUzelDereva& node, std::int32_t col, bool classesKnown, double& score,
                          double& entrop);

// The most columns a group holds.
inline constexpr std::size_t kMaxColumnGroup = 64;

// How many of `columns` single columns of a node of `rows` rows to read from
// the table together, when the group's order keys (4 bytes a row and column)
// may take `budget` bytes: groups of equal size, as few as the budget
// allows, each of at least one and at most kMaxColumnGroup columns.
std::size_t ColumnGroupSize(std::size_t rows, std::size_t columns, std::size_t budget);

// The bytes a group's keys may take in this build when `sharers` nodes may
// be scored at once: a quarter of the table's values shared among them, so
// that the search's memory grows with the table and no faster, and never
// less than the machine's level 2 cache.
std::size_t ColumnGroupBudget(unsigned sharers);

// Single-column candidates of one node scored together. The values of every
// column of the group are read from the table in one pass over the node's
// rows; several threads may share that pass, each filling a range of rows.
// Then each column is sorted and scanned on its own, and several threads may
// score different columns at once. The node's rows are left as they are.
class TColumnGroup {
public:
    // Columns cols[0..count), count at most kMaxColumnGroup. `classesKnown`
    // as for FillColumnKeys. Raises as FillFromColumn does for a column
    // outside the table. With `keep` (the rows' classes known, the columns
    // consecutive), the group's keys are filled in keep's room and every
    // column is kept there in order when it is scored.
    TColumnGroup(const TRecUzelDereva& node, const std::int32_t* cols, std::size_t count, bool classesKnown,
                 TSortedColumns* keep = nullptr);

    std::size_t Rows() const { return rows_; }
    std::size_t Count() const { return count_; }

    // Reads the node's rows begin..end-1; `hist` receives their classes'
    // counts. Raises as FillFromColumn does for a class outside 0..255.
    void Fill(std::size_t begin, std::size_t end, THistogrammArray& hist);
    // Once every row is filled: the class histogram of all of them.
    void SetHistogramm(const THistogrammArray& hist) { hist_ = hist; }

    // The score and impurity DoPorog would give column cols[j].
    TCandidateScore Score(std::size_t j) const;

private:
    const TRecUzelDereva& node_;
    std::size_t rows_;
    std::size_t count_;
    bool classesKnown_;
    TSortedColumns* keep_;
    std::int32_t cols_[kMaxColumnGroup];
    std::int32_t times_[kMaxColumnGroup];
    // Column j's keys start at keys_ + j * stride_.
    std::size_t stride_;
    TSearchScratch scratch_;
    std::uint32_t* keys_;
    std::uint8_t* classes_;
    THistogrammArray hist_{};
    TSplitScore terms_ = TSplitScore::Current();
};

// The columns cols[0..count) of the node in one group, on this thread;
// outcomes[j] receives the score of column cols[j], and `keep`, when given,
// the columns in order (see TColumnGroup::Score). False after a stop
// request.
bool ScoreColumnCandidates(const TRecUzelDereva& node, const std::int32_t* cols, std::size_t count,
                           bool classesKnown, TCandidateScore* outcomes, TSortedColumns* keep = nullptr);

// The class histogram of the rows of a node's sorted columns.
THistogrammArray SortedRowsHistogramm(const TSortedRows& rows);
// The score and impurity DoPorog would give column `col`, from the node's
// sorted columns (node.Sorted), whose rows have the class histogram `hist`.
TCandidateScore ScoreSortedColumn(const TRecUzelDereva& node, std::int32_t col, const THistogrammArray& hist);

// ScoreColumnCandidate for any candidate but a regression set: the score and
// impurity DoPorog would give, the node left as it is.
bool ScoreCandidate(const TRecUzelDereva& node, const TColumnSet& set, bool classesKnown, double& score,
                    double& entrop);
// The same from the node's columns copied out for a search's candidates,
// made with the rows' classes known.
bool ScoreCandidate(const TNodeColumns& columns, const TColumnSet& set, double& score, double& entrop);

// Nodes above this many rows note every candidate they evaluate.
inline constexpr std::size_t kLogCandidateRows = 300000;
// The per-candidate note of large nodes.
void LogCandidate(const TColumnSet& set);

// Takes one evaluated candidate into the running best: bestEntrop the lowest
// impurity, bestSet and bestRes the first strictly lowest score. True when it
// won.
bool KeepBestCandidate(const TColumnSet& cur, double entrop, double score, TColumnSet& bestSet,
                       double& bestRes, double& bestEntrop);

// Evaluates one candidate in the node and keeps it as the new best when its
// score is strictly lower than bestRes. curRes receives the candidate's score;
// bestEntrop the lowest impurity seen; divideIdx, when given, the last
// position of the less side in the rows, which stay filled and cut for the
// candidate (as DoDivide returns it). Returns true when the candidate won;
// false also after a stop request.
bool DoPorog(const TColumnSet& cur, std::int32_t node, double& curRes, TColumnSet& bestSet, double& bestRes,
             double& bestEntrop, std::int32_t* divideIdx = nullptr);

}  // namespace zelvan
