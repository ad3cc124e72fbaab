/*
 * Turns each table row into a short signature of 32-bit words, and merges and compares such
 * signatures in the MinHash manner. A five-word state absorbs the input values in order, then a
 * generator started from that state fills the signature. The result depends on every constant and
 * on the order of the steps, so changing either makes new signatures incomparable with old ones.
 * THashItem and BuildHashs go through the same helpers, which lets HashSelfTestText exercise the
 * arithmetic used for rows.
 */
#include "data/HashMinSys.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/ForkJoin.h"
#include "base/NumberText.h"
#include "base/UsableCpus.h"
#include "base/Utf16.h"
#include "data/BigDataUnit.h"

namespace zelvan {

namespace {

constexpr std::int32_t kColumnsPerWord = 15;
constexpr std::int32_t kMinSignatureSize = 10;
// Every byte of a fresh state is 7.
constexpr std::uint32_t kSeedWord = 0x07070707u;
// Words at the front of a signature that are all 0 only while it is empty.
constexpr std::size_t kEmptyMarkWords = 5;

static_assert(std::endian::native == std::endian::little,
              "a double's halves are taken in little-endian order");

inline void Init(TRndStruct& seed) { seed.moaX.fill(kSeedWord); }

// Each UTF-16 unit changes one state word in turn, and the turn restarts at word 0 on each call.
// So "ab" touches words 0 and 1, while "a" and then "b" touch word 0 twice.
inline void AddText(TRndStruct& seed, std::u16string_view s) {
    std::size_t k = 0;
    for (const char16_t u : s) {
        seed.moaX[k] = static_cast<std::uint32_t>(u) ^ (seed.moaX[k] * 307u);
        if (++k > 4) k = 0;
    }
}

inline void AddWord(TRndStruct& seed, std::uint32_t v) {
    // The multipliers differ (6163, 6174, ... 6207) because a fresh state has five equal words,
    // which would otherwise stay equal.
    for (std::uint32_t k = 0; k < 5; ++k) seed.moaX[k] = (seed.moaX[k] * (6163u + 11u * k)) ^ v;
}

// Mixes the low half before the high one. The bits count, not the value: 0.0 and -0.0 compare
// equal but feed different words.
inline void AddDouble(TRndStruct& seed, double d) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    AddWord(seed, static_cast<std::uint32_t>(bits));
    AddWord(seed, static_cast<std::uint32_t>(bits >> 32));
}

// One step of the multiply-with-carry generator of order four.
inline std::uint32_t Next(TRndStruct& seed) {
    std::array<std::uint32_t, 5>& x = seed.moaX;
    // Cannot overflow 64 bits: the factors, with 1 for the carry x[4], add up to 2111119495, which
    // is below 2^32.
    const std::uint64_t s = 2111111111ull * x[0] + 1492ull * x[1] + 1776ull * x[2] + 5115ull * x[3] + x[4];
    x[4] = static_cast<std::uint32_t>(s >> 32);
    // The shift must run from x[0] upwards, or one word would be copied over the others.
    x[0] = x[1];
    x[1] = x[2];
    x[2] = x[3];
    x[3] = static_cast<std::uint32_t>(s);
    return x[3];
}

inline void Fill(TRndStruct& seed, std::span<std::uint32_t> words) {
    for (std::uint32_t& w : words) w = Next(seed);
}

}  // namespace

// 300 columns give 20 words; 149 give 9, raised to 10. The minimum also covers the five words
// SignatureLooksEmpty reads.
std::size_t SignatureSize(std::int32_t columnCount) {
    return static_cast<std::size_t>(std::max(columnCount / kColumnsPerWord, kMinSignatureSize));
}

THashItem::THashItem(std::size_t Size) : ha(Size) { init(); }

void THashItem::init() {
    Init(m_seed);
    std::ranges::fill(ha, 0u);
}

void THashItem::add(std::u16string_view s) { AddText(m_seed, s); }
void THashItem::add(const std::string& utf8) { AddText(m_seed, Utf8ToUtf16(utf8)); }
void THashItem::add(std::uint32_t v) { AddWord(m_seed, v); }
void THashItem::add(double doubl) { AddDouble(m_seed, doubl); }
// Advances the state, so an item must go through init() before it signs something new.
void THashItem::Complete() { CompleteInto(ha); }
void THashItem::CompleteInto(std::span<std::uint32_t> words) {
    for (std::uint32_t& w : words) w = NextRandom();
}
std::uint32_t THashItem::NextRandom() { return Next(m_seed); }

bool SignatureLooksEmpty(std::span<const std::uint32_t> words) {
    return std::all_of(words.begin(), words.begin() + kEmptyMarkWords,
                       [](std::uint32_t w) { return w == 0; });
}

void MergeMin(std::span<std::uint32_t> target, std::span<const std::uint32_t> source) {
    // The zeros of an empty target would win every minimum, so the first source is copied instead.
    // The source must be filled and at least as long as the target.
    if (SignatureLooksEmpty(target)) {
        std::copy_n(source.begin(), target.size(), target.begin());
        return;
    }
    for (std::size_t i = 0; i < target.size(); ++i) target[i] = std::min(target[i], source[i]);
}

// The share of positions with equal words: 3 of 10 gives 0.3. b must be at least as long as a, and
// a must not be empty, or the division is 0/0.
double Similarity(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
    std::size_t equal = 0;
    for (std::size_t i = 0; i < a.size(); ++i) equal += a[i] == b[i];
    return static_cast<double>(equal) / static_cast<double>(a.size());
}

std::string HashSelfTestText() {
    THashItem item(10);
    item.add(std::string("Тестовая строка"));
    item.add(std::uint32_t{100});
    item.add(std::uint32_t{200});
    item.add(10.0);
    item.add(20.0);
    item.Complete();
    std::string text;
    // Only the low four bits of each word are printed, as 0 to 15 without separators.
    for (const std::uint32_t w : item.ha) text += Format("%d", {std::int64_t{w & 15u}});
    return text;
}

namespace {

// Rows first..last-1 of the table signed into their places in `signatures`.
void SignRows(const TBigFloatArr& rows, std::int32_t inputs, TRowSignatures& signatures, std::size_t first,
              std::size_t last) {
    TRndStruct seed;
    for (std::size_t r = first; r < last; ++r) {
        const float* row = rows[r];
        // Restarting the state for each row keeps a signature independent of the rows before it
        // and of how rows are split among threads.
        Init(seed);
        // Widened to double: the signature of a value is that of its double.
        for (std::int32_t c = 0; c < inputs; ++c) AddDouble(seed, static_cast<double>(row[c]));
        Fill(seed, signatures.Row(r));
    }
}

// Below this many rows a helper thread would cost more than it saves.
constexpr std::size_t kParallelSignRows = 100000;

}  // namespace

void TBigData::BuildHashs() {
    // The old signatures are dropped before the new ones are allocated, and Cached stays false
    // until the new set is in place.
    Hashs = TRowSignatures();
    Cached = false;
    const std::size_t rows = MainArr.size();
    TRowSignatures signatures(rows, SignatureSize(MainArr.Width()));
    const std::int32_t inputs = ColLearn + 1;
    // Every row's signature depends on that row alone, so the rows are shared
    // out in contiguous ranges among the cores.
    const std::size_t cores = rows < kParallelSignRows ? 1 : UsableCpus();
    // Neighbouring ranges share their bound, so no row is missed or signed twice: 100003 rows on 4
    // cores split at 25000, 50001 and 75002.
    ForkJoin(cores, cores, [&](std::size_t, std::size_t k) {
        SignRows(MainArr, inputs, signatures, rows * k / cores, rows * (k + 1) / cores);
    });
    Hashs = std::move(signatures);
    Cached = true;
}

TRowSignatures::TRowSignatures(std::size_t rowCount, std::size_t size)
    : size_(size), words_(rowCount * size) {}

void TRowSignatures::SwapRows(std::size_t i, std::size_t j) {
    // swap_ranges requires ranges that do not overlap, so a row must not be swapped with itself.
    if (i == j) return;
    std::ranges::swap_ranges(Row(i), Row(j));
}

TRowSignatures TRowSignatures::TakeTail(std::size_t from) {
    TRowSignatures tail;
    tail.size_ = size_;
    // Rows become word offsets here: row 3 at size 10 starts at word 30.
    tail.words_ = TakeTailOf(words_, from * size_);
    return tail;
}

void TRowSignatures::Clear() {
    words_.clear();
    // clear() alone would keep the capacity allocated.
    words_.shrink_to_fit();
}

}  // namespace zelvan
