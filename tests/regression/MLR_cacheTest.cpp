#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "base/Errors.h"
#include "base/funcU.h"
#include "regression/MLR_cache.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;
using testing::PutFile;
using testing::ReadFile;

TColumnSet Set(std::vector<std::int32_t> cols) {
    TColumnSet set;
    set.UseMLR = true;
    set.Mcols = std::move(cols);
    return set;
}

std::vector<std::vector<std::int32_t>> CachedColumns() {
    std::vector<std::vector<std::int32_t>> cols;
    for (const TColumnSet& set : MLRCacheSets) cols.push_back(set.Mcols);
    return cols;
}

class MLRCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zelvan-mlrcache-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = (dir_ / "table.MLRCache").string();
        MLRCacheSets.clear();
        maxMLRCacheSize = 1500;
        savedLevel_ = LewelLog2File;
        LewelLog2File = 100;
        LogCallback = [this](const std::string& text, int level) {
            logged_.push_back({text.size() >= 21 ? text.substr(21) : text, level});
        };
    }
    void TearDown() override {
        LogCallback = nullptr;
        LewelLog2File = savedLevel_;
        MLRCacheSets.clear();
        maxMLRCacheSize = 1500;
        fs::remove_all(dir_);
    }

    struct TLogged {
        std::string text;
        int level;
    };
    fs::path dir_;
    std::string file_;
    std::vector<TLogged> logged_;
    int savedLevel_ = 0;
};

TEST_F(MLRCacheTest, ListRoundTripsThroughTheFile) {
    AddToMLRCache(Set({3, 17, 42}));
    LoadSaveMLRCache(file_, true);
    EXPECT_EQ(ReadFile(file_), "3,17,42\r\n");

    MLRCacheSets.clear();
    LoadSaveMLRCache(file_, false);
    ASSERT_EQ(MLRCacheSets.size(), 1u);
    const TColumnSet& loaded = MLRCacheSets[0];
    EXPECT_EQ(loaded.Mcols, (std::vector<std::int32_t>{3, 17, 42}));
    EXPECT_TRUE(loaded.UseMLR);
    EXPECT_EQ(loaded.Col1, -1);
    EXPECT_EQ(loaded.Col2, -1);
    EXPECT_EQ(loaded.Col3, -1);
    EXPECT_EQ(loaded.Operacija, -1);
    EXPECT_TRUE(loaded.Mkoeff.empty());
}

// Lists of one or two columns are used in the process but never saved;
// coefficients are never kept.
TEST_F(MLRCacheTest, ShortListsStayInMemoryOnly) {
    TColumnSet fitted = Set({4, 9});
    fitted.Mkoeff = {1, 2, 3};
    AddToMLRCache(fitted);
    AddToMLRCache(Set({1}));
    AddToMLRCache(Set({0, 5, 6, 2}));
    EXPECT_EQ(CachedColumns(), (std::vector<std::vector<std::int32_t>>{{4, 9}, {1}, {0, 5, 6, 2}}));
    EXPECT_TRUE(MLRCacheSets[0].Mkoeff.empty());
    LoadSaveMLRCache(file_, true);
    EXPECT_EQ(ReadFile(file_), "0,5,6,2\r\n");
}

// A line of 3 characters or fewer is passed over without a word; a line that
// does not parse is logged and passed over; loading goes on after both.
TEST_F(MLRCacheTest, LoadSkipsShortAndBadLines) {
    PutFile(file_, "5,9\r\n5,x,7\r\n1,2,3\r\n12\n,4,5,6\r\n7,8,\r\n 8 , 9 ,10\n");
    LoadSaveMLRCache(file_, false);
    EXPECT_EQ(CachedColumns(), (std::vector<std::vector<std::int32_t>>{{1, 2, 3}, {8, 9, 10}}));
    std::vector<std::string> errors;
    for (const TLogged& m : logged_) {
        EXPECT_EQ(m.level, 3) << m.text;
        errors.push_back(m.text);
    }
    EXPECT_EQ(errors,
              (std::vector<std::string>{"Error setColumnSetString 'x' is not a valid integer value 5,x,7",
                                        "Error setColumnSetString '' is not a valid integer value ,4,5,6",
                                        "Error setColumnSetString '' is not a valid integer value 7,8,"}));
}

struct TAddCase {
    const char* name;
    std::vector<std::int32_t> present;
    std::string line;
    bool added;
};

// An entry equals another when it has as many columns and each of its
// columns occurs in the other, whatever their order.
TEST_F(MLRCacheTest, DuplicatesAndOrder) {
    const std::vector<TAddCase> cases = {
        {"same columns in another order", {3, 5, 7}, "7,3,5", false},
        {"one more column", {3, 5, 7}, "3,5,7,7", true},
        {"one column different", {3, 5, 7}, "3,5,8", true},
        // Read literally, the new list's columns are looked up in the entry:
        // 3 and 5 both occur in 3,5,7, but 7 does not occur in 3,3,5.
        {"a repeat, its columns all in the entry", {3, 5, 7}, "3,3,5", false},
        {"the entry holding the repeat", {3, 3, 5}, "3,5,7", true},
    };
    for (const TAddCase& c : cases) {
        MLRCacheSets.clear();
        AddToMLRCache(Set(c.present));
        PutFile(file_, c.line + "\r\n");
        LoadSaveMLRCache(file_, false);
        EXPECT_EQ(MLRCacheSets.size(), c.added ? 2u : 1u) << c.name;
        EXPECT_EQ(MLRCacheSets[0].Mcols, c.present) << c.name;
    }
    EXPECT_TRUE(logged_.empty());
}

TEST(SameMLRColumnsTest, NeedsTwoRegressionSetsWithColumns) {
    EXPECT_TRUE(SameMLRColumns(Set({1, 2}), Set({2, 1})));
    EXPECT_FALSE(SameMLRColumns(Set({}), Set({})));
    TColumnSet plain = Set({1, 2});
    plain.UseMLR = false;
    EXPECT_FALSE(SameMLRColumns(plain, Set({1, 2})));
    EXPECT_FALSE(SameMLRColumns(Set({1, 2}), plain));
    EXPECT_FALSE(IsMLRColumnSet(plain));
    EXPECT_FALSE(IsMLRColumnSet(Set({})));
    EXPECT_TRUE(IsMLRColumnSet(Set({0})));
    EXPECT_EQ(ColumnSetToText(Set({})), "");
    EXPECT_EQ(ColumnSetToText(Set({-1, 0, 123456})), "-1,0,123456");
}

// Of 2000 saveable entries the file gets positions 0 .. maxMLRCacheSize.
TEST_F(MLRCacheTest, SavesTheFirstMaxSizePlusOneEntries) {
    for (std::int32_t i = 0; i < 2000; ++i) MLRCacheSets.push_back(Set({i, i + 1, i + 2}));
    // A short entry inside the range takes a position but writes no line.
    MLRCacheSets[1].Mcols = {1, 2};
    LoadSaveMLRCache(file_, true);
    const std::string text = ReadFile(file_);
    std::size_t lines = 0;
    for (char ch : text) lines += ch == '\n';
    EXPECT_EQ(lines, 1500u);
    EXPECT_TRUE(text.starts_with("0,1,2\r\n2,3,4\r\n")) << text.substr(0, 40);
    EXPECT_TRUE(text.ends_with("\r\n1500,1501,1502\r\n"));

    maxMLRCacheSize = 0;
    LoadSaveMLRCache(file_, true);
    EXPECT_EQ(ReadFile(file_), "0,1,2\r\n");
}

// Saving rotates five backups first; an empty list then writes nothing, so
// the former file survives only as the first backup.
TEST_F(MLRCacheTest, BackupsAndTheEmptyList) {
    AddToMLRCache(Set({1, 2, 3}));
    LoadSaveMLRCache(file_, true);
    AddToMLRCache(Set({4, 5, 6}));
    LoadSaveMLRCache(file_, true);
    EXPECT_EQ(ReadFile(file_), "1,2,3\r\n4,5,6\r\n");
    EXPECT_EQ(ReadFile(file_ + "1.bak"), "1,2,3\r\n");

    for (int i = 0; i < 6; ++i) LoadSaveMLRCache(file_, true);
    EXPECT_TRUE(fs::exists(file_ + "5.bak"));
    EXPECT_FALSE(fs::exists(file_ + "6.bak"));

    MLRCacheSets.clear();
    LoadSaveMLRCache(file_, true);
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_EQ(ReadFile(file_ + "1.bak"), "1,2,3\r\n4,5,6\r\n");
}

TEST_F(MLRCacheTest, MissingFileIsReportedAndChangesNothing) {
    AddToMLRCache(Set({1, 2, 3}));
    LoadSaveMLRCache(file_, false);
    EXPECT_EQ(MLRCacheSets.size(), 1u);
    ASSERT_EQ(logged_.size(), 1u);
    EXPECT_EQ(logged_[0].text, "Файла кэша нет " + file_);
    EXPECT_EQ(logged_[0].level, 3);
}

TEST_F(MLRCacheTest, WriteFailureIsRaised) {
    AddToMLRCache(Set({1, 2, 3}));
    EXPECT_THROW(LoadSaveMLRCache((dir_ / "no-such-dir" / "t.MLRCache").string(), true), EZelvanError);
}

// The new file is complete before the old one moves to the backups: a disk
// that fills up leaves the file and its backups as they were.
TEST_F(MLRCacheTest, AFailedWriteKeepsTheFileAndItsBackups) {
    AddToMLRCache(Set({1, 2, 3}));
    LoadSaveMLRCache(file_, true);
    LoadSaveMLRCache(file_, true);
    AddToMLRCache(Set({4, 5, 6}));
    {
        const testing::TFileSizeLimit full(0);
        EXPECT_THROW(LoadSaveMLRCache(file_, true), EZelvanError);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>({"table.MLRCache", "table.MLRCache1.bak"}));
    EXPECT_EQ(ReadFile(file_), "1,2,3\r\n");
    EXPECT_EQ(ReadFile(file_ + "1.bak"), "1,2,3\r\n");
}

}  // namespace
}  // namespace zelvan
