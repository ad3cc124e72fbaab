#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/BigDataUnit.h"
#include "data/HashMinSys.h"

namespace zelvan {
namespace {

using Words = std::vector<std::uint32_t>;

Words WordsOf(std::span<const std::uint32_t> row) { return Words(row.begin(), row.end()); }

// Word k of the row first numbered r holds r * 1000 + k, so a word left
// behind or carried into another row shows.
void NumberRows(TRowSignatures& store) {
    for (std::size_t r = 0; r < store.RowCount(); ++r)
        for (std::size_t k = 0; k < store.Size(); ++k)
            store.Row(r)[k] = static_cast<std::uint32_t>(r * 1000 + k);
}

Words Numbered(std::uint32_t r, std::size_t size) {
    Words words;
    for (std::uint32_t k = 0; k < size; ++k) words.push_back(r * 1000 + k);
    return words;
}

TEST(SignatureSizeTest, OneWordForEveryFifteenColumnsAndNeverFewerThanTen) {
    struct Case {
        std::int32_t columns;
        std::size_t words;
    };
    const Case cases[] = {{3, 10},   {150, 10}, {164, 10}, {165, 11},
                          {179, 11}, {180, 12}, {300, 20}, {1000, 66}};
    for (const Case& c : cases) EXPECT_EQ(SignatureSize(c.columns), c.words) << c.columns << " columns";
}

using State = std::array<std::uint32_t, 5>;

// The start-up check, step by step: the state after the string and after all
// values, and the ten words, as the hashing is defined.
TEST(HashItemTest, SelfTestGivesTheReferenceStatesAndWords) {
    THashItem item(10);
    EXPECT_EQ(item.Seed().moaX, State({0x07070707u, 0x07070707u, 0x07070707u, 0x07070707u, 0x07070707u}));
    item.add(std::string("Тестовая строка"));
    EXPECT_EQ(item.Seed().moaX, State({0xCDE0A3D7u, 0xCDED7400u, 0xCDA50887u, 0xCDAE09A5u, 0xCDFDC310u}));
    item.add(std::uint32_t{100});
    item.add(std::uint32_t{200});
    item.add(10.0);
    item.add(20.0);
    EXPECT_EQ(item.Seed().moaX, State({0x6B39F1BBu, 0x6A1BF700u, 0x10C4C75Bu, 0xD575C800u, 0xE1C4E0A4u}));
    EXPECT_EQ(item.ha, Words(10, 0)) << "values do not touch the words before Complete";
    item.Complete();
    EXPECT_EQ(item.ha, Words({0x39EAB951u, 0xE854AA76u, 0xB88FBDD6u, 0xE0693B23u, 0x8A44F91Cu, 0x03B1ECC0u,
                              0xC311B063u, 0xBD2E32BCu, 0x52FDE49Du, 0xB797DC75u}));
    EXPECT_EQ(HashSelfTestText(), "1663120312135");
    EXPECT_EQ(std::string(kHashSelfTestExpected), "1663120312135");
}

// Worked by hand: 0x07070707 x 6163 .. 6207 mod 2^32, each XOR 0x12345678;
// then one generator step from that state.
TEST(HashItemTest, WordMixingAndOneGeneratorStep) {
    THashItem item(1);
    item.add(std::uint32_t{0x12345678});
    EXPECT_EQ(item.Seed().moaX, State({0x3C1A7BFDu, 0x694F2CAAu, 0xDAFC9E67u, 0x04224314u, 0x715734C1u}));
    item.Complete();
    EXPECT_EQ(item.ha, Words({0x54801360u}));
    EXPECT_EQ(item.Seed().moaX, State({0x694F2CAAu, 0xDAFC9E67u, 0x04224314u, 0x54801360u, 0x1D8AF92Eu}));
    // Complete goes on from the advanced state.
    item.Complete();
    EXPECT_NE(item.ha, Words({0x54801360u}));
}

TEST(HashItemTest, DoubleIsMixedAsItsLowThenHighWord) {
    THashItem asDouble(10), asWords(10), swapped(10);
    asDouble.add(10.0);
    asWords.add(std::uint32_t{0});
    asWords.add(std::uint32_t{0x40240000});
    swapped.add(std::uint32_t{0x40240000});
    swapped.add(std::uint32_t{0});
    EXPECT_EQ(asDouble.Seed().moaX, asWords.Seed().moaX);
    EXPECT_NE(asDouble.Seed().moaX, swapped.Seed().moaX);
}

// A table of the given rows, each its inputs followed by the class.
TBigData Table(const std::vector<std::vector<float>>& rows) {
    TBigData t;
    const int width = static_cast<int>(rows[0].size());
    t.MainArr.Resize(rows.size(), width);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < width; ++c) t.MainArr[r][c] = rows[r][static_cast<std::size_t>(c)];
    t.MaxIdx = static_cast<std::int32_t>(rows.size()) - 1;
    t.ColLearn = width - 2;
    return t;
}

TEST(BuildHashsTest, RowsAreSignedByTheirInputsAlone) {
    // Row 0 is the copy of row 1; rows 1 and 2 differ in the class only; row
    // 3 in one input; row 4 has inputs 0.1 and 3 (0.1 as a single).
    TBigData t =
        Table({{1.5f, -2.0f, 0}, {1.5f, -2.0f, 0}, {1.5f, -2.0f, 2}, {1.5f, -2.5f, 0}, {0.1f, 3.0f, 1}});
    t.BuildHashs();

    ASSERT_TRUE(t.Cached);
    ASSERT_EQ(t.Hashs.RowCount(), 5u);
    ASSERT_EQ(t.Hashs.Size(), 10u);
    // Words worked out from the hashing's definition, outside this program.
    const Words first{0x4B63AFD8u, 0xC6860A09u, 0xDAB3E4EFu, 0x4410267Bu, 0x5F493AEAu,
                      0x5C5C9228u, 0x0526F6C0u, 0x61C3C7C2u, 0x9D74517Au, 0x09E96212u};
    EXPECT_EQ(WordsOf(t.Hashs.Row(1)), first);
    EXPECT_EQ(WordsOf(t.Hashs.Row(0)), first);
    EXPECT_EQ(WordsOf(t.Hashs.Row(2)), first) << "the class is not mixed in";
    EXPECT_NE(WordsOf(t.Hashs.Row(3)), first);
    EXPECT_EQ(WordsOf(t.Hashs.Row(4)),
              Words({0x9A9875F8u, 0x238EF2A1u, 0x85940D76u, 0xC56BE56Fu, 0xB87F0529u, 0x4F70604Au,
                     0xE90E57CFu, 0x5677F1E7u, 0x19DF91E0u, 0x07F9C10Du}));

    // Signing again, as a second load does, gives the same words.
    t.BuildHashs();
    EXPECT_EQ(WordsOf(t.Hashs.Row(4)).front(), 0x9A9875F8u);
    EXPECT_EQ(t.Hashs.RowCount(), 5u);
}

TEST(BuildHashsTest, SignatureLengthFollowsTheColumnCount) {
    struct Case {
        int columns;  // inputs and the class
        std::size_t words;
    };
    for (const Case c : {Case{3, 10}, Case{164, 10}, Case{165, 11}, Case{300, 20}}) {
        TBigData t = Table({std::vector<float>(static_cast<std::size_t>(c.columns), 1.0f),
                            std::vector<float>(static_cast<std::size_t>(c.columns), 1.0f)});
        t.BuildHashs();
        EXPECT_EQ(t.Hashs.Size(), c.words) << c.columns << " columns";
        EXPECT_EQ(t.Hashs.RowCount(), 2u);
    }
}

// Large tables are signed on several threads, in ranges of rows; every row,
// those at the borders of the ranges included, gets the words hashing it on
// its own gives.
TEST(BuildHashsTest, LargeTableRowsGetTheirOwnSignatures) {
    constexpr std::size_t kRows = 120001;
    TBigData t;
    t.MainArr.Resize(kRows, 3);
    for (std::size_t r = 0; r < kRows; ++r) {
        t.MainArr[r][0] = static_cast<float>(r) * 0.5f;
        t.MainArr[r][1] = static_cast<float>(r % 97);
        t.MainArr[r][2] = static_cast<float>(r % 3);
    }
    t.MaxIdx = static_cast<std::int32_t>(kRows) - 1;
    t.ColLearn = 1;
    t.BuildHashs();
    ASSERT_EQ(t.Hashs.RowCount(), kRows);
    for (std::size_t r = 0; r < kRows; ++r) {
        THashItem item(10);
        item.add(static_cast<double>(t.MainArr[r][0]));
        item.add(static_cast<double>(t.MainArr[r][1]));
        item.Complete();
        ASSERT_EQ(WordsOf(t.Hashs.Row(r)), item.ha) << "row " << r;
    }
}

TEST(SignatureOperationsTest, MergeMinStartsFromTheFirstSignatureThenKeepsTheLowerWords) {
    Words node(6, 0);
    const Words a{5, 0xFFFFFFFFu, 7, 1, 9, 4};
    const Words b{6, 3, 0x80000000u, 1, 2, 4, 99};  // longer than the node: the rest is not read
    MergeMin(node, a);
    EXPECT_EQ(node, a);
    MergeMin(node, b);
    EXPECT_EQ(node, Words({5, 3, 7, 1, 2, 4}));
    // Five leading zero words mean "empty" even when later words are set.
    Words looksEmpty{0, 0, 0, 0, 0, 1};
    MergeMin(looksEmpty, a);
    EXPECT_EQ(looksEmpty, a);
}

TEST(SignatureOperationsTest, SimilarityIsTheShareOfEqualPositionsOfTheFirst) {
    const Words a{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(Similarity(a, a), 1.0);
    const Words b{1, 2, 3, 0, 0, 0, 0, 0, 0, 10, 11, 12};
    EXPECT_DOUBLE_EQ(Similarity(a, b), 0.4);
    EXPECT_EQ(Similarity(a, Words(10, 0)), 0.0);
}

TEST(RowSignaturesTest, NewStoreHoldsZeroedRowsBackToBack) {
    const TRowSignatures store(4, 11);
    EXPECT_EQ(store.RowCount(), 4u);
    EXPECT_EQ(store.Size(), 11u);
    for (std::size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(WordsOf(store.Row(r)), Words(11, 0)) << r;
        EXPECT_EQ(store.Row(r).data(), store.Row(0).data() + r * 11) << "one array for all rows";
    }
    EXPECT_EQ(TRowSignatures().RowCount(), 0u);
}

// Merging many rows at once gives what merging them one by one gives, also
// when the minimum comes to look empty part way and the next row is taken
// whole (rows 2 and 3 zero the first five words between them, row 4 then
// replaces the minimum), and also from a target that does not start empty.
TEST(RowSignaturesTest, MergingRowsTogetherEqualsMergingThemInTurn) {
    TRowSignatures store(64, 10);
    std::uint32_t x = 12345;
    for (std::size_t r = 0; r < store.RowCount(); ++r)
        for (std::uint32_t& w : store.Row(r)) w = x = x * 1664525u + 1013904223u;
    for (std::size_t k = 0; k < 5; ++k) store.Row(k < 3 ? 2 : 3)[k] = 0;

    const std::vector<std::size_t> orders[] = {
        {0, 1, 2, 3, 4, 5, 6},
        {2, 3, 4, 5},
        {40, 2, 63, 3, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 4},
        {63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41},
        {1},
        {}};
    const Words starts[] = {Words(10, 0), Numbered(3, 10)};
    for (const Words& start : starts) {
        for (const std::vector<std::size_t>& order : orders) {
            Words inTurn = start, together = start;
            for (const std::size_t r : order) MergeMin(inTurn, store.Row(r));
            store.MergeRows(together, order.size(), [&order](std::size_t k) { return order[k]; });
            EXPECT_EQ(together, inTurn) << order.size() << " rows from " << start[0];
        }
    }
}

TEST(RowSignaturesTest, RowsKeepTheirWordsWhenSwappedAndSplit) {
    TRowSignatures head(6, 10);
    NumberRows(head);
    head.SwapRows(1, 4);
    head.SwapRows(2, 2);
    head.SwapRows(5, 0);

    TRowSignatures tail = head.TakeTail(3);

    const struct {
        const TRowSignatures& store;
        std::vector<std::uint32_t> rows;  // first numbers, in order
    } expected[] = {{head, {5, 4, 2}}, {tail, {3, 1, 0}}};
    for (const auto& e : expected) {
        ASSERT_EQ(e.store.RowCount(), e.rows.size());
        EXPECT_EQ(e.store.Size(), 10u);
        for (std::size_t r = 0; r < e.rows.size(); ++r)
            EXPECT_EQ(WordsOf(e.store.Row(r)), Numbered(e.rows[r], 10)) << "row " << r;
    }

    EXPECT_EQ(tail.TakeTail(3).RowCount(), 0u);
    EXPECT_EQ(tail.RowCount(), 3u);
    head.Clear();
    EXPECT_EQ(head.RowCount(), 0u);
    EXPECT_EQ(head.Size(), 10u);
}

}  // namespace
}  // namespace zelvan
