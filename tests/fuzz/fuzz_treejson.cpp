// Reads arbitrary bytes as "TreeResult.json". Whatever the bytes, the reader
// either refuses them with EDataError or gives a tree whose walk ends, for
// rows of ordinary values, zeros, infinities and NaN, at a leaf of a class
// the tree knows (or none), reading only columns the tree has.

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

#include "base/Errors.h"
#include "export/TreeModel.h"

using namespace zelvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TTreeModel model;
    try {
        model = ReadTreeJson(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const EDataError&) {
        return 0;
    }
    constexpr float kInf = std::numeric_limits<float>::infinity();
    for (const float value : {0.0f, 1.5f, -3.0f, kInf, -kInf, std::numeric_limits<float>::quiet_NaN()}) {
        const std::vector<float> row(model.columnNames.size(), value);
        std::int64_t cost = 0;
        const TTreeLeaf& leaf = model.Classify(row.data(), cost);
        if (leaf.cls < -1 || leaf.cls >= model.classes || cost < 0) std::abort();
    }
    return 0;
}
