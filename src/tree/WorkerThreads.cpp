#include "tree/WorkerThreads.h"

#include <chrono>
#include <condition_variable>
#include <thread>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "tree/TreeStore.h"

namespace zelvan {

namespace {

// The first failure of the running build.
std::mutex FailureMutex;
std::string FailureText;

// Finished nodes and failed threads notify the build thread's pause.
std::mutex ProgressMutex;
std::condition_variable Progress;

// Set while the build thread waits for the workers rather than grows nodes.
std::atomic<bool> BuildThreadWaits{false};

std::string IndexText(std::int64_t index) { return Format("%d", {index}); }

// Where the latest look found an unfinished node; guarded by ProgressMutex.
// It mostly still is unfinished, so a tree of many thousand nodes is not
// scanned whole each time one of them finishes.
std::size_t UnfinishedSeen = 0;

bool AnyNodeUnfinished() {
    const std::size_t count = Derevo.size();
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = (UnfinishedSeen + k) % count;
        if (Derevo[i].status.load() == kNodeTaken) {
            UnfinishedSeen = i;
            return true;
        }
    }
    return false;
}

// Sleeps until no node is taken or the build is stopping. Every finished
// node, failed thread and ended worker wakes it to count again; a stop
// reaches it through the workers, which end at their next check.
void WaitWhileNodesTaken() {
    std::unique_lock<std::mutex> lock(ProgressMutex);
    Progress.wait(lock, [] { return BuildStopping() || !AnyNodeUnfinished(); });
}

}  // namespace

void Tthrd::jvThreadCalcExecute(std::int64_t index) {
    WriteLog("Начало потоковой обработки узла " + IndexText(index), 1);
    if (index < 0 || index >= static_cast<std::int64_t>(Derevo.size())) {
        throw EArgumentError("TreeNum=" + IndexText(index));
    }
    const TNodeProcessor process = ProcessNode.load();
    if (process == nullptr) throw EArgumentError("TreeNum=" + IndexText(index) + " was not handed off");
    process(static_cast<std::int32_t>(index));
    // A worker that gave up its node on a stop leaves it taken: the wait for
    // all nodes learns of the stop here.
    SignalBuildProgress();
    WriteLog("** Конец потоковой обработки узла " + IndexText(index), 0);
}

void Tthrd::jvThreadCalcException(const std::exception& error) {
    WriteLog(std::string("Что-то очень не так в потоке Calc ") + error.what(), 3);
    MarkBuildFailed(error.what());
}

TThreadComponent& CreateCalcThread() {
    static std::once_flag created;
    std::call_once(created, [] {
        CalcThreadHandlers = std::make_unique<Tthrd>();
        jvThreadCalc1 = std::make_unique<TThreadComponent>(
            "jvThreadCalc1", TThreadOptions{.stackSize = kBuildThreadStack, .belowNormal = true});
        Tthrd* handlers = CalcThreadHandlers.get();
        jvThreadCalc1->OnExecute = [handlers](TThreadComponent::TParam index) {
            handlers->jvThreadCalcExecute(index);
        };
        jvThreadCalc1->OnException = [handlers](const std::exception& error) {
            handlers->jvThreadCalcException(error);
        };
    });
    return *jvThreadCalc1;
}

void HandOffToWorker(std::int32_t child, TNodeProcessor process) {
    WriteLog("] Запуск потока для " + IndexText(child), 0);
    try {
        TThreadComponent& workers = CreateCalcThread();
        CalcThreadHandlers->ProcessNode.store(process);
        workers.Execute(child);
    } catch (const EThreadError& error) {
        WriteLog(std::string(error.what()) + "; node " + IndexText(child) + " is processed on this thread",
                 4);
        process(child);
        return;
    }
    // The child's thread gets going before this one competes with it again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void MarkBuildFailed(const std::string& message) {
    {
        std::lock_guard<std::mutex> lock(FailureMutex);
        if (!BuildFailed.load()) FailureText = message;
        BuildFailed.store(true);
    }
    SignalBuildProgress();
}

std::string BuildFailureText() {
    std::lock_guard<std::mutex> lock(FailureMutex);
    return FailureText;
}

void ResetBuildFailure() {
    std::lock_guard<std::mutex> lock(FailureMutex);
    FailureText.clear();
    BuildFailed.store(false);
}

void SignalBuildProgress() {
    // Taking the lock orders this call after a pause that has just checked
    // its condition, so the notification cannot fall between check and wait.
    { std::lock_guard<std::mutex> lock(ProgressMutex); }
    Progress.notify_all();
}

TWaitResult WaitForAllNodes() {
    struct TWaiting {
        TWaiting() { BuildThreadWaits.store(true); }
        ~TWaiting() { BuildThreadWaits.store(false); }
    } waiting;
    TWaitResult result = TWaitResult::Finished;
    for (;;) {
        if (StopBuild.load()) {
            result = TWaitResult::Stopped;
            break;
        }
        if (BuildFailed.load()) {
            result = TWaitResult::Failed;
            break;
        }
        bool unfinished = false;
        for (std::size_t i = 0; i < Derevo.size() && !BuildStopping(); ++i) {
            const TRecUzelDereva& node = Derevo[i];
            if (node.status.load() != kNodeTaken) continue;
            unfinished = true;
            WriteLog(Format("Узел %d не завершен, Данных %d",
                            {static_cast<std::int64_t>(i), std::int64_t{node.RowCount.load()}}),
                     0);
        }
        if (!unfinished && !BuildStopping()) break;
        WaitWhileNodesTaken();
    }
    // Abandoning workers end at their next check; finishing ones have only
    // their last log line left.
    WaitForWorkers();
    if (result == TWaitResult::Finished && BuildFailed.load()) result = TWaitResult::Failed;
    return result;
}

void WaitForWorkers() { CreateCalcThread().WaitFor(); }

int ThreadsGrowingNodes() { return CreateCalcThread().Count() + (BuildThreadWaits.load() ? 0 : 1); }

}  // namespace zelvan
