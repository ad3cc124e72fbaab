#include "app/StopSignals.h"

#include <unistd.h>

#include <atomic>

#include "tree/TreeStore.h"

namespace zelvan {

namespace {

// Written by the signal handler, so they must be lock-free atomics.
std::atomic<bool> StopSignalled{false};
std::atomic<bool> SignalEndsAtOnce{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int signalNumber) {
    // Nothing started yet: nothing is lost by ending here.
    if (SignalEndsAtOnce.load()) ::_exit(1);
    if (StopSignalled.exchange(true)) {
        // Asked twice: end now, with the signal's own status.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
        return;
    }
    StopBuild.store(true);
}

}  // namespace

TStopSignals::TStopSignals(bool endsAtOnce) {
    StopSignalled.store(false);
    SignalEndsAtOnce.store(endsAtOnce);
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
    SignalEndsAtOnce.store(false);
}

void TStopSignals::StopBuildsFromNow() { SignalEndsAtOnce.store(false); }

bool TStopSignals::Received() { return StopSignalled.load(); }

}  // namespace zelvan
