#pragma once

// The run without a window: ZelvanTreeBuild -autostart FILE.csv loads the
// table, builds the tree, writes "TreeResult.pas" in the current directory
// and ends.

#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

namespace zelvan {

// While it lives, SIGINT and SIGTERM ask a running build to stop, as closing
// the window does: every build thread ends at its next check and no result
// is written. A second signal ends the program at once. The previous
// handling comes back when it is destroyed.
class TStopSignals {
public:
    TStopSignals();
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // Whether a stop signal has arrived since the handlers were installed.
    static bool Received();

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// Reads the settings from settingsFile, loads the CSV named in `arguments`
// (those after the program name), builds, writes the result, and saves the
// settings. The written result also goes to resultOut. Returns the exit
// status: 0 when "TreeResult.pas" was written, 1 when it was not (no table, a
// failed or a stopped build), 2 without the "autostart" switch.
int RunUnattended(const std::vector<std::string>& arguments, const std::string& settingsFile,
                  std::ostream& resultOut);

}  // namespace zelvan
