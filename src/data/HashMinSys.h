#pragma once

// Row signatures: a fixed number of 32-bit words for every row of a table,
// all rows in one contiguous array rather than an object per row (a million
// rows of 10 words take 40 MB and one allocation).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "data/RowTable.h"

namespace zelvan {

// Words in a row signature of a table with columnCount columns: one for every
// 15 columns, and never fewer than 10.
std::size_t SignatureSize(std::int32_t columnCount);

class TRowSignatures {
public:
    TRowSignatures() = default;
    // rowCount signatures of size words each, every word 0.
    TRowSignatures(std::size_t rowCount, std::size_t size);

    // Words per row, fixed when the store is created.
    std::size_t Size() const { return size_; }
    std::size_t RowCount() const { return size_ == 0 ? 0 : words_.size() / size_; }

    std::span<const std::uint32_t> Row(std::size_t i) const { return {words_.data() + i * size_, size_}; }
    std::span<std::uint32_t> Row(std::size_t i) { return {words_.data() + i * size_, size_}; }

    // The signatures move with their rows when the table reorders or splits.
    void SwapRows(std::size_t i, std::size_t j);
    // Moves rows `from`..end, in order, into a new store; this one keeps the head.
    TRowSignatures TakeTail(std::size_t from);
    // Drops every row and its memory; Size stays.
    void Clear();

private:
    std::size_t size_ = 0;
    std::vector<std::uint32_t, TTableAllocator<std::uint32_t>> words_;
};

}  // namespace zelvan
