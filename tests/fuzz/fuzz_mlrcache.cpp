// Reads a regression cache file of arbitrary bytes. Whatever the bytes, every
// list read is a regression set without coefficients, and the lists that
// are saved read back the same.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/Errors.h"
#include "regression/MLR_cache.h"

using namespace zelvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string dir = fuzz::ScratchDir();
    const std::string file = dir + "/input.MLRCache";
    fuzz::WriteBytes(file, data, size);

    MLRCacheSets.clear();
    try {
        LoadSaveMLRCache(file, false);
    } catch (const EZelvanError&) {
        return 0;
    }
    std::vector<TColumnSet> saved;
    for (std::size_t i = 0; i < MLRCacheSets.size(); ++i) {
        const TColumnSet& set = MLRCacheSets[i];
        if (!IsMLRColumnSet(set) || !set.Mkoeff.empty()) std::abort();
        // Only the first maxMLRCacheSize + 1 positions are saved, and only
        // lists of more than two columns.
        if (set.Mcols.size() > 2 && i <= static_cast<std::size_t>(maxMLRCacheSize.load()))
            saved.push_back(set);
    }

    const std::string copy = dir + "/copy.MLRCache";
    LoadSaveMLRCache(copy, true);
    MLRCacheSets.clear();
    LoadSaveMLRCache(copy, false);
    if (MLRCacheSets != saved) std::abort();
    return 0;
}
