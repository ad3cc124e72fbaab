#pragma once

// The table in memory and its CSV loading.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Random.h"
#include "data/HashMinSys.h"
#include "data/RowPlaces.h"
#include "data/RowTable.h"

namespace zelvan {

using T1DIntegerArray = std::vector<std::int32_t>;
using T1DRealArray = std::vector<double>;

// A column's cost is a whole number 1..kMaxColumnCost.
inline constexpr std::int32_t kMaxColumnCost = 1000;

class TBigData {
public:
    // Row 0 is a copy of row 1; rows 1..MaxIdx are the examples.
    TBigFloatArr MainArr;
    std::int32_t MaxIdx = -1;
    // Index of the last input column; column ColLearn + 1 is the class.
    std::int32_t ColLearn = -1;
    // Cost of each column, 1..kMaxColumnCost.
    T1DIntegerArray WeightArr;
    std::vector<std::string> Header;
    std::string CSVFilename;
    // The row signatures, one per row 0..MaxIdx while Cached.
    TRowSignatures Hashs;
    // True once Hashs holds the signatures of the current rows; a load clears it.
    bool Cached = false;
    // Where each row stood in the loaded file, for the class check's message;
    // Shuffle and Split forget it, as the rows leave file order.
    TRowPlaces RowPlaces;

    // Fills the table from the CSV (or, with fast, the rows from its DAT twin
    // and only the names and costs from the CSV). Raises on every failure and
    // then leaves the table as it was.
    bool LoadData(const std::string& FilenameCSV, bool Fast);
    // Swaps every row 1..MaxIdx with a random row of that range; row 0 stays.
    // The rows are drawn by randomBelow(MaxIdx) + 1: the process-wide
    // generator, or a seeded one for a split that can be repeated.
    void Shuffle(const std::function<std::int32_t(std::int32_t range)>& randomBelow = RandomInt);
    // Moves rows SplitPoint..MaxIdx into Target. Signatures, where the rows
    // have them, go along, and Target is then signed too; otherwise Target's
    // signatures stay as they were.
    void Split(std::int32_t SplitPoint, TBigData& Target);
    // A table of the rows named, in that order, sharing their values with
    // this one; without signatures and file places.
    std::unique_ptr<TBigData> Pick(const std::vector<std::size_t>& rows) const;
    // Gives every row 0..MaxIdx the signature of its input values (the class
    // column left out), replacing any signatures held before, and sets Cached.
    void BuildHashs();

private:
    // Whether every row has its signature, so that moving rows moves those too.
    bool RowsSigned() const { return Cached && Hashs.RowCount() == MainArr.size(); }
};

inline std::unique_ptr<TBigData> BigData;
inline std::unique_ptr<TBigData> BigDataTest;
inline std::int32_t MaxClass = 1;

// The class a row's class value stands for: the value rounded half to even.
// False when that lies outside 0..255 (not-a-number included).
inline bool ClassOfValue(float value, std::int32_t& cls) {
    const float rounded = std::nearbyint(value);
    if (!(rounded >= 0.0f && rounded <= 255.0f)) return false;
    cls = static_cast<std::int32_t>(rounded);
    return true;
}

// Reads the header into names and at most maxRows rows (the cost row first)
// into rows, and the file line of each example into places when given. Logs
// what the rows hold that a table should not (TCsvFaults). Raises
// EFileNotFound for a missing file and EDataError for a file without a
// usable header or with an example whose class is no number.
void ReadCSV(const std::string& fileName, char separator, TBigFloatArr& rows, std::int64_t maxRows,
             std::vector<std::string>& names, TRowPlaces* places = nullptr);

// Checks that every class value of BigData lies in 0..255 and sets MaxClass.
void CheckClassColumn();
// The same check of another table's rows, such as test rows loaded from a
// file of their own: raises MaxClass to their largest class, so that the
// per-class counters hold every class the tree is measured on.
void CheckClassColumn(const TBigData& data);

}  // namespace zelvan
