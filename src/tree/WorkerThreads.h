#pragma once

// Worker threads of a build. A less child of many rows is handed to a thread
// of its own, so large subtrees grow in parallel while the handing thread
// goes on with the greater side. Also here: the record of a failed thread
// and the build thread's wait for every node.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "base/ThreadComponent.h"

namespace zelvan {

// Stack of the build thread and of every worker: node processing recurses
// once per tree level below the thread's first node, about 1.3 KB a level,
// and a tree of the store's 15000 nodes can be that deep.
inline constexpr std::size_t kBuildThreadStack = std::size_t{64} << 20;

// What a worker does with the node handed to it and its subtree; node
// processing supplies it with the hand-off.
using TNodeProcessor = void (*)(std::int32_t node);

// The handlers of the worker threads.
class Tthrd {
public:
    // The worker's body: processes the node handed to it. Raises "TreeNum="
    // with the index when it names no node of Derevo.
    void jvThreadCalcExecute(std::int64_t index);
    // A worker failed: logs it and marks the build failed, which ends the
    // other threads and the build thread's wait.
    void jvThreadCalcException(const std::exception& error);

    // Set by every hand-off, always to the same processor.
    std::atomic<TNodeProcessor> ProcessNode{nullptr};
};

inline std::unique_ptr<Tthrd> CalcThreadHandlers;
// Starts one worker thread per handed-off node, without limit; each runs one
// step below normal priority and ends by itself.
inline std::unique_ptr<TThreadComponent> jvThreadCalc1;

// Creates CalcThreadHandlers and jvThreadCalc1 unless they exist, and
// returns the component. Safe to call from any thread.
TThreadComponent& CreateCalcThread();

// Hands the node, whose rows and parent are already set, to a new worker
// thread that runs `process` on it, then pauses for a millisecond. Should
// the system refuse a thread, the node is processed here instead.
void HandOffToWorker(std::int32_t child, TNodeProcessor process);

// Marks the build failed (BuildFailed) and keeps the first message.
void MarkBuildFailed(const std::string& message);
// The message of the first failure since the last reset.
std::string BuildFailureText();
// Clears BuildFailed and its message, before a build.
void ResetBuildFailure();

// Wakes the wait for all nodes to look again: a node has finished, a thread
// has failed or a worker has ended.
void SignalBuildProgress();

enum class TWaitResult { Finished, Stopped, Failed };

// The build thread's wait for all nodes. A pass over the store logs every
// unfinished node ("Узел %d не завершен, Данных %d", level 0); then the wait
// sleeps until no node is taken or the build is stopping, counting the taken
// nodes again at each signal of progress rather than at set times. Returns
// when a pass finds no unfinished node, on a stop request, or when a thread
// has failed, always after every worker has ended.
TWaitResult WaitForAllNodes();

// Blocks until every worker thread has ended.
void WaitForWorkers();

// The threads that grow nodes now: every worker, and the build thread until
// it waits for them in WaitForAllNodes.
int ThreadsGrowingNodes();

}  // namespace zelvan
