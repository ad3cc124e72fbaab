// Times one whole build the way the unattended run does it: the load step,
// then the build step and the build thread's sequence (root, children and
// workers, folding, export, result file). Reports the load and build times,
// the size of the exported tree and the peak resident memory.
//
//   zelvan_build_bench FILE.csv [--dat] [--one-thread-candidates] [--no-worker-threads] [--cached]
//                      [--sorted-share=S] [KEY=VALUE ...]
//
// KEY=VALUE rows go into the parameter list on top of its initial rows and
// are applied as the parameter page would; --dat loads through the binary
// twin (made first when missing or older); --one-thread-candidates makes
// every node evaluate its candidates on its own thread, and
// --no-worker-threads builds every node on the build thread, for comparison;
// --sorted-share=S lets the sorted columns of subtrees take S times the
// table's values and the 20 MB allowance at once (0 keeps none); --cached loads as the "Cached" option does
// (row signatures, then FILE.cache when it exists), timing those two steps apart, and the finish step writes
// FILE.cache, so a second run builds with the first run's cache. "TreeResult.pas" and one backup of it are
// written in the current directory.

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/BuildRun.h"
#include "app/ParamList.h"
#include "app/Settings.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "data/SplitResultCache.h"
#include "tree/BuildTuning.h"
#include "tree/TreeStore.h"

using namespace zelvan;

namespace {

double PeakRssMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Resident memory now, from /proc/self/statm.
double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct TTreeSize {
    std::int64_t splits = 0;  // split nodes written by the export
    std::int64_t leaves = 0;
    std::int64_t depth = 0;  // split nodes on the longest path
};

// The tree as the export sees it: what is reachable from the root after
// folding.
TTreeSize MeasureTree() {
    TTreeSize size;
    struct TVisit {
        std::int32_t node;
        std::int64_t depth;
    };
    std::vector<TVisit> todo{{0, 1}};
    while (!todo.empty()) {
        const TVisit v = todo.back();
        todo.pop_back();
        const TRecUzelDereva& node = Derevo[static_cast<std::size_t>(v.node)];
        ++size.splits;
        size.depth = std::max(size.depth, v.depth);
        for (const std::int32_t child : {node.IdxLess, node.IdxGreat}) {
            if (child > 0) {
                todo.push_back({child, v.depth + 1});
            } else {
                ++size.leaves;
            }
        }
    }
    return size;
}

// The build thread's part runs on a thread with a large stack, as in the
// program: node processing recurses once per tree level.
void RunBuildThread(TBuildRun& run) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, std::size_t{64} << 20);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        static_cast<TBuildRun*>(arg)->Execute();
        return nullptr;
    };
    const int rc = pthread_create(&thread, &attr, body, &run);
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("cannot start the build thread");
    pthread_join(thread, nullptr);
}

std::int64_t FinishedNodes() {
    std::int64_t count = 0;
    for (std::size_t i = 0; i < Derevo.size(); ++i) count += Derevo[i].status.load() == kNodeFinished;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: zelvan_build_bench FILE.csv [--dat] [--one-thread-candidates] "
                     "[--no-worker-threads] [--cached] [--sorted-share=S] [KEY=VALUE ...]\n";
        return 2;
    }
    // Per-node messages stay out of the measurement; warnings and errors
    // still show.
    LewelLog2File = 100;
    LogCallback = [](const std::string& text, int level) {
        if (level >= 4) std::cerr << text << '\n';
    };
    OutputFileBackupCount = 1;

    TBuildRun run;
    run.Load.csvPath = argv[1];
    bool cached = false;
    TParamList params = InitialParamList();
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t eq = arg.find('=');
        if (arg == "--dat") {
            run.Load.useDat = true;
        } else if (arg == "--cached") {
            cached = true;
        } else if (arg == "--one-thread-candidates") {
            BuildTuning.ParallelCandidates = false;
        } else if (arg == "--no-worker-threads") {
            BuildTuning.WorkerHandOffRows = std::numeric_limits<std::int32_t>::max();
        } else if (arg.rfind("--sorted-share=", 0) == 0) {
            BuildTuning.SortedColumnsShare = std::stod(arg.substr(eq + 1));
        } else if (eq != std::string::npos && eq > 0) {
            params.SetValue(arg.substr(0, eq), arg.substr(eq + 1));
        } else {
            std::cerr << "zelvan_build_bench: not KEY=VALUE: " << arg << '\n';
            return 2;
        }
    }
    ApplyParams(params);

    try {
        const auto loadStart = std::chrono::steady_clock::now();
        if (!run.LoadStep()) return 1;
        const double loadSeconds = SecondsSince(loadStart);
        const double loadPeak = PeakRssMegabytes();
        std::string cacheLine;
        if (cached) {
            // The two steps the load step adds with "Cached", in its order.
            const double before = ResidentMegabytes();
            const auto hashStart = std::chrono::steady_clock::now();
            BigData->BuildHashs();
            const double hashSeconds = SecondsSince(hashStart);
            const double added = ResidentMegabytes() - before;
            const auto readStart = std::chrono::steady_clock::now();
            LoadSaveCache(CacheFileName(run.Load.csvPath), false);
            const double readSeconds = SecondsSince(readStart);
            cacheLine = Format(
                "  signatures (%d words a row) %.3f s, resident +%.2f MB (%.2f bytes a row); "
                "cache read %.3f s, %d entries\n",
                {static_cast<std::int64_t>(BigData->Hashs.Size()), hashSeconds, added,
                 added * 1024.0 * 1024.0 / static_cast<double>(BigData->MainArr.size()), readSeconds,
                 static_cast<std::int64_t>(CachedRecs.size())});
        }

        const auto buildStart = std::chrono::steady_clock::now();
        run.BuildStep();
        run.Begin();
        RunBuildThread(run);
        run.Finish();
        const double buildSeconds = SecondsSince(buildStart);
        if (!run.ResultWritten) {
            std::cerr << "zelvan_build_bench: no result was written\n";
            return 1;
        }

        const TTreeSize tree = MeasureTree();
        const TSortedColumnsFigures sorted = SortedColumnsFigures();
        std::string list = params.Text();
        for (std::size_t pos; (pos = list.find("\r\n")) != std::string::npos;) list.replace(pos, 2, " ");
        std::cout << Format("%s (%s): rows %d, columns %d\n",
                            {run.Load.csvPath, std::string(run.Load.useDat ? "DAT" : "CSV"),
                             static_cast<std::int64_t>(BigData->MaxIdx) + 1,
                             static_cast<std::int64_t>(BigData->ColLearn) + 1})
                  << "  parameters: " << list << '\n'
                  << Format("  load %.2f s, peak RSS %.1f MB\n", {loadSeconds, loadPeak}) << cacheLine
                  << Format("  build %.2f s, peak RSS %.1f MB\n", {buildSeconds, PeakRssMegabytes()})
                  << Format("  tree: %d split nodes, %d leaves, depth %d; %d nodes built before folding\n",
                            {tree.splits, tree.leaves, tree.depth, FinishedNodes()})
                  << Format("  sorted columns of subtrees: %d made, at most %.1f MB at once\n",
                            {static_cast<std::int64_t>(sorted.made),
                             static_cast<double>(sorted.peakBytes) / (1024.0 * 1024.0)})
                  << Format("  training rows classified correctly: %d of %d (%.4f)\n",
                            {static_cast<std::int64_t>(GoodCountTotal.load()),
                             static_cast<std::int64_t>(BigData->MainArr.size()),
                             static_cast<double>(GoodCountTotal.load()) /
                                 static_cast<double>(BigData->MainArr.size())});
        if (cached)
            std::cout << Format("  cache entries after the build: %d\n",
                                {static_cast<std::int64_t>(CachedRecs.size())});
    } catch (const std::exception& error) {
        std::cerr << "zelvan_build_bench: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
