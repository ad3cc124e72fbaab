#pragma once

// How many processors this process may keep busy. The machine's core count
// says nothing about a build pinned by taskset, a Slurm job's
// --cpus-per-task or a container's CPU limit: threads and scratch sized to
// it crowd the few cores there are.

#include <filesystem>
#include <optional>
#include <string_view>

namespace zelvan {

// The CPUs a cgroup v2 "cpu.max" text allows ("200000 100000": 2, "150000
// 100000": 1.5); none for "max" (no limit) or a text that is not one.
std::optional<double> CpuMaxQuota(std::string_view cpuMax);

// The tightest "cpu.max" quota on the way from the cgroup `cgroupPath`
// (as /proc/self/cgroup names it, "/a/b") up to the hierarchy mounted at
// `mount`; none when no level sets one.
std::optional<double> CgroupCpuQuota(const std::filesystem::path& mount, std::string_view cgroupPath);

// The CPUs the calling thread may run on (sched_getaffinity), no more than
// the cgroup v2 quota rounded up, at least 1. Read afresh at each call.
unsigned CountUsableCpus();

// CountUsableCpus as the process started: asked once, since the quota is
// read from files.
unsigned UsableCpus();

}  // namespace zelvan
