#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "DataTestSupport.h"
#include "base/Errors.h"
#include "data/SplitResultCache.h"

namespace zelvan {
namespace {

using Words = std::vector<std::uint32_t>;
using testing::DataDirTest;

// The node signature of the lookups: words 1..10.
const Words kNode{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// A signature agreeing with kNode at its first `equal` positions, so its
// similarity is equal / 10.
Words Agreeing(int equal, std::size_t size = 10) {
    Words w(size, 1000);
    for (int i = 0; i < equal; ++i) w[static_cast<std::size_t>(i)] = kNode[static_cast<std::size_t>(i)];
    return w;
}

TColumnSet Column(std::int32_t col) {
    TColumnSet set;
    set.Col1 = col;
    return set;
}

class SplitResultCacheTest : public DataDirTest {
protected:
    void SetUp() override {
        DataDirTest::SetUp();
        CachedRecs.Clear();
    }
    void TearDown() override {
        CachedRecs.Clear();
        DataDirTest::TearDown();
    }

    static void Add(const Words& words, std::int32_t col, std::int32_t killTime = 100) {
        ASSERT_TRUE(CachedRecs.Append(words, Column(col), killTime));
    }

    static T1DIntegerArray Find(double minSimilarity) {
        T1DIntegerArray result{77};  // whatever was there goes
        FindSimilarCache(kNode, result, minSimilarity);
        return result;
    }
};

TEST_F(SplitResultCacheTest, UpToThreeCandidatesComeBackInEntryOrderEvenOnOneColumn) {
    Add(Agreeing(6), 2);
    Add(Agreeing(2), 2);  // below the threshold
    Add(Agreeing(9), 2);
    Add(Agreeing(7), 2);
    EXPECT_EQ(Find(0.5), T1DIntegerArray({0, 2, 3}));
    EXPECT_EQ(MessagesAt(0),
              std::vector<std::string>({"Лучший кэш близок на 0.90 (минимум требуется 0.50)"}));
}

TEST_F(SplitResultCacheTest, FromFourCandidatesTheMostSimilarWithoutTheSameColumnTwiceInARow) {
    Add(Agreeing(6), 5);   // 0: 0.6
    Add(Agreeing(9), 5);   // 1: 0.9
    Add(Agreeing(3), 9);   // 2: below
    Add(Agreeing(8), 5);   // 3: 0.8, same column as the one before it in order
    Add(Agreeing(7), 7);   // 4: 0.7
    Add(Agreeing(10), 1);  // 5: 1.0
    Add(Agreeing(5), 3);   // 6: 0.5, would be fifth
    // Sorted: 5 (col 1), 1 (5), 3 (5, skipped), 4 (7), 0 (5 again, after 7).
    EXPECT_EQ(Find(0.45), T1DIntegerArray({5, 1, 4, 0}));
}

TEST_F(SplitResultCacheTest, EqualSimilaritiesComeBackInTheOrderOfTheQuicksort) {
    // Similarities 0.6, 0.9, 0.6, 0.9, 0.6 on five columns. The partitioning
    // leaves them as entries 3, 1, 4, 0, 2: a stable sort would give
    // 1, 3, 0, 2 and a plain descending pass 1, 3, 0, 2 too.
    const int equal[] = {6, 9, 6, 9, 6};
    for (int i = 0; i < 5; ++i) Add(Agreeing(equal[i]), i);
    EXPECT_EQ(Find(0.5), T1DIntegerArray({3, 1, 4, 0}));
}

TEST_F(SplitResultCacheTest, SimilarityExactlyAtTheThresholdIsNoCandidate) {
    Add(Agreeing(5), 1);
    Add(Agreeing(6), 2);
    EXPECT_EQ(Find(0.5), T1DIntegerArray({1}));
    EXPECT_EQ(Find(0.6), T1DIntegerArray({}));
}

TEST_F(SplitResultCacheTest, ShorterSignaturesAreNotComparedButLongerOnesAre) {
    // A file made for a narrower table: the first five words agree.
    Add(Words{1, 2, 3, 4, 5}, 1);
    Add(Agreeing(10, 12), 2);  // a wider table's signature, its first ten words agreeing
    EXPECT_EQ(Find(0.5), T1DIntegerArray({1}));
    EXPECT_EQ(CachedRecs.size(), 2u);
}

TEST_F(SplitResultCacheTest, SavedLineFormatAndAging) {
    const std::string path = Path("t.cache");
    Add(Words{0, 1, 4294967295u, 3, 4, 5, 6, 7, 8, 9}, 12);
    Add(Words{1, 2, 3, 4, 5}, 0, 2);  // another width; written with its own count
    TColumnSet product = Column(3);
    product.Col2 = 4;
    product.Operacija = 0;
    ASSERT_TRUE(CachedRecs.Append(Agreeing(1), product, 100));

    LoadSaveCache(path, true);
    EXPECT_EQ(ReadBytes(path),
              "10 0 1 4294967295 3 4 5 6 7 8 9 12 99\r\n"
              "5 1 2 3 4 5 0 1\r\n"
              "10 1 1000 1000 1000 1000 1000 1000 1000 1000 1000 3 99\r\n");
    EXPECT_EQ(MessagesAt(5),
              std::vector<std::string>({"Ошибка! Недопустимый набор колонок при записи к кэш"}));
    EXPECT_EQ(MessagesAt(1), std::vector<std::string>({"Записываем " + path}));

    LoadSaveCache(path, true);
    EXPECT_EQ(ReadBytes(path),
              "10 0 1 4294967295 3 4 5 6 7 8 9 12 98\r\n"
              "10 1 1000 1000 1000 1000 1000 1000 1000 1000 1000 3 98\r\n");
    EXPECT_EQ(CachedRecs.size(), 3u) << "entries out of life stay in memory";
}

TEST_F(SplitResultCacheTest, AnUnusedEntryIsWrittenNinetyNineTimesThenDropped) {
    const std::string path = Path("t.cache");
    Add(Agreeing(3), 4);
    for (int save = 1; save <= 100; ++save) {
        LoadSaveCache(path, true);
        const std::string expected = save < 100 ? "10 1 2 3 1000 1000 1000 1000 1000 1000 1000 4 " +
                                                      std::to_string(100 - save) + "\r\n"
                                                : "";
        ASSERT_EQ(ReadBytes(path), expected) << "save " << save;
    }
    // Using the entry again gives it a new life.
    CachedRecs[0].KillTime = 100;
    LoadSaveCache(path, true);
    EXPECT_EQ(ReadBytes(path), "10 1 2 3 1000 1000 1000 1000 1000 1000 1000 4 99\r\n");
}

TEST_F(SplitResultCacheTest, EmptySaveWritesAnEmptyFileAndKeepsOneBackup) {
    const std::string path = WriteFile("t.cache", "10 1 2 3 4 5 6 7 8 9 10 1 50\r\n");
    LoadSaveCache(path, true);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ReadBytes(path), "");
    EXPECT_EQ(ReadBytes(path + "1.bak"), "10 1 2 3 4 5 6 7 8 9 10 1 50\r\n");

    LoadSaveCache(path, true);
    EXPECT_EQ(ReadBytes(path + "1.bak"), "");
    EXPECT_FALSE(std::filesystem::exists(path + "2.bak"));
    // Nothing is left of the temporary files.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>({"t.cache", "t.cache1.bak"}));
}

TEST_F(SplitResultCacheTest, LoadingAppendsPlainColumnsAndTwiceDoublesTheEntries) {
    // Words are taken as 64-bit numbers of which the low 32 bits count; the
    // rest of a line after KillTime is skipped; tabs separate like blanks,
    // and blank lines and a last line without its line break are read too.
    const std::string path = WriteFile("t.cache",
                                       "10 4294967297 -1 3 4 5 6 7 8 9 10 2 7 junk here\r\n"
                                       "\r\n"
                                       "5\t1 2 3 4 5 -3 1");
    LoadSaveCache(path, false);
    ASSERT_EQ(CachedRecs.size(), 2u);
    EXPECT_EQ(CachedRecs[0].hashset, Words({1, 4294967295u, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(CachedRecs[0].colset, Column(2));
    EXPECT_EQ(CachedRecs[0].KillTime.load(), 7);
    EXPECT_EQ(CachedRecs[1].hashset, Words({1, 2, 3, 4, 5}));
    EXPECT_EQ(CachedRecs[1].colset.Col1, -3);
    EXPECT_EQ(CachedRecs[1].KillTime.load(), 1);

    LoadSaveCache(path, false);
    ASSERT_EQ(CachedRecs.size(), 4u);
    EXPECT_EQ(CachedRecs[2].hashset, CachedRecs[0].hashset);
    EXPECT_EQ(CachedRecs[3].hashset, CachedRecs[1].hashset);

    LoadSaveCache(Path("missing.cache"), false);
    EXPECT_EQ(CachedRecs.size(), 4u);
    EXPECT_TRUE(logged_.empty());
}

TEST_F(SplitResultCacheTest, DamagedFileIsReportedWithItsNameAndAddsNothing) {
    struct Case {
        const char* name;
        const char* text;
        const char* line;  // the line the damaged entry starts on
    };
    const Case cases[] = {
        {"word not a number", "10 1 2 3 4 5 6 7 8 9 10 2 7\r\n10 1 2 x 4 5 6 7 8 9 10 2 7\r\n", "2"},
        {"entry cut short", "10 1 2 3 4 5 6 7 8 9 10 2 7\r\n10 1 2 3\r\n", "2"},
        // An entry ends with its line: the next line is never read into it.
        {"words cut short before the next entry", "5 1 2 3\r\n5 1 2 3 4 5 2 7\r\n", "1"},
        {"no life before the next entry", "5 1 2 3 4 5 2\r\n5 1 2 3 4 5 2 7\r\n", "1"},
        {"no life, LF only", "5 1 2 3 4 5 2\n5 1 2 3 4 5 2 7\n", "1"},
        {"no words", "0 2 7\r\n", "1"},
        {"KillTime beyond 32 bits", "5 1 2 3 4 5 2 4294967296\r\n", "1"},
    };
    for (const Case& c : cases) {
        const std::string path = WriteFile("bad.cache", c.text);
        try {
            LoadSaveCache(path, false);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EDataError& error) {
            EXPECT_EQ(std::string(error.what()), "Ошибка в файле кэша " + path + ", строка " + c.line)
                << c.name;
        }
        EXPECT_EQ(CachedRecs.size(), 0u) << c.name;
    }
}

// No life read from a file is longer than a fresh use gives or shorter
// than one more save.
TEST_F(SplitResultCacheTest, LivesReadAreBroughtIntoOneToOneHundred) {
    struct Case {
        const char* life;
        std::int32_t loaded;
    };
    const Case cases[] = {{"-2147483648", 1}, {"0", 1},     {"1", 1},           {"57", 57},
                          {"100", 100},       {"101", 100}, {"2147483647", 100}};
    std::string text;
    for (const Case& c : cases) text += std::string("5 1 2 3 4 5 7 ") + c.life + "\r\n";
    const std::string path = WriteFile("t.cache", text);

    LoadSaveCache(path, false);
    ASSERT_EQ(CachedRecs.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(CachedRecs[i].KillTime.load(), cases[i].loaded) << cases[i].life;

    // The next save ages them: those of life 1 are not written again.
    LoadSaveCache(path, true);
    EXPECT_EQ(ReadBytes(path),
              "5 1 2 3 4 5 7 56\r\n5 1 2 3 4 5 7 99\r\n5 1 2 3 4 5 7 99\r\n5 1 2 3 4 5 7 99\r\n");
}

TEST_F(SplitResultCacheTest, WriteFailureRaisesAndLeavesNoFile) {
    Add(Agreeing(3), 4);
    const std::string path = Path("no-such-folder/t.cache");
    EXPECT_THROW(LoadSaveCache(path, true), EZelvanError);
    EXPECT_FALSE(std::filesystem::exists(Path("no-such-folder")));
    EXPECT_TRUE(MessagesAt(1).empty()) << "nothing was announced";
}

std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The backup cannot make room (it is a folder that holds something): the
// save fails rather than put the new file over the only copy of the old one.
TEST_F(SplitResultCacheTest, ASaveThatCannotKeepTheOldFileRaisesAndKeepsIt) {
    const std::string path = WriteFile("t.cache", "5 1 2 3 4 5 7 50\r\n");
    std::filesystem::create_directory(path + "1.bak");
    WriteFile("t.cache1.bak/inside", "x");
    Add(Agreeing(3), 4);

    EXPECT_THROW(LoadSaveCache(path, true), EZelvanError);
    EXPECT_EQ(ReadBytes(path), "5 1 2 3 4 5 7 50\r\n");
    EXPECT_EQ(Names(dir_), std::vector<std::string>({"t.cache", "t.cache1.bak"}));
    EXPECT_TRUE(MessagesAt(1).empty()) << "nothing was announced";
}

// Someone sharing the folder plants links, to a file of their victim, under
// every name of a temporary file of three capitals: a save writes through
// none of them and leaves a plain file under the cache's name.
TEST_F(SplitResultCacheTest, PlantedLinksAreNeverWrittenThrough) {
    const std::string path = Path("t.cache");
    const std::string victim = WriteFile("victim", "precious");
    for (char a = 'A'; a <= 'Z'; ++a)
        for (char b = 'A'; b <= 'Z'; ++b)
            for (char c = 'A'; c <= 'Z'; ++c)
                std::filesystem::create_symlink(victim, path + a + b + c + ".tmp");
    Add(Agreeing(3), 4);

    LoadSaveCache(path, true);

    EXPECT_EQ(ReadBytes(victim), "precious");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    EXPECT_EQ(ReadBytes(path), "10 1 2 3 1000 1000 1000 1000 1000 1000 1000 4 99\r\n");
}

// Build threads look entries up and refresh them while others append; run
// under ThreadSanitizer this shows any access the list leaves unordered.
TEST(SplitResultCacheThreads, LookupsAndAppendsRunTogether) {
    const auto savedCallback = LogCallback;
    const std::int32_t savedLevel = LewelLog2File.load();
    LogCallback = nullptr;
    LewelLog2File = 100;
    CachedRecs.Clear();

    constexpr int kAppenders = 2;
    constexpr int kPerAppender = 1500;  // more than one chunk each
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int a = 0; a < kAppenders; ++a) {
        threads.emplace_back([a, &failed] {
            for (int i = 0; i < kPerAppender; ++i) {
                // Each entry agrees with kNode at i % 11 positions and names
                // its appender's column.
                if (!CachedRecs.Append(Agreeing(i % 11), Column(a), 100)) failed = true;
            }
        });
    }
    for (int l = 0; l < 2; ++l) {
        threads.emplace_back([&failed] {
            T1DIntegerArray result;
            for (int round = 0; round < 300; ++round) {
                const std::size_t seen = CachedRecs.size();
                FindSimilarCache(kNode, result, 0.85);
                for (const std::int32_t idx : result) {
                    const std::size_t i = static_cast<std::size_t>(idx);
                    // Every entry found is complete and truly similar.
                    if (i >= CachedRecs.size() || Similarity(kNode, CachedRecs[i].hashset) <= 0.85 ||
                        CachedRecs[i].colset.Col1 < 0 || CachedRecs[i].colset.Col1 >= kAppenders)
                        failed = true;
                    CachedRecs[i].KillTime.store(100);
                }
                if (seen > CachedRecs.size()) failed = true;
            }
        });
    }
    for (std::thread& t : threads) t.join();

    EXPECT_FALSE(failed.load());
    ASSERT_EQ(CachedRecs.size(), std::size_t{kAppenders * kPerAppender});
    std::vector<int> perColumn(kAppenders, 0);
    for (std::size_t i = 0; i < CachedRecs.size(); ++i) {
        ASSERT_EQ(CachedRecs[i].hashset.size(), 10u);
        ++perColumn[static_cast<std::size_t>(CachedRecs[i].colset.Col1)];
    }
    EXPECT_EQ(perColumn, std::vector<int>(kAppenders, kPerAppender));

    CachedRecs.Clear();
    LogCallback = savedCallback;
    LewelLog2File = savedLevel;
}

}  // namespace
}  // namespace zelvan
