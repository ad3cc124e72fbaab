#pragma once

// The figure a tree is judged by: the budget's choice, the factory's error
// and the front all use the one in force, from the rows of each class and
// those of them the tree answers right.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

enum class TMeasure : std::int32_t {
    // The mean hit rate over the classes with rows, the worst counted twice:
    // the figure of the result's line {Правильных …}.
    WorstTwice = 0,
    // The share of rows answered right.
    Accuracy = 1,
    // The mean hit rate over the classes with rows.
    Balanced = 2,
    // The mean misclassification cost per row by the class-cost matrix
    // (ClassCosts.h). Its figure is that cost negated, so that for every
    // measure a higher figure is a better tree.
    Cost = 3,
};

// The name the command line and the settings file use: "worst-twice",
// "accuracy", "balanced", "cost".
std::string_view MeasureName(TMeasure measure);
// The measure of a name; none for a text that names none.
std::optional<TMeasure> MeasureFromName(std::string_view name);

// What the log and the window call the figure: "правильных" for the
// result line's figure, as the program has always named it.
std::string MeasureLabel(TMeasure measure);

// The figure as the log and the window show it: the cost measure's as the
// cost itself.
inline double FigureShown(TMeasure measure, double figure) {
    return measure == TMeasure::Cost ? -figure : figure;
}

// The error that goes with a figure, as the factory minimises it: one
// minus the figure, for the cost measure the cost itself.
inline double ErrorOfFigure(TMeasure measure, double figure) {
    return measure == TMeasure::Cost ? -figure : 1 - figure;
}

// The figure from each class's rows and hits (indexed by class); classes
// without rows count in none of them. 0 when there are no rows at all.
// Raises EArgumentError for the cost measure, which needs the answers.
double MeasureValue(TMeasure measure, const std::vector<std::int64_t>& totals,
                    const std::vector<std::int64_t>& hits);

// One minus the figure, as the factory minimises it; for worst-twice
// BalancedError itself, to the last bit.
double MeasureError(TMeasure measure, const std::vector<std::int64_t>& totals,
                    const std::vector<std::int64_t>& hits);

}  // namespace zelvan
