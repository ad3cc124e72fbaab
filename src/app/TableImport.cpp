/*
 * Converts a delimited text table into the table the program reads, plus a labels file that
 * records codes, class names and renamed columns. TImport::Run reads the input two or three times:
 * Profile sorts out the columns and tallies bad values, CollectCodes gathers the values of text
 * columns if there are any, and WriteTable writes the rows. Bad values are gathered and refused
 * together before anything is written. The steps must keep the order Run gives them, since they
 * read fields that earlier steps filled, and the later readings use the separator and decimal mark
 * settled by the first.
 */
#include "app/TableImport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/CsvFormat.h"
#include "export/PascalNames.h"

namespace zelvan {

namespace {

// Class values are 0..255.
constexpr std::size_t kMaxClasses = 256;
// 65536 bytes: FillTable gathers about this much text before each write.
constexpr std::size_t kWriteChunk = 1 << 16;

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Any character other than tab and semicolon is reported as the comma.
std::string SeparatorName(char separator) {
    return separator == '\t' ? "tab" : separator == ';' ? "semicolon \";\"" : "comma \",\"";
}

// Where a value sits, for counts of the values refused.
struct TTally {
    std::int64_t Count = 0;
    std::int64_t FirstLine = 0;
    void Note(std::int64_t line) {
        if (Count++ == 0) FirstLine = line;
    }
};

// One input column, filled in stages: Field and the names by TakeHeader, Text and the tallies by
// NoteInput, Codes by CollectCodes, Cost by SetCosts. Codes stays empty for a numeric column, and
// Cost stays 1 unless a cost is given.
struct TInputColumn {
    std::size_t Field = 0;  // in the records of the table
    std::string Name;
    std::string Identifier;
    std::int32_t Cost = 1;
    // One present value that is not a number makes the whole column text, and nothing turns it
    // back.
    bool Text = false;
    TTally Missing;
    TTally Infinite;
    // A text column's values and their codes, in sorted order.
    std::map<std::string, std::int32_t> Codes;
};

// The class column's values as the table writes them, and the class each one
// becomes.
struct TClassColumn {
    std::size_t Field = 0;
    std::string Name;
    std::string Identifier;
    TTally Missing;
    // Keyed by the exact text, so "1" and "1.0" are two entries, each with its own row count.
    std::map<std::string, std::int64_t> Rows;
    std::map<std::string, std::int32_t> ClassOf;
    // Names of the classes 0, 1, ... when they were recoded; empty when the
    // table's own numbers are the classes.
    std::vector<std::string> Names;
    // Read together with Names after DecideClasses: numeric with no names means the table's own
    // numbers, numeric with names means numbers recoded by size, and not numeric means texts
    // recoded in sorted order.
    bool Numeric = true;
};

// The number as the program's reader takes it: the point as the decimal
// mark, and no longer than a field it keeps.
std::string ProgramNumber(std::string_view field, char decimal, double value) {
    // The digits are kept as the table wrote them, so nothing is rounded unless the text is too
    // long for a field; only then is the double printed instead. With a decimal comma, "3,5"
    // becomes "3.5".
    std::string text(TrimBlanks(field));
    if (decimal == ',') std::replace(text.begin(), text.end(), ',', '.');
    return text.size() <= kMaxFieldLength ? text : FloatToStr(value);
}

// Serves one conversion: the tallies, columns and row count build up in its fields and are not
// reset, so Run is to be called once per object.
class TImport {
public:
    explicit TImport(const TImportRequest& request) : request_(request) {}

    std::string Run() {
        CheckFileNames();
        Profile();
        Refuse();
        DecideClasses();
        // Whether a column is text is known only after the last row, since one word in row 900
        // makes texts of the 899 numbers above it. The codes therefore need a reading of their
        // own, skipped when all columns are numeric.
        if (std::any_of(inputs_.begin(), inputs_.end(), [](const TInputColumn& c) { return c.Text; }))
            CollectCodes();
        SetCosts();
        WriteTable();
        WriteLabels();
        return Summary();
    }

private:
    TUsualCsvReader Open() const {
        TUsualCsvOptions options = request_.Csv;
        // separator_ is 0 until Profile has taken both marks from its reader. Every later reader
        // gets those same marks, so all readings split the records alike.
        if (separator_ != 0) options = {separator_, decimal_};
        return TUsualCsvReader(request_.Input, options);
    }
    std::string Where(std::int64_t line) const { return request_.Input + ", line " + std::to_string(line); }

    void CheckFileNames() const {
        namespace fs = std::filesystem;
        const std::string labels = LabelsFileName(request_.Output);
        // With equal names, WriteLabels would replace the table that WriteTable had just written.
        if (labels == request_.Output)
            throw EDataError("the written table cannot end in .labels: its labels go to " + labels);
        // equivalent compares the files themselves, not the spelling of their paths, so a link to
        // the input is caught as well. With the error code it returns false instead of throwing
        // when an output does not exist yet.
        std::error_code error;
        for (const std::string& written : {request_.Output, labels})
            if (fs::equivalent(request_.Input, written, error))
                throw EDataError(written + " is the table read; the converted table needs a name of its own");
    }

    // Reads the header, then every record, noting each column's kind and the
    // values the program cannot take.
    void Profile() {
        TUsualCsvReader reader = Open();
        separator_ = reader.Separator();
        decimal_ = reader.Decimal();
        std::vector<std::string> fields;
        if (!reader.Next(fields)) throw EDataError(request_.Input + " is empty");
        TakeHeader(fields);
        while (reader.Next(fields)) {
            const std::int64_t line = reader.RecordLine();
            // Checked before any column is looked up, because each Field is an index below width_.
            if (fields.size() != width_)
                throw EDataError(Where(line) + Format(": %d fields, the header has %d",
                                                      {std::int64_t(fields.size()), std::int64_t(width_)}));
            ++rows_;
            for (TInputColumn& column : inputs_) NoteInput(column, fields[column.Field], line);
            const std::string& value = fields[class_.Field];
            // The filler is for input columns only. A row without a class stays out of Rows, and
            // its tally makes Refuse reject the table.
            if (IsMissingText(value)) {
                class_.Missing.Note(line);
                continue;
            }
            ++class_.Rows[value];
            // Tested on every row, so a column of running numbers fails at its 257th different
            // value instead of filling the map with the whole file.
            if (class_.Rows.size() > kMaxClasses)
                throw EDataError(Where(line) + ": the class column " + Quoted(class_.Name) +
                                 " holds more than " + std::to_string(kMaxClasses) +
                                 " different values; a tree tells " + std::to_string(kMaxClasses) +
                                 " classes at most");
        }
    }

    // The columns kept, the class column among them, and their new names.
    void TakeHeader(const std::vector<std::string>& fields) {
        width_ = fields.size();
        // R's write.csv and pandas' to_csv put the row names first, under no name.
        dropsRowNames_ = width_ > 1 && TrimBlanks(fields[0]).empty();
        // A table of one column keeps it even when it has no name, so the back() below has an
        // element to return.
        std::vector<std::size_t> kept;
        for (std::size_t f = dropsRowNames_ ? 1 : 0; f < width_; ++f) kept.push_back(f);
        // The last column is the class unless the request names another. A header of an empty
        // name, a, b and y keeps fields 1 to 3, with y as the class and a and b as inputs.
        std::size_t classField = kept.back();
        if (!request_.ClassColumn.empty()) {
            // The name must match the header's text exactly, the first of equal names wins, and a
            // dropped column of row names cannot be chosen.
            const auto named = std::find_if(kept.begin(), kept.end(),
                                            [&](std::size_t f) { return fields[f] == request_.ClassColumn; });
            if (named == kept.end())
                throw EDataError("--class: " + NoColumn(request_.ClassColumn, fields, kept));
            classField = *named;
        }
        if (kept.size() < 2) throw EDataError(request_.Input + " has no column besides the class column");
        std::vector<std::string> names;
        for (const std::size_t f : kept)
            if (f != classField) {
                TInputColumn& column = inputs_.emplace_back();
                column.Field = f;
                column.Name = fields[f];
                names.push_back(fields[f]);
            }
        class_.Field = classField;
        class_.Name = fields[classField];
        names.push_back(class_.Name);
        // All names go through in one list with the class last, so identifiers[c] belongs to
        // inputs_[c] and back() to the class column.
        const std::vector<std::string> identifiers = PascalIdentifiers(names);
        for (std::size_t c = 0; c < inputs_.size(); ++c) inputs_[c].Identifier = identifiers[c];
        class_.Identifier = identifiers.back();
    }

    void NoteInput(TInputColumn& column, const std::string& field, std::int64_t line) const {
        // A gap is tallied without settling the column's kind, so numbers with gaps stay numeric.
        if (IsMissingText(field)) {
            column.Missing.Note(line);
            return;
        }
        double value = 0;
        if (!ParseUsualNumber(field, decimal_, value)) {
            column.Text = true;
            return;
        }
        // What the program's reader will store: infinite beyond single
        // precision, and nothing for the words Inf and Infinity.
        const std::optional<float> stored = ParseCsvNumber(ProgramNumber(field, decimal_, value));
        // The test runs on the text ProgramNumber makes, as FillTable will write it. A value such
        // as 1e39 fits a double but not a float, so it is noted here.
        if (!stored || std::isinf(*stored)) column.Infinite.Note(line);
    }

    static std::string NoColumn(const std::string& name, const std::vector<std::string>& fields,
                                const std::vector<std::size_t>& kept) {
        std::string list;
        for (const std::size_t f : kept) list += (list.empty() ? "" : ", ") + Quoted(fields[f]);
        return "no column " + Quoted(name) + "; the columns are " + list;
    }

    // Every value the program cannot take, column by column, in one message.
    void Refuse() const {
        std::string missing, infinite;
        // Gaps count against the table only when the request gives no filler.
        for (const TInputColumn& column : inputs_) {
            if (column.Missing.Count > 0 && !request_.Missing)
                missing += Format("\n  %s: %d, the first on line %d",
                                  {Quoted(column.Name), column.Missing.Count, column.Missing.FirstLine});
            // The tally may have been made before a later value turned the column into text. Its
            // entries are then ordinary texts to be coded, so the tally is passed over.
            if (!column.Text && column.Infinite.Count > 0)
                infinite += Format("\n  %s: %d, the first on line %d",
                                   {Quoted(column.Name), column.Infinite.Count, column.Infinite.FirstLine});
        }
        std::string message;
        if (!missing.empty())
            message += "missing values (empty, NA, ?, NaN); --missing VALUE fills them:" + missing + "\n";
        if (!infinite.empty())
            message += "infinite values, or beyond single precision (3.4E38):" + infinite + "\n";
        if (class_.Missing.Count > 0)
            message += Format(
                "the class column %s has %d missing values, the first on line %d: every row "
                "needs its class\n",
                {Quoted(class_.Name), class_.Missing.Count, class_.Missing.FirstLine});
        if (rows_ < 2)
            message +=
                "a table needs two rows at least; " + request_.Input + " has " + std::to_string(rows_) + "\n";
        if (!message.empty()) {
            // Each part ends with a line break; this drops the last one.
            message.pop_back();
            throw EDataError(request_.Input + ": " + message);
        }
    }

    // The table's own classes when they are whole numbers 0..255, else 0..K-1
    // in the order of the values: numbers by size, texts as sorted bytes.
    void DecideClasses() {
        // The values 0, 1 and 3 stay as they are. The values 10, -2 and 1.5 become 2, 0 and 1. A
        // single word among them makes all of them texts: "10", "a" and "b" become 0, 1 and 2.
        std::vector<std::pair<double, std::string>> values;
        bool wholeInRange = true;
        for (const auto& [text, rows] : class_.Rows) {
            double value = 0;
            if (!ParseUsualNumber(text, decimal_, value)) {
                class_.Numeric = false;
                break;
            }
            values.emplace_back(value, text);
            wholeInRange = wholeInRange && value >= 0 && value <= 255 && value == std::floor(value);
        }
        if (class_.Numeric && wholeInRange) {
            // Spellings of one number meet in one class here: "1" and "1.0" both become 1. Names
            // stays empty, which Summary takes as the sign that nothing was recoded.
            for (const auto& [value, text] : values) class_.ClassOf[text] = static_cast<std::int32_t>(value);
            return;
        }
        if (class_.Numeric) {
            // Rows is ordered as text, where "10" comes before "9"; sorting the pairs puts 9
            // first.
            std::sort(values.begin(), values.end());
            for (const auto& [value, text] : values) {
                // The size before the push is the index the name is about to get, so Names[k] is
                // always the text of class k.
                class_.ClassOf[text] = static_cast<std::int32_t>(class_.Names.size());
                class_.Names.push_back(text);
            }
            return;
        }
        // The loop above stopped at the first text and left values incomplete, so this goes back
        // to Rows, whose order is already the sorted one.
        for (const auto& [text, rows] : class_.Rows) {
            class_.ClassOf[text] = static_cast<std::int32_t>(class_.Names.size());
            class_.Names.push_back(text);
        }
    }

    // The values of the text columns, coded in sorted order.
    void CollectCodes() {
        TUsualCsvReader reader = Open();
        std::vector<std::string> fields;
        // Passes over the header, which Profile has dealt with.
        reader.Next(fields);
        // The filler goes in like any other value, so a text column with gaps has a code for it
        // when FillTable looks it up. The 0 is a placeholder until all values are in.
        while (reader.Next(fields))
            for (TInputColumn& column : inputs_)
                if (column.Text) column.Codes.emplace(InputText(fields[column.Field]), 0);
        // Codes are numbered only now, when no new value can shift the order: red, blue and green
        // become 2, 0 and 1.
        for (TInputColumn& column : inputs_) {
            std::int32_t code = 0;
            for (auto& [value, index] : column.Codes) index = code++;
        }
    }

    bool IsFilled(const std::string& field) const { return request_.Missing && IsMissingText(field); }

    // The value of an input field, the filler in place of a missing one.
    std::string_view InputText(const std::string& field) const {
        // The view points into the request or into the caller's field, so it must not be kept past
        // the next record read into the same vector.
        return IsFilled(field) ? std::string_view(*request_.Missing) : field;
    }

    void SetCosts() {
        // A full list is matched to the inputs by position and must cover them all. It takes
        // precedence: NamedCosts is not looked at when both are given.
        if (!request_.CostList.empty()) {
            if (request_.CostList.size() != inputs_.size()) {
                std::string names;
                for (const TInputColumn& column : inputs_) names += (names.empty() ? "" : ", ") + column.Name;
                throw EDataError(
                    Format("--costs gives %d costs for %d input columns: ",
                           {std::int64_t(request_.CostList.size()), std::int64_t(inputs_.size())}) +
                    names);
            }
            for (std::size_t c = 0; c < inputs_.size(); ++c) inputs_[c].Cost = request_.CostList[c];
            return;
        }
        for (const TNamedCost& named : request_.NamedCosts) {
            const std::string& name = named.first;
            // A cost may use the table's own column name or the new identifier. The first column
            // that matches either gets it, and a later entry for the same column replaces the
            // cost.
            const auto column = std::find_if(inputs_.begin(), inputs_.end(), [&name](const TInputColumn& c) {
                return c.Name == name || c.Identifier == name;
            });
            if (column == inputs_.end()) throw EDataError("--costs: no input column " + Quoted(name));
            column->Cost = named.second;
            named_.push_back(column->Identifier);
        }
    }

    void WriteTable() const {
        std::string failure;
        const bool written = WriteFileSafely(request_.Output, [&](int fd) {
            // Exceptions end inside the callback, so none passes through WriteFileSafely. Their
            // text is kept for the error thrown below, which is an EZelvanError even if the cause
            // was an EDataError.
            try {
                return FillTable(fd);
            } catch (const std::exception& error) {
                failure = error.what();
                return false;
            }
        });
        // An empty failure means that no exception was caught, so errno supplies the reason.
        if (!written)
            throw EZelvanError(request_.Output +
                               " not written: " + (failure.empty() ? ErrnoText(errno) : failure));
    }

    // Writes a line of names, a line of costs and then one line per record, with the class column
    // last in each. Inputs a and b with costs 2 and 1 and class y begin as "a,b,y" and "2,1,1".
    bool FillTable(int fd) const {
        std::string out;
        // A flush follows as soon as the chunk size is reached, so the buffer holds less than one
        // chunk plus one line, and twice the chunk normally avoids growing it.
        out.reserve(kWriteChunk * 2);
        std::string line;
        const auto flush = [&] {
            const bool ok = WriteFully(fd, out.data(), out.size()) == out.size();
            out.clear();
            return ok;
        };
        const auto put = [&] {
            // The program's reader passes over lines shorter than this;
            // leading blanks are part of its number and name rules.
            if (line.size() < kMinLineLength) line.insert(0, kMinLineLength - line.size(), ' ');
            out += line;
            out += "\r\n";
            line.clear();
            // True while the buffer still has room; otherwise the result is that of the write.
            return out.size() < kWriteChunk || flush();
        };
        for (const TInputColumn& column : inputs_) line += column.Identifier + ",";
        line += class_.Identifier;
        put();
        for (const TInputColumn& column : inputs_) line += std::to_string(column.Cost) + ",";
        // The class column gets a cost too, which keeps both head lines at the same number of
        // fields.
        line += "1";
        put();

        TUsualCsvReader reader = Open();
        std::vector<std::string> fields;
        reader.Next(fields);
        while (reader.Next(fields)) {
            // The file is read anew, so its width is checked again before the fields are indexed.
            if (fields.size() != width_)
                throw EDataError(Where(reader.RecordLine()) + ": the table changed while read");
            for (const TInputColumn& column : inputs_) {
                const std::string& field = fields[column.Field];
                const std::string_view value = InputText(field);
                if (column.Text) {
                    line += std::to_string(column.Codes.at(std::string(value)));
                } else {
                    // The filler is written with the point, as it was given.
                    const char mark = IsFilled(field) ? '.' : decimal_;
                    double number = 0;
                    // The number matters only when the text is too long for a field and
                    // ProgramNumber has to print it.
                    ParseUsualNumber(value, mark, number);
                    line += ProgramNumber(value, mark, number);
                }
                line += ',';
            }
            // A value that Profile never saw makes at() throw, and WriteTable reports that as a
            // failed write instead of a row with an invented class.
            line += std::to_string(class_.ClassOf.at(fields[class_.Field]));
            if (!put()) return false;
        }
        return flush();
    }

    void WriteLabels() const {
        TTableLabels labels;
        // Empty when the table's own numbers serve as classes.
        labels.Classes = class_.Names;
        // Renames is used here only to walk the changed names: the callback stores each pair and
        // returns an empty text, and the joined result is dropped.
        Renames([&labels](const std::string& from, const std::string& to) {
            labels.Renamed.emplace_back(from, to);
            return std::string();
        });
        for (const TInputColumn& column : inputs_) {
            if (!column.Text) continue;
            std::vector<std::string> values;
            // The map yields the values in the order they were numbered, so a value's place in the
            // list is its code.
            for (const auto& [value, code] : column.Codes) values.push_back(value);
            labels.Codes.emplace_back(column.Identifier, std::move(values));
        }
        const std::string file = LabelsFileName(request_.Output);
        // The converted table has already been written at this point, so a failure here leaves it
        // without new labels.
        if (!WriteTextFileUTF8(file, LabelsText(labels)))
            throw EZelvanError(file + " not written: " + ErrnoText(errno));
    }

    // Each changed name, in column order, through `line`.
    template <class TLine>
    std::string Renames(const TLine& line) const {
        std::string out;
        for (const TInputColumn& column : inputs_)
            if (column.Name != column.Identifier) out += line(column.Name, column.Identifier);
        // The class column comes last, as in the written table.
        if (class_.Name != class_.Identifier) out += line(class_.Name, class_.Identifier);
        return out;
    }

    std::string Summary() const {
        std::string out = "Read " + request_.Input + ": " + SeparatorName(separator_) +
                          " between fields, \"" + decimal_ + "\" as the decimal mark, " +
                          std::to_string(rows_) + " rows.\n";
        // Only a table of two columns or more gets this notice, as TakeHeader never drops a single
        // column.
        if (dropsRowNames_) out += "The first column has no name: row names, left out.\n";
        std::string text;
        for (const TInputColumn& column : inputs_)
            if (column.Text)
                text += Format("%s%s (%d values)", {std::string(text.empty() ? " " : ", "), column.Identifier,
                                                    std::int64_t(column.Codes.size())});
        out += std::to_string(inputs_.size()) + " input columns";
        out += text.empty() ? ".\n" : "; text coded 0.. in sorted order:" + text + ".\n";
        if (request_.Missing) {
            std::string filled;
            // Counts the filled cells over all input columns, so one row with two gaps adds 2.
            std::int64_t total = 0;
            for (const TInputColumn& column : inputs_)
                if (column.Missing.Count > 0) {
                    filled += Format("%s%s %d", {std::string(filled.empty() ? "" : ", "), column.Identifier,
                                                 column.Missing.Count});
                    total += column.Missing.Count;
                }
            out += Format("Missing input values written as %s: %d", {*request_.Missing, total}) +
                   (filled.empty() ? "" : " (" + filled + ")") + ".\n";
        }
        const std::string renames = Renames([](const std::string& from, const std::string& to) {
            return "  " + Quoted(from) + " -> " + to + "\n";
        });
        if (!renames.empty()) out += "Renamed:\n" + renames;
        out += "Costs: ";
        if (request_.CostList.empty() && request_.NamedCosts.empty()) {
            out += "1 for every column (none given; --costs sets them).\n";
        } else {
            for (std::size_t c = 0; c < inputs_.size(); ++c)
                out += (c == 0 ? "" : ", ") + inputs_[c].Identifier + "=" + std::to_string(inputs_[c].Cost);
            out += ".\n";
            // Stays empty when a full cost list was given, since every column then has a cost of
            // its own.
            std::string unnamed;
            for (const TInputColumn& column : inputs_)
                if (!request_.NamedCosts.empty() &&
                    std::find(named_.begin(), named_.end(), column.Identifier) == named_.end())
                    unnamed += (unnamed.empty() ? "" : ", ") + column.Identifier;
            if (!unnamed.empty()) out += "No cost given, so 1: " + unnamed + ".\n";
        }
        out += "Class column " + class_.Identifier + ", " +
               (class_.Names.empty() ? std::string("its own numbers")
                : class_.Numeric     ? std::string("numbers coded 0.. by size")
                                     : std::string("text coded 0.. in sorted order")) +
               ", rows of each class:\n";
        // Several texts may share a class, so the rows are summed by class: three rows of "1" and
        // two of "1.0" are shown as "1: 5".
        std::map<std::int32_t, std::int64_t> rowsOf;
        for (const auto& [text, rows] : class_.Rows) rowsOf[class_.ClassOf.at(text)] += rows;
        // With names present the classes are 0 to K-1, so each one is a valid index into Names.
        for (const auto& [value, rows] : rowsOf)
            out += "  " + std::to_string(value) + (class_.Names.empty() ? "" : " " + class_.Names[value]) +
                   ": " + std::to_string(rows) + "\n";
        out += "Wrote " + request_.Output + " and " + LabelsFileName(request_.Output) + ".\n";
        return out;
    }

    // Held by reference, so the request must outlive this object.
    const TImportRequest& request_;
    // 0 until Profile has opened the table; Open takes it as the sign to use the request's own
    // options.
    char separator_ = 0;
    char decimal_ = 0;
    // The header's field count, including a dropped column of row names, because records are
    // compared with it whole.
    std::size_t width_ = 0;
    bool dropsRowNames_ = false;
    std::int64_t rows_ = 0;
    std::vector<TInputColumn> inputs_;
    TClassColumn class_;
    // The columns the costs file named.
    std::vector<std::string> named_;
};

}  // namespace

// The TImport is a temporary that ends with this statement, so its reference to the request stays
// valid throughout.
std::string ImportTable(const TImportRequest& request) { return TImport(request).Run(); }

}  // namespace zelvan
