#pragma once

// What the split-result cache needs from the tree: the signature of a node's
// row set and the similarity a node of its size asks of a cache entry. The
// cache stage itself is TryCachedSplits and RememberSplit (NodeStages.h).

#include <cstdint>
#include <span>

namespace zelvan {

// Merges the signatures of the node's rows (BigData.Hashs) into hashs, which
// starts empty (all 0) and has the row signatures' length.
void CalcCurrentHashs(std::int32_t nodeIdx, std::span<std::uint32_t> hashs);

// The similarity an entry must exceed for a node of `rows` rows: small row
// sets ask for more, their signatures being noisier.
double CacheMinSimilarity(std::int64_t rows);

}  // namespace zelvan
