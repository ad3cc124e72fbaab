/*
 * Checks how a header line is cut into column names and how the fields of data lines become stored
 * values and level 4 messages. Headers go straight to SplitHeader, while fields go through a whole
 * load, since a bad field shows both in the table and in the log. The bad, missing and overlong
 * fields tried here do not refuse the file: the row is kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "data/BigDataUnit.h"
#include "data/CsvFormat.h"

namespace zelvan {
namespace {

using testing::DataDirTest;
using Names = std::vector<std::string>;

TEST(SplitHeaderTest, NamesFromHeaderLines) {
    const struct {
        const char* line;
        Names names;
    } cases[] = {
        {"a,b,cls", {"a", "b", "cls"}},
        {"a, b ,c", {"a", "b", "c"}},
        {"a b,c", {"a", "b", "c"}},
        {"  a\t,\tb  ", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"a,b,", {"a", "b", ""}},
        // Only a separator at the very end adds a name.
        {"a,b, ", {"a", "b"}},
        {"\"first name\",\"x, y\",c", {"first name", "x, y", "c"}},
        {"\"say \"\"hi\"\"\",z", {"say \"hi\"", "z"}},
        {"\"open, never closed", {"open, never closed"}},
        {"\"q\"tail,z", {"q", "tail", "z"}},
        {"mid\"quote,z", {"mid\"quote", "z"}},
        {"\xd0\xb2\xd0\xb5\xd1\x81,cls", {"\xd0\xb2\xd0\xb5\xd1\x81", "cls"}},
        {"     ", {}},
    };
    // A comma and the blanks around it are one separator, but a blank alone separates too. Quotes
    // count only at the start of a name: there they protect blanks and commas, a doubled quote
    // stands for one, and a missing closing quote takes the rest of the line. Text right after a
    // closing quote starts a new name.
    for (const auto& c : cases) {
        EXPECT_EQ(SplitHeader(c.line, ','), c.names) << "header: " << c.line;
    }
}

class CsvFieldLoadTest : public DataDirTest {
protected:
    TBigData Load(const std::string& csv) {
        TBigData data;
        data.LoadData(WriteFile("fields.csv", csv), false);
        return data;
    }
};

// Each field stands in the first example; row 0 is its copy, so both are checked.
TEST_F(CsvFieldLoadTest, FieldValuesAndTheirMessages) {
    // A bad field keeps the digits read before the failure, without sign or decimal point: -2x
    // stores 2, 12.5x stores 125, and 1.5.2 stops at its second point with 15. A lone point and E5
    // pass as a good 0.
    const struct {
        std::string field;
        float stored;
        bool bad;
    } fields[] = {
        {"  7 ", 7, false},   {"1.5e", 15, true},   {"-2x", 2, true},    {"\"3\"", 0, true},
        {"", 0, true},        {"1e3", 1000, false}, {".", 0, false},     {"E5", 0, false},
        {"12.5x", 125, true}, {"5.", 5, false},     {".5", 0.5f, false}, {"-0.25", -0.25f, false},
        {"+4", 4, false},     {"\t8\t", 8, false},  {"+", 0, true},      {"1.5.2", 15, true},
    };
    std::string header, costs, example, second;
    for (std::size_t c = 0; c < std::size(fields); ++c) {
        header += "c" + std::to_string(c) + ",";
        costs += "1,";
        example += fields[c].field + ",";
        second += "1,";
    }
    const std::string line = example + "0";
    TBigData data = Load(header + "cls\n" + costs + "1\n" + line + "\n" + second + "1\n");

    // Each bad field logs two messages, the whole line and then the field, in column order. Row 0
    // adds none, since it is a copy of row 1.
    std::vector<std::string> expectedMessages;
    for (std::size_t c = 0; c < std::size(fields); ++c) {
        SCOPED_TRACE("field [" + fields[c].field + "]");
        EXPECT_EQ(data.MainArr[1][c], fields[c].stored);
        EXPECT_EQ(data.MainArr[0][c], fields[c].stored);
        if (fields[c].bad) {
            expectedMessages.push_back("Error load CSV: " + line);
            std::string stored = std::to_string(static_cast<int>(fields[c].stored));
            expectedMessages.push_back("tmpVal: " + fields[c].field + " data=" + stored);
        }
    }
    EXPECT_EQ(MessagesAt(4), expectedMessages);
}

TEST_F(CsvFieldLoadTest, MissingAndSurplusFields) {
    // The two fields missing after 7.000 are stored as 0 and reported as empty, one pair of
    // messages each. The surplus 4 and 5 are dropped without a message.
    TBigData data = Load("a,b,c\n1,1,1\n7.000\n1,2,3,4,5\n");
    EXPECT_EQ(data.MaxIdx, 2);
    EXPECT_EQ(std::vector<float>(data.MainArr[1], data.MainArr[1] + 3), (std::vector<float>{7, 0, 0}));
    EXPECT_EQ(std::vector<float>(data.MainArr[2], data.MainArr[2] + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(MessagesAt(4), (std::vector<std::string>{"Error load CSV: 7.000", "tmpVal:  data=0",
                                                       "Error load CSV: 7.000", "tmpVal:  data=0"}));
}

TEST_F(CsvFieldLoadTest, HeaderShapesGiveTheColumns) {
    // A blank alone between two names separates them: rows of two fields
    // get an empty third field.
    TBigData blank = Load("a b,c\n1,1,1\n4.0,5\n6.0,7\n");
    EXPECT_EQ(blank.Header, (Names{"a", "b", "c"}));
    EXPECT_EQ(blank.ColLearn, 1);
    EXPECT_EQ(blank.MainArr[2][2], 0.0f);
    EXPECT_EQ(MessagesAt(4).size(), 4u);

    // A trailing comma adds an empty-named class column.
    logged_.clear();
    TBigData trailing = Load("aa,bb,\n1,1,1\n4.0,5,\n6.0,7,\n");
    EXPECT_EQ(trailing.Header, (Names{"aa", "bb", ""}));
    EXPECT_EQ(trailing.ColLearn, 1);
    // The data line ends in a comma as well, so 5 stays an input and the empty class becomes a
    // reported 0.
    EXPECT_EQ(trailing.MainArr[1][1], 5.0f);
    EXPECT_EQ(MessagesAt(4), (std::vector<std::string>{"Error load CSV: 4.0,5,", "tmpVal:  data=0",
                                                       "Error load CSV: 6.0,7,", "tmpVal:  data=0"}));
}

TEST_F(CsvFieldLoadTest, QuotedLineEndJoinsTwoLinesIntoOneRow) {
    // The line end inside the quotes does not end the row, so example 1 has three fields. The
    // quoted text is no number and becomes 0.
    TBigData data = Load("a,b,cls\n1,1,1\n5,\"x\r\ny\",1\n6,7,0\n");
    EXPECT_EQ(data.MaxIdx, 2);
    EXPECT_EQ(std::vector<float>(data.MainArr[1], data.MainArr[1] + 3), (std::vector<float>{5, 0, 1}));
    EXPECT_EQ(MessagesAt(4).front(), "Error load CSV: 5,\"x\r\ny\",1");
}

TEST_F(CsvFieldLoadTest, OverlongFieldIsCutAndTheRowKept) {
    const std::string digits = std::string(185, '0') + "12345";  // 190 characters
    const std::string junk(200, 'x');
    const std::string row1 = "3," + digits + ",1";
    const std::string row2 = junk + ",9,0";
    const std::string csv = "a,b,cls\n1,1,1\n" + row1 + "\n" + row2 + "\n";
    TBigData data = Load(csv);

    ASSERT_EQ(data.MaxIdx, 2);
    // A field is cut to 189 characters. The 185 zeros keep 1234 and lose the 5; that is still a
    // good number, so only the cut is reported. The cut x field is no number, so row 2 logs the
    // usual pair as well. In the messages i is the column and j the row.
    EXPECT_EQ(std::vector<float>(data.MainArr[1], data.MainArr[1] + 3), (std::vector<float>{3, 1234, 1}));
    EXPECT_EQ(std::vector<float>(data.MainArr[2], data.MainArr[2] + 3), (std::vector<float>{0, 9, 0}));
    const std::string size = std::to_string(csv.size());  // the whole file fits one block
    const std::string cutJunk(189, 'x');
    EXPECT_EQ(MessagesAt(4), (std::vector<std::string>{
                                 "Error load CSV i=1 j=1 pos=" + size + ": " + row1 + " ",
                                 "dirty tmpVal: " + digits.substr(0, 189),
                                 "Error load CSV i=0 j=2 pos=" + size + ": " + row2 + " ",
                                 "dirty tmpVal: " + cutJunk,
                                 "Error load CSV: " + row2,
                                 "tmpVal: " + cutJunk + " data=0",
                             }));
}

}  // namespace
}  // namespace zelvan
