/*
 * Checks the CSV reader and two field helpers on small tables of input and expected result.
 * TUsualCsvReader has its separator and decimal mark settled once constructed, from the options if
 * given and otherwise from the file. Next then hands out one record at a time, and RecordLine
 * tells where it began. Fields come back as text without their enclosing quotes; ParseUsualNumber
 * and IsMissingText judge such text separately.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "DataTestSupport.h"
#include "data/UsualCsv.h"

namespace zelvan {
namespace {

using testing::DataDirTest;
using Fields = std::vector<std::string>;

class UsualCsvTest : public DataDirTest {
protected:
    // Every record of the file with the line it starts on.
    std::vector<std::pair<long long, Fields>> Records(TUsualCsvReader& reader) {
        std::vector<std::pair<long long, Fields>> records;
        Fields fields;
        while (reader.Next(fields)) records.emplace_back(reader.RecordLine(), fields);
        return records;
    }
};

TEST_F(UsualCsvTest, RecordsAsTheUsualToolsWriteThem) {
    using Lines = std::vector<std::pair<long long, Fields>>;
    const struct {
        const char* what;
        std::string bytes;
        char separator;
        Lines records;
    } cases[] = {
        {"R's write.csv: quoted names and row names, NA unquoted",
         "\"\",\"a b\",\"cls\"\n\"1\",1.5,\"x\"\n\"2\",NA,\"y\"\n",
         ',',
         {{1, {"", "a b", "cls"}}, {2, {"1", "1.5", "x"}}, {3, {"2", "NA", "y"}}}},
        {"a spreadsheet: byte order mark, semicolons, CR LF, quotes where needed",
         "\xEF\xBB\xBFname;\"say \"\"hi\"\"\";c\r\n1,5;\"a;b\";0\r\n",
         ';',
         {{1, {"name", "say \"hi\"", "c"}}, {2, {"1,5", "a;b", "0"}}}},
        {"a line end inside quotes belongs to the field and counts as a line",
         "a,b\n\"two\r\nlines\",1\n\"x\ny\",2\nlast,3",
         ',',
         {{1, {"a", "b"}}, {2, {"two\r\nlines", "1"}}, {4, {"x\ny", "2"}}, {6, {"last", "3"}}}},
        {"empty lines are skipped, empty fields are kept",
         "\n\na,b,c\n\n,,\r\r1,,\n",
         ',',
         {{3, {"a", "b", "c"}}, {5, {"", "", ""}}, {7, {"1", "", ""}}}},
        {"tabs; a quote inside an unquoted field is a character; text after a closing quote is kept",
         "a\tb,c\td\n5'11\"\t\"q\"tail\t\n",
         '\t',
         {{1, {"a", "b,c", "d"}}, {2, {"5'11\"", "qtail", ""}}}},
        {"a header without any separator is one column, comma-separated",
         "only\n1\n",
         ',',
         {{1, {"only"}}, {2, {"1"}}}},
    };
    for (const auto& c : cases) {
        TUsualCsvReader reader(WriteFile("t.csv", c.bytes), {});
        EXPECT_EQ(reader.Separator(), c.separator) << c.what;
        EXPECT_EQ(Records(reader), c.records) << c.what;
    }
}

TEST_F(UsualCsvTest, GivenSeparatorWinsOverTheHeader) {
    // The header holds two semicolons and one comma, yet the comma passed in the options cuts it
    // into two fields.
    TUsualCsvReader reader(WriteFile("t.csv", "a;b,c;d\n1;2,3;4\n"), {',', '.'});
    EXPECT_EQ(Records(reader),
              (std::vector<std::pair<long long, Fields>>{{1, {"a;b", "c;d"}}, {2, {"1;2", "3;4"}}}));
}

TEST_F(UsualCsvTest, DecimalMarkFromTheNumbers) {
    // In the second case three numbers carry a point and one a comma, and the point is chosen. It
    // is also the result when no number has a mark. In the last case the given comma stands
    // although the data has 1.5.
    const struct {
        std::string bytes;
        TUsualCsvOptions options;
        char decimal;
    } cases[] = {
        // write.csv2: semicolons and decimal commas.
        {"a;b\n1,5;2\n3;4,25\n", {}, ','},
        {"a;b\n1.5;2\n3;4,25\n1.0;2.0\n", {}, '.'},
        {"a;b\n1;2\n", {}, '.'},
        // A comma between the fields cannot be the decimal mark as well.
        {"a,b\n\"1,5\",\"2,5\"\n", {}, '.'},
        {"a;b\n1.5;2\n", {';', ','}, ','},
    };
    for (const auto& c : cases) {
        TUsualCsvReader reader(WriteFile("t.csv", c.bytes), c.options);
        EXPECT_EQ(reader.Decimal(), c.decimal) << c.bytes;
    }
}

TEST_F(UsualCsvTest, RecordsAcrossManyBufferRefills) {
    std::string bytes = "id,text\r\n";
    for (int i = 0; i < 30000; ++i)
        bytes += std::to_string(i) + ",\"row " + std::to_string(i) + "\r\nnext\"\r\n";
    TUsualCsvReader reader(WriteFile("big.csv", bytes), {});
    Fields fields;
    ASSERT_TRUE(reader.Next(fields));
    for (int i = 0; i < 30000; ++i) {
        ASSERT_TRUE(reader.Next(fields)) << i;
        ASSERT_EQ(fields, (Fields{std::to_string(i), "row " + std::to_string(i) + "\r\nnext"}));
        ASSERT_EQ(reader.RecordLine(), 2 + 2LL * i);
    }
    EXPECT_FALSE(reader.Next(fields));
}

TEST_F(UsualCsvTest, RefusalsSayWhatAndWhere) {
    Fields fields;
    TUsualCsvReader open(WriteFile("open.csv", "a,b\n1,2\n3,\"never\nclosed\n"), {});
    EXPECT_TRUE(open.Next(fields));
    EXPECT_TRUE(open.Next(fields));
    try {
        open.Next(fields);
        FAIL() << "an open quote was read as a record";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), Path("open.csv") + ", line 3: a quoted field is never closed");
    }
    EXPECT_THROW(TUsualCsvReader(Path("missing.csv"), {}), std::runtime_error);
    // A separator equal to the decimal mark is refused, and so is '|' as separator; both already
    // fail in the constructor.
    EXPECT_THROW(TUsualCsvReader(WriteFile("t.csv", "a,b\n"), {',', ','}), std::runtime_error);
    EXPECT_THROW(TUsualCsvReader(WriteFile("t.csv", "a,b\n"), {'|', '.'}), std::runtime_error);
}

TEST(UsualNumberTest, WholeFieldIsTheNumber) {
    const double inf = std::numeric_limits<double>::infinity();
    // Blanks around the number are allowed, but digit grouping, hexadecimal and trailing text are
    // not: 1.000,5 fails even with a decimal comma. A value too large for a double, 1e400, parses
    // as infinity instead of failing.
    const struct {
        const char* field;
        char decimal;
        bool parses;
        double value;
    } cases[] = {
        {"1.5", '.', true, 1.5},
        {" -2.5e3 ", '.', true, -2500},
        {"+7", '.', true, 7},
        {".5", '.', true, 0.5},
        {"5.", '.', true, 5},
        {"1,5", ',', true, 1.5},
        {"-0,25E-1", ',', true, -0.025},
        {"1.5", ',', false, 0},
        {"1,5", '.', false, 0},
        {"1.000,5", ',', false, 0},
        {"1,2,3", ',', false, 0},
        {"12x", '.', false, 0},
        {"0x1A", '.', false, 0},
        {"", '.', false, 0},
        {"-", '.', false, 0},
        {"e5", '.', false, 0},
        {"Inf", '.', true, inf},
        {"-inf", ',', true, -inf},
        {"+Infinity", '.', true, inf},
        {"1e400", '.', true, inf},
        {"infinite", '.', false, 0},
    };
    for (const auto& c : cases) {
        double value = 0;
        ASSERT_EQ(ParseUsualNumber(c.field, c.decimal, value), c.parses) << c.field;
        if (c.parses) {
            EXPECT_EQ(value, c.value) << c.field;
        }
    }
    // NaN compares unequal to itself, so the equality check of the table above cannot cover it.
    double value = 0;
    ASSERT_TRUE(ParseUsualNumber("NaN", '.', value));
    EXPECT_TRUE(std::isnan(value));
    ASSERT_TRUE(ParseUsualNumber("-nan", ',', value));
    EXPECT_TRUE(std::isnan(value));
}

TEST(UsualNumberTest, MissingMarks) {
    // Blanks around a mark are ignored. The empty field counts as missing though ParseUsualNumber
    // rejects it, while NaN is missing and also parses.
    for (const char* field : {"", "  ", "NA", "?", "NaN", "nan", " NA ", "-NaN"}) {
        EXPECT_TRUE(IsMissingText(field)) << field;
    }
    // "Na" is sodium, not a missing value.
    for (const char* field : {"Na", "na", "0", "N/A?", "-", "NaNa"}) {
        EXPECT_FALSE(IsMissingText(field)) << field;
    }
}

}  // namespace
}  // namespace zelvan
