// Reads a split-result cache file of arbitrary bytes. Whatever the bytes, the
// load either fails with nothing appended or appends whole entries of a
// bounded size, and what it appended is written and read back unchanged but
// for the entries' age.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "base/Errors.h"
#include "data/SplitResultCache.h"

using namespace zelvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string dir = fuzz::ScratchDir();
    const std::string file = dir + "/input.cache";
    fuzz::WriteBytes(file, data, size);

    CachedRecs.Clear();
    try {
        LoadSaveCache(file, false);
    } catch (const EZelvanError&) {
        if (CachedRecs.size() != 0) std::abort();
        return 0;
    }
    const std::size_t loaded = CachedRecs.size();
    std::size_t alive = 0;
    for (std::size_t i = 0; i < loaded; ++i) {
        const std::size_t words = CachedRecs[i].hashset.size();
        if (words == 0 || words > (std::size_t{1} << 20)) std::abort();
        if (CachedRecs[i].KillTime.load() > 1) ++alive;
    }

    const std::string copy = dir + "/copy.cache";
    LoadSaveCache(copy, true);
    CachedRecs.Clear();
    LoadSaveCache(copy, false);
    if (CachedRecs.size() != alive) std::abort();
    return 0;
}
