#pragma once

// The working state of one node's search for its best split: the best
// candidate so far, the lowest impurity seen, and the evaluation of a list of
// candidates in their fixed order, on several threads for a large node.

#include <cstdint>
#include <optional>
#include <vector>

#include "tree/SplitSearch.h"
#include "tree/TreeStore.h"

namespace zelvan {

class TNodeSearch {
public:
    // Prepares the node for the candidates: what its rows have paid for on
    // their way (which every candidate's cost takes into account), its rows
    // in table order, so that a single-column candidate reads the table front
    // to back, and every row's class read once.
    explicit TNodeSearch(std::int32_t node);

    std::int32_t node;
    TColumnSet BestSet;        // best candidate so far; Col1 -1 while there is none
    double BestRes = 9e99;     // its score
    double BestEntrop = 9e99;  // lowest impurity of any candidate so far
    TColumnSet Cur;            // the candidate being tried
    double CurRes = 0;         // its score
    TColumnSet MLRSet;         // start set of the regression search
    // Signature of the node's row set, made only when the node consults the
    // split-result cache; empty otherwise.
    std::vector<std::uint32_t> CurrentHashs;
    // Cache entries found similar (indices into CachedRecs); emptied when the
    // full single-column search runs.
    std::vector<std::int32_t> CachedFound;

    std::int64_t Rows() const { return static_cast<std::int64_t>(Derevo[node].data.size()); }

    // Evaluates Cur; true when it became the best.
    bool TryCurrent();
    // Evaluates the candidates in their order as TryCurrent would, on
    // several threads for a large node; Cur is the last of them afterwards.
    // False when the build is stopping.
    bool TryAll(const std::vector<TColumnSet>& candidates);

    // Scores single-column candidates as TryAll would, on several threads
    // for a large node, but takes none of them into the best: outcomes[k]
    // receives the score of columns[k]. False when the build is stopping.
    bool ScoreColumns(const std::vector<TColumnSet>& columns, std::vector<TCandidateScore>& outcomes);

    // Scores one candidate as TryAll would, on the node's rows
    // themselves, which then stay filled and sorted for it and cut where
    // its score says: should the node be divided by it, that is done
    // already (RowsCutFor). False when the build is stopping.
    bool ScoreOnRows(const TColumnSet& set, TCandidateScore& outcome);
    // True, with the last position of the less side, while the rows lie as
    // ScoreOnRows left them for `set`.
    bool RowsCutFor(const TColumnSet& set, std::int32_t& divideIdx) const;
    // Puts rows that ScoreOnRows sorted by value back in table order, as
    // the other candidates and the regression stage read them.
    void RowsInTableOrder();

private:
    // Scores single columns as ScoreColumns does, holding a scoring turn:
    // from the node's sorted columns when it has them, otherwise by sorting
    // each column, keeping them sorted for the subtree where the budget
    // allows.
    bool ScoreSingles(const std::vector<TColumnSet>& columns, std::vector<TCandidateScore>& outcomes);
    // TryAll on this thread alone, the candidates in their order.
    bool TryInTurn(const std::vector<TColumnSet>& candidates);

    bool rowClassesKnown_ = false;  // every row's Res1 holds its class
    // The column ScoreOnRows sorted the rows by and the last position of
    // its less side, while the rows lie so.
    struct TRowsCut {
        TColumnSet Column;
        std::int32_t DivideIdx = -1;
    };
    std::optional<TRowsCut> rowsCut_;
};

}  // namespace zelvan
