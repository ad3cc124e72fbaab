#include "data/CsvFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/TextStreamUnit.h"

namespace zelvan {

namespace {

bool IsBlank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

[[gnu::noinline, gnu::cold]] void ReportOverlongField(std::string_view line, int column,
                                                      const CsvLineContext& where, std::string_view kept) {
    WriteLog(Format("Error load CSV i=%d j=%d pos=%d: %s ",
                    {std::int64_t{column}, where.fileLine, where.bytePosition, std::string(line)}),
             4);
    WriteLog("dirty tmpVal: " + std::string(kept), 4);
}

[[gnu::noinline, gnu::cold]] void ReportBadField(std::string_view line, std::string_view field, float value) {
    WriteLog("Error load CSV: " + std::string(line), 4);
    WriteLog("tmpVal: " + std::string(field) + " data=" + FloatToStr(value), 4);
}

}  // namespace

std::vector<std::string> SplitHeader(std::string_view line, char separator) {
    // A NUL byte ends the header text just as the end of the line does.
    line = line.substr(0, line.find('\0'));
    std::vector<std::string> names;
    const std::size_t n = line.size();
    std::size_t i = 0;
    while (i < n && IsBlank(line[i])) ++i;
    // Each pass has to advance i. A NUL is neither blank nor above 32, so without the cut above it
    // would add empty names for ever.
    while (i < n) {
        std::string name;
        if (line[i] == '"') {
            // Quoted name: up to the next lone quote, a doubled quote is one.
            for (++i; i < n; ++i) {
                if (line[i] == '"') {
                    if (i + 1 < n && line[i + 1] == '"') {
                        name.push_back('"');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                name.push_back(line[i]);
            }
        } else {
            // A blank ends an unquoted name just as a separator does, so a header of a b,c gives
            // three names.
            const std::size_t start = i;
            while (i<n&& static_cast<unsigned char>(line[i])> 32 && line[i] != separator) ++i;
            name.assign(line.substr(start, i - start));
        }
        names.push_back(std::move(name));
        while (i < n && IsBlank(line[i])) ++i;
        if (i < n && line[i] == separator) {
            // A separator closing the line still opens one more, empty, name.
            if (i + 1 == n) names.emplace_back();
            ++i;
            while (i < n && IsBlank(line[i])) ++i;
        }
    }
    return names;
}

bool ReadLongLine(TTextStream& stream, std::string& line) {
    while (!stream.Eof()) {
        stream.ReadLine(line);
        if (line.size() >= kMinLineLength) return true;
    }
    // On false, line may still hold a short line that was skipped.
    return false;
}

std::vector<std::string> ReadHeader(TTextStream& stream, char separator) {
    // Spreadsheets and editors put the mark before the first name, where it
    // would stay invisible in the name.
    stream.SkipByteOrderMark();
    std::string line;
    if (!ReadLongLine(stream, line)) throw EDataError("В файле нет строки заголовка: " + stream.Filename());
    std::vector<std::string> names = SplitHeader(line, separator);
    if (names.empty()) throw EDataError("В строке заголовка нет имён столбцов: " + stream.Filename());
    if (names.size() == 1)
        throw EDataError(
            Format("В строке %d файла %s одно имя столбца: \"%s\". Нужны хотя бы два столбца, "
                   "входной и последний, класс. Разделитель столбцов запятая: таблицу с "
                   "разделителем \";\" или табуляцией сохраните с запятыми или переведите "
                   "командой ZelvanTreeBuild import",
                   {stream.LineNumber(), stream.Filename(), names[0]}));
    return names;
}

void ParseCsvRow(std::string_view line, char separator, int width, const CsvLineContext& where, float* out,
                 TCsvFaults& faults) {
    const char* p = line.data();
    const char* const end = p + line.size();
    // The fields the line holds, and whether a separator follows the last one cut.
    int fields = 0;
    bool afterSeparator = false;
    for (int column = 0; column < width; ++column) {
        const bool present = column == 0 || afterSeparator;
        if (present) ++fields;
        const char* stop = end;
        if (p != end) {
            const void* found = std::memchr(p, separator, static_cast<std::size_t>(end - p));
            if (found != nullptr) stop = static_cast<const char*>(found);
        }
        std::string_view field(p, static_cast<std::size_t>(stop - p));
        p = stop == end ? end : stop + 1;
        afterSeparator = stop != end;
        const bool overlong = field.size() > kMaxFieldLength;
        // An overlong field is cut and its rest skipped; the row stays.
        if (overlong) field = field.substr(0, kMaxFieldLength);
        bool bad = false;
        const float value = CsvFieldValue(field, bad);
        if ((overlong || bad) && faults.FaultyField(where, column)) {
            if (overlong) ReportOverlongField(line, column, where, field);
            if (bad) ReportBadField(line, field, value);
        }
        if (where.rowIndex == 0) faults.CostField(column, field, bad, value);
        if (column == width - 1 && where.rowIndex > 0 && (bad || value != std::nearbyint(value)))
            faults.OddClass(where, field, present, bad, fields);
        out[column] = value;
    }
    // Surplus fields are ignored, but the row is not what the header says.
    if (afterSeparator) fields += 1 + static_cast<int>(std::count(p, end, separator));
    if (fields != width) faults.OtherFieldCount(where, fields);
}

}  // namespace zelvan
