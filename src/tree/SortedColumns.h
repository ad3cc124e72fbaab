#pragma once

// The single columns of a subtree's rows, kept in the order of their values
// while the subtree grows. The node that makes them sorts every column once,
// as its own search does anyway; each division then hands its children their
// rows by a stable partition of every column, so that no node below sorts a
// column again. They are made only within a memory budget shared by the
// whole build; a node that finds it spent sorts its columns as before. A
// candidate's score is the same either way: it depends only on the classes
// in the order of the values, and on where a cut may fall.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace zelvan {

struct TSimpleVal;
class TSortedColumns;

// One row of a sorted column in 4 bytes, from the lowest bit up: whether no
// cut may fall just before it (its value equals the one before, or is plus
// infinity or NaN, which no rule text can hold as its threshold), whether
// it is plus infinity or NaN, its class (TSortedLayout::classBits bits) and
// its table row.
using TSortedItem = std::uint32_t;

inline constexpr TSortedItem kNoCutBefore = 1;
inline constexpr TSortedItem kAboveFinite = 2;

// How the items of one build hold a class and a row.
struct TSortedLayout {
    int classBits = 0;
    TSortedItem classMask = 0;

    std::int32_t Class(TSortedItem item) const { return static_cast<std::int32_t>((item >> 2) & classMask); }
    std::size_t Row(TSortedItem item) const { return item >> (2 + classBits); }
};

// A node's share of the sorted columns: positions begin..begin+rows-1 of
// every column, which hold the node's rows. Empty when the node has none.
struct TSortedRows {
    std::shared_ptr<TSortedColumns> columns;
    std::size_t begin = 0;
    std::size_t rows = 0;

    explicit operator bool() const { return columns != nullptr; }
    // Column `col`'s items for the node's rows, in the order of their values.
    const TSortedItem* Column(std::int32_t col) const;
    const TSortedLayout& Layout() const;
    // By table row, the side each of the node's rows goes to at its
    // division (0 the less, 1 the greater), once MarkSides has noted them.
    const std::uint8_t* Sides() const;
};

// A sorted row of the split search in 8 bytes: the order key of its value
// (ValueOrderKey) in the high half, its table row and class below, so that
// such items sort by value whatever lies below the key.
inline std::uint64_t KeyedRowItem(std::uint32_t key, std::int32_t row, std::int32_t cls) {
    return (std::uint64_t{key} << 32) | (static_cast<std::uint64_t>(row) << 8) |
           static_cast<std::uint8_t>(cls);
}

class TSortedColumns {
public:
    // Room for columns 0..columns-1 of `rows` rows whose classes are at most
    // maxClass, taken from the build's budget; empty when the budget cannot
    // spare it, or when an item cannot hold every table row and class.
    static TSortedRows Make(std::size_t columns, std::size_t rows, std::int32_t maxClass);
    ~TSortedColumns();
    TSortedColumns(const TSortedColumns&) = delete;
    TSortedColumns& operator=(const TSortedColumns&) = delete;

    const TSortedLayout& Layout() const { return layout_; }
    const TSortedItem* Column(std::int32_t col) const {
        return items_ + static_cast<std::size_t>(col) * rows_;
    }
    // Column `col`'s memory before it is kept, rows() 4-byte words: the
    // split search fills the column's order keys there, so that making the
    // sorted columns takes no memory beside them.
    std::uint32_t* Room(std::int32_t col) { return Column(col); }
    // Keeps column `col` from its rows in order, as KeyedRowItem items.
    void Keep(std::int32_t col, const std::uint64_t* sorted);

private:
    friend struct TSortedRows;
    friend void MarkSides(const TSortedRows&, const TSimpleVal*, std::size_t);
    friend void MarkSides(const TSortedRows&, std::int32_t, std::size_t);
    friend std::pair<TSortedRows, TSortedRows> PartitionSortedRows(const TSortedRows&, std::size_t);
    TSortedColumns(std::size_t columns, std::size_t rows, std::size_t bytes, const TSortedLayout& layout);
    TSortedItem* Column(std::int32_t col) { return items_ + static_cast<std::size_t>(col) * rows_; }

    std::size_t columns_;
    std::size_t rows_;
    std::size_t bytes_;  // taken from the budget
    TSortedLayout layout_;
    TSortedItem* items_;
    // One byte a table row, shared by every TSortedColumns of the build: the
    // side each row goes to at its node's division. Subtrees hold different
    // rows, so threads dividing different nodes write different bytes.
    std::shared_ptr<std::uint8_t[]> sides_;
};

// Notes the side of each of a node's rows at its division: the less side is
// the first lessCount of `rows`, the node's rows as its cut sorted them...
void MarkSides(const TSortedRows& share, const TSimpleVal* rows, std::size_t lessCount);
// ...or the rows of the first lessCount items of column `col`, when the
// node divides on that column.
void MarkSides(const TSortedRows& share, std::int32_t col, std::size_t lessCount);

// Divides a node's share between its children by the sides noted, each
// column keeping its order; the less side has lessCount rows. Returns the
// less and the greater child's shares, which take the place of the node's.
std::pair<TSortedRows, TSortedRows> PartitionSortedRows(const TSortedRows& share, std::size_t lessCount);

// What sorted columns the process has made so far: how many, and the most
// bytes they held at once.
struct TSortedColumnsFigures {
    std::size_t made = 0;
    std::size_t peakBytes = 0;
};
TSortedColumnsFigures SortedColumnsFigures();

// Bytes the sorted columns of one build may take at once: the share
// BuildTuning gives of the table's values and its allowance, or none.
std::size_t SortedColumnsBudget();

}  // namespace zelvan
