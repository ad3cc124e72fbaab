#include "base/ProcessMemory.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <locale>

#include "base/Errors.h"
#include "base/funcU.h"

namespace zelvan {

std::int64_t ResidentSetBytes() {
    std::ifstream statm("/proc/self/statm");
    statm.imbue(std::locale::classic());
    // Pages: total program size, then the resident set.
    std::int64_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) throw EZelvanError("Cannot read /proc/self/statm: " + ErrnoText(errno));
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) throw EZelvanError("Cannot read the page size: " + ErrnoText(errno));
    return resident * static_cast<std::int64_t>(page);
}

}  // namespace zelvan
