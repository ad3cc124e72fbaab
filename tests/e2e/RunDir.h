#pragma once

// A directory of its own for one run of the real program: a copy of the
// executable in bin/ (the settings file and the log live beside it), the
// tables in data/ and the working directory work/, where the result file is
// written. The program runs unattended there as a user would run it.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "base/NumberText.h"

namespace zelvan::testing {

namespace fs = std::filesystem;

inline std::string Fixture(const std::string& name) { return ReadFile(fs::path(ZELVAN_FIXTURES) / name); }

// A table of `rows` examples over four columns of different costs and three
// classes, with some noise, the same every time.
inline std::string GeneratedTable(int rows, std::uint64_t seed = 5) {
    std::string table = "a,b,c,d,class\r\n1,3,10,40,1\r\n";
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::int64_t>((seed >> 33) % 1000);
    };
    for (int i = 0; i < rows; ++i) {
        const std::int64_t a = next(), b = next(), c = next(), d = next();
        std::int64_t cls = a + b > 1000 ? 2 : (c > 400 ? 1 : 0);
        if (next() % 10 == 0) cls = next() % 3;
        table += Format("%d,%d,%d,%d,%d\r\n", {a, b, c, d, cls});
    }
    return table;
}

// Parameter rows for cheap-column.csv. Every key is given: a key missing from
// the list would take its lower bound, not its usual value.
inline std::vector<std::string> CheapColumnParams(const std::string& edgePenalty = "0.1") {
    return {"AbsMinTreeRecords=2",        "MinTreeRatio=0.05", "MinError=0.005", "TreeTimePress=100",
            "EdgePenalty=" + edgePenalty, "Deep=-1",           "FastDeep=0"};
}

// What goes into the settings file before a run.
struct TRunSettings {
    std::vector<std::string> params;  // key=value rows of the parameter list
    bool useDat = false;
    int testSize = 0;
    int backupCount = 140;
    std::string fileName;  // the CSV path kept from an earlier session
    bool cached = false;   // the "Cached" option
    int logLevel = 3;      // lowest level written to the log file
    bool exportC = false;  // the "C" and "Python" export options
    bool exportPython = false;
    std::string budget;      // the "Бюджет" text; none when empty
    std::string classCosts;  // the class-cost file; none when empty
    std::string measure;     // the "Мера" name; none when empty
};

struct TRunResult {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
    double seconds = 0;
};

class TRunDir {
public:
    TRunDir() {
        static std::atomic<int> counter{0};
        root_ = fs::temp_directory_path() /
                ("zelvan-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(root_);
        try {
            for (const char* dir : {"bin", "data", "work"}) fs::create_directories(root_ / dir);
            // A copy, not a link: the program finds its settings through its
            // own resolved path.
            fs::copy_file(ZELVAN_EXECUTABLE, Bin() / "ZelvanTreeBuild");
        } catch (...) {
            Remove();
            throw;
        }
    }
    ~TRunDir() { Remove(); }
    TRunDir(const TRunDir&) = delete;
    TRunDir& operator=(const TRunDir&) = delete;

    // Runs in the forked child just before the program starts: file size
    // limits, another user, the environment.
    std::function<void()> InChild;

    fs::path Root() const { return root_; }
    fs::path Bin() const { return root_ / "bin"; }
    fs::path Data() const { return root_ / "data"; }
    // Copies a fixture table into the data folder; its path there.
    fs::path AddFixture(const std::string& name) const {
        const fs::path path = Data() / name;
        PutFile(path, Fixture(name));
        return path;
    }
    fs::path Work() const { return root_ / "work"; }
    fs::path SettingsFile() const { return Bin() / "ZelvanTreeBuild.ini"; }
    fs::path LogFile() const { return Bin() / "ZelvanTreeBuild.log"; }

    void WriteSettings(const TRunSettings& s) const {
        std::string list;
        for (const std::string& row : s.params) list += row + "&cRlF&";
        std::string text = "[Form]\r\nUseFastDat=" + std::string(s.useDat ? "1" : "0") + "\r\n";
        text += "CheckBoxCached=" + std::string(s.cached ? "1" : "0") + "\r\n";
        text += "ExportC=" + std::string(s.exportC ? "1" : "0") + "\r\n";
        text += "ExportPython=" + std::string(s.exportPython ? "1" : "0") + "\r\n";
        text += "LewelLog2File=" + std::to_string(s.logLevel) + "\r\n";
        text += "[Param]\r\n";
        if (!s.fileName.empty()) text += "FileName=" + s.fileName + "\r\n";
        text += "TestSize=" + std::to_string(s.testSize) + "\r\n";
        if (!s.budget.empty()) text += "Budget=" + s.budget + "\r\n";
        if (!s.classCosts.empty()) text += "ClassCosts=" + s.classCosts + "\r\n";
        if (!s.measure.empty()) text += "Measure=" + s.measure + "\r\n";
        text += "ValLst1Text=" + list + "\r\n";
        text += "OutputFileBackupCount=" + std::to_string(s.backupCount) + "\r\n";
        PutFile(SettingsFile(), text);
    }

    // A run still going this long after its start is killed (SIGKILL), so
    // that a program that never ends fails its test instead of hanging it.
    std::chrono::seconds Timeout{240};

    // Runs the program in work/ with the given arguments. With stopWhenLogged,
    // sends SIGTERM once the log file holds that text.
    TRunResult Run(const std::vector<std::string>& args, const std::string& stopWhenLogged = {}) const {
        if (stopWhenLogged.empty()) return Run(args, std::function<bool()>());
        return Run(args, [this, stopWhenLogged] {
            return ReadFile(LogFile()).find(stopWhenLogged) != std::string::npos;
        });
    }

    // Runs the program as above and sends SIGTERM once stopWhen says so.
    TRunResult Run(const std::vector<std::string>& args, const std::function<bool()>& stopWhen) const {
        const fs::path outFile = root_ / "stdout.txt";
        const fs::path errFile = root_ / "stderr.txt";
        const std::string exe = (Bin() / "ZelvanTreeBuild").string();
        std::vector<std::string> argv{exe};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);

        TRunResult result;
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid < 0) return result;
        if (pid == 0) {
            const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || ::chdir(Work().c_str()) != 0) ::_exit(126);
            ::dup2(out, 1);
            ::dup2(err, 2);
            // As on a server: the program must find a platform by itself.
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
            if (InChild) InChild();
            ::execv(exe.c_str(), raw.data());
            ::_exit(127);
        }
        int status = 0;
        bool stopSent = !stopWhen;
        for (;;) {
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == pid) break;
            if (ended < 0 && errno != EINTR) break;
            if (std::chrono::steady_clock::now() - start > Timeout) {
                ::kill(pid, SIGKILL);
            } else if (!stopSent && stopWhen()) {
                ::kill(pid, SIGTERM);
                stopSent = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.out = ReadFile(outFile);
        result.err = ReadFile(errFile);
        return result;
    }

private:
    void Remove() const {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path root_;
};

}  // namespace zelvan::testing
