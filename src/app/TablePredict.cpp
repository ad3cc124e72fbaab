/*
 * Loads a tree, then turns each example row of a table into one CSV output line. Construction does
 * the work needed only once: it reads the tree and the table's header, maps the tree's columns to
 * places in the table, and prepares the output text of each leaf. Run then takes records one at a
 * time from text fields to floats, to a leaf, to that leaf's prepared text in a buffer that is
 * flushed in large pieces. When the table has the class column, the same pass counts the figures
 * of the test report. Errors travel as exceptions, carried around the file-writing callback when
 * the output is a named file.
 */
#include "app/TablePredict.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <exception>
#include <fstream>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "export/TreeModel.h"

namespace zelvan {

namespace {

TTreeModel ReadTree(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EFileNotFound("cannot read " + path);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw EFileNotFound("cannot read " + path);
    // The parser gets only the text, so the path is put in front of its message here.
    try {
        return ReadTreeJson(text);
    } catch (const EDataError& error) {
        throw EDataError(path + ": " + error.what());
    }
}

// A field of the output, quoted as RFC 4180 has it when it must be.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) {
        // A quote inside a quoted field is doubled: a,"b comes out as "a,""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The columns some split reads.
std::vector<bool> ReadColumns(const TTreeModel& model) {
    std::vector<bool> read(model.columnNames.size(), false);
    for (const TTreeSplit& split : model.nodes) {
        // A regression split lists its columns in Mcols; other splits hold up to three, where a
        // negative entry means none. The flags are indexed by the tree's columns, not by the
        // table's.
        if (IsRegressionSet(split.set)) {
            for (const std::int32_t col : split.set.Mcols) read[static_cast<std::size_t>(col)] = true;
            continue;
        }
        for (const std::int32_t col : {split.set.Col1, split.set.Col2, split.set.Col3})
            if (col >= 0) read[static_cast<std::size_t>(col)] = true;
    }
    return read;
}

// Output in large writes to a descriptor.
class TOutput {
public:
    // The room beyond kSize lets the line that crosses the flush threshold usually fit without a
    // reallocation.
    explicit TOutput(int fd) : fd_(fd) { buffer_.reserve(kSize + 4096); }

    std::string& Buffer() { return buffer_; }
    void MaybeFlush() {
        if (buffer_.size() >= kSize) Flush();
    }
    // Nothing flushes on destruction, so Run must call this after the last row; when an exception
    // ends Run, the lines still in the buffer are dropped.
    void Flush() {
        if (WriteFully(fd_, buffer_.data(), buffer_.size()) != buffer_.size())
            throw EZelvanError("the predictions cannot be written: " + ErrnoText(errno));
        buffer_.clear();
    }

private:
    static constexpr std::size_t kSize = 1 << 16;
    int fd_;
    std::string buffer_;
};

// Holds the loaded tree, the open table and the buffers reused from row to row. It serves one Run,
// because the reader moves forward through the table as rows are taken.
class TPredictor {
public:
    explicit TPredictor(const TPredictRequest& request)
        : request_(request), model_(ReadTree(request.Tree)), reader_(request.Table, request.Csv) {
        // Takes the header record from the reader, so it has to come before Run asks for the first
        // row.
        MatchColumns();
        MakeLeafTexts();
    }

    // Writes every row's line to fd.
    TPredictResult Run(int fd) {
        TOutput out(fd);
        out.Buffer() += HeaderLine();
        TPredictResult result;
        if (classAt_ >= 0) {
            const auto classes = static_cast<std::size_t>(model_.classes);
            result.Report.emplace();
            result.Report->confusion.assign(classes, std::vector<std::int64_t>(classes, 0));
            result.Report->noAnswer.assign(classes, 0);
        }
        bool first = true;
        while (reader_.Next(fields_)) {
            // Only the first record after the header can be the cost row. It is skipped before the
            // count goes up, so the first example is row 1 either way.
            if (first) {
                first = false;
                result.CostRow = IsCostRow();
                if (result.CostRow) continue;
            }
            ++result.Rows;
            Row(result, out);
            out.MaybeFlush();
        }
        out.Flush();
        if (result.Report) result.Report->accuracy = 1 - result.Report->TestError();
        return result;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw EDataError(request_.Table + ", line " + std::to_string(reader_.RecordLine()) + ": " + what);
    }

    void MatchColumns() {
        std::vector<std::string> header;
        if (!reader_.Next(header)) throw EDataError(request_.Table + ": no header line");
        headerSize_ = header.size();
        std::map<std::string, std::size_t> at;
        // With a repeated header name, emplace keeps the first place and ignores the later ones.
        for (std::size_t k = 0; k < header.size(); ++k) at.emplace(header[k], k);
        read_ = ReadColumns(model_);
        // A column goes by its name, or by the name it had in the table it
        // was imported from, so that the user's own table serves as it is.
        const auto place = [&at](const std::string& name, const std::string& sourceName) -> std::int64_t {
            auto found = at.find(name);
            if (found == at.end() && !sourceName.empty()) found = at.find(sourceName);
            return found == at.end() ? -1 : static_cast<std::int64_t>(found->second);
        };
        for (std::size_t c = 0; c < model_.columnNames.size(); ++c) {
            tableAt_.push_back(place(model_.columnNames[c], model_.columnSourceNames[c]));
            // Only a column that some split reads is required; any other may stay at -1, and its
            // value is then never fetched.
            if (read_[c] && tableAt_.back() < 0)
                throw EDataError(request_.Table + ": no column \"" + model_.columnNames[c] +
                                 "\", which the tree reads");
            // One map is added for every column, empty for a column of numbers, so that codeOf_
            // has the same indices as the tree's columns.
            std::map<std::string, float>& codes = codeOf_.emplace_back();
            for (std::size_t k = 0; k < model_.columnCodes[c].size(); ++k)
                codes.emplace(model_.columnCodes[c][k], static_cast<float>(k));
        }
        classAt_ = place(model_.classColumn, model_.classSourceName);
        for (std::size_t c = 0; c < model_.classNames.size(); ++c)
            classOfName_.emplace(model_.classNames[c], static_cast<std::int32_t>(c));
        // Columns that no split reads keep this NaN for the whole run, since Row fills in only the
        // others.
        row_.assign(model_.columnNames.size(), std::numeric_limits<float>::quiet_NaN());
    }

    std::string ClassText(std::int32_t cls) const {
        if (cls < 0) return {};
        if (!model_.classNames.empty()) return CsvField(model_.classNames[static_cast<std::size_t>(cls)]);
        return std::to_string(cls);
    }

    std::string HeaderLine() const {
        std::string line = "row,class";
        if (request_.Proba)
            for (std::int32_t c = 0; c < model_.classes; ++c) {
                const std::string name = model_.classNames.empty()
                                             ? std::to_string(c)
                                             : model_.classNames[static_cast<std::size_t>(c)];
                line += "," + CsvField("p_" + name);
            }
        return line + ",cost\r\n";
    }

    // What every row reaching a leaf gets: its class and its probabilities,
    // the leaf's training rows of each class over all its rows.
    std::string LeafText(const TTreeLeaf& leaf) const {
        // The text starts with a comma because the row number goes before it. A leaf of class 0
        // with rows 3 and 1, in a tree of two unnamed classes, gives ",0,0.75,0.25" with
        // probabilities and ",0" without.
        std::string text = "," + ClassText(leaf.cls);
        if (!request_.Proba) return text;
        std::int64_t total = 0;
        for (const std::int64_t n : leaf.rows) total += n;
        for (std::int32_t c = 0; c < model_.classes; ++c) {
            // The leaf's counts may be fewer than the classes; a class beyond their end counts as
            // 0 rows. Without a class or without any rows, all probabilities are 0, which also
            // avoids a division by zero.
            const std::int64_t n =
                c < static_cast<std::int32_t>(leaf.rows.size()) ? leaf.rows[static_cast<std::size_t>(c)] : 0;
            text += "," + ShortestRoundTrip(leaf.cls >= 0 && total > 0
                                                ? static_cast<double>(n) / static_cast<double>(total)
                                                : 0.0);
        }
        return text;
    }

    void MakeLeafTexts() {
        // Texts are keyed by the leaf's address inside model_, so the model must stay unchanged
        // and in place while they are used. A negative node marks a target that is a leaf.
        for (const TTreeSplit& split : model_.nodes)
            for (const TTreeTarget* target : {&split.less, &split.greater})
                if (target->node < 0) leafText_.emplace(&target->leaf, LeafText(target->leaf));
        // The root leaf is no split's target, so it needs its own entry.
        leafText_.emplace(&model_.rootLeaf, LeafText(model_.rootLeaf));
        static const TTreeLeaf kNoAnswer;
        noAnswerText_ = LeafText(kNoAnswer);
    }

    // A value as the program loads it, rounded once to single precision.
    float Value(const std::string& field) const {
        std::string_view text = field;
        if (reader_.Decimal() == ',') {
            // The point form is built in a reused member, and text then views it, so the view
            // holds only until the next call.
            dotted_.assign(text);
            for (char& c : dotted_)
                if (c == ',') c = '.';
            text = dotted_;
        }
        // A plain number first, as most fields are; then blanks around it,
        // the marks of a missing value and the words for infinity and NaN.
        if (const std::optional<float> value = ParseCsvNumber(text)) return *value;
        if (const std::optional<float> value = ParseCsvNumber(TrimBlanks(text))) return *value;
        if (IsMissingText(field)) return std::numeric_limits<float>::quiet_NaN();
        double value = 0;
        if (ParseUsualNumber(field, reader_.Decimal(), value)) return static_cast<float>(value);
        Fail("\"" + field + "\" is no number");
    }

    // A text value of a coded column is its code; anything else is read as
    // a number.
    float ColumnValue(std::size_t column, const std::string& field) const {
        // Codes go first: with the codes "no" and "yes", the field " yes " becomes 1. A field that
        // matches no code, such as "2", goes on to Value and is read as 2.
        const std::map<std::string, float>& codes = codeOf_[column];
        if (!codes.empty())
            if (const auto code = codes.find(std::string(TrimBlanks(field))); code != codes.end())
                return code->second;
        return Value(field);
    }

    bool IsCostRow() const {
        bool any = false;
        for (std::size_t c = 0; c < tableAt_.size(); ++c) {
            if (tableAt_[c] < 0) continue;
            const auto at = static_cast<std::size_t>(tableAt_[c]);
            double value = 0;
            // The field count has not been checked yet at this point, hence the bounds test. For
            // costs 1 and 5, the fields "1" and "4.8" match, as 4.8 rounds to 5; one field that is
            // missing, no number or different makes the line an example.
            if (at >= fields_.size() || !ParseUsualNumber(fields_[at], reader_.Decimal(), value) ||
                std::nearbyint(value) != model_.columnCosts[c])
                return false;
            any = true;
        }
        // Stays false when the table holds none of the tree's input columns, so a line is not
        // taken for costs on no evidence.
        return any;
    }

    std::int32_t TrueClass() const {
        const std::string& field = fields_[static_cast<std::size_t>(classAt_)];
        // Class names go before numbers, so a class whose name looks like a number is found by its
        // name.
        if (const auto named = classOfName_.find(std::string(TrimBlanks(field))); named != classOfName_.end())
            return named->second;
        std::int32_t cls = -1;
        // A missing value, a number that is no class, or one outside the tree's classes gives -1:
        // with 3 classes, "3" does. Text that is neither a class name nor a number ends the run
        // through Value.
        if (IsMissingText(field) || !ClassOfValue(Value(field), cls) || cls >= model_.classes) return -1;
        return cls;
    }

    void Row(TPredictResult& result, TOutput& out) {
        // This check must come first: the places in tableAt_ and classAt_ come from the header and
        // are used below as indices without another test.
        if (fields_.size() != headerSize_)
            Fail(std::to_string(fields_.size()) + " fields where the header names " +
                 std::to_string(headerSize_));
        for (std::size_t c = 0; c < row_.size(); ++c)
            if (read_[c]) row_[c] = ColumnValue(c, fields_[static_cast<std::size_t>(tableAt_[c])]);
        std::int64_t cost = 0;
        const TTreeLeaf& leaf = model_.Classify(row_.data(), cost);
        std::string& line = out.Buffer();
        // Enough for any 64-bit integer, which takes at most 20 characters with its sign.
        char number[24];
        line.append(number, std::to_chars(number, number + sizeof number, result.Rows).ptr);
        // Found by address, which works when Classify returns a leaf of model_ itself; any other
        // leaf gets the no-answer text.
        const auto text = leafText_.find(&leaf);
        line += text == leafText_.end() ? noAnswerText_ : text->second;
        line += ',';
        line.append(number, std::to_chars(number, number + sizeof number, cost).ptr);
        line += "\r\n";
        if (!result.Report) return;
        const std::int32_t truth = TrueClass();
        // A row without a usable true class still has its output line, but adds nothing to the
        // report, neither to its rows nor to its cost sum.
        if (truth < 0) return;
        TTestReport& report = *result.Report;
        ++report.rows;
        report.costSum += cost;
        const auto t = static_cast<std::size_t>(truth);
        // Confusion is indexed by the true class first, then by the predicted one; a leaf without
        // a class is counted apart, under the true class.
        if (leaf.cls >= 0)
            ++report.confusion[t][static_cast<std::size_t>(leaf.cls)];
        else
            ++report.noAnswer[t];
    }

    // A reference, so the request must outlive the predictor.
    const TPredictRequest& request_;
    const TTreeModel model_;
    TUsualCsvReader reader_;
    std::size_t headerSize_ = 0;
    // For each input column of the tree, its place in the table (-1: none),
    // and whether a split reads it.
    std::vector<std::int64_t> tableAt_;
    std::vector<bool> read_;
    // For each input column of the tree, its text values' codes (none for
    // a column of numbers).
    std::vector<std::map<std::string, float>> codeOf_;
    std::int64_t classAt_ = -1;
    std::map<std::string, std::int32_t> classOfName_;
    std::unordered_map<const TTreeLeaf*, std::string> leafText_;
    std::string noAnswerText_;
    std::vector<std::string> fields_;
    std::vector<float> row_;
    mutable std::string dotted_;
};

}  // namespace

TPredictResult PredictTable(const TPredictRequest& request) {
    // Built before the output is opened, so a bad tree, a missing header or an absent column
    // raises before any writing begins.
    TPredictor predictor(request);
    if (request.Output.empty()) return predictor.Run(STDOUT_FILENO);
    TPredictResult result;
    std::exception_ptr failure;
    const bool written = WriteFileSafely(request.Output, [&](int fd) {
        // The exception is kept and the callback reports failure instead, so that WriteFileSafely
        // sees an unfinished write and not an exception passing through it.
        try {
            result = predictor.Run(fd);
            return true;
        } catch (...) {
            failure = std::current_exception();
            errno = EIO;
            return false;
        }
    });
    // The kept exception goes first because it names the real cause, while errno holds only the
    // general EIO set for it.
    if (failure) std::rethrow_exception(failure);
    if (!written) throw EZelvanError(request.Output + " not written: " + ErrnoText(errno));
    return result;
}

}  // namespace zelvan
