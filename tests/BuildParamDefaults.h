#pragma once

// Tests start from the build parameters of the first start (the initial
// list after its first apply), whatever an earlier test left behind.

#include "tree/BuildParams.h"

namespace zelvan::testing {

inline void ResetBuildParams() {
    AbsMinTreeRecords = 18;
    MinTreeRatio = 0.001;
    MinTreeRecords = 1;
    MinError = 0.005;
    TreeTimePress = 400;
    EdgePenalty = 0.1;
    Deep = -1;
    FastDeep = 10;
    MLR_use = 0;
    MLR_min_coll = 40;
    MLR_max_coll = 120;
    MLR_level = 3;
    MLR_smart = 30;
}

}  // namespace zelvan::testing
