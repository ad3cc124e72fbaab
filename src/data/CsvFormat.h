#pragma once

// Reading and cutting CSV lines: the header into names, a data line into field values.
// Shared by the CSV reader and the DAT conversion.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/CsvFaults.h"

namespace zelvan {

class TTextStream;

// Lines shorter than this are skipped wherever they stand.
inline constexpr std::size_t kMinLineLength = 5;
// Longest field kept; the rest of a longer field is skipped.
inline constexpr std::size_t kMaxFieldLength = 189;

// Splits the header line into column names.
std::vector<std::string> SplitHeader(std::string_view line, char separator);

// Reads on to the next line of kMinLineLength characters or more; false at
// the end of the file.
bool ReadLongLine(TTextStream& stream, std::string& line);

// Reads up to the header line, past a byte order mark at the start of the
// file, and cuts it into the column names. A file without a header line, a
// header without names or with one name only (no input column beside the
// class) is no table (EDataError).
std::vector<std::string> ReadHeader(TTextStream& stream, char separator);

// Cuts a data line into width fields and stores their values in out[0..width-1],
// logging the messages for the first faulty fields and noting every fault in faults.
void ParseCsvRow(std::string_view line, char separator, int width, const CsvLineContext& where, float* out,
                 TCsvFaults& faults);

}  // namespace zelvan
