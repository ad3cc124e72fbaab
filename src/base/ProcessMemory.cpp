/*
 * Turns Linux's own accounting into byte counts: the current resident set from a proc file, its
 * peak from getrusage, and the machine's memory from sysconf. The first two throw when the system
 * gives no figure, while the last returns 0, so its callers must handle zero as unknown.
 */
#include "base/ProcessMemory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/Errors.h"
#include "base/funcU.h"

namespace zelvan {

namespace {

// Opened once: every read from its start gives the current figures.
int StatmFile() {
    // Initialised once even if several threads arrive together; the descriptor then stays open for
    // later calls, and O_CLOEXEC keeps it out of programs the process executes.
    static const int fd = OpenFile("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    return fd;
}

}  // namespace

std::int64_t ResidentSetBytes() {
    const int fd = StatmFile();
    if (fd < 0) throw EZelvanError("Cannot open /proc/self/statm: " + ErrnoText(errno));
    char text[128];
    const TReadResult read = ReadFully(fd, text, sizeof text - 1, 0);
    if (read.failed) throw EZelvanError("Cannot read /proc/self/statm: " + ErrnoText(errno));
    // Pages: total program size, then the resident set.
    const std::string_view fields(text, read.bytes);
    const std::size_t blank = fields.find(' ');
    std::int64_t pages = 0;
    // Without a blank, pos starts at the end, no digit is read and the check below throws. For
    // "5120 830 ..." the loop gives 830 pages, or 3399680 bytes with 4096-byte pages.
    std::size_t pos = blank == std::string_view::npos ? fields.size() : blank + 1;
    const std::size_t first = pos;
    for (; pos < fields.size() && fields[pos] >= '0' && fields[pos] <= '9'; ++pos)
        pages = pages * 10 + (fields[pos] - '0');
    if (pos == first) throw EZelvanError("Unexpected /proc/self/statm: " + std::string(fields));
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) throw EZelvanError("Cannot read the page size: " + ErrnoText(errno));
    return pages * static_cast<std::int64_t>(page);
}

std::int64_t PeakResidentSetBytes() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        throw EZelvanError("Cannot read the peak memory: " + ErrnoText(errno));
    // Linux counts it in kibibytes.
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

std::int64_t PhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return 0;
    return static_cast<std::int64_t>(pages) * static_cast<std::int64_t>(page);
}

}  // namespace zelvan
