#pragma once

// The binary twin of a CSV: every row, the cost row first, as little-endian
// single-precision values, with no header.

#include <string>

#include "data/RowTable.h"

namespace zelvan {

// The CSV path with its extension replaced by ".dat".
std::string DatFileName(const std::string& csvPath);

// True when the DAT file is missing or older than the CSV.
bool DatNeedsConversion(const std::string& csvPath);

// Writes the DAT twin of the CSV, replacing the old one only when complete,
// with the load's messages about its fields. A conversion that fails, also
// for a table the load refuses, raises and leaves the old twin, if any, as it was.
void ConvertCSVToDat(const std::string& csvPath, char separator);

// Reads every whole record of width values from the DAT file into rows.
void ReadDatRows(const std::string& datPath, int width, TBigFloatArr& rows);

}  // namespace zelvan
