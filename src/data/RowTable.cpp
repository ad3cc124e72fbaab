#include "data/RowTable.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace zelvan {

namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
constexpr std::size_t kSmallPageBytes = 4096;
// A table that grows gets blocks of at least this size (or of its current
// size when smaller), so growing in small steps allocates rarely.
constexpr std::size_t kGrowthBlockBytes = std::size_t{4} << 20;

// Where a memory source stops using the heap, and how its mappings are sized.
struct TMemorySource {
    std::size_t mapFrom;  // requests of this many bytes or more get a mapping of their own
    std::size_t mapUnit;  // mappings are whole multiples of this
    bool zeroed;          // heap blocks are zeroed too, like fresh pages
};

// First-touch page faults dominate the load time of a big table with small
// pages, so big table arrays ask for huge pages.
constexpr TMemorySource kTableSource{kHugePageBytes, kHugePageBytes, true};
// From 256 KB (16384 rows of 16 bytes) a row list gets its own mapping,
// rounded to small pages only: the kernel backs whole aligned 2 MB spans with
// huge pages (fewer TLB misses in the sort's scattered writes), the rest with
// small ones, so a list occupies no more than it uses.
constexpr TMemorySource kRowListSource{std::size_t{256} << 10, kSmallPageBytes, false};

std::size_t MappedSize(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

// What a request really gets: a mapping comes in whole units.
std::size_t ObtainedBytes(const TMemorySource& source, std::size_t bytes) {
    return bytes >= source.mapFrom ? MappedSize(bytes, source.mapUnit) : bytes;
}

// Zeroed pages of their own, with huge pages asked for where they can fit.
void* MapPages(std::size_t mapped) {
    void* memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    if (mapped >= kHugePageBytes) ::madvise(memory, mapped, MADV_HUGEPAGE);  // only a hint; fine if refused
    return memory;
}

void* Allocate(const TMemorySource& source, std::size_t bytes) {
    if (bytes >= source.mapFrom) return MapPages(MappedSize(bytes, source.mapUnit));
    const std::size_t heapBytes = std::max<std::size_t>(bytes, 1);
    void* memory = source.zeroed ? std::calloc(1, heapBytes) : std::malloc(heapBytes);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void Free(const TMemorySource& source, void* memory, std::size_t bytes) {
    if (memory == nullptr) return;
    if (bytes >= source.mapFrom)
        ::munmap(memory, MappedSize(bytes, source.mapUnit));
    else
        std::free(memory);
}

// A zeroed block of at least `values` floats; `capacity` receives its real size.
std::shared_ptr<float[]> NewBlock(std::size_t values, std::size_t& capacity) {
    const std::size_t bytes = std::max<std::size_t>(values, 1) * sizeof(float);
    capacity = ObtainedBytes(kTableSource, bytes) / sizeof(float);
    return std::shared_ptr<float[]>(static_cast<float*>(AllocateTableMemory(bytes)),
                                    [bytes](float* block) { FreeTableMemory(block, bytes); });
}

}  // namespace

void* AllocateTableMemory(std::size_t bytes) { return Allocate(kTableSource, bytes); }

void FreeTableMemory(void* memory, std::size_t bytes) { Free(kTableSource, memory, bytes); }

void* AllocateRowListMemory(std::size_t bytes) { return Allocate(kRowListSource, bytes); }

void FreeRowListMemory(void* memory, std::size_t bytes) { Free(kRowListSource, memory, bytes); }

void DiscardRowListTail(void* memory, std::size_t used, std::size_t bytes) {
    if (memory == nullptr || bytes < kRowListSource.mapFrom) return;
    const std::size_t from = MappedSize(used, kSmallPageBytes);
    const std::size_t to = MappedSize(bytes, kRowListSource.mapUnit);
    if (from < to) ::madvise(static_cast<char*>(memory) + from, to - from, MADV_DONTNEED);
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
    tail.rows_ = TakeTailOf(rows_, from);
    return tail;
}

TBigFloatArr TBigFloatArr::Pick(const std::vector<std::size_t>& rows) const {
    TBigFloatArr picked;
    picked.width_ = width_;
    picked.blocks_ = blocks_;
    picked.rows_.reserve(rows.size());
    for (const std::size_t row : rows) picked.rows_.push_back(rows_[row]);
    return picked;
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
