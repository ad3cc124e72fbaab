#pragma once

// The score that ranks a node's candidates, apart from their impurity: the
// cost of the expression weighted by the share of the table's rows that
// reach the node and divided by TreeTimePress, the penalty for cuts near
// either end of the sorted rows, weighted by EdgePenalty, and the bound
// below which a candidate's cost alone keeps it from winning.

#include <cstdint>

namespace zelvan {

// The terms a score is made of, taken from the build parameters and the
// table at once, so that every candidate scored with them sees the same.
struct TSplitScore {
    double treeTimePress = 0;
    double edgePenalty = 0;
    std::int32_t maxIdx = 0;  // the table's highest row index

    // The terms as the parameters and the table give them now.
    static TSplitScore Current();

    // The expression's cost weighted by the square root of the share of rows
    // reaching a node of statCount rows.
    double Cost(std::int32_t statCount, std::int32_t time) const;
    // Penalty for a cut at the fraction d of the sorted rows: 0 strictly
    // inside (0.25, 0.75), rising to edgePenalty at either end.
    double Edge(double dividePoint) const;
    // Impurity after the cut plus weighted cost plus edge penalty.
    double Of(double entropy, std::int32_t statCount, std::int32_t time, double dividePoint) const;
    // True when a candidate of this cost cannot score strictly below bestRes
    // in a node of statCount rows, whatever its cut.
    bool CannotWin(std::int32_t statCount, std::int32_t time, double bestRes) const;
};

// The same with the terms as they are now.
double EdgeTerm(double dividePoint);
double CostTerm(std::int32_t statCount, std::int32_t time);
double CandidateScore(double entropy, std::int32_t statCount, std::int32_t time, double dividePoint);
bool CannotWin(std::int32_t statCount, std::int32_t time, double bestRes);

}  // namespace zelvan
