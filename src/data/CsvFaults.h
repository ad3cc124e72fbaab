#pragma once

// What one pass over a CSV's data lines found wrong, and the messages that
// say so. A table written the usual way for other tools (text classes, no
// cost row, a blank inside a name, another separator) must get a message
// saying what is wrong, never a tree of nonsense.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

// Where a data line comes from, for the messages about it.
struct CsvLineContext {
    std::int32_t rowIndex;      // 0 is the cost row
    std::int64_t bytePosition;  // how far the file has been read
    std::int64_t fileLine;      // the file's own line (1-based) the row begins on
};

class TCsvFaults {
public:
    // Faulty fields whose own messages are logged; those after them are
    // only counted, per column, so that a table of text does not flood the log.
    static constexpr std::int64_t kShownFields = 20;

    TCsvFaults(std::string fileName, std::vector<std::string> names);

    // A field that is no number or too long; true while its own messages are
    // still to be logged.
    bool FaultyField(const CsvLineContext& where, int column);
    // A row that does not hold one field per name.
    void OtherFieldCount(const CsvLineContext& where, int fields);
    // An example's class field that is no whole number as written; present
    // is false when the row has no such field; fields, how many the row holds.
    void OddClass(const CsvLineContext& where, std::string_view field, bool present, bool notNumber,
                  int fields);
    // One field of the cost row, as written.
    void CostField(int column, std::string_view field, bool notNumber, float value);

    // After the pass: the faulty fields beyond the shown ones per column
    // (level 4), the rows of another field count (level 5) and the first
    // fractional class (level 4).
    void Report() const;
    // Level 5 when an input column's cost is no whole number 1..1000 as
    // written: the second line is then most likely an example.
    void ReportCostRow() const;
    // Raises EDataError when an example's class field was no number: stored
    // as 0, it would teach the tree nonsense.
    void RefuseBadClass() const;

private:
    struct TColumnTally {
        std::int64_t count = 0;
        std::int64_t hidden = 0;
        std::int64_t firstLine = 0;
    };
    // The first row of a kind and how many rows are of it.
    struct TFirstRow {
        std::int64_t count = 0;
        std::int64_t line = 0;
        std::string field;
        bool present = true;
        int fields = 0;
    };
    struct TOddCost {
        int column;
        std::string field;
    };

    std::string Column(int column) const;

    const std::string fileName_;
    const std::vector<std::string> names_;
    std::int64_t shown_ = 0;
    std::vector<TColumnTally> tallies_;
    TFirstRow otherFieldCount_;
    TFirstRow badClass_;
    TFirstRow fractionalClass_;
    std::vector<TOddCost> oddCosts_;
};

}  // namespace zelvan
