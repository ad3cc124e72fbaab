/*
 * Finds the cache sizes of the running machine by asking sysconf, then the sysfs listing, and then
 * settling for a fixed fallback. Both public size functions keep their answer in a function
 * static, so the lookup runs on the first call and later calls just return the number.
 */
#include "base/CpuCaches.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>

namespace zelvan {

namespace {

// A file that is missing or cannot be read gives an empty word, which matches no level and counts
// as size 0.
std::string FirstWord(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string word;
    in >> word;
    return word;
}

// "48K", "1024K", "32M" or a plain byte count.
std::size_t SizeFromText(const std::string& text) {
    std::size_t value = 0;
    std::size_t k = 0;
    for (; k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])) != 0; ++k)
        value = value * 10 + static_cast<std::size_t>(text[k] - '0');
    // "48K" becomes 48 * 1024 = 49152; a number without a unit stays as bytes, and text without
    // leading digits gives 0.
    if (k < text.size()) {
        const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
        if (unit == 'K') value <<= 10;
        if (unit == 'M') value <<= 20;
        if (unit == 'G') value <<= 30;
    }
    return value;
}

std::size_t FromSystem(int name, int level, std::size_t fallback) {
    const long answer = ::sysconf(name);
    // sysconf answers 0 or -1 when it does not know the size; both lead on to sysfs.
    if (answer > 0) return static_cast<std::size_t>(answer);
    const std::size_t listed = CacheBytesFromSysfs("/sys/devices/system/cpu/cpu0/cache", level);
    return listed > 0 ? listed : fallback;
}

}  // namespace

std::size_t CacheBytesFromSysfs(const std::string& cacheFolder, int level) {
    std::error_code error;
    std::filesystem::directory_iterator entries(cacheFolder, error);
    if (error) return 0;
    for (const std::filesystem::directory_entry& entry : entries) {
        if (entry.path().filename().string().rfind("index", 0) != 0) continue;
        if (FirstWord(entry.path() / "level") != std::to_string(level)) continue;
        if (FirstWord(entry.path() / "type") == "Instruction") continue;
        const std::size_t bytes = SizeFromText(FirstWord(entry.path() / "size"));
        if (bytes > 0) return bytes;
    }
    return 0;
}

std::size_t Level1DataCacheBytes() {
    static const std::size_t bytes = FromSystem(_SC_LEVEL1_DCACHE_SIZE, 1, std::size_t{32} << 10);
    return bytes;
}

std::size_t Level2CacheBytes() {
    static const std::size_t bytes = FromSystem(_SC_LEVEL2_CACHE_SIZE, 2, std::size_t{512} << 10);
    return bytes;
}

}  // namespace zelvan
