/*
 * Loads a table from CSV, or its rows from the DAT twin, then shuffles, splits, picks and checks
 * those rows. LoadData has ReadCSV fill local variables, turns the cost row into WeightArr,
 * overwrites that row with a copy of the first example, and only then moves everything into the
 * table. Shuffle and Split move signatures along with their rows, so an index means the same row
 * in MainArr and Hashs. The class check shares the global MaxClass: CheckClassColumn() resets it
 * and the overload only raises it, so the reset must come first.
 */
#include "data/BigDataUnit.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <utility>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/Random.h"
#include "base/funcU.h"
#include "data/CsvFormat.h"
#include "data/DatTwin.h"
#include "data/TextStreamUnit.h"

namespace zelvan {

namespace {

constexpr std::uint32_t kReadShared = TTextStream::fmOpenRead | TTextStream::fmShareDenyWrite;
// More lines than this are not counted for the first allocation.
constexpr std::int64_t kCapacityProbeLines = 1000;
constexpr std::int64_t kGrowthRows = 10000;
constexpr std::int64_t kProgressRows = 100000;

std::string CurrentDirectory() {
    // The error_code form reports a failure instead of throwing it, so ReadCSV can still raise its
    // own EFileNotFound.
    std::error_code error;
    std::filesystem::path dir = std::filesystem::current_path(error);
    return error ? std::string() : dir.string();
}

// Counts the long lines after the first one, stopping once more than
// kCapacityProbeLines are seen, so the first allocation fits small files.
std::int64_t EstimateRowCount(const std::string& fileName) {
    TTextStream stream(fileName, kReadShared);
    std::string line;
    stream.ReadLine(line);
    std::int64_t count = 0;
    while (count <= kCapacityProbeLines && ReadLongLine(stream, line)) ++count;
    return count;
}

// Rounds, then clamps, then casts, because the cast is undefined for a value outside the int32
// range: 2.5 gives 2, 0.4 gives 1 and 5000 gives 1000.
std::int32_t ClampedCost(float value) {
    double cost = RoundHalfEven(value);
    // A cost that is not a number counts as the cheapest.
    if (!(cost >= 1)) cost = 1;
    if (cost > kMaxColumnCost) cost = kMaxColumnCost;
    return static_cast<std::int32_t>(cost);
}

// The class column, named for the class check's message.
std::string ClassColumnText(const TBigData& data) {
    // The index counts from 0 and the message from 1: with ColLearn 2 the class is reported as
    // column 4.
    const auto column = static_cast<std::size_t>(data.ColLearn + 1);
    if (column >= data.Header.size()) return {};
    return Format(" (столбец %d \"%s\")", {static_cast<std::int64_t>(column + 1), data.Header[column]});
}

}  // namespace

void ReadCSV(const std::string& fileName, char separator, TBigFloatArr& rows, std::int64_t maxRows,
             std::vector<std::string>& names, TRowPlaces* places) {
    if (!FileExists(fileName)) {
        const std::string message = Format("File %s not found in %s", {fileName, CurrentDirectory()});
        WriteLog(message, 5);
        throw EFileNotFound(message);
    }
    const std::int64_t capacity = EstimateRowCount(fileName);

    TTextStream stream(fileName, kReadShared);
    names = ReadHeader(stream, separator);
    const int width = static_cast<int>(names.size());
    WriteLog(Format("Считываем данные в память. Число столбцов %d", {std::int64_t{width - 1}}), 1);
    TCsvFaults faults(fileName, names);

    rows.Clear();
    rows.Resize(static_cast<std::size_t>(capacity), width);
    std::string line;
    std::int64_t i = 0;
    while (ReadLongLine(stream, line)) {
        // Growing one row early keeps row i inside the table. The signed cast matters for an
        // estimate of 0, where the unsigned size less 1 would wrap. An estimate of 1001 grows to
        // 11000 rows at i = 1000.
        if (i >= static_cast<std::int64_t>(rows.size()) - 1)
            rows.Resize(static_cast<std::size_t>(i + kGrowthRows), width);
        ParseCsvRow(line, separator, width,
                    {static_cast<std::int32_t>(i), stream.Position(), stream.LineNumber()},
                    rows[static_cast<std::size_t>(i)], faults);
        if (places && i > 0) places->Add(i, stream.LineNumber());
        ++i;
        if (i >= maxRows) break;
        if (i % kProgressRows == 0) WriteLog(Format("Load %d line(s)", {i}), 1);
    }
    // Cuts off the spare rows, since LoadData takes the size as the number of rows read.
    rows.Resize(static_cast<std::size_t>(i), width);
    WriteLog(Format("Считали %d строк(и)", {i}), 0);
    faults.ReportCostRow();
    faults.Report();
    faults.RefuseBadClass();
}

bool TBigData::LoadData(const std::string& FilenameCSV, bool Fast) {
    // Everything is read into locals first, so a failed load leaves the
    // table exactly as it was.
    TBigFloatArr rows;
    std::vector<std::string> names;
    TRowPlaces places = Fast ? TRowPlaces::Records(DatFileName(FilenameCSV)) : TRowPlaces::Lines(FilenameCSV);
    ReadCSV(FilenameCSV, ',', rows, Fast ? 1 : std::numeric_limits<std::int64_t>::max(), names,
            Fast ? nullptr : &places);
    const int width = static_cast<int>(names.size());
    // ReadCSV stopped after the cost row here, so the width and the costs are known before the DAT
    // rows are read.
    if (Fast) ReadDatRows(DatFileName(FilenameCSV), width, rows);

    // The cost row is copied over by the first example and the columns are
    // counted on the second one: less than that is no table.
    if (rows.size() < 3) {
        throw EDataError("Слишком мало строк в файле " + (Fast ? DatFileName(FilenameCSV) : FilenameCSV) +
                         ": нужны строка стоимостей и хотя бы два примера");
    }

    T1DIntegerArray weights(static_cast<std::size_t>(width));
    // Row 0 still holds the costs, so each one must be taken before the first example's value
    // overwrites it.
    float* const first = rows[0];
    const float* const second = rows[1];
    for (int c = 0; c < width; ++c) {
        weights[static_cast<std::size_t>(c)] = ClampedCost(first[c]);
        first[c] = second[c];
    }

    MainArr = std::move(rows);
    MaxIdx = static_cast<std::int32_t>(MainArr.size()) - 1;
    Header = std::move(names);
    WeightArr = std::move(weights);
    ColLearn = width - 2;
    CSVFilename = FilenameCSV;
    // Hashs may still describe the former rows; with Cached cleared, RowsSigned() stays false
    // until signatures are built again.
    Cached = false;
    RowPlaces = std::move(places);
    WriteLog("Число строк " + Format("%d", {std::int64_t{MaxIdx}}), 1);
    return true;
}

void TBigData::Shuffle(const std::function<std::int32_t(std::int32_t range)>& randomBelow) {
    RowPlaces = {};
    const bool withSignatures = RowsSigned();
    for (std::int32_t i = 1; i <= MaxIdx; ++i) {
        // The draw covers 1..MaxIdx whatever i is, so a row can be swapped with itself and a
        // shuffle takes exactly MaxIdx draws. Changing either would change the order a seeded
        // generator gives.
        const std::int32_t j = randomBelow(MaxIdx) + 1;
        MainArr.SwapRows(static_cast<std::size_t>(i), static_cast<std::size_t>(j));
        if (withSignatures) Hashs.SwapRows(static_cast<std::size_t>(i), static_cast<std::size_t>(j));
    }
}

void TBigData::Split(std::int32_t SplitPoint, TBigData& Target) {
    // MaxIdx + 1 is allowed and moves no row; 0 moves them all.
    if (SplitPoint < 0 || SplitPoint > MaxIdx + 1)
        throw EArgumentError(
            Format("Split point %d outside 0..%d", {std::int64_t{SplitPoint}, std::int64_t{MaxIdx} + 1}));
    Target.WeightArr = WeightArr;
    Target.Header = Header;
    Target.ColLearn = ColLearn;
    // Must be asked before MainArr gives up its tail: RowsSigned() compares the two row counts,
    // which differ once only one table has been cut.
    if (RowsSigned()) {
        Target.Hashs = Hashs.TakeTail(static_cast<std::size_t>(SplitPoint));
        Target.Cached = true;
    }
    Target.MainArr = MainArr.TakeTail(static_cast<std::size_t>(SplitPoint));
    // With MaxIdx 10 and SplitPoint 8, rows 0..7 stay and MaxIdx becomes 7; Target gets three rows
    // and MaxIdx 2.
    MaxIdx = SplitPoint - 1;
    Target.MaxIdx = static_cast<std::int32_t>(Target.MainArr.size()) - 1;
    Target.CSVFilename = CSVFilename;
    Target.RowPlaces = {};
}

std::unique_ptr<TBigData> TBigData::Pick(const std::vector<std::size_t>& rows) const {
    auto picked = std::make_unique<TBigData>();
    picked->MainArr = MainArr.Pick(rows);
    picked->MaxIdx = static_cast<std::int32_t>(rows.size()) - 1;
    picked->ColLearn = ColLearn;
    picked->WeightArr = WeightArr;
    picked->Header = Header;
    picked->CSVFilename = CSVFilename;
    return picked;
}

void CheckClassColumn() {
    MaxClass = 1;
    if (BigData) CheckClassColumn(*BigData);
}

void CheckClassColumn(const TBigData& data) {
    const int classColumn = data.ColLearn + 1;
    for (std::int32_t i = 0; i <= data.MaxIdx; ++i) {
        const float v = data.MainArr[static_cast<std::size_t>(i)][classColumn];
        // With MaxClass 1, a value of 1.4 enters here but rounds back to 1, while 2.6 gives 3. The
        // limit on the rounded value keeps the cast defined for huge or infinite values.
        if (v > MaxClass) {
            const double rounded = RoundHalfEven(v);
            MaxClass = rounded >= std::numeric_limits<std::int32_t>::max()
                           ? std::numeric_limits<std::int32_t>::max()
                           : static_cast<std::int32_t>(rounded);
        }
        // Not-a-number (only a DAT file can hold one) is no class either.
        if (!(v >= 0 && v <= 255))
            throw EArgumentError("В " + data.RowPlaces.Of(i) + Format(" значение класса %f", {double{v}}) +
                                 ClassColumnText(data) + ": класс должен быть целым числом 0..255");
    }
}

}  // namespace zelvan
