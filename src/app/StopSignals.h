#pragma once

#include <signal.h>

#include <optional>

namespace zelvan {

// While it lives, SIGINT and SIGTERM ask a running build to stop, as closing
// the window does: every build thread ends at its next check and no result
// is written. A second signal ends the program at once. The previous
// handling comes back when it is destroyed.
class TStopSignals {
public:
    // With an end status, until StopBuildsFromNow, a first signal ends the
    // program at once with that status: before anything has started there
    // is nothing to stop, and a call restarted after the signal (opening a
    // FIFO nobody writes) would keep it waiting.
    explicit TStopSignals(std::optional<int> endStatus = std::nullopt);
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // From now on a first signal asks the build to stop.
    void StopBuildsFromNow();

    // Whether a stop signal has arrived since the handlers were installed.
    static bool Received();

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

}  // namespace zelvan
