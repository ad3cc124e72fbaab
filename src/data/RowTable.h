#pragma once

// Row storage of a table: rows of equal width in large contiguous blocks,
// reached through a list of row pointers. Reordering and moving rows touch
// only the pointers; the blocks are shared by every table holding their rows.

#include <cstddef>
#include <memory>
#include <vector>

namespace zelvan {

using T1DArray = std::vector<float>;

// Memory for the big arrays of a table. Large requests come from the kernel
// with huge pages asked for (already zero); small ones from the heap, zeroed.
void* AllocateTableMemory(std::size_t bytes);
void FreeTableMemory(void* memory, std::size_t bytes);

// Memory for row lists that come and go while a tree grows (node rows, sort
// buffers). Large requests get a mapping of their own, so that freeing one
// returns it to the system at once: from a thread's malloc arena it would
// stay resident, and the build's threads free lists of every size. Not zeroed.
void* AllocateRowListMemory(std::size_t bytes);
void FreeRowListMemory(void* memory, std::size_t bytes);
// Gives the pages of row-list memory of `bytes` bytes past its first `used`
// bytes back to the system; the memory stays valid (pages touched again come
// back zeroed) and is freed as before. Heap memory is left as it is.
void DiscardRowListTail(void* memory, std::size_t used, std::size_t bytes);

// A standard allocator over one of the two memory sources above.
template <class T, void* (*Allocate)(std::size_t), void (*Free)(void*, std::size_t)>
struct TMemoryAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = TMemoryAllocator<U, Allocate, Free>;
    };
    TMemoryAllocator() = default;
    template <class U>
    TMemoryAllocator(const TMemoryAllocator<U, Allocate, Free>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { Free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const TMemoryAllocator<U, Allocate, Free>&) const {
        return true;
    }
};

template <class T>
using TRowListAllocator = TMemoryAllocator<T, AllocateRowListMemory, FreeRowListMemory>;
template <class T>
using TTableAllocator = TMemoryAllocator<T, AllocateTableMemory, FreeTableMemory>;

// Moves the elements from `from` on, in order, into a new vector; v keeps the
// head and gives back the memory the tail took.
template <class Vector>
Vector TakeTailOf(Vector& v, std::size_t from) {
    Vector tail(v.begin() + static_cast<std::ptrdiff_t>(from), v.end());
    v.resize(from);
    v.shrink_to_fit();
    return tail;
}

// Cuts a row list to its first `size` elements; the memory of the rest goes
// back to the system where the list has pages of its own, without copying
// the elements kept.
template <class T>
void CutRowList(std::vector<T, TRowListAllocator<T>>& v, std::size_t size) {
    v.resize(size);
    DiscardRowListTail(v.data(), size * sizeof(T), v.capacity() * sizeof(T));
}

class TBigFloatArr {
public:
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    int Width() const { return width_; }

    float* operator[](std::size_t i) { return rows_[i]; }
    const float* operator[](std::size_t i) const { return rows_[i]; }
    // Where the pointer to row i is kept, for loops that prefetch it.
    const float* const* RowSlot(std::size_t i) const { return rows_.data() + i; }

    // Grows or cuts the table to `rows` rows of `width` values. Rows kept
    // keep their values; new rows are zero. Changing the width drops all rows.
    void Resize(std::size_t rows, int width);
    void SwapRows(std::size_t i, std::size_t j) { std::swap(rows_[i], rows_[j]); }
    // Moves rows `from`..end, in order, into a new table; this one keeps the head.
    TBigFloatArr TakeTail(std::size_t from);
    // A table of the rows named, in that order, sharing their values with
    // this one: only the row pointers are new.
    TBigFloatArr Pick(const std::vector<std::size_t>& rows) const;
    void Clear();

private:
    int width_ = 0;
    std::vector<float*, TTableAllocator<float*>> rows_;
    std::vector<std::shared_ptr<float[]>> blocks_;
    // Rows of the last block not handed out yet, for the next growth.
    float* spare_ = nullptr;
    std::size_t spareRows_ = 0;
};

}  // namespace zelvan
