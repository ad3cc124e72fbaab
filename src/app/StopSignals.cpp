#include "app/StopSignals.h"

#include <unistd.h>

#include <atomic>

#include "tree/TreeStore.h"

namespace zelvan {

namespace {

// Read and written by the signal handler, so they must be lock-free atomics.
std::atomic<bool> StopSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// The status a first signal ends the program with; -1 while it asks for a stop.
std::atomic<int> SignalEndStatus{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signalNumber) {
    // Nothing started yet: nothing is lost by ending here.
    if (const int status = SignalEndStatus.load(); status >= 0) ::_exit(status);
    if (StopSignalled.exchange(true)) {
        // Asked twice: end now, with the signal's own status.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
        return;
    }
    StopBuild.store(true);
}

}  // namespace

TStopSignals::TStopSignals(std::optional<int> endStatus) {
    StopSignalled.store(false);
    SignalEndStatus.store(endStatus.value_or(-1));
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep file reads and waits of the other threads intact.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &oldInt_);
    ::sigaction(SIGTERM, &action, &oldTerm_);
}

TStopSignals::~TStopSignals() {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
    SignalEndStatus.store(-1);
}

void TStopSignals::StopBuildsFromNow() { SignalEndStatus.store(-1); }

bool TStopSignals::Received() { return StopSignalled.load(); }

}  // namespace zelvan
