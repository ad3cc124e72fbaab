#include "tree/CutScan.h"

#include "tree/LeafAnswer.h"

namespace zelvan {

double HistogrammImpurity(const THistogrammArray& hist) { return Impurity(hist, TopClass()); }

TCutSide DescribeSide(const THistogrammArray& hist, std::int32_t rows) {
    TCutSide side;
    side.rows = rows;
    side.cls = LeafClass(hist, LeafCosts());
    side.clsCount = hist[side.cls];
    side.share = HistogrammShare(hist, side.cls);
    side.miss = LeafMiss(hist, side.cls, LeafCosts());
    // The stopping rule asks how pure the side is, whatever it answers.
    side.error = 1 - static_cast<double>(hist[HistogrammMaxIdx(hist)]) / rows;
    return side;
}

}  // namespace zelvan
