#include "data/RowTable.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace zelvan {

namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
// A table that grows gets blocks of at least this size (or of its current
// size when smaller), so growing in small steps allocates rarely.
constexpr std::size_t kGrowthBlockBytes = std::size_t{4} << 20;

std::size_t MappedSize(std::size_t bytes) {
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

// Zeroed pages of their own, with huge pages asked for where they can fit.
void* MapPages(std::size_t mapped) {
    void* memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    if (mapped >= kHugePageBytes) ::madvise(memory, mapped, MADV_HUGEPAGE);  // only a hint; fine if refused
    return memory;
}

// A zeroed block of at least `values` floats; `capacity` receives its real size.
std::shared_ptr<float[]> NewBlock(std::size_t values, std::size_t& capacity) {
    const std::size_t bytes = std::max<std::size_t>(values, 1) * sizeof(float);
    capacity = bytes < kHugePageBytes ? values : MappedSize(bytes) / sizeof(float);
    return std::shared_ptr<float[]>(static_cast<float*>(AllocateTableMemory(bytes)),
                                    [bytes](float* block) { FreeTableMemory(block, bytes); });
}

}  // namespace

// First-touch page faults dominate the load time of a big table with small
// pages, so big arrays ask for huge pages.
void* AllocateTableMemory(std::size_t bytes) {
    if (bytes < kHugePageBytes) {
        void* memory = std::calloc(1, std::max<std::size_t>(bytes, 1));
        if (memory == nullptr) throw std::bad_alloc();
        return memory;
    }
    return MapPages(MappedSize(bytes));
}

void FreeTableMemory(void* memory, std::size_t bytes) {
    if (memory == nullptr) return;
    if (bytes < kHugePageBytes)
        std::free(memory);
    else
        ::munmap(memory, MappedSize(bytes));
}

namespace {

// From this size a row list gets its own mapping (16384 rows of 16 bytes).
constexpr std::size_t kRowListMapBytes = std::size_t{256} << 10;
constexpr std::size_t kSmallPageBytes = 4096;

std::size_t RowListMappedSize(std::size_t bytes) {
    return (bytes + kSmallPageBytes - 1) / kSmallPageBytes * kSmallPageBytes;
}

}  // namespace

void* AllocateRowListMemory(std::size_t bytes) {
    if (bytes < kRowListMapBytes) {
        void* memory = std::malloc(std::max<std::size_t>(bytes, 1));
        if (memory == nullptr) throw std::bad_alloc();
        return memory;
    }
    // Rounded to small pages only: the kernel backs whole aligned 2 MB spans
    // with huge pages (fewer TLB misses in the sort's scattered writes), the
    // rest with small ones, so a list occupies no more than it uses.
    return MapPages(RowListMappedSize(bytes));
}

void FreeRowListMemory(void* memory, std::size_t bytes) {
    if (memory == nullptr) return;
    if (bytes < kRowListMapBytes)
        std::free(memory);
    else
        ::munmap(memory, RowListMappedSize(bytes));
}

void TBigFloatArr::Resize(std::size_t rows, int width) {
    if (width != width_) {
        Clear();
        width_ = width;
    }
    std::size_t have = rows_.size();
    if (rows <= have) {
        rows_.resize(rows);
        return;
    }
    if (rows > rows_.capacity()) rows_.reserve(std::max(rows, rows_.capacity() * 2));
    rows_.resize(rows, nullptr);
    const auto rowValues = static_cast<std::size_t>(width_);
    if (rowValues == 0) return;
    float** slot = rows_.data() + have;

    const std::size_t fromSpare = std::min(rows - have, spareRows_);
    for (std::size_t i = 0; i < fromSpare; ++i, spare_ += rowValues) *slot++ = spare_;
    spareRows_ -= fromSpare;
    have += fromSpare;
    const std::size_t added = rows - have;
    if (added == 0) return;

    // A fresh table gets exactly what it asks for, so it is one block.
    std::size_t blockRows = added;
    if (have > 0) {
        const std::size_t growthRows =
            std::max<std::size_t>(1, kGrowthBlockBytes / (rowValues * sizeof(float)));
        blockRows = std::max(added, std::min(have, growthRows));
    }
    std::size_t capacity = 0;
    std::shared_ptr<float[]> block = NewBlock(blockRows * rowValues, capacity);
    float* next = block.get();
    for (std::size_t i = 0; i < added; ++i, next += rowValues) *slot++ = next;
    spare_ = next;
    spareRows_ = capacity / rowValues - added;
    blocks_.push_back(std::move(block));
}

TBigFloatArr TBigFloatArr::TakeTail(std::size_t from) {
    TBigFloatArr tail;
    tail.width_ = width_;
    tail.blocks_ = blocks_;
    tail.rows_.assign(rows_.begin() + static_cast<std::ptrdiff_t>(from), rows_.end());
    rows_.resize(from);
    rows_.shrink_to_fit();
    return tail;
}

void TBigFloatArr::Clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    blocks_.clear();
    spare_ = nullptr;
    spareRows_ = 0;
    width_ = 0;
}

}  // namespace zelvan
