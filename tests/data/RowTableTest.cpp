#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/ProcessMemory.h"
#include "data/RowTable.h"

namespace zelvan {
namespace {

// A row list cut to its front keeps those elements and gives the memory of
// the rest back at once, whether the list has pages of its own or comes
// from the heap.
TEST(CutRowListTest, KeepsTheFrontAndGivesTheTailBack) {
    for (const std::size_t size : {std::size_t{1000}, std::size_t{16} << 20}) {
        SCOPED_TRACE(size);
        std::vector<std::uint32_t, TRowListAllocator<std::uint32_t>> list(size);
        for (std::size_t k = 0; k < size; ++k) list[k] = static_cast<std::uint32_t>(k * 7);
        const std::int64_t before = ResidentSetBytes();
        const std::size_t kept = size / 4 + 3;
        CutRowList(list, kept);
        ASSERT_EQ(list.size(), kept);
        for (std::size_t k = 0; k < kept; ++k) ASSERT_EQ(list[k], k * 7) << k;
        if (size * sizeof(std::uint32_t) >= (std::size_t{1} << 20)) {
            const std::int64_t given = before - ResidentSetBytes();
            const auto tail = static_cast<std::int64_t>((size - kept) * sizeof(std::uint32_t));
            EXPECT_GE(given, tail * 9 / 10) << before;
        }
        // The list stays usable: it grows again into the memory given back.
        list.resize(size);
        EXPECT_EQ(list[kept - 1], (kept - 1) * 7);
        EXPECT_EQ(list[size - 1], 0u);
    }
}

}  // namespace
}  // namespace zelvan
