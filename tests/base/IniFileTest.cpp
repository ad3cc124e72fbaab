/*
 * Checks the settings file at two levels: the Ini calls, which read or write one value by section
 * and key, and TSettingsFile, which loads and saves the whole file. Between IniFileBegin and
 * IniFileEnd the calls work on one open object held in ActiveIniFile, and the disk changes only at
 * the end; without such an object each writing call reaches the disk itself. The tests compare the
 * file's exact bytes, so key order, letter case and CR LF line ends are part of what is checked.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "TestFiles.h"
#include "base/Errors.h"
#include "base/IniFile.h"
#include "base/funcU.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

using testing::PutFile;
using testing::ReadFile;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep runs that go on side by side out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("zelvan-ini-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Only the name is made here; a test that needs an existing file puts it there first.
        path_ = (dir_ / "ZelvanTreeBuild.ini").string();
    }
    void TearDown() override {
        // A failed ASSERT leaves the test with its object still open. Dropping it here keeps the
        // next test's IniFileBegin from being refused.
        ActiveIniFile.reset();
        fs::remove_all(dir_);
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(IniFileTest, RoundTripKeepsMultiLineTextOnOneLine) {
    const std::string memo = "MinError\r\nВторая строка";
    ASSERT_TRUE(IniFileBegin(path_));
    std::string result;
    // With the flag true the last argument is stored and also comes back in result.
    IniStr(path_, "Form", "memoParams", result, true, memo);
    EXPECT_EQ(result, memo);
    EXPECT_TRUE(IniBool(path_, "Form", "UseFastDat", true, true));
    EXPECT_EQ(IniInt(path_, "Param", "TestSize", -25, true), -25);
    // Nothing reaches the disk before the object is closed.
    EXPECT_FALSE(fs::exists(path_));
    ASSERT_TRUE(IniFileEnd(path_));

    // The CR LF inside the memo is stored as the mark &cRlF&, so the value stays on one line, and
    // sections and keys stand in the order of their first writing.
    EXPECT_EQ(ReadFile(path_),
              "[Form]\r\n"
              "memoParams=MinError&cRlF&Вторая строка\r\n"
              "UseFastDat=1\r\n"
              "[Param]\r\n"
              "TestSize=-25\r\n");

    // Sections and keys are found in any letter case.
    ASSERT_TRUE(IniFileBegin(path_));
    // With the flag false the last argument is only a fallback: getting "absent" here would mean
    // that the key was not found.
    IniStr(path_, "FORM", "MEMOPARAMS", result, false, "absent");
    EXPECT_EQ(result, memo);
    EXPECT_TRUE(IniBool(path_, "form", "usefastdat", false, false));
    EXPECT_EQ(IniInt(path_, "param", "testsize", 0, false), -25);
    ASSERT_TRUE(IniFileEnd(path_));
}

TEST_F(IniFileTest, AbsentOrUnparsableValuesGiveTheCurrentSetting) {
    PutFile(path_,
            "[Form]\n"
            "top=12x\n"
            "left=\n"
            "Width=99999999999\n"
            "Height= 640 \n"
            "LogZoom=0x10\n"
            "UseFastDat=2\n"
            "CheckBoxCached=yes\n"
            "memoParams=\n"
            "[Param]\n"
            "FileName=a&crlf&b\n");
    ASSERT_TRUE(IniFileBegin(path_));
    // The fallback 7 comes back for trailing letters, an empty value, a number beyond 32 bits,
    // hexadecimal notation, and a missing key or section. Only Height is read, its surrounding
    // spaces being dropped.
    EXPECT_EQ(IniInt(path_, "Form", "top", 7, false), 7);
    EXPECT_EQ(IniInt(path_, "Form", "left", 7, false), 7);
    EXPECT_EQ(IniInt(path_, "Form", "Width", 7, false), 7);
    EXPECT_EQ(IniInt(path_, "Form", "Height", 7, false), 640);
    EXPECT_EQ(IniInt(path_, "Form", "LogZoom", 7, false), 7);
    EXPECT_EQ(IniInt(path_, "Form", "Font.Size", 7, false), 7);
    EXPECT_EQ(IniInt(path_, "Missing", "top", 7, false), 7);
    // Any non-zero integer is true; a word is no integer at all.
    EXPECT_TRUE(IniBool(path_, "Form", "UseFastDat", false, false));
    EXPECT_FALSE(IniBool(path_, "Form", "CheckBoxCached", false, false));
    // Asking for the same word with both fallbacks shows that the fallback itself is returned, not
    // a fixed false.
    EXPECT_TRUE(IniBool(path_, "Form", "CheckBoxCached", false, true));

    std::string result;
    // A key that is present with an empty value is not absent.
    IniStr(path_, "Form", "memoParams", result, false, "default");
    EXPECT_EQ(result, "");
    // The line-break mark is matched exactly, letter case included.
    IniStr(path_, "Param", "FileName", result, false, "default");
    EXPECT_EQ(result, "a&crlf&b");
    IniStr(path_, "Param", "ValLst1Text", result, false, "default");
    EXPECT_EQ(result, "default");
    ASSERT_TRUE(IniFileEnd(path_));
}

TEST_F(IniFileTest, WritingKeepsOtherKeysInTheirPlaces) {
    PutFile(path_,
            "[Form]\r\n"
            "top=1\r\n"
            "left=2\r\n"
            "[Param]\r\n"
            "TestSize=3\r\n");
    ASSERT_TRUE(IniFileBegin(path_));
    // The key is found in spite of its letter case, and the file keeps its own spelling, "top". A
    // new key goes to the end of its section and a new section to the end of the file.
    IniInt(path_, "form", "TOP", 10, true);
    IniInt(path_, "Param", "OutputFileBackupCount", 140, true);
    IniInt(path_, "Extra", "x", 5, true);
    ASSERT_TRUE(IniFileEnd(path_));
    EXPECT_EQ(ReadFile(path_),
              "[Form]\r\n"
              "top=10\r\n"
              "left=2\r\n"
              "[Param]\r\n"
              "TestSize=3\r\n"
              "OutputFileBackupCount=140\r\n"
              "[Extra]\r\n"
              "x=5\r\n");
}

TEST_F(IniFileTest, OpenAndCloseErrors) {
    const std::string other = (dir_ / "other.ini").string();
    // The exception is caught by hand because its text is compared as well as its type.
    try {
        IniFileEnd(path_);
        FAIL() << "closing without an open object";
    } catch (const EFOpenError& e) {
        EXPECT_STREQ(e.what(), "IniFileEnd: object closed. Use IniFileBegin before IniFileEnd");
    }

    ASSERT_TRUE(IniFileBegin(path_));
    IniInt(path_, "Form", "top", 1, true);
    try {
        IniFileBegin(other);
        FAIL() << "opening a second object";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "File " + other + " not opening (alredy open file " + path_ + ")");
    }
    // The first object is still the open one and keeps what was written to it.
    ASSERT_TRUE(IniFileEnd(other));
    // IniFileEnd was given the other name, yet the data went to path_: the open object decides
    // which file is written, not the argument.
    EXPECT_EQ(ReadFile(path_), "[Form]\r\ntop=1\r\n");
    EXPECT_FALSE(fs::exists(other));

    // An object whose file cannot be written is closed all the same.
    const std::string unwritable = (dir_ / "no-such-dir" / "x.ini").string();
    ASSERT_TRUE(IniFileBegin(unwritable));
    IniInt(unwritable, "Form", "top", 1, true);
    EXPECT_THROW(IniFileEnd(unwritable), EFOpenError);
    // Opening would be refused if the failed close had left its object in place. TearDown drops
    // this one.
    EXPECT_TRUE(IniFileBegin(path_));
}

TEST_F(IniFileTest, WithoutAnOpenObjectEachCallStandsAlone) {
    std::string result;
    IniStr(path_, "Param", "FileName", result, true, "a.csv");
    EXPECT_EQ(ReadFile(path_), "[Param]\r\nFileName=a.csv\r\n");
    EXPECT_EQ(IniInt(path_, "Param", "TestSize", 30, true), 30);
    // The second call keeps what the first one wrote, so each write starts from the file's present
    // content.
    EXPECT_EQ(ReadFile(path_), "[Param]\r\nFileName=a.csv\r\nTestSize=30\r\n");
    IniStr(path_, "Param", "FileName", result, false, "");
    EXPECT_EQ(result, "a.csv");
    // None of the calls above may leave an object open behind it.
    EXPECT_FALSE(ActiveIniFile);
}

// The pieces are views into the text. A line end closes a line and does not open another, so
// "a\r\nb\r\n" gives two lines, not three, and an empty text gives none.
TEST(SplitLines, LinesEndInCrLfLfOrCrAlone) {
    const struct {
        const char* text;
        std::vector<std::string_view> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\rc", {"a", "b", "c"}},
        // LF CR is two ends; empty lines stay.
        {"a\n\rb\r\n\r\nc", {"a", "", "b", "", "c"}},
        {"\r\r\n", {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(SplitLines(c.text), c.lines);
    }
}

// A file saved by an editor with old Mac line ends reads as lines all the same.
TEST_F(IniFileTest, LinesOfTheFileMayEndInCrAlone) {
    // The last line has no line end at all and must still be read.
    PutFile(path_, "[Form]\rtop=12\rleft=-3\r[Param]\rTestSize=40");
    ASSERT_TRUE(IniFileBegin(path_));
    EXPECT_EQ(IniInt(path_, "Form", "top", 0, false), 12);
    EXPECT_EQ(IniInt(path_, "Form", "left", 0, false), -3);
    EXPECT_EQ(IniInt(path_, "Param", "TestSize", 0, false), 40);
    ASSERT_TRUE(IniFileEnd(path_));
}

// A settings file that cannot be written whole stays as it was: the
// parameter list is never lost to a full disk.
TEST_F(IniFileTest, SaveThatFailsPartWayLeavesTheOldFile) {
    const std::string old = "[Param]\r\nValLst1Text=Deep=2&cRlF&\r\n";
    PutFile(path_, old);
    TSettingsFile file;
    file.FileName = path_;
    file.Load();
    file.Set("Param", "TestSize", "40");
    // Stands in for a disk that fills up: at most 10 bytes of each request get written, fewer than
    // the file needs.
    file.WriteBytes = [](int fd, const char* data, std::size_t size) {
        return WriteFully(fd, data, std::min<std::size_t>(size, 10));
    };
    EXPECT_FALSE(file.Save());
    EXPECT_EQ(ReadFile(path_), old);
    // The folder holds one entry, the settings file itself, so the failed save left no partial
    // file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    // The same object saves again without another Set, so the change must have outlived the
    // failure in memory.
    file.WriteBytes = WriteFully;
    EXPECT_TRUE(file.Save());
    EXPECT_EQ(ReadFile(path_), "[Param]\r\nValLst1Text=Deep=2&cRlF&\r\nTestSize=40\r\n");
}

}  // namespace
}  // namespace zelvan
