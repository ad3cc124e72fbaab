#include "data/DatTwin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/CsvFormat.h"
#include "data/TextStreamUnit.h"

namespace zelvan {

namespace {

constexpr std::int64_t kProgressRows = 100000;
// Records are gathered into blocks of about this size before a write or after a read.
constexpr std::size_t kIoBlockBytes = std::size_t{1} << 20;

// The file holds little-endian values whatever the machine.
void ToLittleEndian(float* values, std::size_t count) {
    if constexpr (std::endian::native == std::endian::big) {
        auto* bytes = reinterpret_cast<unsigned char*>(values);
        for (std::size_t i = 0; i < count; ++i, bytes += 4) {
            std::swap(bytes[0], bytes[3]);
            std::swap(bytes[1], bytes[2]);
        }
    } else {
        (void)values;
        (void)count;
    }
}

// The records of a conversion, written in large blocks to the new file. A
// failed write reports the byte position up to which the file was written.
class TDatWriter {
public:
    explicit TDatWriter(int fd) : fd_(fd) { buffer_.reserve(kIoBlockBytes + 4096); }

    void Add(const float* record, std::size_t count) {
        const auto* bytes = reinterpret_cast<const char*>(record);
        buffer_.insert(buffer_.end(), bytes, bytes + count * sizeof(float));
        if (buffer_.size() >= kIoBlockBytes) Flush();
    }

    void Flush() {
        const std::size_t written = WriteFully(fd_, buffer_.data(), buffer_.size());
        written_ += static_cast<std::int64_t>(written);
        if (written < buffer_.size()) Fail();
        buffer_.clear();
    }

private:
    [[noreturn]] void Fail() {
        const std::string message = "Ошибка записи dat " + Format("%d", {written_});
        WriteLog(message, 5);
        throw ETextStreamException(message);
    }

    int fd_;
    std::int64_t written_ = 0;
    std::vector<char> buffer_;
};

// Reads count bytes at offset; false on a read error. A file that ends early
// leaves the rest as it was.
bool ReadAt(int fd, char* into, std::size_t count, std::int64_t offset) {
    return !ReadFully(fd, into, count, offset).failed;
}

}  // namespace

std::string DatFileName(const std::string& csvPath) { return ChangeFileExt(csvPath, ".dat"); }

bool DatNeedsConversion(const std::string& csvPath) {
    struct stat dat, csv;
    if (::stat(DatFileName(csvPath).c_str(), &dat) != 0) return true;
    if (::stat(csvPath.c_str(), &csv) != 0) return false;
    // Only a strictly older twin is stale; the same time means it is current.
    if (dat.st_mtim.tv_sec != csv.st_mtim.tv_sec) return dat.st_mtim.tv_sec < csv.st_mtim.tv_sec;
    return dat.st_mtim.tv_nsec < csv.st_mtim.tv_nsec;
}

void ConvertCSVToDat(const std::string& csvPath, char separator) {
    WriteLog("Начало конвертации " + csvPath, 1);
    const std::string datPath = DatFileName(csvPath);
    TTextStream csv(csvPath, TTextStream::fmOpenRead | TTextStream::fmShareDenyWrite);
    // The twin is replaced whole or not at all: one that stopped half way
    // would look current to the next load.
    std::exception_ptr failure;
    const bool written = WriteFileSafely(datPath, [&](int fd) {
        try {
            TDatWriter dat(fd);
            std::vector<std::string> names = ReadHeader(csv, separator);
            const int width = static_cast<int>(names.size());
            WriteLog(Format("Число столбцов %d", {std::int64_t{width - 1}}), 1);
            TCsvFaults faults(csvPath, std::move(names));

            std::vector<float> record(static_cast<std::size_t>(width));
            std::string line;
            std::int64_t count = 0;
            while (ReadLongLine(csv, line)) {
                ParseCsvRow(line, separator, width,
                            {static_cast<std::int32_t>(count), csv.Position(), csv.LineNumber()},
                            record.data(), faults);
                ++count;
                if (count % kProgressRows == 0) WriteLog(Format("Load %d line(s)", {count}), 1);
                ToLittleEndian(record.data(), record.size());
                dat.Add(record.data(), record.size());
            }
            // The costs are the load's to judge; a class that is no number
            // keeps the twin from being written at all.
            faults.Report();
            faults.RefuseBadClass();
            dat.Flush();
            return true;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    });
    if (failure) std::rethrow_exception(failure);
    if (!written) throw EFOpenError("Cannot create file " + datPath + ": " + ErrnoText(errno));
    WriteLog("Завершена конвертация " + datPath, 1);
}

void ReadDatRows(const std::string& datPath, int width, TBigFloatArr& rows) {
    if (width <= 0) throw EDataError("Нет столбцов для чтения " + datPath);
    const int fd = OpenFile(datPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFileNotFound("Cannot open file " + datPath + ": " + ErrnoText(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        throw ETextStreamException("Cannot read file " + datPath + ": " + ErrnoText(error));
    }
    const std::size_t recordBytes = static_cast<std::size_t>(width) * sizeof(float);
    const auto recordCount = static_cast<std::size_t>((static_cast<std::int64_t>(st.st_size) / 4) /
                                                      static_cast<std::int64_t>(width));

    // A fresh table is one block, so the rows lie back to back and whole runs
    // of records are read straight into them.
    TBigFloatArr table;
    table.Resize(recordCount, width);
    // Row 0 keeps the cost row from the CSV when its record cannot be read.
    std::vector<float> costRow;
    if (recordCount > 0 && rows.size() > 0 && rows.Width() == width) costRow.assign(rows[0], rows[0] + width);
    if (!costRow.empty()) std::copy(costRow.begin(), costRow.end(), table[0]);

    const std::size_t perBlock = std::max<std::size_t>(1, kIoBlockBytes / recordBytes);
    for (std::size_t first = 0; first < recordCount; first += perBlock) {
        const std::size_t count = std::min(perBlock, recordCount - first);
        const bool contiguous = table[first + count - 1] == table[first] + (count - 1) * width;
        const auto offset = static_cast<std::int64_t>(first * recordBytes);
        if (contiguous && ReadAt(fd, reinterpret_cast<char*>(table[first]), count * recordBytes, offset)) {
            ToLittleEndian(table[first], count * static_cast<std::size_t>(width));
            continue;
        }
        // Record by record, so only the records that fail keep their old values.
        for (std::size_t r = first; r < first + count; ++r) {
            float* const row = table[r];
            if (ReadAt(fd, reinterpret_cast<char*>(row), recordBytes,
                       static_cast<std::int64_t>(r * recordBytes))) {
                ToLittleEndian(row, static_cast<std::size_t>(width));
                continue;
            }
            WriteLog("Ошибка чтения .dat", 5);
            if (r == 0 && !costRow.empty())
                std::copy(costRow.begin(), costRow.end(), row);
            else
                std::fill(row, row + width, 0.0f);
        }
    }
    ::close(fd);
    rows = std::move(table);
}

}  // namespace zelvan
