#pragma once

// The figures of a finished build that a script reads: the tree's size, how
// it does on the training and the test rows, and what evaluating it costs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/JsonWriter.h"
#include "tree/ColumnImportance.h"
#include "tree/CostBudget.h"
#include "tree/TestReport.h"

namespace zelvan {

struct TBuildFigures {
    std::int32_t Splits = 0;
    std::int32_t Leaves = 0;
    std::int32_t Depth = 0;
    // Training rows as the result file counts them (row 0, the copy of the
    // first example, included) and those its leaves answer right.
    std::int64_t TrainingRows = 0;
    std::int64_t TrainingRight = 0;
    // The result file's "Time" line: the cost of the split nodes weighed by
    // the training rows reaching them, per training row.
    double TrainingMeanCost = 0;
    // The test report; none without test rows.
    std::optional<TTestReport> Test;
    // Its mean misclassification cost per row, with class costs.
    std::optional<double> TestMissCost;
    // Every input column's importance in the tree, on the training rows.
    std::vector<TColumnImportance> Importance;
};

// Reads the figures of the tree in the node store, just exported. Call only
// after a build that finished its tree, while no other build runs.
TBuildFigures MeasureBuild(const TClassCosts* costs = nullptr);

// Writes the keys "tree", "training", "test" (null without test rows; with
// class costs it holds "misclassification_cost") and "importance" (one entry
// per input column, in column order) into the object being written.
void WriteBuildFigures(TJsonWriter& json, const TBuildFigures& figures);

// The report's figures as one object: rows, right, accuracy (plain and
// with the worst class counted twice), the worst class, each class's hit
// rate, the mean cost, the confusion matrix and the rows without an answer.
void WriteTestReport(TJsonWriter& json, const TTestReport& report,
                     const std::optional<double>& missCost = std::nullopt);

// Writes the key "front": the rows the trees were measured on ("test" or
// "training"), the tree written, and every tree of the pruning sequence
// (the tree of no split last) with its splits, its accuracy by every
// measure (plain, with the worst class counted twice, balanced) and its mean
// evaluation cost per row, and, when scored with class costs, its
// "misclassification_cost" per row; with folds, the front's "folds" and
// each tree's "cv_measure" (the measure's figure, for the cost measure the
// cost negated), "cv_measure_se" and "cv_cost".
void WritePruningFront(TJsonWriter& json, const TPruningFront& front, std::size_t written);

}  // namespace zelvan
