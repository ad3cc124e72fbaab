#include "data/TextStreamUnit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "base/Errors.h"
#include "base/funcU.h"

namespace zelvan {

namespace {

// Bytes that interrupt the scan of a line outside quotes: LF, CR and the quote.
constexpr std::array<bool, 256> kLineStops = [] {
    std::array<bool, 256> stops{};
    stops[10] = stops[13] = stops[34] = true;
    return stops;
}();

// Whether a field starts after these bytes of a line: nothing but blanks
// since the line's start or the last separator.
bool AtFieldStart(const std::string& line) {
    std::size_t i = line.size();
    while (i > 0 && static_cast<unsigned char>(line[i - 1]) >= 1 &&
           static_cast<unsigned char>(line[i - 1]) <= 32)
        --i;
    return i == 0 || line[i - 1] == TTextStream::kFieldSeparator;
}

}  // namespace

// The sharing bits of the mode have no counterpart here: POSIX files carry no
// mandatory share locks, so only the access bits and the two start flags count.
// A non-zero rights value creates a missing file with those permission bits.
TTextStream::TTextStream(const std::string& fileName, std::uint32_t mode, std::uint32_t rights)
    : FFilename(fileName), FStreamBuffer(kBlockSize) {
    int flags = O_CLOEXEC;
    switch (mode & 3u) {
        case fmOpenWrite:
            flags |= O_WRONLY;
            break;
        case fmOpenReadWrite:
            flags |= O_RDWR;
            break;
        default:
            flags |= O_RDONLY;
            break;
    }
    if (rights != 0) flags |= O_CREAT;
    FHandle = OpenFile(fileName, flags, rights & 07777u);
    if (FHandle < 0) throw EFileNotFound("Cannot open file " + fileName + ": " + ErrnoText(errno));

    try {
        if (mode & fmAppend) Append();
        if (mode & fmTruncate) Rewrite();
    } catch (...) {
        ::close(FHandle);
        throw;
    }
}

TTextStream::~TTextStream() {
    if (FHandle >= 0) ::close(FHandle);
}

void TTextStream::Refill() {
    FStreamIndex = 0;
    FStreamSize = 0;
    // A regular file hands out whole blocks; reading on only matters for pipes
    // and interrupted reads, where one short read is not yet the end.
    const auto [got, failed] = ReadFully(FHandle, FStreamBuffer.data(), kBlockSize);
    FPosition += static_cast<std::int64_t>(got);
    FStreamSize = static_cast<std::int32_t>(got);
    if (failed) {
        if (got == 0) throw ETextStreamException("Cannot read file " + FFilename);
        // Hand out what came; the next refill meets the error again and raises.
        return;
    }
    if (got < kBlockSize) FLastReadFlag = true;
    if (got == 0 && FPosition < Size()) throw ETextStreamException("Cannot read file " + FFilename);
}

std::string TTextStream::ReadLine() {
    std::string line;
    ReadLine(line);
    return line;
}

void TTextStream::SkipByteOrderMark() {
    if (FPosition != 0) return;
    Refill();
    if (FStreamSize >= 3 && std::memcmp(FStreamBuffer.data(), "\xEF\xBB\xBF", 3) == 0) FStreamIndex = 3;
}

void TTextStream::ReadLine(std::string& line) {
    line.clear();
    FLineNumber = FLineEnds + 1;
    // Closing: a quote inside a quoted field, which ends it unless a second
    // quote follows (the two stand for one quote of the text).
    enum class TQuote { Outside, Inside, Closing };
    TQuote quote = TQuote::Outside;
    // Inside quotes a CR LF pair is one line end, also across blocks.
    bool afterCr = false;
    const char* const buffer = FStreamBuffer.data();
    for (;;) {
        if (FStreamIndex >= FStreamSize) {
            Refill();
            if (FStreamIndex >= FStreamSize) return;
        }
        const char* const from = buffer + FStreamIndex;
        const char* const end = buffer + FStreamSize;
        if (quote == TQuote::Closing) {
            quote = *from == '"' ? TQuote::Inside : TQuote::Outside;
            if (quote == TQuote::Inside) {
                line.push_back('"');
                ++FStreamIndex;
                continue;
            }
        }
        if (quote == TQuote::Inside) {
            // Inside quotes only the closing quote matters; line ends belong
            // to the line and are counted.
            const char* stop =
                static_cast<const char*>(std::memchr(from, '"', static_cast<std::size_t>(end - from)));
            if (stop == nullptr) stop = end;
            for (const char* p = from; p != stop; ++p) {
                if (*p == '\r' || (*p == '\n' && !afterCr)) ++FLineEnds;
                afterCr = *p == '\r';
            }
            line.append(from, stop);
            if (stop == end) {
                FStreamIndex = FStreamSize;
                continue;
            }
            line.push_back('"');
            FStreamIndex = static_cast<std::int32_t>(stop - buffer) + 1;
            quote = TQuote::Closing;
            afterCr = false;
            continue;
        }
        // Copy whole runs of ordinary bytes at once.
        const char* stop = from;
        while (stop != end && !kLineStops[static_cast<unsigned char>(*stop)]) ++stop;
        line.append(from, stop);
        if (stop == end) {
            FStreamIndex = FStreamSize;
            continue;
        }
        const char byte = *stop;
        FStreamIndex = static_cast<std::int32_t>(stop - buffer) + 1;
        if (byte == '"') {
            // Elsewhere than at a field's start a quote is an ordinary byte,
            // as in 12" pipe.
            if (AtFieldStart(line)) quote = TQuote::Inside;
            line.push_back(byte);
            continue;
        }
        ++FLineEnds;
        if (byte == '\r') {
            // The LF of a CR LF pair may wait in the next block.
            if (FStreamIndex >= FStreamSize) Refill();
            if (FStreamIndex < FStreamSize && buffer[FStreamIndex] == '\n') ++FStreamIndex;
        }
        return;
    }
}

bool TTextStream::Eof() const { return FHandle >= 0 && FLastReadFlag && FStreamIndex >= FStreamSize; }

std::int64_t TTextStream::Size() const {
    if (FHandle < 0) return 0;
    struct stat st;
    if (::fstat(FHandle, &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t TTextStream::Position() const { return FPosition; }

void TTextStream::Write(const std::string& bytes) {
    const std::size_t written = WriteFully(FHandle, bytes.data(), bytes.size());
    FPosition += static_cast<std::int64_t>(written);
    if (written < bytes.size())
        throw ETextStreamException("Cannot write file " + FFilename + ": " + ErrnoText(errno));
}

void TTextStream::WriteChar(char byte) { Write(std::string(1, byte)); }

void TTextStream::WriteCrLf() { Write("\r\n"); }

void TTextStream::WriteLine(const std::string& bytes) {
    Write(bytes);
    WriteCrLf();
}

void TTextStream::Append() {
    const off_t end = ::lseek(FHandle, 0, SEEK_END);
    if (end < 0) throw ETextStreamException("Cannot seek in file " + FFilename + ": " + ErrnoText(errno));
    FPosition = end;
}

void TTextStream::Rewrite() {
    if (::ftruncate(FHandle, 0) != 0 || ::lseek(FHandle, 0, SEEK_SET) != 0)
        throw ETextStreamException("Cannot truncate file " + FFilename + ": " + ErrnoText(errno));
    FPosition = 0;
}

}  // namespace zelvan
