#pragma once

// A deterministic table of `rows` examples with four inputs, three classes
// and some label noise: large enough for worker threads at 3000 rows, and
// for a tree of a few dozen splits.

#include <cstdint>
#include <string>

#include "base/NumberText.h"

namespace zelvan::testing {

inline std::string NoisyTable(int rows) {
    std::string text = "a,b,c,d,class\r\n1,2,3,4,1\r\n";
    std::uint64_t state = 777;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::int64_t>((state >> 33) % 1000);
    };
    for (int i = 0; i < rows; ++i) {
        const std::int64_t a = next(), b = next(), c = next(), d = next();
        std::int64_t cls = (a < 300 && b > 400) ? 1 : (c + d > 1100 ? 2 : 0);
        if (next() < 50) cls = next() % 3;
        text += Format("%d,%d,%d,%d,%d\r\n", {a, b, c, d, cls});
    }
    return text;
}

}  // namespace zelvan::testing
