#pragma once

// Buffered line reader over a file: 8192-byte blocks, line ends CR, LF or
// CR LF, and quoted fields that keep line ends inside a line.

#include <cstdint>
#include <string>
#include <vector>

namespace zelvan {

class TTextStream {
public:
    static constexpr std::uint32_t kBlockSize = 8192;
    // Mode bits: access, then the two start flags above the sharing bits.
    static constexpr std::uint32_t fmOpenRead = 0x0000;
    static constexpr std::uint32_t fmOpenWrite = 0x0001;
    static constexpr std::uint32_t fmOpenReadWrite = 0x0002;
    static constexpr std::uint32_t fmShareDenyWrite = 0x0020;
    static constexpr std::uint32_t fmTruncate = 0x10000;
    static constexpr std::uint32_t fmAppend = 0x20000;
    // A double quote opens a quoted field only where a field starts: at the
    // start of the line or after this separator, blanks between allowed.
    static constexpr char kFieldSeparator = ',';

    // Opens the file; a file that cannot be opened raises EFileNotFound. A
    // non-zero rights value creates a missing file with those permission bits.
    TTextStream(const std::string& fileName, std::uint32_t mode, std::uint32_t rights = 0);
    ~TTextStream();
    TTextStream(const TTextStream&) = delete;
    TTextStream& operator=(const TTextStream&) = delete;

    // Skips a UTF-8 byte order mark at the start of the file; call before
    // the first read.
    void SkipByteOrderMark();
    // The next line as bytes, without its line end.
    std::string ReadLine();
    // Same, into a buffer the caller reuses.
    void ReadLine(std::string& line);
    bool Eof() const;
    // Current size of the file as the system reports it.
    std::int64_t Size() const;
    // Bytes fetched from the file so far (the file position of the reader).
    std::int64_t Position() const;
    // The line of the file (1-based) on which the line last read began.
    std::int64_t LineNumber() const { return FLineNumber; }

    void Write(const std::string& bytes);
    void WriteChar(char byte);
    void WriteCrLf();
    void WriteLine(const std::string& bytes);
    void Append();
    void Rewrite();

    const std::string& Filename() const { return FFilename; }
    int Handle() const { return FHandle; }

private:
    void Refill();

    std::string FFilename;
    std::vector<char> FStreamBuffer;
    std::int32_t FStreamIndex = 0;
    std::int32_t FStreamSize = 0;
    bool FLastReadFlag = false;
    int FHandle = -1;
    std::int64_t FPosition = 0;
    // Line ends read so far, those inside quoted fields included.
    std::int64_t FLineEnds = 0;
    std::int64_t FLineNumber = 0;
};

}  // namespace zelvan
