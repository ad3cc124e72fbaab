#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/UsableCpus.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

TEST(UsableCpusTest, CpuMaxTexts) {
    const struct {
        const char* text;
        std::optional<double> cpus;
    } cases[] = {
        {"max 100000\n", std::nullopt}, {"200000 100000\n", 2.0}, {"150000 100000", 1.5},
        {"50000 100000", 0.5},          {"", std::nullopt},       {"0 100000", std::nullopt},
        {"x 100000", std::nullopt},     {"200000", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CpuMaxQuota(c.text), c.cpus) << c.text;
}

// A cgroup tree as the kernel lays it out: each level may set its own
// quota, and the tightest one on the way up holds.
TEST(UsableCpusTest, TheTightestQuotaOnTheWayUpHolds) {
    const fs::path mount = fs::temp_directory_path() / ("zelvan-cgroup-" + std::to_string(::getpid()));
    fs::remove_all(mount);
    fs::create_directories(mount / "job" / "step" / "task");
    const auto put = [&](const fs::path& dir, const char* text) {
        std::ofstream(mount / dir / "cpu.max") << text;
    };
    put("job/step", "max 100000\n");
    EXPECT_EQ(CgroupCpuQuota(mount, "/job/step/task"), std::nullopt);
    put("job/step", "400000 100000\n");
    EXPECT_EQ(CgroupCpuQuota(mount, "/job/step/task"), 4.0);
    put("job", "250000 100000\n");
    EXPECT_EQ(CgroupCpuQuota(mount, "/job/step/task"), 2.5);
    // A container's namespace: its own group is the mount itself.
    put("", "100000 100000\n");
    EXPECT_EQ(CgroupCpuQuota(mount, "/"), 1.0);
    EXPECT_EQ(CgroupCpuQuota(mount, "/job/step/task"), 1.0);
    fs::remove_all(mount);
}

// A thread pinned as taskset pins a process counts the CPUs it was given,
// not the machine's.
TEST(UsableCpusTest, CountsTheCpusOfTheAffinityMask) {
    cpu_set_t own;
    ASSERT_EQ(::sched_getaffinity(0, sizeof own, &own), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &own)) allowed.push_back(cpu);
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}}) {
        if (allowed.size() < count) continue;
        unsigned counted = 0;
        std::thread pinned([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (std::size_t k = 0; k < count; ++k) CPU_SET(allowed[k], &set);
            if (::sched_setaffinity(0, sizeof set, &set) == 0) counted = CountUsableCpus();
        });
        pinned.join();
        EXPECT_EQ(counted, count);
    }
    EXPECT_GE(UsableCpus(), 1u);
    EXPECT_LE(UsableCpus(), allowed.size());
}

}  // namespace
}  // namespace zelvan
