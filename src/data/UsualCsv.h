#pragma once

// Tables as the usual tools write them (R's write.csv and write.csv2,
// pandas' to_csv, spreadsheets): RFC 4180 records with a separator of their
// own, quoted fields, text values and missing-value marks. The program's own
// format is read by CsvFormat; this reader serves the modes that take a
// user's table as it comes.

#include <string>
#include <string_view>
#include <vector>

namespace zelvan {

struct TUsualCsvOptions {
    // ',', ';' or '\t'; 0: the one of the three that the header line holds
    // most often outside quotes (a comma when it holds none).
    char Separator = 0;
    // '.' or ','; 0: '.' after a comma separator, otherwise the mark that the
    // numbers of the first kDecimalSampleRecords records use more often.
    char Decimal = 0;
};

class TUsualCsvReader {
public:
    // Records looked at to tell the decimal mark.
    static constexpr int kDecimalSampleRecords = 1000;

    // Opens the file and settles the separator and the decimal mark. Throws
    // EFileNotFound (a std::runtime_error) for a file that cannot be opened,
    // EDataError for a separator or mark that cannot be used.
    TUsualCsvReader(const std::string& path, const TUsualCsvOptions& options);
    ~TUsualCsvReader();
    TUsualCsvReader(const TUsualCsvReader&) = delete;
    TUsualCsvReader& operator=(const TUsualCsvReader&) = delete;

    char Separator() const { return separator_; }
    char Decimal() const { return decimal_; }

    // The next record's fields, the header being the first record: quotes
    // taken off, a doubled quote inside quotes read as one, line ends inside
    // quotes kept. A UTF-8 byte order mark at the start is skipped, and so
    // are empty lines. False at the end of the file; EDataError for a quoted
    // field that the file never closes, or a file that cannot be read.
    bool Next(std::vector<std::string>& fields);
    // The file line (1-based) where the last record started.
    long long RecordLine() const { return recordLine_; }

    const std::string& Path() const { return path_; }

private:
    static constexpr int kEnd = -1;

    int Peek();
    int Get();
    void Refill();
    // Reads a quoted field after its opening quote, and what follows its
    // closing quote up to the separator or the line end.
    void ReadQuoted(std::string& field);
    // Counts a line end whose first byte, CR or LF, was just taken.
    void TakeLineEnd(int first, std::string* keep);

    std::string path_;
    int fd_ = -1;
    std::vector<char> buffer_;
    std::size_t index_ = 0;
    std::size_t size_ = 0;
    bool ended_ = false;
    char separator_ = ',';
    char decimal_ = '.';
    long long line_ = 1;
    long long recordLine_ = 0;
};

// A number as the usual tools write it: the whole field, blanks around it
// aside, is an optional sign, digits with at most one decimal mark (the
// other mark is refused, there are no thousands separators) and an optional
// exponent. "Inf", "Infinity" and "NaN" in any letter case, with an optional
// sign, give the infinities and NaN, as R and pandas write them.
bool ParseUsualNumber(std::string_view field, char decimal, double& value);

// A mark of a missing value: empty (blanks aside), "NA", "?" or "NaN" in any
// letter case and with an optional sign. Checked before ParseUsualNumber by
// callers that hold NaN missing.
bool IsMissingText(std::string_view field);

// The field without the blanks and tabs around it, which the number and
// missing-value rules pass over.
std::string_view TrimBlanks(std::string_view field);

}  // namespace zelvan
