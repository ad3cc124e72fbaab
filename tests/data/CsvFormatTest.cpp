#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "base/Errors.h"
#include "base/NumberText.h"
#include "data/BigDataUnit.h"
#include "data/CsvFormat.h"

namespace zelvan {
namespace {

using testing::DataDirTest;
using Names = std::vector<std::string>;

TEST(SplitHeaderTest, NamesFromHeaderLines) {
    // A blank outside quotes ends a name just as the separator does, but blanks next to a
    // separator add no empty name: "a, b ,c" gives three names, while "a,,b" keeps the empty one
    // in the middle. Inside quotes blanks and separators belong to the name and a doubled quote
    // stands for one. Text straight after a closing quote starts a new name, so "q"tail gives q
    // and tail; a quote in the middle of a name is an ordinary character.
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
    for (const auto& c : cases) {
        EXPECT_EQ(SplitHeader(c.line, ','), c.names) << "header: " << c.line;
    }
}

class CsvFieldLoadTest : public DataDirTest {
protected:
    // Reuses one file name, so a second call within a test overwrites the first file. The table is
    // returned by value and does not need the file any more for the checks.
    TBigData Load(const std::string& csv) {
        TBigData data;
        data.LoadData(WriteFile("fields.csv", csv), false);
        return data;
    }
};

// Each field stands in the first example; row 0 is its copy, so both are checked.
TEST_F(CsvFieldLoadTest, FieldValuesAndTheirMessages) {
    // A bad field is not stored as its leading number: 12.5x becomes 125, 1.5e becomes 15 and -2x
    // becomes 2, the sign lost. A lone dot and E5 count as good and give 0 without a message,
    // whereas an empty field, a lone plus and a quoted 3 give 0 with one.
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
    // The four strings grow together, one column per field, so the index in fields is also the
    // column index in MainArr.
    std::string header, costs, example, second;
    for (std::size_t c = 0; c < std::size(fields); ++c) {
        header += "c" + std::to_string(c) + ",";
        costs += "1,";
        example += fields[c].field + ",";
        second += "1,";
    }
    // Kept apart from the file text because each message about a bad field quotes the whole line,
    // class included.
    const std::string line = example + "0";
    TBigData data = Load(header + "cls\n" + costs + "1\n" + line + "\n" + second + "1\n");

    std::vector<std::string> expectedMessages;
    for (std::size_t c = 0; c < std::size(fields); ++c) {
        SCOPED_TRACE("field [" + fields[c].field + "]");
        EXPECT_EQ(data.MainArr[1][c], fields[c].stored);
        EXPECT_EQ(data.MainArr[0][c], fields[c].stored);
        // Two messages per bad field, in column order. Seven of the sixteen fields are bad, so 14
        // messages are expected; the copy in row 0 adds none.
        if (fields[c].bad) {
            expectedMessages.push_back("Error load CSV: " + line);
            // Bad fields in the list all store whole numbers, so the cast loses nothing; to_string
            // on the float itself would write 15.000000 instead of 15.
            std::string stored = std::to_string(static_cast<int>(fields[c].stored));
            expectedMessages.push_back("tmpVal: " + fields[c].field + " data=" + stored);
        }
    }
    EXPECT_EQ(MessagesAt(4), expectedMessages);
}

TEST_F(CsvFieldLoadTest, SurplusFieldsAreIgnoredAndReportedOnce) {
    const std::string path = WriteFile("fields.csv", "a,b,c\n1,1,1\n7.000,2,0\n1,2,3,4,5\n\n1,2,1,\n");
    TBigData data;
    data.LoadData(path, false);
    EXPECT_EQ(data.MaxIdx, 3);
    EXPECT_EQ(std::vector<float>(data.MainArr[2], data.MainArr[2] + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(data.MainArr[3], data.MainArr[3] + 3), (std::vector<float>{1, 2, 1}));
    EXPECT_TRUE(MessagesAt(4).empty());
    EXPECT_EQ(MessagesAt(5),
              (std::vector<std::string>{
                  "В файле " + path +
                  " строк, где полей не столько, сколько имён в заголовке (3): 2; первая из них "
                  "строка 4, полей в ней 5. Обычные причины: пробел внутри имени столбца в "
                  "заголовке, разделитель не запятая, запятая внутри поля"}));
}

TEST_F(CsvFieldLoadTest, QuotedLineEndJoinsTwoLinesIntoOneRow) {
    TBigData data = Load("a,b,cls\n1,1,1\n5,\"x\r\ny\",1\n6,7,0\n");
    EXPECT_EQ(data.MaxIdx, 2);
    EXPECT_EQ(std::vector<float>(data.MainArr[1], data.MainArr[1] + 3), (std::vector<float>{5, 0, 1}));
    EXPECT_EQ(MessagesAt(4).front(), "Error load CSV: 5,\"x\r\ny\",1");
}

TEST_F(CsvFieldLoadTest, OverlongFieldIsCutAndTheRowKept) {
    // One character over the limit of 189: the cut drops the final 5, leaving the zeros and 1234,
    // which is still a valid number.
    const std::string digits = std::string(185, '0') + "12345";  // 190 characters
    const std::string junk(200, 'x');
    const std::string row1 = "3," + digits + ",1";
    const std::string row2 = junk + ",9,0";
    const std::string csv = "a,b,cls\n1,1,1\n" + row1 + "\n" + row2 + "\n";
    TBigData data = Load(csv);

    ASSERT_EQ(data.MaxIdx, 2);
    EXPECT_EQ(std::vector<float>(data.MainArr[1], data.MainArr[1] + 3), (std::vector<float>{3, 1234, 1}));
    EXPECT_EQ(std::vector<float>(data.MainArr[2], data.MainArr[2] + 3), (std::vector<float>{0, 9, 0}));
    const std::string size = std::to_string(csv.size());  // the whole file fits one block
    const std::string cutJunk(189, 'x');
    // Cutting is reported apart from parsing. The digits still parse after the cut and give one
    // pair of messages, while the x's give a second pair because what is left is not a number.
    EXPECT_EQ(MessagesAt(4), (std::vector<std::string>{
                                 "Error load CSV i=1 j=3 pos=" + size + ": " + row1 + " ",
                                 "dirty tmpVal: " + digits.substr(0, 189),
                                 "Error load CSV i=0 j=4 pos=" + size + ": " + row2 + " ",
                                 "dirty tmpVal: " + cutJunk,
                                 "Error load CSV: " + row2,
                                 "tmpVal: " + cutJunk + " data=0",
                             }));
}

// Tables as other tools write them, whose class column would be read as
// zeros or whose header leaves no input column: refused with the file line,
// the column, the value and the usual causes, the table in memory kept.
TEST_F(CsvFieldLoadTest, TablesWrittenForOtherToolsAreRefused) {
    const std::string good = WriteFile("good.csv", "a,b,cls\n1,20,0\n0.5,3,1\n1.5,4,0\n");
    const struct {
        const char* name;
        std::string csv;
        std::vector<std::string> says;  // %s stands for the file's path
    } cases[] = {
        {"text class labels",
         "\"Sepal.Length\",\"Sepal.Width\",\"Species\"\n1,1,1\n5.1,3.5,\"setosa\"\n4.9,3,\"setosa\"\n"
         "6.3,3.3,\"virginica\"\n",
         {"В строке 3 файла %s класс (столбец 3 \"Species\") не число: \"setosa\". Класс должен быть целым "
          "числом 0..255; строк с таким классом 3. Обычные причины: классы записаны текстом",
          "нет второй строки со стоимостями", "пробел внутри имени столбца", "разделитель не запятая"}},
        {"NA class",
         "a,b,cls\n1,1,1\n1,2,0\nNA,2,1\n3,4,NA\n",
         {"В строке 5 файла %s класс (столбец 3 \"cls\") не число: NA."}},
        {"empty class after a blank line",
         "a,b,cls\r\n1,1,1\r\n\r\n1.0,2,\r\n3,4,1\r\n",
         {"В строке 4 файла %s класс (столбец 3 \"cls\") не число: пустое поле."}},
        {"header ending in a comma",
         "aa,bb,\n1,1,1\n4.0,5,\n6.0,7,\n",
         {"В строке 3 файла %s класс (столбец 3 \"\") не число: пустое поле"}},
        {"short row",
         "a,b,cls\n1,1,1\n1,2,0\n3.5555\n",
         {"В строке 4 файла %s нет поля класса (столбец 3 \"cls\"): полей в строке 1, имён в заголовке 3."}},
        {"blank inside a name",
         "mean radius,mean texture,target\n1,1,1\n12.5,20.1,0\n13.1,18.2,1\n",
         {"В строке 3 файла %s нет поля класса (столбец 5 \"target\"): полей в строке 3, имён в заголовке "
          "5"}},
        {"semicolons",
         "a;b;cls\n1;1;1\n1;2;0\n3;4;1\n",
         {"В строке 1 файла %s одно имя столбца: \"a;b;cls\". Нужны хотя бы два столбца",
          "таблицу с разделителем \";\" или табуляцией сохраните с запятыми"}},
        {"decimal commas",
         "\"a\";\"b\";\"cls\"\n1;1;1\n5,1;3,5;0\n4,9;3,0;1\n",
         {"В строке 3 файла %s класс (столбец 2 \";\"b\";\"cls\"\") не число: 1;3."}},
        {"NUL byte in the header",
         std::string("a\0b,cls\n1,1,1\n1,2,0\n3,4,1\n", 26),
         {"В строке 1 файла %s одно имя столбца: \"a\"."}},
        {"one column", "value\n10000\n20000\n30000\n", {"одно имя столбца: \"value\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new table for each case, filled from the good file first, so the checks after the
        // refusal have known contents to compare with.
        TBigData data;
        data.LoadData(good, false);
        const std::string path = WriteFile("other.csv", c.csv);
        try {
            data.LoadData(path, false);
            ADD_FAILURE() << "loaded";
        } catch (const EDataError& e) {
            // Looks for fragments, not the full message, so the wording around them may change
            // without breaking the test.
            for (const std::string& part : c.says)
                EXPECT_NE(std::string(e.what()).find(Format(part, {path})), std::string::npos)
                    << e.what() << "\nwithout: " << part;
        }
        // Names and row count must still be those of good.csv, which shows that a refused load
        // does not replace them with values from the other file.
        EXPECT_EQ(data.Header, (Names{"a", "b", "cls"}));
        EXPECT_EQ(data.MaxIdx, 2);
    }
}

// What loads, but not as the file seems to mean it, is said once at the
// level the case deserves; a byte order mark and a quote inside a field are
// read as a spreadsheet means them.
TEST_F(CsvFieldLoadTest, TablesThatLoadWithAWarning) {
    // Without a cost row the first of three examples is taken as costs, which leaves MaxIdx at 2.
    // In the second case five input columns have bad costs: a, b and c are named and the other two
    // only counted, and the 7.5 over the class column is not included. Only x and the empty cost
    // also give level 4 messages, because 0, 0.5 and 1001 do parse as numbers.
    const struct {
        const char* name;
        std::string csv;
        std::int32_t maxIdx;
        Names header;
        std::vector<std::string> level5;  // %s stands for the file's path
        std::vector<std::string> level4;
    } cases[] = {
        {"no cost row",
         "a,b,cls\n5.1,3.5,0\n4.9,3.0,0\n6.3,3.3,1\n",
         2,
         {"a", "b", "cls"},
         {"Вторая строка файла %s не похожа на стоимости столбцов: у столбцов \"a\" 5.1, \"b\" 3.5 стоимость "
          "не "
          "целое число 1..1000. Стоимости округлены до целых 1..1000; если строки стоимостей в файле нет, "
          "первый "
          "пример прочитан как стоимости, вставьте её второй строкой"},
         {}},
        {"costs out of range named three at most",
         "a,b,c,d,e,cls\n0,0.5,x,,1001,7.5\n1,2,3,4,5,0\n1,2,3,4,5,1\n",
         2,
         {"a", "b", "c", "d", "e", "cls"},
         {"Вторая строка файла %s не похожа на стоимости столбцов: у столбцов \"a\" 0, \"b\" 0.5, \"c\" x и "
          "ещё 2 "
          "стоимость не целое число 1..1000. Стоимости округлены до целых 1..1000; если строки стоимостей в "
          "файле "
          "нет, первый пример прочитан как стоимости, вставьте её второй строкой"},
         {"Error load CSV: 0,0.5,x,,1001,7.5", "tmpVal: x data=0", "Error load CSV: 0,0.5,x,,1001,7.5",
          "tmpVal:  data=0"}},
        {"fractional classes",
         "a,cls\n1.0,1\n1.0,0.5\n2.0,1.5\n3.0,1\n",
         3,
         {"a", "cls"},
         {},
         {"В строке 3 файла %s класс (столбец 2 \"cls\") не целое число: 0.5; классы округлены до ближайшего "
          "целого, таких строк 2"}},
        {"byte order mark", "\xEF\xBB\xBFwidth,cls\n1.0,1\n1.0,0\n2.0,1\n", 2, {"width", "cls"}, {}, {}},
        {"quote inside a field",
         "a,b,cls\n1,1,1\n12\" pipe,1,0\n3,4,1\n5,6,0\n",
         3,
         {"a", "b", "cls"},
         {},
         {"Error load CSV: 12\" pipe,1,0", "tmpVal: 12\" pipe data=12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture and its log, so messages of the previous case would
        // otherwise be compared again.
        logged_.clear();
        const std::string path = WriteFile("warned.csv", c.csv);
        TBigData data;
        data.LoadData(path, false);
        EXPECT_EQ(data.MaxIdx, c.maxIdx);
        EXPECT_EQ(data.Header, c.header);
        std::vector<std::string> level5, level4;
        for (const std::string& text : c.level5) level5.push_back(Format(text, {path}));
        for (const std::string& text : c.level4) level4.push_back(Format(text, {path}));
        // Whole lists are compared, so an empty list demands silence at that level; this is how
        // the byte order mark case proves that it loads without a warning.
        EXPECT_EQ(MessagesAt(5), level5);
        EXPECT_EQ(MessagesAt(4), level4);
    }
}

// After the first 20 faulty fields of a load their own messages stop, and
// each column with more gets one line: how many and the first file line.
TEST_F(CsvFieldLoadTest, AfterTwentyFaultyFieldsOnlyCountsPerColumn) {
    std::string csv = "a,b,cls\n1,1,1\n";
    for (int i = 0; i < 30; ++i) csv += "x," + (i % 2 ? std::string("y") : std::to_string(i)) + "," + "1\n";
    const std::string path = WriteFile("text.csv", csv);
    TBigData data;
    data.LoadData(path, false);

    const std::vector<std::string> messages = MessagesAt(4);
    // Twenty fields with two messages each, plus one closing line for each of the two columns. The
    // size is asserted first because the checks below index up to 41.
    ASSERT_EQ(messages.size(), 42u);
    // Every two rows bring three bad fields: rows 0 to 11 give 18, row 12 the 19th, and the x of
    // row 13 the 20th. The y of that same row is already past the limit and gets no message of its
    // own.
    EXPECT_EQ(messages[38], "Error load CSV: x,y,1");
    EXPECT_EQ(messages[39], "tmpVal: x data=0");
    const std::string rest = " (отдельные сообщения только о первых 20 таких полях)";
    // The counts cover the whole load, including the fields already reported one by one: 30 for
    // column a, not the remainder.
    EXPECT_EQ(
        messages[40],
        "Столбец 1 \"a\": полей не числа или длиннее 189 знаков 30, первое в строке 3 файла " + path + rest);
    EXPECT_EQ(
        messages[41],
        "Столбец 2 \"b\": полей не числа или длиннее 189 знаков 15, первое в строке 4 файла " + path + rest);
}

}  // namespace
}  // namespace zelvan
