#pragma once

// Where the rows of a table stood in the file they were loaded from, so that
// a message about a row names the place a user can look up.

#include <cstdint>
#include <string>
#include <vector>

namespace zelvan {

class TRowPlaces {
public:
    // Nothing known: a row is named by its index.
    TRowPlaces() = default;
    // Rows read from a CSV, whose lines Add gives.
    static TRowPlaces Lines(std::string fileName);
    // Rows read from a DAT twin: row k is its record k (record 0 the costs).
    static TRowPlaces Records(std::string fileName);

    // Example `row` (1, 2, ...) began on file line `line`; rows come in
    // ascending order. Only where a line does not follow on from the row
    // before is anything kept, so a plain file costs nothing per row.
    void Add(std::int64_t row, std::int64_t line);
    // "строке 6 файла t.csv", "записи 4 файла t.dat", or "строке 4" when
    // nothing is known. Row 0 repeats the first example and stands where it does.
    std::string Of(std::int64_t row) const;

private:
    enum class TKind { Unknown, Lines, Records };
    struct TStep {
        std::int64_t row;
        std::int64_t line;
    };

    TKind kind_ = TKind::Unknown;
    std::string fileName_;
    std::vector<TStep> steps_;
};

}  // namespace zelvan
