/*
 * Reads a separated-values table one record at a time through a 64 KB buffer and interprets single
 * fields as numbers or missing marks. The constructor opens the file, fills the buffer and settles
 * separator and decimal mark from those first bytes; Next then goes on from the same buffer, so
 * nothing is rewound. Next takes its bytes through Peek and Get, which call Refill when the buffer
 * runs out, so a quote pair or CR LF may straddle two blocks. The line counter moves only in
 * TakeLineEnd. The field functions keep no state and serve the decimal detection here too.
 */
#include "data/UsualCsv.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/funcU.h"

namespace zelvan {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kQuote = '"';

// Folds only A to Z, whatever the locale; lowerWord must already be in lower case or nothing
// matches.
bool EqualsLowered(std::string_view text, std::string_view lowerWord) {
    if (text.size() != lowerWord.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lowerWord[i]) return false;
    }
    return true;
}

// The text after an optional sign.
std::string_view Unsigned(std::string_view text) {
    // Takes off one sign at most: "-inf" becomes "inf", but "--inf" becomes "-inf" and matches no
    // word.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    return text;
}

// The separator the header line uses: the most frequent of comma, semicolon
// and tab outside quotes, the comma first among equals.
char SeparatorOfHeader(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && (bytes[i] == kCR || bytes[i] == kLF)) ++i;
    std::size_t commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // A doubled quote flips the state twice and so leaves it unchanged.
        if (c == kQuote) quoted = !quoted;
        if (quoted) continue;
        if (c == kCR || c == kLF) break;
        commas += c == ',';
        semicolons += c == ';';
        tabs += c == '\t';
    }
    // With 1 comma, 2 semicolons and 2 tabs this gives the semicolon; with none of the three, the
    // comma.
    if (semicolons > commas && semicolons >= tabs) return ';';
    if (tabs > commas && tabs > semicolons) return '\t';
    return ',';
}

// The mark the sample's numbers use more often; '.' when they tie.
char DecimalOfSample(const std::string& path, char separator) {
    // Both options are given, so this second reader detects nothing itself and the constructor
    // does not recurse.
    TUsualCsvReader sample(path, {separator, '.'});
    std::vector<std::string> fields;
    std::size_t points = 0, commas = 0;
    double value = 0;
    sample.Next(fields);  // the header
    for (int record = 0; record < TUsualCsvReader::kDecimalSampleRecords && sample.Next(fields); ++record)
        for (const std::string& field : fields) {
            // "1.5" counts for the point and "1,5" for the comma; "12" holds neither mark and does
            // not vote.
            if (field.find('.') != std::string::npos && ParseUsualNumber(field, '.', value)) ++points;
            if (field.find(',') != std::string::npos && ParseUsualNumber(field, ',', value)) ++commas;
        }
    return commas > points ? ',' : '.';
}

}  // namespace

TUsualCsvReader::TUsualCsvReader(const std::string& path, const TUsualCsvOptions& options)
    : path_(path), buffer_(kBufferSize) {
    // Options are checked before the file is opened, so these throws leave no descriptor behind.
    if (options.Separator != 0 && options.Separator != ',' && options.Separator != ';' &&
        options.Separator != '\t')
        throw EDataError("the separator is a comma, a semicolon or a tab");
    if (options.Decimal != 0 && options.Decimal != '.' && options.Decimal != ',')
        throw EDataError("the decimal mark is \".\" or \",\"");
    fd_ = OpenFile(path, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw EFileNotFound("cannot open " + path + ": " + ErrnoText(errno));
    // The destructor does not run for a constructor that throws.
    try {
        Refill();
        if (size_ >= 3 && buffer_[0] == '\xEF' && buffer_[1] == '\xBB' && buffer_[2] == '\xBF') index_ = 3;
        separator_ = options.Separator != 0
                         ? options.Separator
                         : SeparatorOfHeader(std::string_view(buffer_.data() + index_, size_ - index_));
        decimal_ = options.Decimal != 0 ? options.Decimal
                   : separator_ == ','  ? '.'
                                        : DecimalOfSample(path, separator_);
        // A detected mark cannot clash, since a comma separator yields the point; this catches a
        // comma asked for as the mark.
        if (decimal_ == separator_) throw EDataError("the decimal mark \",\" cannot be the separator too");
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

TUsualCsvReader::~TUsualCsvReader() { ::close(fd_); }

// Overwrites the buffer, so it may run only once all bytes in it are consumed.
void TUsualCsvReader::Refill() {
    index_ = 0;
    size_ = 0;
    if (ended_) return;
    const TReadResult read = ReadFully(fd_, buffer_.data(), buffer_.size());
    if (read.failed) throw EDataError("cannot read " + path_ + ": " + ErrnoText(errno));
    size_ = read.bytes;
    // A short read means the end. A file that exactly fills the buffer needs one more read, which
    // returns 0 bytes.
    ended_ = size_ < buffer_.size();
}

int TUsualCsvReader::Peek() {
    if (index_ == size_) Refill();
    // Without the unsigned cast, byte 0xFF could turn into -1 and pass for kEnd.
    return index_ == size_ ? kEnd : static_cast<unsigned char>(buffer_[index_]);
}

int TUsualCsvReader::Get() {
    const int c = Peek();
    if (c != kEnd) ++index_;
    return c;
}

void TUsualCsvReader::TakeLineEnd(int first, std::string* keep) {
    if (keep) keep->push_back(static_cast<char>(first));
    // Peek may refill here, so a CR ending one block still pairs with the LF opening the next, and
    // the pair counts as one line.
    if (first == kCR && Peek() == kLF) {
        Get();
        if (keep) keep->push_back(kLF);
    }
    ++line_;
}

void TUsualCsvReader::ReadQuoted(std::string& field) {
    for (;;) {
        const int c = Get();
        if (c == kEnd)
            throw EDataError(path_ + ", line " + std::to_string(recordLine_) +
                             ": a quoted field is never closed");
        if (c == kQuote) {
            // Two quotes in a row stand for one: after the opening quote, a""b" yields a"b.
            if (Peek() != kQuote) break;
            Get();
            field.push_back(kQuote);
        } else if (c == kCR || c == kLF) {
            TakeLineEnd(c, &field);
        } else {
            field.push_back(static_cast<char>(c));
        }
    }
    // Text after the closing quote is kept, as the usual readers keep it.
    for (int c = Peek(); c != kEnd && c != separator_ && c != kCR && c != kLF; c = Peek())
        field.push_back(static_cast<char>(Get()));
}

bool TUsualCsvReader::Next(std::vector<std::string>& fields) {
    for (int c = Peek(); c == kCR || c == kLF; c = Peek()) TakeLineEnd(Get(), nullptr);
    if (Peek() == kEnd) return false;
    recordLine_ = line_;
    // The strings are reused from record to record: no allocation per row.
    std::size_t count = 0;
    for (;;) {
        if (count == fields.size()) fields.emplace_back();
        std::string& field = fields[count++];
        field.clear();
        // Only a quote as the field's very first byte opens quoting; after a blank it is ordinary
        // text.
        if (Peek() == kQuote) {
            Get();
            ReadQuoted(field);
        } else {
            for (int c = Peek(); c != kEnd && c != separator_ && c != kCR && c != kLF; c = Peek())
                field.push_back(static_cast<char>(Get()));
        }
        // After a separator another field always follows, so "a," gives "a" and an empty field. A
        // last record without a line end stops at kEnd and is still returned.
        const int end = Get();
        if (end == separator_) continue;
        if (end != kEnd) TakeLineEnd(end, nullptr);
        break;
    }
    // Drops strings left over from a longer earlier record.
    fields.resize(count);
    return true;
}

std::string_view TrimBlanks(std::string_view field) {
    const std::size_t from = field.find_first_not_of(" \t");
    if (from == std::string_view::npos) return {};
    // A non-blank exists here, so the second search cannot fail: for "  7 " both find 2 and the
    // length is 1. The view points into the caller's text.
    return field.substr(from, field.find_last_not_of(" \t") - from + 1);
}

// On false, value is left untouched.
bool ParseUsualNumber(std::string_view field, char decimal, double& value) {
    const std::string_view text = TrimBlanks(field);
    const std::string_view word = Unsigned(text);
    const bool negative = !text.empty() && text[0] == '-';
    if (EqualsLowered(word, "inf") || EqualsLowered(word, "infinity")) {
        value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (EqualsLowered(word, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    const char other = decimal == ',' ? '.' : ',';
    // With a decimal comma "1.234,5" is refused, while "1,5" is rewritten to "1.5" and parsed.
    if (text.find(other) != std::string_view::npos) return false;
    std::optional<double> parsed;
    if (decimal == ',') {
        std::string pointed(text);
        for (char& c : pointed)
            if (c == ',') c = '.';
        parsed = ParseReal(pointed);
    } else {
        parsed = ParseReal(text);
    }
    if (!parsed) return false;
    value = *parsed;
    return true;
}

bool IsMissingText(std::string_view field) {
    const std::string_view text = TrimBlanks(field);
    return text.empty() || text == "NA" || text == "?" || EqualsLowered(Unsigned(text), "nan");
}

}  // namespace zelvan
