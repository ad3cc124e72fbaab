// Builds that share one output folder: each writes its group of files
// (result, report, exports) while it holds the folder's lock file, a build
// that finds it taken waits and says so, and a stop during that wait writes
// nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "RunDir.h"
#include "TestFiles.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

using testing::GeneratedTable;
using testing::PutFile;
using testing::ReadFile;
using testing::TRunDir;
using testing::TRunResult;

// The folder's lock, held by the test as another build would hold it.
class THeldLock {
public:
    explicit THeldLock(const fs::path& file)
        : fd_(::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644)) {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
    }
    ~THeldLock() { Release(); }
    THeldLock(const THeldLock&) = delete;
    THeldLock& operator=(const THeldLock&) = delete;

    bool Held() const { return held_; }
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool held_ = false;
};

std::vector<std::string> BuildArgs(const fs::path& csv) {
    return {"build",  csv.string(), "--no-settings", "--test-share", "30",
            "--seed", "4",          "--report",      "--export",     "c,py"};
}

// The program names the folder as the system resolves it.
std::string WaitMessage(const TRunDir& dir) {
    return "Папка " + fs::canonical(dir.Work()).string() +
           " занята другим построением (TreeResult.lock), ждём";
}

bool AnyResultFile(const fs::path& folder) {
    for (const char* name : {"TreeResult.pas", "TreeResult.report.txt", "TreeResult.c", "TreeResult.py"})
        if (fs::exists(folder / name)) return true;
    return false;
}

// While another build holds the folder, this one waits with its tree grown,
// says so on the console, and writes once the folder is free.
TEST(OutputFolder, ABuildWaitsForTheFolderAndSaysSo) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    PutFile(csv, GeneratedTable(600));
    THeldLock other(dir.Work() / "TreeResult.lock");
    ASSERT_TRUE(other.Held());
    std::atomic<bool> ended{false};
    bool wroteWhileWaiting = true;
    std::thread release([&] {
        while (ReadFile(dir.LogFile()).find(WaitMessage(dir)) == std::string::npos) {
            if (ended) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        wroteWhileWaiting = AnyResultFile(dir.Work());
        other.Release();
    });

    dir.Timeout = std::chrono::seconds(60);
    const TRunResult run = dir.Run(BuildArgs(csv));
    ended = true;
    release.join();

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find(WaitMessage(dir)), std::string::npos) << run.err;
    EXPECT_FALSE(wroteWhileWaiting);
    EXPECT_TRUE(fs::exists(dir.Work() / "TreeResult.py"));
}

// A stop that comes after the tree was grown, here while the build waits for
// the folder, still leaves every file unwritten.
TEST(OutputFolder, AStopWhileWaitingWritesNothing) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    PutFile(csv, GeneratedTable(600));
    THeldLock other(dir.Work() / "TreeResult.lock");
    ASSERT_TRUE(other.Held());
    dir.Timeout = std::chrono::seconds(60);

    const TRunResult run = dir.Run(BuildArgs(csv), WaitMessage(dir));

    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_FALSE(AnyResultFile(dir.Work()));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(dir.LogFile()).find("записан!"), std::string::npos);
}

// The accuracy line of a result, or the same figure in a report.
std::string Accuracy(const std::string& text, const char* before) {
    const std::size_t at = text.find(before);
    if (at == std::string::npos) return "none";
    const std::size_t start = at + std::string(before).size();
    return text.substr(start, text.find(' ', start) - start);
}

// The rules of a result's splits ("b<403"), in the order written; from the
// Pascal text or from the comments of the Python export.
std::vector<std::string> Rules(const std::string& text, const std::regex& rule) {
    std::vector<std::string> rules;
    for (std::sregex_iterator it(text.begin(), text.end(), rule), end; it != end; ++it)
        rules.push_back((*it)[1]);
    return rules;
}

// Four builds at once, each from its own test rows, into one folder: every
// build writes its whole group, so the result, the report and the Python
// export under each name (and under each backup number) are one build's.
TEST(OutputFolder, BuildsAtOnceNeverMixTheirFiles) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    PutFile(csv, GeneratedTable(600));
    constexpr int kBuilds = 4;
    std::string script = "cd '" + dir.Work().string() + "' && for seed in $(seq " + std::to_string(kBuilds) +
                         "); do ('" + (dir.Bin() / "ZelvanTreeBuild").string() + "' build '" + csv.string() +
                         "' --no-settings --quiet --test-share 30 --seed $seed --report --export c,py "
                         "--output-dir shared >/dev/null 2>err$seed; echo $? >status$seed) & done; wait";
    ASSERT_EQ(std::system(script.c_str()), 0);

    for (int build = 1; build <= kBuilds; ++build) {
        const std::string n = std::to_string(build);
        EXPECT_EQ(ReadFile(dir.Work() / ("status" + n)), "0\n") << ReadFile(dir.Work() / ("err" + n));
    }
    const fs::path shared = dir.Work() / "shared";
    const std::regex pasRule(R"(if \((.*)\) then)");
    const std::regex pythonRule(R"(# \d+: (.*), Time)");
    for (int backup = 0; backup < kBuilds; ++backup) {
        const std::string suffix = backup == 0 ? "" : std::to_string(backup) + ".bak";
        const std::string pas = ReadFile(shared / ("TreeResult.pas" + suffix));
        const std::string report = ReadFile(shared / ("TreeResult.report.txt" + suffix));
        const std::string python = ReadFile(shared / ("TreeResult.py" + suffix));
        EXPECT_EQ(Accuracy(pas, "{Правильных "), Accuracy(report, "дважды: правильных ")) << suffix;
        EXPECT_EQ(Rules(pas, pasRule), Rules(python, pythonRule)) << suffix;
        EXPECT_FALSE(Rules(pas, pasRule).empty()) << suffix;
    }
}

}  // namespace
}  // namespace zelvan
