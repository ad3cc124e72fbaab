#pragma once

// How the finished tree does on the test rows: which class it answers for
// each true class, each class's hit rate, the test figure with the worst
// class counted twice, and what evaluating a row costs.

#include <cstdint>
#include <string>
#include <vector>

#include "tree/ClassCosts.h"
#include "tree/ColumnImportance.h"
#include "tree/TreeMeasure.h"

namespace zelvan {

struct TTestReport {
    std::int64_t rows = 0;  // test rows with a valid class
    // confusion[true class][answered class], classes 0..MaxClass; a row the
    // tree gives no answer for (-1) counts in noAnswer instead.
    std::vector<std::vector<std::int64_t>> confusion;
    std::vector<std::int64_t> noAnswer;
    // The share of correct answers with the worst class counted twice
    // (1 - TestError()).
    double accuracy = 0;
    // Sum over the rows of the costs (Time) of the nodes on each row's path.
    std::int64_t costSum = 0;

    // Rows of the true class answered right, divided by that class's rows;
    // -1 for a class without rows.
    double HitRate(std::size_t cls) const;
    // Rows answered with their own class.
    std::int64_t Right() const;
    // BalancedError of the report's rows: the worst class counting twice.
    double TestError() const { return Error(TMeasure::WorstTwice); }
    // The report's figure by the measure, and one minus it (MeasureError);
    // the cost measure's error is the mean misclassification cost, and
    // needs the class costs.
    double Figure(TMeasure measure, const TClassCosts* costs = nullptr) const;
    double Error(TMeasure measure, const TClassCosts* costs = nullptr) const;
    // The class costs of the answers, per row.
    double MeanMissCost(const TClassCosts& costs) const;
    double MeanCost() const;

private:
    // Each class's rows and those of them answered right.
    void ClassHits(std::vector<std::int64_t>& totals, std::vector<std::int64_t>& hits) const;
};

// Walks every row of BigDataTest through the finished tree, once for every
// figure of the report. Requires BigDataTest and a finished tree.
TTestReport MakeTestReport();

// The report as lines ending in CR LF, for the log, the memo and
// "TreeResult.report.txt", followed by the importance of the columns the
// tree reads (ColumnImportance of the training rows), the most important
// first.
std::string TestReportText(const TTestReport& report, const std::vector<TColumnImportance>& importance);

}  // namespace zelvan
