// Loads a table whose names and costs come from a CSV and whose rows come
// from a DAT file of arbitrary bytes. The input is the CSV text, a NUL byte,
// then the DAT bytes (no NUL: everything is CSV and the DAT file is empty).

#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "base/Errors.h"
#include "data/BigDataUnit.h"
#include "data/DatTwin.h"

using namespace zelvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const void* nul = std::memchr(data, 0, size);
    const std::size_t csvSize =
        nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data) : size;
    const std::size_t datStart = nul ? csvSize + 1 : size;

    const std::string csv = std::string(fuzz::ScratchDir()) + "/input.csv";
    fuzz::WriteBytes(csv, data, csvSize);
    fuzz::WriteBytes(DatFileName(csv), data + datStart, size - datStart);

    TBigData table;
    try {
        table.LoadData(csv, true);
    } catch (const EZelvanError&) {
        return 0;
    }
    // Whatever the bytes, a loaded table is whole: row 0 copies row 1 and the
    // weights are clamped.
    const std::size_t width = table.Header.size();
    if (table.MainArr.size() < 3 || table.MainArr.size() != static_cast<std::size_t>(table.MaxIdx) + 1 ||
        table.WeightArr.size() != width ||
        std::memcmp(table.MainArr[0], table.MainArr[1], width * sizeof(float)) != 0)
        std::abort();
    for (int w : table.WeightArr)
        if (w < 1 || w > 1000) std::abort();
    return 0;
}
