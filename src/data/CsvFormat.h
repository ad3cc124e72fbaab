#pragma once

// Reading and cutting CSV lines: the header into names, a data line into field values.
// Shared by the CSV reader and the DAT conversion.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Reads up to the header line and cuts it into the column names. A file
// without a header line, or a header without names, is no table (EDataError).
std::vector<std::string> ReadHeader(TTextStream& stream, char separator);

// Where a data line comes from, for the messages about its bad fields.
struct CsvLineContext {
    std::int32_t rowIndex;      // 0 is the cost row
    std::int64_t bytePosition;  // how far the file has been read
};

// Cuts a data line into width fields and stores their values in out[0..width-1],
// logging the messages for bad and overlong fields.
void ParseCsvRow(std::string_view line, char separator, int width, const CsvLineContext& where, float* out);

}  // namespace zelvan
