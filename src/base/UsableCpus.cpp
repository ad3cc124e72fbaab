#include "base/UsableCpus.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "base/NumberText.h"

namespace zelvan {

namespace {

namespace fs = std::filesystem;

// Where the cgroup v2 hierarchy is mounted (/sys/fs/cgroup, or
// /sys/fs/cgroup/unified beside v1 controllers); none without one.
std::optional<fs::path> Cgroup2Mount() {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        // "ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - TYPE SOURCE ..."
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) continue;
        std::istringstream fields(line.substr(0, dash));
        std::string id, parent, device, root, mountPoint;
        if (fields >> id >> parent >> device >> root >> mountPoint) return fs::path(mountPoint);
    }
    return std::nullopt;
}

// The process's cgroup v2 path, the "0::" line of /proc/self/cgroup.
std::optional<std::string> OwnCgroup2Path() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line))
        if (line.rfind("0::", 0) == 0) return line.substr(3);
    return std::nullopt;
}

unsigned AffinityCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    // More CPUs than a cpu_set_t holds, or no answer: the machine's count.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

std::optional<double> CpuMaxQuota(std::string_view cpuMax) {
    const std::size_t blank = cpuMax.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    std::string_view period = cpuMax.substr(blank + 1);
    while (!period.empty() && (period.back() == '\n' || period.back() == ' ')) period.remove_suffix(1);
    const std::optional<std::int64_t> quota = ParseInt64(cpuMax.substr(0, blank));
    const std::optional<std::int64_t> length = ParseInt64(period);
    if (!quota || !length || *quota <= 0 || *length <= 0) return std::nullopt;
    return static_cast<double>(*quota) / static_cast<double>(*length);
}

std::optional<double> CgroupCpuQuota(const fs::path& mount, std::string_view cgroupPath) {
    std::optional<double> tightest;
    fs::path group = fs::path(std::string(cgroupPath)).relative_path();
    for (;;) {
        std::ifstream file(mount / group / "cpu.max");
        std::string text;
        if (file && std::getline(file, text)) {
            const std::optional<double> quota = CpuMaxQuota(text);
            if (quota && (!tightest || *quota < *tightest)) tightest = quota;
        }
        if (group.empty()) break;
        group = group.parent_path();
    }
    return tightest;
}

unsigned CountUsableCpus() {
    unsigned cpus = AffinityCpus();
    const std::optional<fs::path> mount = Cgroup2Mount();
    const std::optional<std::string> path = OwnCgroup2Path();
    if (mount && path) {
        if (const std::optional<double> quota = CgroupCpuQuota(*mount, *path))
            cpus = std::min(cpus, static_cast<unsigned>(std::max(1.0, std::ceil(*quota))));
    }
    return std::max(1u, cpus);
}

unsigned UsableCpus() {
    static const unsigned cpus = CountUsableCpus();
    return cpus;
}

}  // namespace zelvan
