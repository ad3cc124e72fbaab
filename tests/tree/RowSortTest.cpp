#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "tree/RowSort.h"

namespace zelvan {
namespace {

// Keys of `bits` random low bits, or every key the same.
std::vector<std::uint64_t> Keys(std::size_t n, int bits, bool constant) {
    std::mt19937_64 gen(n * 31 + static_cast<std::size_t>(bits));
    std::vector<std::uint64_t> keys(n);
    const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    for (std::uint64_t& key : keys) key = constant ? 0x1234 & mask : gen() & mask;
    return keys;
}

struct TSortCase {
    std::size_t n;
    bool constant;
};
// Sizes for bytes and for eleven-bit digits, and keys that need no pass.
const TSortCase kCases[] = {{300, false}, {5000, false}, {300, true}, {5000, true}};

// Items already made, sorted where they lie or in the second buffer.
TEST(RowSortTest, RadixSortOrdersItemsByTheirKeys) {
    for (const TSortCase c : kCases) {
        SCOPED_TRACE(testing::Message() << c.n << (c.constant ? " equal keys" : ""));
        // The key in the upper 40 bits, the item's position below it.
        std::vector<std::uint64_t> items = Keys(c.n, 40, c.constant);
        for (std::size_t i = 0; i < c.n; ++i) items[i] = (items[i] << 24) | i;
        std::vector<std::uint64_t> other(c.n);
        std::vector<std::uint64_t> expected = items;
        std::sort(expected.begin(), expected.end());
        const std::uint64_t* sorted =
            RadixSort<40>(items.data(), other.data(), c.n, [](std::uint64_t item) { return item >> 24; });
        ASSERT_TRUE(sorted == items.data() || sorted == other.data());
        // Least significant digit first, so stable: equal keys keep their
        // positions' order, which makes the whole items ascend.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sorted));
    }
}

// Items made as the first pass moves them: a 32-bit key joined to a tag.
TEST(RowSortTest, RadixSortItemsMakesTheItemsOnItsFirstPass) {
    struct TJoined {
        const std::uint32_t* keys;
        std::uint32_t Key(std::size_t i) const { return keys[i]; }
        std::uint64_t Item(std::size_t i) const { return (std::uint64_t{keys[i]} << 32) | i; }
    };
    for (const TSortCase c : kCases) {
        SCOPED_TRACE(testing::Message() << c.n << (c.constant ? " equal keys" : ""));
        const std::vector<std::uint64_t> wide = Keys(c.n, 32, c.constant);
        const std::vector<std::uint32_t> keys(wide.begin(), wide.end());
        std::vector<std::uint64_t> a(c.n), b(c.n), expected(c.n);
        for (std::size_t i = 0; i < c.n; ++i) expected[i] = TJoined{keys.data()}.Item(i);
        std::sort(expected.begin(), expected.end());
        const std::uint64_t* sorted = RadixSortItems<32>(
            TJoined{keys.data()}, c.n, [](std::uint64_t item) { return item >> 32; }, a.data(), b.data());
        if (c.constant) {
            // No pass moved anything: the source is in order as it is.
            EXPECT_EQ(sorted, nullptr);
        } else {
            ASSERT_TRUE(sorted == a.data() || sorted == b.data());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sorted));
        }
    }
}

}  // namespace
}  // namespace zelvan
