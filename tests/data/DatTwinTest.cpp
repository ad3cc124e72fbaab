#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "base/Errors.h"
#include "data/BigDataUnit.h"
#include "data/DatTwin.h"

namespace zelvan {
namespace {

using testing::DataDirTest;
using Values = std::vector<float>;
namespace fs = std::filesystem;

// Little-endian single-precision bytes of the values.
std::string DatBytes(const Values& values) {
    std::string bytes;
    for (float v : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        // Shifting puts the lowest byte first on any host: 1.0 is 0x3F800000 and becomes 00 00 80
        // 3F.
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((bits >> (8 * k)) & 0xFF));
    }
    return bytes;
}

void SetMtime(const std::string& path, timespec when) {
    const timespec times[2] = {when, when};
    // Sets access and modification time to the nanosecond, so that ages can be tested without
    // waiting for the clock.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::vector<Values> AllRows(const TBigData& data) {
    std::vector<Values> rows;
    const int width = static_cast<int>(data.Header.size());
    for (std::size_t i = 0; i < data.MainArr.size(); ++i)
        rows.emplace_back(data.MainArr[i], data.MainArr[i] + width);
    return rows;
}

// Same values bit for bit, so a NaN or -0 would not slip through.
void ExpectSameTable(const TBigData& a, const TBigData& b) {
    EXPECT_EQ(a.Header, b.Header);
    EXPECT_EQ(a.WeightArr, b.WeightArr);
    EXPECT_EQ(a.MaxIdx, b.MaxIdx);
    EXPECT_EQ(a.ColLearn, b.ColLearn);
    ASSERT_EQ(a.MainArr.size(), b.MainArr.size());
    for (std::size_t i = 0; i < a.MainArr.size(); ++i)
        ASSERT_EQ(std::memcmp(a.MainArr[i], b.MainArr[i], a.Header.size() * 4), 0) << "row " << i;
}

using DatTwinTest = DataDirTest;

TEST(DatFileNameTest, ReplacesTheLastExtension) {
    EXPECT_EQ(DatFileName("/data/set.csv"), "/data/set.dat");
    EXPECT_EQ(DatFileName("/data/set.v2.csv"), "/data/set.v2.dat");
    // Only a dot in the file name counts; the one in data.d belongs to a folder, so .dat is added
    // at the end.
    EXPECT_EQ(DatFileName("/data.d/set"), "/data.d/set.dat");
}

TEST_F(DatTwinTest, TwoExamplesGiveTwelveValuesAsParsed) {
    const std::string csv = WriteFile("two.csv", "a,b,cls\n0.5,2.5,-7\n1.5x,  3 ,1\n0.1,,0\n");
    ConvertCSVToDat(csv, ',');

    const std::string dat = ReadBytes(Path("two.dat"));
    // Three records, the cost row and two examples, of three 4-byte values each.
    ASSERT_EQ(dat.size(), 12u * 3);
    // The cost row as parsed, before rounding; bad fields as the parse stores them.
    EXPECT_EQ(dat, DatBytes({0.5f, 2.5f, -7, 15, 3, 1, 0.1f, 0, 0}));
    EXPECT_EQ(MessagesAt(1), (std::vector<std::string>{"Начало конвертации " + csv, "Число столбцов 2",
                                                       "Завершена конвертация " + Path("two.dat")}));
    EXPECT_EQ(MessagesAt(4), (std::vector<std::string>{"Error load CSV: 1.5x,  3 ,1", "tmpVal: 1.5x data=15",
                                                       "Error load CSV: 0.1,,0", "tmpVal:  data=0"}));
}

TEST_F(DatTwinTest, CsvAndDatLoadsGiveTheSameTable) {
    std::string text = "\n\"first col\", b ,c,cls\nx\n1,2.5,1000.5,0\n";
    text += "5,\"q\r\n\",-3e2,2\n..,,,1,\n" + std::string(200, '7') + ",1,2,1\n7,8.0,,0\n";
    for (int k = 0; k < 300; ++k) text += std::to_string(k) + ".25,-" + std::to_string(k) + ",1e-3," + "1\n";
    const std::string csv = WriteFile("same.csv", text);
    TBigData fromCsv, fromDat;
    fromCsv.LoadData(csv, false);
    const auto csvMessages = MessagesAt(4);

    logged_.clear();
    ConvertCSVToDat(csv, ',');
    EXPECT_EQ(MessagesAt(4), csvMessages) << "the conversion reports the same bad fields";
    fromDat.LoadData(csv, true);

    ExpectSameTable(fromCsv, fromDat);
    EXPECT_EQ(fromDat.MaxIdx, 304);
    EXPECT_EQ(fromDat.CSVFilename, csv);
}

// A table whose class is text would be read from its twin as zeros: the
// conversion refuses it as the load does, and an older twin stays as it was.
TEST_F(DatTwinTest, TableTheLoadRefusesGetsNoTwin) {
    const std::string csv = WriteFile("text.csv", "a,b,cls\n1,1,1\n1,2,yes\n3,4,no\n");
    const std::string old = DatBytes({1, 1, 1, 1, 2, 1, 3, 4, 0});
    WriteFile("text.dat", old);
    EXPECT_THROW(ConvertCSVToDat(csv, ','), EDataError);
    EXPECT_EQ(ReadBytes(Path("text.dat")), old);
}

TEST_F(DatTwinTest, IncompleteLastRecordIsIgnored) {
    const std::string csv = WriteFile("part.csv", "a,b,cls\n1,2,1\n4,5,6\n7,8,9\n");
    // The values differ from those in the CSV, which shows where the rows come from. The first 36
    // bytes are three records of 12; the 5 bytes after them do not make a fourth.
    WriteFile("part.dat", DatBytes({1, 2, 1, 10, 20, 0, 30, 40, 1}) + "\x01\x02\x03\x04\x05");
    TBigData data;
    data.LoadData(csv, true);
    EXPECT_EQ(AllRows(data), (std::vector<Values>{{10, 20, 0}, {10, 20, 0}, {30, 40, 1}}));
}

TEST_F(DatTwinTest, ShortDatIsRefusedAndTheTableKept) {
    const std::string csv = WriteFile("short.csv", "a,b,cls\n1,2,1\n4,5,6\n7,8,9\n");
    TBigData data;
    data.LoadData(csv, false);
    const auto before = AllRows(data);

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"two records", DatBytes({1, 2, 1, 3, 4, 0})},
        {"two records and a bit", DatBytes({1, 2, 1, 3, 4, 0, 5, 6})},
    };
    // At least three whole records are needed, the cost row and two examples. The last case has 32
    // bytes, two records of 12 and 8 left over, so it still counts as two.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dat = WriteFile("short.dat", c.bytes);
        try {
            data.LoadData(csv, true);
            ADD_FAILURE() << "loaded";
        } catch (const EDataError& e) {
            // The error names the twin, not the CSV that was asked for.
            EXPECT_NE(std::string(e.what()).find(dat), std::string::npos) << e.what();
        }
        EXPECT_EQ(AllRows(data), before);
        EXPECT_EQ(data.MaxIdx, 2);
    }

    fs::remove(Path("short.dat"));
    EXPECT_THROW(data.LoadData(csv, true), EFileNotFound);
    EXPECT_EQ(AllRows(data), before);
}

TEST_F(DatTwinTest, UnreadableRecordsAreLoggedAndKeepTheirValues) {
    // A directory opens but every read fails; its size decides the record count.
    const std::string csv = WriteFile("unread.csv", "a,b,cls\n7,8,9\n1,2,3\n4,5,6\n");
    fs::create_directory(Path("unread.dat"));
    struct stat st;
    ASSERT_EQ(::stat(Path("unread.dat").c_str(), &st), 0);
    // Four bytes a value and three values a record: a directory of 4096 bytes gives 4096 / 4 / 3 =
    // 341 records.
    const auto records = static_cast<std::size_t>(st.st_size / 4 / 3);
    if (records < 3) GTEST_SKIP() << "directory too small here to hold three records";

    TBigData data;
    data.LoadData(csv, true);
    // A failed read is logged and loading goes on, one message per record. The costs checked below
    // can then only have come from the CSV.
    EXPECT_EQ(MessagesAt(5), std::vector<std::string>(records, "Ошибка чтения .dat"));
    ASSERT_EQ(data.MainArr.size(), records);
    // Row 0 held the cost row, then takes row 1's zeros.
    EXPECT_EQ(data.WeightArr, (T1DIntegerArray{7, 8, 9}));
    EXPECT_EQ(AllRows(data).back(), (Values{0, 0, 0}));
}

// A conversion that fails part way leaves no half-written twin: an old twin
// stays as it was (older than the CSV, so the next load converts again), and
// none appears where there was none.
TEST_F(DatTwinTest, FailedConversionLeavesTheTwinAsItWas) {
    const std::string good = "a,b,cls\n1,2,1\n4,5,6\n7,8,9\n";
    const std::string oldTwin = DatBytes({1, 2, 3});

    // A full disk: the first block cannot be written.
    const std::string full = WriteFile("full.csv", good);
    WriteFile("full.dat", oldTwin);
    try {
        // The limit lives only inside the try block and is gone before the handler runs, so the
        // files this test writes later are not affected.
        const testing::TFileSizeLimit noRoom(0);
        ConvertCSVToDat(full, ',');
        ADD_FAILURE() << "converted onto a full disk";
    } catch (const ETextStreamException& e) {
        EXPECT_EQ(std::string(e.what()), "Ошибка записи dat 0");
    }
    EXPECT_EQ(MessagesAt(5), (std::vector<std::string>{"Ошибка записи dat 0"}));
    EXPECT_EQ(ReadBytes(Path("full.dat")), oldTwin);

    // The CSV turns out to have no header after the conversion has begun.
    const std::string noHeader = WriteFile("nohead.csv", "abc\n12\n");
    WriteFile("nohead.dat", oldTwin);
    EXPECT_THROW(ConvertCSVToDat(noHeader, ','), EDataError);
    EXPECT_EQ(ReadBytes(Path("nohead.dat")), oldTwin);
    const std::string noHeaderAtAll = WriteFile("fresh.csv", "abc\n12\n");
    EXPECT_THROW(ConvertCSVToDat(noHeaderAtAll, ','), EDataError);
    // symlink_status looks at the entry itself, so even a dangling link under this name would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("fresh.dat"))));

    // A folder stands where the twin goes: it stays.
    const std::string blocked = WriteFile("blocked.csv", good);
    fs::create_directory(Path("blocked.dat"));
    EXPECT_THROW(ConvertCSVToDat(blocked, ','), EZelvanError);
    EXPECT_TRUE(fs::is_directory(Path("blocked.dat")));

    EXPECT_THROW(ConvertCSVToDat(Path("absent.csv"), ','), EFileNotFound);
    EXPECT_FALSE(fs::exists(Path("absent.dat")));

    // None of the failures above may leave a temporary file in the directory.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// A link planted where the twin goes is replaced, never written through.
TEST_F(DatTwinTest, ALinkWhereTheTwinGoesIsReplacedNotFollowed) {
    const std::string csv = WriteFile("t.csv", "a,b,cls\n1,2,1\n4,5,6\n");
    const std::string victim = WriteFile("victim", "precious");
    fs::create_symlink(victim, Path("t.dat"));

    ConvertCSVToDat(csv, ',');

    EXPECT_EQ(ReadBytes(victim), "precious");
    // A check that followed links would accept the victim's regular file; this one shows that the
    // link itself is gone.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path("t.dat"))));
    EXPECT_EQ(ReadBytes(Path("t.dat")), DatBytes({1, 2, 1, 4, 5, 6}));
}

TEST_F(DatTwinTest, OnlyAStrictlyOlderTwinNeedsConversion) {
    const std::string csv = WriteFile("age.csv", "a,b,cls\n1,2,1\n4,5,6\n7,8,9\n");
    const std::string dat = DatFileName(csv);
    EXPECT_TRUE(DatNeedsConversion(csv)) << "missing twin";

    ConvertCSVToDat(csv, ',');
    const timespec t{1700000000, 500000000};
    SetMtime(csv, t);
    SetMtime(dat, t);
    EXPECT_FALSE(DatNeedsConversion(csv)) << "same time";

    SetMtime(csv, {t.tv_sec, t.tv_nsec + 1});
    EXPECT_TRUE(DatNeedsConversion(csv)) << "CSV one nanosecond newer";

    // The twin is now about half a second newer although its nanosecond part, 0, is the smaller
    // one, so seconds have to be compared first.
    SetMtime(dat, {t.tv_sec + 1, 0});
    EXPECT_FALSE(DatNeedsConversion(csv)) << "twin newer";

    // Touching the CSV makes the twin stale again.
    SetMtime(dat, t);
    // Null times set the CSV to the current time, later than the fixed time of the twin.
    ASSERT_EQ(::utimensat(AT_FDCWD, csv.c_str(), nullptr, 0), 0);
    EXPECT_TRUE(DatNeedsConversion(csv));
}

}  // namespace
}  // namespace zelvan
