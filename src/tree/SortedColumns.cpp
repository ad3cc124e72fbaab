#include "tree/SortedColumns.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <exception>
#include <mutex>
#include <utility>

#include "data/BigDataUnit.h"
#include "data/RowTable.h"
#include "tree/BuildTuning.h"
#include "tree/ColumnValues.h"
#include "tree/SearchScratch.h"
#include "tree/TreeStore.h"

namespace zelvan {

namespace {

// Bytes of sorted columns alive in the build.
std::atomic<std::size_t> BytesInUse{0};
std::atomic<std::size_t> Made{0};
std::atomic<std::size_t> PeakBytes{0};

bool TakeFromBudget(std::size_t bytes) {
    const std::size_t budget = SortedColumnsBudget();
    std::size_t used = BytesInUse.load();
    do {
        if (used + bytes > budget) return false;
    } while (!BytesInUse.compare_exchange_weak(used, used + bytes));
    std::size_t peak = PeakBytes.load();
    while (peak < used + bytes && !PeakBytes.compare_exchange_weak(peak, used + bytes)) {
    }
    ++Made;
    return true;
}

// The side bytes of `rows` table rows, shared while any sorted columns use
// them.
std::shared_ptr<std::uint8_t[]> SharedSides(std::size_t rows) {
    static std::mutex lock;
    static std::weak_ptr<std::uint8_t[]> shared;
    static std::size_t sharedRows = 0;
    std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<std::uint8_t[]> sides = shared.lock();
    if (sides == nullptr || sharedRows < rows) {
        sides = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[std::max<std::size_t>(rows, 1)]);
        shared = sides;
        sharedRows = rows;
    }
    return sides;
}

}  // namespace

const TSortedItem* TSortedRows::Column(std::int32_t col) const {
    return std::as_const(*columns).Column(col) + begin;
}

const TSortedLayout& TSortedRows::Layout() const { return columns->Layout(); }

const std::uint8_t* TSortedRows::Sides() const { return columns->sides_.get(); }

TSortedColumns::TSortedColumns(std::size_t columns, std::size_t rows, std::size_t bytes,
                               const TSortedLayout& layout)
    : columns_(columns),
      rows_(rows),
      bytes_(bytes),
      layout_(layout),
      items_(static_cast<TSortedItem*>(AllocateRowListMemory(bytes))) {}

TSortedColumns::~TSortedColumns() {
    FreeRowListMemory(items_, bytes_);
    BytesInUse -= bytes_;
}

TSortedRows TSortedColumns::Make(std::size_t columns, std::size_t rows, std::int32_t maxClass) {
    const std::size_t tableRows = BigData->MainArr.size();
    TSortedLayout layout;
    layout.classBits = static_cast<int>(std::bit_width(static_cast<std::uint32_t>(std::max(maxClass, 0))));
    layout.classMask = (TSortedItem{1} << layout.classBits) - 1;
    const int rowBits = static_cast<int>(std::bit_width(std::max<std::size_t>(tableRows, 1) - 1));
    if (columns == 0 || rows == 0 || maxClass > 255 || 2 + layout.classBits + rowBits > 32) return {};
    const std::size_t bytes = columns * rows * sizeof(TSortedItem);
    if (!TakeFromBudget(bytes)) return {};
    // The search's idle buffers make room for them.
    TrimSearchScratch(bytes);
    std::shared_ptr<TSortedColumns> made;
    try {
        made.reset(new TSortedColumns(columns, rows, bytes, layout));
        made->sides_ = SharedSides(tableRows);
    } catch (...) {
        if (made == nullptr) BytesInUse -= bytes;
        throw;
    }
    return {std::move(made), 0, rows};
}

void TSortedColumns::Keep(std::int32_t col, const std::uint64_t* sorted) {
    TSortedItem* items = Column(col);
    std::uint32_t before = 0;
    for (std::size_t i = 0; i < rows_; ++i) {
        const auto key = static_cast<std::uint32_t>(sorted[i] >> 32);
        const auto row = static_cast<TSortedItem>((sorted[i] >> 8) & 0xffffffu);
        const auto cls = static_cast<TSortedItem>(sorted[i] & 0xffu);
        const bool above = OrderKeyAboveFinite(key);
        const bool equal = i > 0 && OrderKeysEqual(before, key);
        items[i] = (row << (2 + layout_.classBits)) | (cls << 2) | (above ? kAboveFinite : 0) |
                   (above || equal ? kNoCutBefore : 0);
        before = key;
    }
}

// How many items ahead the partition asks for a row's side.
constexpr std::size_t kSideLookAhead = 32;

namespace {

// The side of each of the node's rows, tableRow(k) for k in order: the first
// lessCount go to the less side.
template <class TableRowFn>
void MarkSidesInOrder(const TSortedRows& share, std::uint8_t* sides, std::size_t lessCount,
                      TableRowFn tableRow) {
    for (std::size_t k = 0; k < share.rows; ++k) sides[tableRow(k)] = k < lessCount ? 0 : 1;
}

}  // namespace

void MarkSides(const TSortedRows& share, const TSimpleVal* rows, std::size_t lessCount) {
    MarkSidesInOrder(share, share.columns->sides_.get(), lessCount,
                     [rows](std::size_t k) { return rows[k].idx; });
}

void MarkSides(const TSortedRows& share, std::int32_t col, std::size_t lessCount) {
    const TSortedLayout& layout = share.Layout();
    const TSortedItem* items = share.Column(col);
    MarkSidesInOrder(share, share.columns->sides_.get(), lessCount,
                     [&layout, items](std::size_t k) { return layout.Row(items[k]); });
}

std::pair<TSortedRows, TSortedRows> PartitionSortedRows(const TSortedRows& share, std::size_t lessCount) {
    TSortedColumns& sorted = *share.columns;
    const TSortedLayout& layout = sorted.layout_;
    const std::uint8_t* sides = sorted.sides_.get();
    // One item more than the greater side: the last less items are written
    // past its end too.
    const TSearchScratch scratch((share.rows - lessCount + 1) * sizeof(TSortedItem));
    auto* greater = static_cast<TSortedItem*>(scratch.Data());
    for (std::size_t col = 0; col < sorted.columns_; ++col) {
        TSortedItem* items = sorted.Column(static_cast<std::int32_t>(col)) + share.begin;
        // An item's value equals that of the one before it on its side when
        // it equals every value in between. noCut[s] holds whether side s's
        // next item equals every value since side s's last item.
        TSortedItem noCut[2] = {1, 1};
        // Every item is written to both places and kept by the side it
        // belongs to: the sides fall at random, so a branch would miss half
        // the time.
        std::size_t less = 0, great = 0;
        for (std::size_t i = 0; i < share.rows; ++i) {
            const TSortedItem item = items[i];
            // The sides of a large table lie beyond the caches: asked for
            // well ahead of their use.
            if (i + kSideLookAhead < share.rows)
                __builtin_prefetch(sides + layout.Row(items[i + kSideLookAhead]));
            const std::size_t side = sides[layout.Row(item)];
            const TSortedItem equal = item & kNoCutBefore;
            const TSortedItem kept =
                (item & ~kNoCutBefore) | ((item & kAboveFinite) >> 1) | (noCut[side] & equal);
            noCut[side] = 1;
            noCut[1 - side] &= equal;
            items[less] = kept;
            greater[great] = kept;
            less += 1 - side;
            great += side;
        }
        std::copy(greater, greater + great, items + less);
    }
    return {{share.columns, share.begin, lessCount},
            {share.columns, share.begin + lessCount, share.rows - lessCount}};
}

TSortedColumnsFigures SortedColumnsFigures() { return {Made.load(), PeakBytes.load()}; }

std::size_t SortedColumnsBudget() {
    const TBigFloatArr& table = BigData->MainArr;
    const double values = static_cast<double>(table.size()) * table.Width() * sizeof(float);
    const double share = BuildTuning.SortedColumnsShare;
    if (!(share > 0)) return 0;
    return static_cast<std::size_t>(values * share) + BuildTuning.SortedColumnsAllowance;
}

}  // namespace zelvan
