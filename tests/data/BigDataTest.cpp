/*
 * Takes TBigData from loading a CSV through shuffling to splitting, and runs the class column
 * check on the global BigData and MaxClass. The loading tests write small files and read back the
 * rows, costs and logged messages. The shuffle and split tests build tables in memory whose first
 * column is the row's number, so a moved row can be recognised. Row addresses are compared besides
 * values, because shuffling and splitting must move rows without copying them. In a loaded table
 * row 0 is a copy of the first example, which is why row counts are one above the number of
 * examples.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/Random.h"
#include "data/BigDataUnit.h"
#include "data/DatTwin.h"

namespace zelvan {
namespace {

using testing::DataDirTest;
using Names = std::vector<std::string>;
using Values = std::vector<float>;

// Copies as many floats as the header has names, so the header must be set and no wider than the
// stored rows.
Values Row(const TBigData& data, std::size_t i) {
    const int width = static_cast<int>(data.Header.size());
    return Values(data.MainArr[i], data.MainArr[i] + width);
}

// The result is a deep copy, so it can serve as a snapshot to compare with after a later load.
std::vector<Values> AllRows(const TBigData& data) {
    std::vector<Values> rows;
    for (std::size_t i = 0; i < data.MainArr.size(); ++i) rows.push_back(Row(data, i));
    return rows;
}

// A table of n rows whose first value is the row index, built without a file.
TBigData NumberedTable(int n) {
    TBigData data;
    data.Header = {"v", "cls"};
    data.WeightArr = {3, 1};
    data.ColLearn = 0;
    data.CSVFilename = "numbered.csv";
    // Rows are two floats wide to match the header; only the first float is filled in, as the
    // tests using this table never look at the class.
    data.MainArr.Resize(static_cast<std::size_t>(n), 2);
    for (int i = 0; i < n; ++i) data.MainArr[static_cast<std::size_t>(i)][0] = static_cast<float>(i);
    // MaxIdx is the index of the last row, not a count: 0 for one row and -1 for an empty table.
    data.MaxIdx = n - 1;
    return data;
}

// A numbered table whose every signature word holds its row's number, as if
// signed, so that each signature says which row it belongs to.
TBigData SignedTable(int n) {
    TBigData data = NumberedTable(n);
    // Ten signature words per row; the tests rely on that figure when they read Size() or word 9.
    data.Hashs = TRowSignatures(static_cast<std::size_t>(n), 10);
    for (int i = 0; i < n; ++i)
        for (std::uint32_t& word : data.Hashs.Row(static_cast<std::size_t>(i)))
            word = static_cast<std::uint32_t>(i);
    data.Cached = true;
    return data;
}

// Every row of the table still has its own signature.
void ExpectSignaturesMatchRows(const TBigData& data) {
    // A failed ASSERT leaves only this helper, and the calling test goes on. Checking the counts
    // first keeps the loop from asking for a signature that is not there.
    ASSERT_EQ(data.Hashs.RowCount(), data.MainArr.size());
    for (std::size_t i = 0; i < data.MainArr.size(); ++i) {
        // The row number survives the trip through float because integers up to 2^24 are exact
        // there.
        const auto number = static_cast<std::uint32_t>(data.MainArr[i][0]);
        for (std::uint32_t word : data.Hashs.Row(i)) ASSERT_EQ(word, number) << "row " << i;
    }
}

using LoadDataTest = DataDirTest;

TEST_F(LoadDataTest, SmallExampleWithShortLinesAnywhere) {
    // The blank line and "12" are passed over, so "a,b,cls" is the header and "1,20,0" the cost
    // row, whose 0 is raised to 1. Of the lines after it, "ab" and the blank one are skipped too,
    // which leaves two examples.
    const std::string path = WriteFile("small.csv", "\n12\r\na,b,cls\r\n1,20,0\n\n0.5,3,1\nab\n1.5,4,0");
    TBigData data;
    // Set beforehand so that the check below shows the load itself clearing it.
    data.Cached = true;
    ASSERT_TRUE(data.LoadData(path, false));

    EXPECT_EQ(data.Header, (Names{"a", "b", "cls"}));
    EXPECT_EQ(data.WeightArr, (T1DIntegerArray{1, 20, 1}));
    EXPECT_EQ(AllRows(data), (std::vector<Values>{{0.5f, 3, 1}, {0.5f, 3, 1}, {1.5f, 4, 0}}));
    EXPECT_EQ(data.MaxIdx, 2);
    // ColLearn is the index of the last column before the class: 1 for a, b, cls.
    EXPECT_EQ(data.ColLearn, 1);
    EXPECT_EQ(data.CSVFilename, path);
    EXPECT_FALSE(data.Cached);
    // These messages report 2 columns and 2 rows, without the class and the copied row; the level
    // 0 message counts all 3 stored rows.
    EXPECT_EQ(MessagesAt(1),
              (std::vector<std::string>{"Считываем данные в память. Число столбцов 2", "Число строк 2"}));
    EXPECT_EQ(MessagesAt(0), (std::vector<std::string>{"Считали 3 строк(и)"}));
    EXPECT_TRUE(MessagesAt(4).empty());
}

TEST_F(LoadDataTest, CostsAreRoundedHalfEvenAndClamped) {
    TBigData data;
    data.LoadData(WriteFile("costs.csv",
                            "a,b,c,d,e,f,g,cls\n0.5,2.5,-7,5000,3.5,999.5,1000.4,0\n"
                            "1,2,3,4,5,6,7,0\n1,2,3,4,5,6,7,1\n"),
                  false);
    // Halves go to the even neighbour, then the result is held to 1..1000: 0.5 gives 0 and so 1,
    // 2.5 gives 2, 3.5 gives 4, and -7 and 5000 end at the two limits.
    EXPECT_EQ(data.WeightArr, (T1DIntegerArray{1, 2, 1, 1000, 4, 1000, 1000, 1}));
}

TEST_F(LoadDataTest, ProgressAndGrowthOnALongFile) {
    // The first data line is the cost row, so example k stands at index k and holds the value k;
    // with the copy in row 0 that makes 100001 rows.
    std::string csv = "v,cls\n5,1.0\n";
    for (int k = 1; k <= 100000; ++k) csv += std::to_string(k) + ",0.0\n";
    TBigData data;
    data.LoadData(WriteFile("long.csv", csv), false);

    ASSERT_EQ(data.MaxIdx, 100000);
    EXPECT_EQ(data.MainArr.size(), 100001u);
    for (int k : {1, 1000, 1001, 10001, 99999, 100000}) EXPECT_EQ(data.MainArr[k][0], static_cast<float>(k));
    const auto progress = MessagesAt(1);
    EXPECT_EQ(std::count(progress.begin(), progress.end(), "Load 100000 line(s)"), 1);
    EXPECT_EQ(MessagesAt(0), (std::vector<std::string>{"Считали 100001 строк(и)"}));
}

TEST_F(LoadDataTest, ReadCsvStopsAtTheRowLimit) {
    TBigFloatArr rows;
    Names names{"old"};
    // Unlike LoadData, ReadCSV keeps the first data line as an ordinary row, so index 1 holds
    // 4,5,6. The old name must be replaced, not added to.
    ReadCSV(WriteFile("limit.csv", "a,b,cls\n1,2,3\n4,5,6\n7,8,9\n"), ',', rows, 2, names);
    EXPECT_EQ(names, (Names{"a", "b", "cls"}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Values(rows[1], rows[1] + 3), (Values{4, 5, 6}));
}

TEST_F(LoadDataTest, RefusedLoadsLeaveTheTableAsItWas) {
    const std::string good = WriteFile("good.csv", "a,b,cls\n1,20,0\n0.5,3,1\n1.5,4,0\n");
    TBigData data;
    data.LoadData(good, false);
    const auto rowsBefore = AllRows(data);
    // Rows reloaded from the same file would have equal values, so the address is kept as well to
    // show that the storage was left alone.
    const float* const firstRow = data.MainArr[0];

    // In the first file no line is longer than three characters and none is taken as a header. In
    // the second, one example is too few.
    const struct {
        const char* name;
        std::string content;  // empty name: no file at all
    } cases[] = {
        {"no header line", "abc\n\n1,2\r\nxy\n"},
        {"only the cost row and one example", "a,b,cls\n1,1,1\n0.5,3,1\n"},
        {"header without names", "     \n1,1,1\n1,2,3\n4,5,6\n"},
    };
    // The same table goes through all the refusals in turn, so damage left by one would also show
    // in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFile("bad.csv", c.content);
        try {
            data.LoadData(path, false);
            ADD_FAILURE() << "loaded";
        } catch (const EDataError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        EXPECT_EQ(AllRows(data), rowsBefore);
        EXPECT_EQ(data.MainArr[0], firstRow);
        EXPECT_EQ(data.MaxIdx, 2);
        EXPECT_EQ(data.Header, (Names{"a", "b", "cls"}));
        EXPECT_EQ(data.WeightArr, (T1DIntegerArray{1, 20, 1}));
        EXPECT_EQ(data.CSVFilename, good);
    }

    const std::string missing = Path("missing.csv");
    EXPECT_THROW(data.LoadData(missing, false), EFileNotFound);
    ASSERT_FALSE(MessagesAt(5).empty());
    // rfind with position 0 can match only at the start, so this tests for a prefix; what follows
    // "in" is left open.
    EXPECT_EQ(MessagesAt(5).back().rfind("File " + missing + " not found in ", 0), 0u)
        << MessagesAt(5).back();
    EXPECT_EQ(AllRows(data), rowsBefore);
}

// Lends the tests the global BigData and gives it back afterwards. The base class is set up first
// and torn down last, so its directory and messages are there for the whole test.
class CheckClassColumnTest : public DataDirTest {
protected:
    void SetUp() override {
        DataDirTest::SetUp();
        // The move leaves BigData empty, so each test must install a table before it calls
        // CheckClassColumn.
        saved_ = std::move(BigData);
    }
    void TearDown() override {
        BigData = std::move(saved_);
        // MaxClass is put back to a fixed 1, not to the value it had before the test.
        MaxClass = 1;
        DataDirTest::TearDown();
    }
    std::unique_ptr<TBigData> saved_;
};

// The error names the file's own line: example 1 on line 3, example 2 on
// line 4, and row 0, its copy, where example 1 stands.
TEST_F(CheckClassColumnTest, ClassRangeAndMaxClass) {
    // MaxClass is the largest rounded class, at least 1, and is updated even when the check then
    // fails: 255.5 rounds to 256 and is refused. The range is tested on the unrounded value, so
    // 255.2 fails though it rounds to 255. The check stops at the first bad row, so after -1 the 7
    // is never counted.
    const struct {
        const char* classes;  // of examples 1 and 2
        int maxClass;
        const char* error;  // the line and the value; empty when the check passes
    } cases[] = {
        {"0,255", 255, ""},
        {"0,0", 1, ""},
        {"3,2.5", 3, ""},
        {"2.5,1", 2, ""},
        {"1,255.5", 256, "строке 4 файла %s значение класса 255.50"},
        {"1,255.2", 255, "строке 4 файла %s значение класса 255.20"},
        {"1,-0.4", 1, "строке 4 файла %s значение класса -0.40"},
        {"-1,7", 1, "строке 3 файла %s значение класса -1.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.classes);
        const std::string classes = c.classes;
        const std::size_t comma = classes.find(',');
        BigData = std::make_unique<TBigData>();
        const std::string path = WriteFile("cls.csv", "a,cls\n10,10\n50.0," + classes.substr(0, comma) +
                                                          "\n60.0," + classes.substr(comma + 1) + "\n");
        BigData->LoadData(path, false);
        // A leftover larger than some expected results: the check must start afresh and not merely
        // raise the old value.
        MaxClass = 77;
        if (*c.error == '\0') {
            EXPECT_NO_THROW(CheckClassColumn());
        } else {
            try {
                CheckClassColumn();
                ADD_FAILURE() << "no class error";
            } catch (const EArgumentError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "В " + Format(c.error, {path}) +
                              " (столбец 2 \"cls\"): класс должен быть целым числом 0..255");
            }
        }
        EXPECT_EQ(MaxClass, c.maxClass);
    }
}

// Lines the reader skips and quoted line ends do not shift the line named;
// rows from the DAT twin are named by their record.
TEST_F(CheckClassColumnTest, ClassErrorNamesWhereTheRowStands) {
    const struct {
        const char* name;
        std::string csv;
        bool fast;
        const char* place;  // %s stands for the file's path
    } cases[] = {
        {"blank and short lines", "a,cls\n\n1.0,1\nab\n2.0,0\n\n3.0,300\n", false, "строке 7 файла %s"},
        {"quoted line end", "a,cls\n1.0,1\n\"x\r\ny\",0\n3.0,300\n", false, "строке 5 файла %s"},
        {"DAT twin", "a,cls\n\n1.0,1\n2.0,0\n\n3.0,300\n", true, "записи 2 файла %s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFile("placed.csv", c.csv);
        // The twin has to exist before the load that is told to use it; the error then names the
        // twin, not the CSV.
        if (c.fast) ConvertCSVToDat(path, ',');
        BigData = std::make_unique<TBigData>();
        BigData->LoadData(path, c.fast);
        try {
            CheckClassColumn();
            ADD_FAILURE() << "no class error";
        } catch (const EArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), "В " + Format(c.place, {c.fast ? DatFileName(path) : path}) +
                                                 " значение класса 300.00 (столбец 2 \"cls\"): класс должен "
                                                 "быть целым числом 0..255");
        }
    }
}

TEST(ShuffleTest, RowZeroStaysAndRowsOnlyMove) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        RandomSeed(seed);
        TBigData data = NumberedTable(50);
        std::vector<const float*> before;
        for (std::size_t i = 0; i < 50; ++i) before.push_back(data.MainArr[i]);
        data.Shuffle();
        EXPECT_EQ(data.MainArr[0], before[0]);
        std::vector<const float*> after;
        for (std::size_t i = 0; i < 50; ++i) after.push_back(data.MainArr[i]);
        // Compared before the sorting below, while the order still tells whether anything moved.
        EXPECT_NE(after, before) << "seed " << seed;
        // Once sorted, both lists must hold the same addresses; a copied, lost or doubled row
        // would make them differ.
        std::sort(after.begin(), after.end());
        std::sort(before.begin(), before.end());
        EXPECT_EQ(after, before) << "rows are moved, not copied";
        EXPECT_EQ(data.MaxIdx, 49);
    }
}

TEST(ShuffleTest, TwoExamplesOnlyExchangeRowsOneAndTwo) {
    std::set<float> secondRowSeen;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        RandomSeed(seed);
        TBigData data = NumberedTable(3);
        data.Shuffle();
        EXPECT_EQ(data.MainArr[0][0], 0.0f);
        // Rows 1 and 2 hold 1 and 2 in either order, so their sum is 3 whichever way the shuffle
        // went.
        EXPECT_EQ(data.MainArr[1][0] + data.MainArr[2][0], 3.0f);
        secondRowSeen.insert(data.MainArr[1][0]);
    }
    // Both orders must turn up over the 40 seeds; a shuffle that never swaps, or always does,
    // fails here.
    EXPECT_EQ(secondRowSeen, (std::set<float>{1, 2}));

    // With row 0 alone there is nothing to shuffle, and the call must leave it in place.
    TBigData single = NumberedTable(1);
    single.Shuffle();
    EXPECT_EQ(single.MainArr[0][0], 0.0f);
}

TEST(SplitTest, MovesTheTailIntoTheTarget) {
    TBigData data = NumberedTable(1001);
    std::vector<const float*> rows;
    for (std::size_t i = 0; i < 1001; ++i) rows.push_back(data.MainArr[i]);
    TBigData test;
    test.Cached = true;

    // Multiplying before dividing keeps the integer arithmetic exact: 1000 * 70 / 100 = 700. Rows
    // 0 to 699 stay, and rows 700 to 1000, 301 of them, move to the target.
    data.Split(1000 * (100 - 30) / 100, test);

    EXPECT_EQ(data.MaxIdx, 699);
    EXPECT_EQ(data.MainArr.size(), 700u);
    EXPECT_EQ(test.MaxIdx, 300);
    ASSERT_EQ(test.MainArr.size(), 301u);
    EXPECT_EQ(data.MainArr[0], rows[0]);
    EXPECT_EQ(data.MainArr[699], rows[699]);
    // The target's row 0 is the old row 700 itself; a split makes no extra copy of an example.
    for (std::size_t k = 0; k < 301; ++k) ASSERT_EQ(test.MainArr[k], rows[700 + k]) << k;
    EXPECT_EQ(test.MainArr[300][0], 1000.0f);
    EXPECT_EQ(test.Header, data.Header);
    EXPECT_EQ(test.WeightArr, data.WeightArr);
    EXPECT_EQ(test.ColLearn, data.ColLearn);
    EXPECT_EQ(test.CSVFilename, "numbered.csv");
    // The source has no signatures, so the target's flag is left as it was.
    EXPECT_TRUE(test.Cached);
}

TEST(SplitTest, SignaturesFollowTheirRowsThroughShuffleAndSplit) {
    RandomSeed(7);
    TBigData data = SignedTable(1001);
    data.Shuffle();
    // Without this the signature check below could pass on a table that was never reordered.
    ASSERT_NE(data.MainArr[1][0], 1.0f) << "the shuffle moved rows";
    ExpectSignaturesMatchRows(data);

    TBigData test;
    data.Split(700, test);
    EXPECT_EQ(data.Hashs.RowCount(), 700u);
    EXPECT_EQ(test.Hashs.RowCount(), 301u);
    EXPECT_EQ(test.Hashs.Size(), 10u);
    EXPECT_TRUE(data.Cached);
    EXPECT_TRUE(test.Cached);
    ExpectSignaturesMatchRows(data);
    ExpectSignaturesMatchRows(test);
}

TEST(SplitTest, RowsWithoutSignaturesLeaveTheTargetsAlone) {
    TBigData target = SignedTable(3);
    TBigData data = NumberedTable(10);
    data.Split(6, target);
    // The target takes over the four rows, but its three old signature rows and its flag stay, so
    // the two counts differ afterwards.
    EXPECT_EQ(target.MainArr.size(), 4u);
    EXPECT_TRUE(target.Cached);
    ASSERT_EQ(target.Hashs.RowCount(), 3u);
    EXPECT_EQ(target.Hashs.Row(2)[9], 2u);
}

TEST(SplitTest, EdgesOfTheSplitPoint) {
    TBigData data = NumberedTable(5);
    TBigData test = NumberedTable(9);
    // A split point equal to the row count is allowed: nothing moves, and the target loses its
    // nine old rows.
    data.Split(5, test);
    EXPECT_EQ(data.MaxIdx, 4);
    EXPECT_EQ(test.MaxIdx, -1);
    EXPECT_TRUE(test.MainArr.empty());

    // One past the row count and below zero are refused, and the source keeps its rows.
    EXPECT_THROW(data.Split(6, test), EArgumentError);
    EXPECT_THROW(data.Split(-1, test), EArgumentError);
    EXPECT_EQ(data.MaxIdx, 4);
}

}  // namespace
}  // namespace zelvan
