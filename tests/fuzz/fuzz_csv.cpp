// Loads arbitrary bytes as a CSV file, then converts the same file to its
// DAT twin and loads that: both loads must agree, failures included.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "base/Errors.h"
#include "data/BigDataUnit.h"
#include "data/DatTwin.h"

using namespace zelvan;

namespace {

bool Load(TBigData& table, const std::string& path, bool fast) {
    try {
        return table.LoadData(path, fast);
    } catch (const EZelvanError&) {
        return false;
    }
}

bool SameTable(const TBigData& a, const TBigData& b) {
    if (a.Header != b.Header || a.WeightArr != b.WeightArr || a.MaxIdx != b.MaxIdx ||
        a.ColLearn != b.ColLearn || a.MainArr.size() != b.MainArr.size())
        return false;
    for (std::size_t i = 0; i < a.MainArr.size(); ++i)
        if (std::memcmp(a.MainArr[i], b.MainArr[i], a.Header.size() * sizeof(float)) != 0) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string csv = std::string(fuzz::ScratchDir()) + "/input.csv";
    fuzz::WriteBytes(csv, data, size);

    TBigData fromCsv;
    const bool csvLoaded = Load(fromCsv, csv, false);

    bool converted = true;
    try {
        ConvertCSVToDat(csv, ',');
    } catch (const EZelvanError&) {
        converted = false;
    }
    if (!converted) {
        // A CSV the conversion refuses (no usable header, a class that is no
        // number) cannot load either.
        if (csvLoaded) std::abort();
        return 0;
    }
    TBigData fromDat;
    const bool datLoaded = Load(fromDat, csv, true);
    if (csvLoaded != datLoaded) std::abort();
    if (csvLoaded && !SameTable(fromCsv, fromDat)) std::abort();
    if (csvLoaded) {
        fromCsv.Shuffle();
        TBigData test;
        fromCsv.Split(fromCsv.MaxIdx / 2, test);
    }
    return 0;
}
