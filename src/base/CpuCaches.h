#pragma once

// Sizes of the processor's caches on the machine the program runs on. Work
// sized to a cache asks here rather than assuming one processor's sizes.

#include <cstddef>
#include <string>

namespace zelvan {

// Bytes of the level-`level` data (or unified) cache listed in a sysfs cache
// folder such as /sys/devices/system/cpu/cpu0/cache (its index*/level, type
// and size files); 0 when the folder lists none.
std::size_t CacheBytesFromSysfs(const std::string& cacheFolder, int level);

// The caches of the first processor: the system's answer (sysconf), else
// sysfs, else a size most current processors have at least (32 KB, 512 KB).
// Read once.
std::size_t Level1DataCacheBytes();
std::size_t Level2CacheBytes();

}  // namespace zelvan
