#pragma once

// How the finished tree does on the test rows: which class it answers for
// each true class, each class's hit rate, the test figure with the worst
// class counted twice, and what evaluating a row costs.

#include <cstdint>
#include <string>
#include <vector>

#include "tree/ColumnImportance.h"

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
    // BalancedError of the report's rows: the worst class counting twice.
    double TestError() const;
    double MeanCost() const;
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
