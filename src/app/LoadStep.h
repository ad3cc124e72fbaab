#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zelvan {

// What the load step needs from the window: the file, the DAT option, the
// test share in percent and the "Cached" option; from the command line also
// a seed for the test share's draw.
struct LoadOptions {
    std::string csvPath;
    bool useDat = false;
    int testPercent = 0;
    bool cached = false;
    // The test rows drawn from this seed, the same on every machine; without
    // one, from the process-wide generator seeded by the clock.
    std::optional<std::uint64_t> seed = std::nullopt;
    // A CSV whose examples are the test rows, in place of a share of the
    // table: the same columns, names and costs. Empty: the share decides.
    std::string testTable = {};

    bool operator==(const LoadOptions&) const = default;
};

// Where the load step reports the file it starts and the file it has loaded
// (the window's output memo).
using TMemoLine = std::function<void(const std::string& line)>;

// Brings the CSV into BigData: refreshes the DAT twin when asked, loads,
// checks the class column and moves a shuffled test share into BigDataTest
// (shuffled from the seed when there is one), or loads BigDataTest from the
// test table, whose columns, names and costs must be the table's;
// with the "Cached" option it then signs the training rows and reads the
// split-result cache file beside the CSV (a damaged one is logged at level 5
// and left out). Returns false, with the reason logged, for a missing or tiny
// file; raises the loading errors to the caller, EDataError for a test table
// with other columns.
bool RunLoadStep(const LoadOptions& options, const TMemoLine& memoLine = {});

// The first row that goes to the test table: MaxIdx x (100 - share) div 100.
std::int32_t TestSplitPoint(std::int32_t maxIdx, int testPercent);

// Refuses a build of the loaded table when the test share took every row:
// with nothing to learn from, the tree would be nonsense. Raises EDataError
// naming the rows left for training and the test share.
void CheckTrainingRows(int testPercent);

}  // namespace zelvan
