/*
 * Runs the unattended program whole, inside the test process, over a generated table, and checks
 * how it ends when the build completes, is stopped by a signal or loses a worker to bad data. The
 * fixture replaces the global log callback, so the messages serve both as the record the test
 * checks and as the trigger for each disturbance. The first message that a node is handed to a
 * worker calls the case's hook, which places the signal or the bad value in the middle of a build.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/Unattended.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "tree/TreeStore.h"
#include "tree/WorkerThreads.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

const std::string kHandOffHead = "] Запуск потока для ";

// Runs the unattended program in a scratch directory of its own, with the
// log caught in memory.
class UnattendedRunTest : public ::testing::Test {
protected:
    // The process id in the name keeps test processes running side by side apart. The current
    // directory moves there too, because TreeResult.pas is looked for in it after the run.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zelvan-unattended-" + Format("%d", {std::int64_t{::getpid()}}));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        oldCwd_ = fs::current_path();
        fs::current_path(dir_);
        savedLevel_ = LewelLog2File.load();
        savedCallback_ = LogCallback;
        LogFilePath = (dir_ / "run.log").string();
        LogCallback = [this](const std::string& stamped, int level) {
            // Drops the 21-character stamp so that texts compare exactly; a shorter message is
            // kept whole.
            const std::string text = stamped.size() >= 21 ? stamped.substr(21) : stamped;
            bool firstHandOff = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                logged_.push_back({text, level});
                // The prefix test counts hand-offs under the lock, so exactly one message per run
                // sees the count become 1, whichever thread logs it.
                if (text.rfind(kHandOffHead, 0) == 0) firstHandOff = ++handOffs_ == 1;
            }
            // The hook runs after the lock is released: a message logged from inside it comes back
            // to this callback, and std::mutex cannot be locked twice by one thread.
            if (firstHandOff && onFirstHandOff_) {
                onFirstHandOff_(ParseInt(std::string_view(text).substr(kHandOffHead.size())).value_or(-1));
            }
        };
        WriteTable();
    }

    // The callback holds this fixture's pointer, so it must be replaced before the fixture goes.
    // The stop flag and the build failure are global and would otherwise carry over into the next
    // test.
    void TearDown() override {
        fs::current_path(oldCwd_);
        fs::remove_all(dir_);
        LogCallback = savedCallback_;
        LewelLog2File = savedLevel_;
        LogFilePath.clear();
        OnDobavkaPravilnih = nullptr;
        BigData.reset();
        BigDataTest.reset();
        StopBuild = false;
        ResetBuildFailure();
    }

    // 3000 rows of four inputs in three classes with some label noise.
    void WriteTable() {
        std::ofstream out(dir_ / "table.csv", std::ios::binary);
        out << "a,b,c,d,class\r\n1,2,3,4,1\r\n";
        std::uint64_t state = 777;
        auto next = [&state] {
            // The fixed seed gives the same table every time. The shift uses the high bits, since
            // the low bits of such a generator repeat quickly; the result is 0 to 999.
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<std::int64_t>((state >> 33) % 1000);
        };
        for (int i = 0; i < 3000; ++i) {
            const std::int64_t a = next(), b = next(), c = next(), d = next();
            // The first rule wins: a=100, b=500 gives class 1 whatever c and d are; a=500, c=600,
            // d=600 gives 2, as 1200 > 1100; a=500, c=200, d=300 gives 0.
            std::int64_t cls = (a < 300 && b > 400) ? 1 : (c + d > 1100 ? 2 : 0);
            // About one row in twenty has its class drawn anew, which may give the same class
            // again.
            if (next() < 50) cls = next() % 3;
            out << Format("%d,%d,%d,%d,%d\r\n", {a, b, c, d, cls});
        }
    }

    // Clears what the previous case left, so that a result file found afterwards comes from this
    // run and the hook fires again at its first hand-off.
    int Run() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            logged_.clear();
            handOffs_ = 0;
        }
        BigData.reset();
        fs::remove(dir_ / "TreeResult.pas");
        printed_.str("");
        return RunUnattended({"-autostart", (dir_ / "table.csv").string()}, (dir_ / "run.ini").string(),
                             printed_);
    }

    bool Logged(const std::string& text, int level) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::any_of(logged_.begin(), logged_.end(),
                           [&](const TEntry& m) { return m.text == text && m.level == level; });
    }

    bool LoggedStart(const std::string& head) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::any_of(logged_.begin(), logged_.end(),
                           [&](const TEntry& m) { return m.text.rfind(head, 0) == 0; });
    }

    std::vector<std::string> MessagesAt(int level) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> texts;
        for (const TEntry& m : logged_)
            if (m.level == level) texts.push_back(m.text);
        return texts;
    }

    // Called on the handing thread at the first hand-off, with the child's index.
    std::function<void(std::int32_t)> onFirstHandOff_;
    fs::path dir_;
    std::ostringstream printed_;  // what the program prints as its result

private:
    struct TEntry {
        std::string text;
        int level;
    };
    // Guards logged_ and handOffs_, as the callback may come from several threads. onFirstHandOff_
    // is read without it and so must be set before Run.
    std::mutex mutex_;
    std::vector<TEntry> logged_;
    int handOffs_ = 0;
    fs::path oldCwd_;
    std::int32_t savedLevel_ = 3;
    std::function<void(const std::string&, int)> savedCallback_;
};

TEST_F(UnattendedRunTest, EndsWithStatusAndResultForCompletedStoppedAndFailedBuilds) {
    struct Case {
        const char* name;
        std::function<void(std::int32_t)> atFirstHandOff;
        int status;
        bool written;
        bool finishStep;  // "Подбор завершен!" and the rest of the finish step
    };
    const Case cases[] = {
        {"completed", nullptr, 0, true, true},
        // SIGTERM as an operator or a service manager sends it.
        {"stopped", [](std::int32_t) { ::raise(SIGTERM); }, 1, false, false},
        // A class out of range in a row only the handed-off child holds: its
        // worker fails, and the build must end rather than wait for the
        // child for ever.
        {"worker failed",
         [](std::int32_t child) {
             // The child's first record leads back to its row in the shared table; the generated
             // classes are only 0 to 2.
             const std::int32_t row = Derevo[child].data.front().idx;
             BigData->MainArr[static_cast<std::size_t>(row)][BigData->ColLearn + 1] = 300;
         },
         1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set up before the build starts, because the default action of SIGTERM would end the test
        // process.
        TStopSignals signals;
        onFirstHandOff_ = c.atFirstHandOff;
        EXPECT_EQ(Run(), c.status);

        EXPECT_TRUE(LoggedStart("Начало потоковой обработки узла ")) << "no worker took part";
        // No worker may remain once Run returns, however the build ended.
        EXPECT_EQ(CreateCalcThread().Count(), 0);
        EXPECT_EQ(fs::exists(dir_ / "TreeResult.pas"), c.written);
        if (c.written) {
            std::ifstream in(dir_ / "TreeResult.pas", std::ios::binary);
            // The extra parentheses keep this from being parsed as a function declaration.
            const std::string result((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE(result.find("if ("), std::string::npos);
            EXPECT_EQ(printed_.str(), result + "\n");
        } else {
            EXPECT_EQ(printed_.str(), "");
        }
        EXPECT_EQ(Logged("Файл TreeResult.pas записан!", 3), c.written);
        // Checked apart from the file: a failed build still goes through the finish step but
        // writes no result, while a stopped one does neither.
        EXPECT_EQ(Logged("Подбор завершен!", 3), c.finishStep);
        EXPECT_EQ(Logged("Autostart on. Закрытие программы.", 3), c.finishStep);
        const std::vector<std::string> errors = MessagesAt(5);
        if (std::string(c.name) == "worker failed") {
            // Fatal on a mismatch, since the lines below read errors[0]. The failure appears once
            // at level 5, and its text again at level 3 behind the thread's prefix.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("Class 300"), std::string::npos) << errors[0];
            EXPECT_TRUE(Logged("Что-то очень не так в потоке Calc " + errors[0], 3));
        } else {
            // errors.front() is evaluated only when the check fails, so never on an empty list.
            EXPECT_TRUE(errors.empty()) << errors.front();
        }
    }
}

}  // namespace
}  // namespace zelvan
