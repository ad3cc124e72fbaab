#include "data/HashMinSys.h"

#include <algorithm>

namespace zelvan {

namespace {

constexpr std::int32_t kColumnsPerWord = 15;
constexpr std::int32_t kMinSignatureSize = 10;

}  // namespace

std::size_t SignatureSize(std::int32_t columnCount) {
    return static_cast<std::size_t>(std::max(columnCount / kColumnsPerWord, kMinSignatureSize));
}

TRowSignatures::TRowSignatures(std::size_t rowCount, std::size_t size)
    : size_(size), words_(rowCount * size) {}

void TRowSignatures::SwapRows(std::size_t i, std::size_t j) {
    if (i == j) return;
    std::ranges::swap_ranges(Row(i), Row(j));
}

TRowSignatures TRowSignatures::TakeTail(std::size_t from) {
    TRowSignatures tail;
    tail.size_ = size_;
    tail.words_ = TakeTailOf(words_, from * size_);
    return tail;
}

void TRowSignatures::Clear() {
    words_.clear();
    words_.shrink_to_fit();
}

}  // namespace zelvan
