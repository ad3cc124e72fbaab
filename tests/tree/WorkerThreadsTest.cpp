#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TreeTestSupport.h"
#include "base/NumberText.h"
#include "base/UsableCpus.h"
#include "export/PascalExport.h"
#include "tree/NodeProcessing.h"
#include "tree/SortedColumns.h"
#include "tree/WorkerThreads.h"

namespace zelvan {
namespace {

const std::string kHandOffHead = "] Запуск потока для ";
const std::string kFinishedHead = "Завершение ";

class WorkerThreadsTest : public testing::TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        FastDeep = -1;
        LogCallback = [this](const std::string& stamped, int level) {
            const std::string text = stamped.size() >= 21 ? stamped.substr(21) : stamped;
            int handOff = 0;
            {
                std::lock_guard<std::mutex> lock(logMutex_);
                logged_.push_back({text, level});
                if (text.rfind(kFinishedHead, 0) == 0) finishedOn_[NumberAfter(text, kFinishedHead)] = Self();
                if (text.rfind(kHandOffHead, 0) == 0) handOff = ++handOffs_;
            }
            // Runs on the handing thread, before the child's thread starts.
            if (handOff > 0 && onHandOff_) onHandOff_(handOff, NumberAfter(text, kHandOffHead));
        };
    }

    static std::thread::id Self() { return std::this_thread::get_id(); }

    static std::int32_t NumberAfter(const std::string& text, const std::string& head) {
        return ParseInt(std::string_view(text).substr(head.size())).value_or(-1);
    }

    // Builds of one series must agree: the first build's tree text (and log)
    // is the reference for the others.
    struct TSameTreeSeries {
        std::string reference;
        std::vector<testing::TLogged> referenceLog;
    };

    // Grows the noisy table's tree with `deep` and whatever `configure` sets,
    // then checks it against the series: the same text, and with compareLog
    // the same log line for line.
    void ExpectSameTree(TSameTreeSeries& series, std::int32_t deep, bool compareLog,
                        const std::function<void()>& configure) {
        Restart();
        NoisyTable(12345);
        Deep = deep;
        configure();
        ASSERT_EQ(Build(), TWaitResult::Finished);
        MergeEqualLeaves();
        const std::string text = ExportPas(0);
        std::lock_guard<std::mutex> lock(logMutex_);
        if (series.reference.empty()) {
            series.reference = text;
            series.referenceLog = logged_;
            return;
        }
        EXPECT_EQ(text, series.reference);
        if (!compareLog) return;
        ASSERT_EQ(logged_.size(), series.referenceLog.size());
        for (std::size_t i = 0; i < logged_.size(); ++i) {
            EXPECT_EQ(logged_[i].text, series.referenceLog[i].text) << i;
            EXPECT_EQ(logged_[i].level, series.referenceLog[i].level) << i;
        }
    }

    // A fresh store and log for one more build in the same test.
    void Restart() {
        ResetDerevo();
        ResetBuildFailure();
        GoodCountTotal = 0;
        std::lock_guard<std::mutex> lock(logMutex_);
        logged_.clear();
        finishedOn_.clear();
        handOffs_ = 0;
    }

    std::thread::id FinishedOn(std::int32_t node) {
        std::lock_guard<std::mutex> lock(logMutex_);
        return finishedOn_.at(node);
    }

    int HandOffs() {
        std::lock_guard<std::mutex> lock(logMutex_);
        return handOffs_;
    }

    bool Logged(const std::string& text, int level) {
        std::lock_guard<std::mutex> lock(logMutex_);
        return std::any_of(logged_.begin(), logged_.end(),
                           [&](const testing::TLogged& m) { return m.text == text && m.level == level; });
    }

    std::size_t LogPosition(const std::string& text) {
        std::lock_guard<std::mutex> lock(logMutex_);
        auto it = std::find_if(logged_.begin(), logged_.end(),
                               [&](const testing::TLogged& m) { return m.text == text; });
        return static_cast<std::size_t>(it - logged_.begin());
    }

    // 1000 rows. x = 0..999 cuts the root after lessRows rows; on each side a
    // tenth of the rows (y >= 0.9) take the other class, so each side is a
    // node that y divides into two pure leaves.
    static void SidesTable(int lessRows) {
        std::vector<std::vector<float>> rows;
        for (int x = 0; x < 1000; ++x) {
            const float y = static_cast<float>(x * 37 % 100) / 100.0f;
            const float major = x < lessRows ? 0.0f : 1.0f;
            rows.push_back({static_cast<float>(x), y, y >= 0.9f ? 1.0f - major : major});
        }
        MakeTable({"x", "y"}, rows);
    }

    // Builds from the root as the build thread does and returns how the wait
    // for all nodes ended.
    static TWaitResult Build() {
        StartRoot();
        DoNode(0);
        return WaitForAllNodes();
    }

    // Called with the ordinal of each hand-off (from 1) and the child's index.
    std::function<void(int, std::int32_t)> onHandOff_;

private:
    std::map<std::int32_t, std::thread::id> finishedOn_;
    int handOffs_ = 0;
};

TEST_F(WorkerThreadsTest, OnlyLessChildrenOf500RowsOrMoreGoToWorkers) {
    struct Case {
        int lessRows;
        bool handedOff;
    };
    for (const Case c : {Case{400, false}, Case{499, false}, Case{500, true}, Case{600, true}}) {
        SCOPED_TRACE(c.lessRows);
        Restart();
        SidesTable(c.lessRows);
        std::vector<std::thread::id> leafThreads;
        std::mutex leafMutex;
        OnDobavkaPravilnih = [&](int) {
            std::lock_guard<std::mutex> lock(leafMutex);
            leafThreads.push_back(Self());
        };
        ASSERT_EQ(Build(), TWaitResult::Finished);

        const TRecUzelDereva& root = Derevo[0];
        ASSERT_EQ(root.Column.Col1, 0);
        const std::int32_t less = root.IdxLess, great = root.IdxGreat;
        ASSERT_GT(less, 0);
        ASSERT_GT(great, 0);
        EXPECT_EQ(Derevo[less].StatCount, c.lessRows);
        EXPECT_EQ(Derevo[great].StatCount, 1000 - c.lessRows);
        // Wherever they ran, both children come out the same.
        for (std::int32_t child : {less, great}) {
            EXPECT_EQ(Derevo[child].status.load(), kNodeFinished);
            EXPECT_EQ(Derevo[child].Column.Col1, 1);
            EXPECT_EQ(Derevo[child].IdxLess, -1);
            EXPECT_EQ(Derevo[child].IdxGreat, -1);
        }
        EXPECT_EQ(GoodCountTotal.load(), 1000);

        const std::string id = Format("%d", {less});
        EXPECT_EQ(FinishedOn(0), Self());
        EXPECT_EQ(FinishedOn(great), Self());
        EXPECT_EQ(Logged(kHandOffHead + id, 0), c.handedOff);
        EXPECT_EQ(Logged("Начало потоковой обработки узла " + id, 1), c.handedOff);
        EXPECT_EQ(Logged("** Конец потоковой обработки узла " + id, 0), c.handedOff);
        if (c.handedOff) {
            EXPECT_NE(FinishedOn(less), Self());
            EXPECT_EQ(HandOffs(), 1);
        } else {
            // The whole tree on this thread, the less side first.
            EXPECT_EQ(HandOffs(), 0);
            EXPECT_EQ(FinishedOn(less), Self());
            EXPECT_LT(LogPosition(kFinishedHead + id), LogPosition(kFinishedHead + Format("%d", {great})));
            EXPECT_EQ(std::count(leafThreads.begin(), leafThreads.end(), Self()),
                      static_cast<std::ptrdiff_t>(leafThreads.size()));
        }
    }
}

TEST_F(WorkerThreadsTest, ResultDoesNotDependOnHowManyWorkersBuildIt) {
    Deep = 2;
    std::string sequential;
    int previousHandOffs = 0;
    for (std::int32_t threshold : {INT_MAX, TBuildTuning{}.WorkerHandOffRows, 60}) {
        SCOPED_TRACE(threshold);
        Restart();
        NoisyTable(12345);
        BuildTuning.WorkerHandOffRows = threshold;
        ASSERT_EQ(Build(), TWaitResult::Finished);
        for (std::size_t i = 0; i < Derevo.size(); ++i) ASSERT_NE(Derevo[i].status.load(), kNodeTaken) << i;
        MergeEqualLeaves();
        const std::string text = ExportPas(0);
        if (threshold == INT_MAX) {
            EXPECT_EQ(HandOffs(), 0);
            sequential = text;
        } else {
            EXPECT_GT(HandOffs(), previousHandOffs);
            EXPECT_EQ(text, sequential);
        }
        previousHandOffs = HandOffs();
    }
    // A tree worth comparing: several levels of rules.
    EXPECT_GT(std::count(sequential.begin(), sequential.end(), '\n'), 40);
}

// A tree of more nodes than the store's first page holds: 60,000 rows of
// noise grown down to single rows. Built on one thread and on many, it is
// the same tree, never cut short by a full store.
TEST_F(WorkerThreadsTest, TreeBeyondTheFirstPageIsTheSameOnEveryThreadCount) {
    std::uint64_t state = 7;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>((state >> 33) % 100000);
    };
    std::vector<std::vector<float>> rows;
    for (int i = 0; i < 60000; ++i) {
        const float x = next(), y = next();
        rows.push_back({x, y, static_cast<float>(static_cast<int>(next()) % 2)});
    }
    AbsMinTreeRecords = 0;
    MinTreeRecords = 1;
    MinError = 0.005;
    Deep = -1;
    std::string sequential;
    for (std::int32_t threshold : {INT_MAX, 60}) {
        SCOPED_TRACE(threshold);
        Restart();
        MakeTable({"x", "y"}, rows);
        BuildTuning.WorkerHandOffRows = threshold;
        BuildTuning.ParallelCandidates = threshold != INT_MAX;
        ASSERT_EQ(Build(), TWaitResult::Finished);
        std::size_t nodes = 0;
        for (std::size_t i = 0; i < Derevo.size(); ++i) nodes += Derevo[i].status.load() == kNodeFinished;
        EXPECT_GT(nodes, static_cast<std::size_t>(kDerevoSize));
        EXPECT_FALSE(DerevoFull());
        EXPECT_TRUE(MessagesAt(5).empty());
        MergeEqualLeaves();
        const std::string text = ExportPas(0);
        if (threshold == INT_MAX) {
            EXPECT_EQ(HandOffs(), 0);
            sequential = text;
        } else {
            EXPECT_GT(HandOffs(), 0);
            EXPECT_EQ(text, sequential);
        }
    }
}

// Candidates evaluated on several threads must leave no trace: the same tree
// text whatever the workers, and on the build thread alone the same log, line
// for line, as a search on one thread.
TEST_F(WorkerThreadsTest, ParallelCandidatesChangeNeitherTreeNorLog) {
    if (UsableCpus() < 2) GTEST_SKIP() << "one core: candidates never run in parallel";
    BuildTuning.ParallelCandidateRows = 100;  // most nodes of the table, not just the root
    struct TRun {
        bool parallel;
        std::int32_t handOff;
    };
    const TRun runs[] = {{false, INT_MAX}, {true, INT_MAX}, {true, 60}, {false, 60}};
    for (std::int32_t deep : {-1, 2}) {
        TSameTreeSeries series;
        for (const TRun& run : runs) {
            SCOPED_TRACE(
                Format("Deep %d, parallel %d, hand-off %d", {deep, run.parallel ? 1 : 0, run.handOff}));
            ExpectSameTree(series, deep, run.handOff == INT_MAX, [&run] {
                BuildTuning.ParallelCandidates = run.parallel;
                BuildTuning.WorkerHandOffRows = run.handOff;
            });
        }
        EXPECT_GT(std::count(series.reference.begin(), series.reference.end(), '\n'), 40);
    }
}

// Subtrees that keep their columns sorted, all of them or as many as a small
// budget allows, leave no trace either: the same tree and, on the build
// thread alone, the same log as sorting every node's columns.
TEST_F(WorkerThreadsTest, SortedColumnsChangeNeitherTreeNorLog) {
    BuildTuning.ParallelCandidateRows = 100;
    for (std::int32_t deep : {-1, 2}) {
        TSameTreeSeries series;
        for (const double share : {0.0, 0.05, 8.0}) {
            for (std::int32_t handOff : {INT_MAX, 60}) {
                SCOPED_TRACE(Format("Deep %d, share %.2f, hand-off %d", {deep, share, handOff}));
                const std::size_t made = SortedColumnsFigures().made;
                ExpectSameTree(series, deep, handOff == INT_MAX, [share, handOff] {
                    BuildTuning.SortedColumnsShare = share;
                    BuildTuning.SortedColumnsAllowance = 0;
                    BuildTuning.WorkerHandOffRows = handOff;
                });
                if (share > 0) {
                    EXPECT_GT(SortedColumnsFigures().made, made);
                }
            }
        }
        EXPECT_GT(std::count(series.reference.begin(), series.reference.end(), '\n'), 40);
    }
}

// However few pairs and triples are made at a time, the same candidates are
// scored in the same order, also on several threads: the same tree, and on
// the build thread alone the same log. The cost weighs enough that some are
// left out on cost alone.
TEST_F(WorkerThreadsTest, CandidateChunksChangeNeitherTreeNorLog) {
    BuildTuning.ParallelCandidateRows = 100;
    TreeTimePress = 20;
    for (std::int32_t deep : {2, 3, 4}) {
        for (std::int32_t handOff : {INT_MAX, 60}) {
            TSameTreeSeries series;
            for (std::size_t chunk : {TBuildTuning{}.CandidateChunk, std::size_t{1}, std::size_t{7}}) {
                SCOPED_TRACE(Format("Deep %d, hand-off %d, chunk %d",
                                    {deep, handOff, static_cast<std::int64_t>(chunk)}));
                ExpectSameTree(series, deep, handOff == INT_MAX, [handOff, chunk] {
                    BuildTuning.WorkerHandOffRows = handOff;
                    BuildTuning.CandidateChunk = chunk;
                });
            }
            EXPECT_GT(std::count(series.reference.begin(), series.reference.end(), '\n'), 40);
        }
    }
}

// On a node large enough to log each candidate, the parallel search logs them
// in the order they are tried on one thread.
TEST_F(WorkerThreadsTest, ParallelCandidatesLogLargeNodeColumnsInOrder) {
    std::uint64_t state = 99;
    std::vector<std::vector<float>> rows;
    for (int i = 0; i < 300001; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const float a = static_cast<float>((state >> 33) % 1000);
        const float b = static_cast<float>((state >> 20) % 1000);
        rows.push_back({a, b, a + b > 900.0f ? 1.0f : 0.0f});
    }
    MakeTable({"a", "b"}, rows);
    MinTreeRecords = 400000;  // the root only
    Deep = 2;
    std::vector<std::string> columnLines[2];
    std::string trees[2];
    for (bool parallel : {false, true}) {
        Restart();
        BuildTuning.ParallelCandidates = parallel;
        ASSERT_EQ(Build(), TWaitResult::Finished);
        trees[parallel] = ExportPas(0);
        for (const std::string& text : MessagesAt(0)) {
            if (text.rfind("Обработка колонки ", 0) == 0) columnLines[parallel].push_back(text);
        }
    }
    // Two singles, then products and ratios of the three pairs.
    EXPECT_EQ(columnLines[0].size(), 8u);
    EXPECT_EQ(columnLines[0].front(), "Обработка колонки 0 -1 -1 ");
    EXPECT_EQ(columnLines[1], columnLines[0]);
    EXPECT_EQ(trees[1], trees[0]);
}

TEST_F(WorkerThreadsTest, StopEndsEveryThreadAndLeavesAbandonedNodesTaken) {
    NoisyTable(12345);
    BuildTuning.WorkerHandOffRows = 60;
    // Stop while several workers are busy: at the third hand-off.
    std::int32_t stoppedChild = -1;
    onHandOff_ = [&](int ordinal, std::int32_t child) {
        if (ordinal != 3) return;
        stoppedChild = child;
        StopBuild = true;
    };
    EXPECT_EQ(Build(), TWaitResult::Stopped);
    EXPECT_EQ(CreateCalcThread().Count(), 0);
    ASSERT_GE(stoppedChild, 0);
    // Its worker gave up at its first check: the node keeps its rows, unfinished.
    EXPECT_EQ(Derevo[stoppedChild].status.load(), kNodeTaken);
    EXPECT_FALSE(Derevo[stoppedChild].data.empty());
    EXPECT_FALSE(Logged(kFinishedHead + Format("%d", {stoppedChild}), 0));
    EXPECT_TRUE(Logged("** Конец потоковой обработки узла " + Format("%d", {stoppedChild}), 0));
}

TEST_F(WorkerThreadsTest, WorkerFailureEndsTheWaitInsteadOfHangingIt) {
    NoisyTable(12345);
    std::int32_t failedChild = -1;
    // A class out of range in a row only the first handed-off child holds:
    // its worker fails while filling the child's values, which it reads from
    // the table when no sorted columns hold them.
    BuildTuning.SortedColumnsShare = 0;
    onHandOff_ = [&](int ordinal, std::int32_t child) {
        if (ordinal != 1) return;
        failedChild = child;
        const std::int32_t row = Derevo[child].data.front().idx;
        BigData->MainArr[static_cast<std::size_t>(row)][BigData->ColLearn + 1] = 300;
    };
    EXPECT_EQ(Build(), TWaitResult::Failed);
    EXPECT_EQ(CreateCalcThread().Count(), 0);
    ASSERT_GE(failedChild, 0);
    EXPECT_TRUE(BuildFailed.load());
    const std::string failure = BuildFailureText();
    EXPECT_NE(failure.find("Class 300"), std::string::npos) << failure;
    EXPECT_TRUE(Logged("Что-то очень не так в потоке Calc " + failure, 3));
    EXPECT_EQ(Derevo[failedChild].status.load(), kNodeTaken);
    EXPECT_FALSE(Logged("** Конец потоковой обработки узла " + Format("%d", {failedChild}), 0));
}

TEST_F(WorkerThreadsTest, WorkerGivenNoNodeOfTheStoreFails) {
    NoisyTable(12345);
    for (std::int64_t index : {std::int64_t{-1}, static_cast<std::int64_t>(Derevo.size())}) {
        SCOPED_TRACE(index);
        Restart();
        CreateCalcThread().Execute(index);
        WaitForWorkers();
        const std::string expected = "TreeNum=" + Format("%d", {index});
        EXPECT_TRUE(Logged("Начало потоковой обработки узла " + Format("%d", {index}), 1));
        EXPECT_TRUE(Logged("Что-то очень не так в потоке Calc " + expected, 3));
        EXPECT_TRUE(BuildFailed.load());
        EXPECT_EQ(BuildFailureText(), expected);
    }
}

TEST_F(WorkerThreadsTest, WaitLogsUnfinishedNodesUntilDoneStoppedOrFailed) {
    struct Case {
        const char* name;
        std::function<void()> act;
        TWaitResult result;
    };
    const Case cases[] = {
        {"nodes finish",
         [] {
             Derevo[3].status = kNodeFinished;
             Derevo[8].status = kNodeFinished;
         },
         TWaitResult::Finished},
        {"stop", [] { StopBuild = true; }, TWaitResult::Stopped},
        {"failure", [] { MarkBuildFailed("boom"); }, TWaitResult::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        StopBuild = false;
        for (std::int32_t node : {8, 3}) {
            Derevo[node].status = kNodeTaken;
            InitNodeRows(node, 0, node == 3 ? 1 : 4);
        }
        // Acts as the wait reports the first unfinished node, before its pause.
        // A waiting build thread grows no nodes: no worker runs, so none does.
        std::once_flag acted;
        int growingWhileWaiting = -1;
        auto callback = LogCallback;
        LogCallback = [&](const std::string& text, int level) {
            callback(text, level);
            if (text.find("Узел 3 не завершен") != std::string::npos) {
                std::call_once(acted, [&] {
                    growingWhileWaiting = ThreadsGrowingNodes();
                    c.act();
                });
            }
        };
        EXPECT_EQ(ThreadsGrowingNodes(), 1);
        EXPECT_EQ(WaitForAllNodes(), c.result);
        LogCallback = callback;
        EXPECT_EQ(MessagesAt(0), std::vector<std::string>{"Узел 3 не завершен, Данных 2"});
        EXPECT_EQ(growingWhileWaiting, 0);
        EXPECT_EQ(ThreadsGrowingNodes(), 1);
    }
}

// A node that stays taken longer than the wait once paused for it is logged
// once: the wait sleeps until the node's finish wakes it, however long that
// takes, instead of looking again at set times.
TEST_F(WorkerThreadsTest, WaitLogsAnUnfinishedNodeOnceAndSleepsUntilItFinishes) {
    Derevo[3].status = kNodeTaken;
    InitNodeRows(3, 0, 1);
    std::thread finisher;
    auto callback = LogCallback;
    LogCallback = [&](const std::string& text, int level) {
        callback(text, level);
        if (text.find("Узел 3 не завершен") == std::string::npos || finisher.joinable()) return;
        finisher = std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            Derevo[3].status = kNodeFinished;
            SignalBuildProgress();
        });
    };
    EXPECT_EQ(WaitForAllNodes(), TWaitResult::Finished);
    LogCallback = callback;
    finisher.join();
    EXPECT_EQ(MessagesAt(0), std::vector<std::string>{"Узел 3 не завершен, Данных 2"});
}

// A stop reaches the sleeping wait through the worker that gives up its node
// on it: the worker's end wakes the wait.
TEST_F(WorkerThreadsTest, StoppedWorkerEndsTheWaitAtOnce) {
    NoisyTable(12345);
    Derevo[5].status = kNodeTaken;
    InitNodeRows(5, 0, BigData->MaxIdx);
    std::atomic<bool> waiting{false};
    auto callback = LogCallback;
    LogCallback = [&](const std::string& text, int level) {
        callback(text, level);
        if (text.find("Узел 5 не завершен") != std::string::npos) waiting = true;
    };
    // The worker stops the build once the wait sleeps, then leaves its node
    // taken, as a worker abandoning its node does.
    HandOffToWorker(5, [](std::int32_t) {
        while (!StopBuild.load()) std::this_thread::yield();
    });
    std::thread stopper([&] {
        while (!waiting.load()) std::this_thread::yield();
        StopBuild = true;
    });
    EXPECT_EQ(WaitForAllNodes(), TWaitResult::Stopped);
    stopper.join();
    LogCallback = callback;
    EXPECT_EQ(Derevo[5].status.load(), kNodeTaken);
    EXPECT_EQ(CreateCalcThread().Count(), 0);
}

}  // namespace
}  // namespace zelvan
