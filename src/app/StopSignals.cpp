#include "app/StopSignals.h"

#include <atomic>

#include "tree/TreeStore.h"

namespace zelvan {

namespace {

// Written by the signal handler, so it must be a lock-free atomic.
std::atomic<bool> StopSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int signalNumber) {
    if (StopSignalled.exchange(true)) {
        // Asked twice: end now, with the signal's own status.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
        return;
    }
    StopBuild.store(true);
}

}  // namespace

TStopSignals::TStopSignals() {
    StopSignalled.store(false);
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
}

bool TStopSignals::Received() { return StopSignalled.load(); }

}  // namespace zelvan
