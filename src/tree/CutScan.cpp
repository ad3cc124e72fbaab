#include "tree/CutScan.h"

namespace zelvan {

double HistogrammImpurity(const THistogrammArray& hist) { return Impurity(hist, TopClass()); }

TCutSide DescribeSide(const THistogrammArray& hist, std::int32_t rows) {
    TCutSide side;
    side.rows = rows;
    side.cls = HistogrammMaxIdx(hist);
    side.clsCount = hist[side.cls];
    side.share = HistogrammShare(hist, side.cls);
    side.error = 1 - static_cast<double>(side.clsCount) / rows;
    return side;
}

}  // namespace zelvan
