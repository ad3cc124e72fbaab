/*
 * Runs one build from the command line: reads and applies the settings, loads the data, builds the
 * tree on a separate thread, saves the settings and prints the result text. RunUnattended installs
 * no signal handlers itself; it reads the flag they set, so its caller must keep a TStopSignals
 * alive for a stop to be noticed. The handler also sets StopBuild, which is how a running build
 * learns of the stop.
 */
#include "app/Unattended.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <iostream>
#include <thread>

#include "app/AppSettings.h"
#include "app/BuildRun.h"
#include "app/CommandLine.h"
#include "base/ThreadComponent.h"
#include "base/funcU.h"
#include "tree/TreeStore.h"
#include "tree/WorkerThreads.h"

namespace zelvan {

namespace {

// Written by the signal handler, so it must be a lock-free atomic.
std::atomic<bool> StopSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int signalNumber) {
    // The exchange sets the flag and reads its old value in one step, so of two signals arriving
    // together just one takes the first-signal path. SIGINT followed by SIGTERM counts as two.
    if (StopSignalled.exchange(true)) {
        // Asked twice: end now, with the signal's own status.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
        // A signal is blocked while its own handler runs, so the raised one stays pending and
        // takes effect once this returns.
        return;
    }
    StopBuild.store(true);
}

}  // namespace

TStopSignals::TStopSignals() {
    // Cleared before the handlers go in; the other order could erase a signal that had just
    // arrived.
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

// Returns 0 when a result was written and no stop came, 2 when the arguments ask for no automatic
// start, and 1 otherwise.
int RunUnattended(const std::vector<std::string>& arguments, const std::string& settingsFile,
                  std::ostream& resultOut) {
    TAppSettings settings;
    try {
        settings.Exchange(settingsFile, false);
    } catch (const std::exception& error) {
        WriteLog(std::string("Error: ") + error.what(), 5);
    }
    // Runs even when reading failed, so the build's globals come from whatever the list then
    // holds.
    ApplyParams(settings.ValLst1);
    OnDobavkaPravilnih = DobavkaPravilnih;
    WriteLog("Программа стартовала [" + VersionText + "]", 1);

    const TCommandLine command = ParseCmdLine(arguments);
    if (!command.autoStart) {
        std::cerr << "usage: ZelvanTreeBuild -autostart FILE.csv\n";
        // Leaves before saveSettings exists, so a wrong call does not rewrite the settings file.
        return 2;
    }
    // The given path replaces the stored one and is saved with the settings; without it the stored
    // file is built.
    if (!command.csvPath.empty()) settings.FileName = command.csvPath;

    // Closing saves the settings whatever became of the build.
    auto saveSettings = [&settings, &settingsFile] {
        try {
            settings.Exchange(settingsFile, true);
        } catch (const std::exception& error) {
            WriteLog(std::string("Error: ") + error.what(), 4);
        }
    };

    TBuildRun run;
    run.Load = {settings.FileName, settings.UseFastDat, settings.TestSize};
    run.autoStart = true;
    try {
        run.BuildStep();
    } catch (const std::exception& error) {
        WriteLog(std::string("Error: ") + error.what(), 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5000));
        saveSettings();
        return 1;
    }
    if (TStopSignals::Received()) {
        saveSettings();
        return 1;
    }

    // The callbacks hold run by reference, so run is declared first and outlives the thread
    // object.
    TThreadComponent jvThread1("jvThread1", {.stackSize = kBuildThreadStack, .belowNormal = true});
    jvThread1.OnBegin = [&run](TThreadComponent::TParam) {
        run.Begin();
        // Starting clears the stop request; one that came during loading stands.
        if (TStopSignals::Received()) StopBuild = true;
    };
    jvThread1.OnExecute = [&run](TThreadComponent::TParam) { run.Execute(); };
    // Failures after the tree is complete (folding, export, test rows).
    jvThread1.OnException = [](const std::exception& error) { WriteLog(error.what(), 5); };
    CreateCalcThread();
    try {
        jvThread1.Execute(0);
    } catch (const std::exception& error) {
        WriteLog(std::string("Error: ") + error.what(), 5);
        saveSettings();
        return 1;
    }
    // Finish and the result text below depend on what the thread leaves in run, so it must have
    // ended first.
    jvThread1.WaitFor();
    run.Finish();

    saveSettings();
    // A signal that comes after the result was written still gives status 1 and prints nothing.
    const bool written = run.ResultWritten && !TStopSignals::Received();
    if (written) resultOut << run.pas_text << '\n';
    return written ? 0 : 1;
}

}  // namespace zelvan
