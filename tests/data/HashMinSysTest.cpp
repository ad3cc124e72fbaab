#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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
