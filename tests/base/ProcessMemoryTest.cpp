#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "base/ProcessMemory.h"

namespace zelvan {
namespace {

// Memory the process writes to becomes resident, and the reading follows it.
TEST(ResidentSetBytesTest, GrowsWithMemoryInUse) {
    const std::int64_t before = ResidentSetBytes();
    EXPECT_GT(before, 0);
    constexpr std::size_t kSize = std::size_t{64} << 20;
    std::unique_ptr<volatile char[]> block(new volatile char[kSize]);
    for (std::size_t i = 0; i < kSize; i += 4096) block[i] = 1;
    const std::int64_t during = ResidentSetBytes();
    EXPECT_GE(during - before, static_cast<std::int64_t>(kSize) * 9 / 10) << before << " -> " << during;
    // The peak keeps the block after it is freed (the kernel's counters of
    // the two figures are synchronised in steps, so they may differ a little).
    block.reset();
    const std::int64_t peak = PeakResidentSetBytes();
    EXPECT_GE(peak, during - (std::int64_t{1} << 20)) << during;
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed blocks in its quarantine, resident.
    const std::int64_t after = ResidentSetBytes();
    EXPECT_GE(peak - after, static_cast<std::int64_t>(kSize) * 8 / 10) << after << " " << peak;
#endif
}

}  // namespace
}  // namespace zelvan
