#pragma once

// The window's run states, without the window. It owns what runs (the
// phase), who asked for it (the mode), whether a stop was asked for, and
// whether "Применить" waits for the run to end; one transition function takes
// a state and an event to the next state and the actions the window carries
// out. The window feeds it every button, thread end and close request and
// does what comes back; it decides nothing about runs itself.

#include <initializer_list>
#include <vector>

namespace zelvan {

enum class TRunPhase {
    Idle,
    // The load button's load runs on its thread.
    Loading,
    // A build was asked for and its thread has not started: its table loads,
    // or the factory's build waits in the event queue.
    LoadingToBuild,
    // The build thread runs.
    Building,
    // The build thread has ended and its finish step runs.
    Finishing,
    // The window closes: the settings are saved, and once the thread it
    // interrupted has ended, the tables are freed.
    Closing,
};

enum class TRunMode {
    Interactive,
    // The command line's "autostart": the window closes after its build.
    Unattended,
    // The parameter factory runs its attempts.
    Factory,
};

enum class TRunEventKind {
    Autostart,     // the command line asked for an unattended run
    LoadClicked,   // "Загрузка"
    BuildClicked,  // "Построение", or the autostart timer
    // The factory asks for its next attempt's build, and that build comes up
    // in the event queue.
    FactoryBuild,
    BuildDue,
    // The table the build names is in memory already: no load.
    TableReady,
    LoadEnded,     // the load thread has ended; Failed: with an error
    StartFailed,   // a thread did not start, or the build step refused
    BuildEnded,    // the build thread has ended
    FinishDone,    // its finish step has run
    StopClicked,   // "Стоп"
    ApplyClicked,  // "Применить"
    FactoryStarted,
    FactoryEnded,
    // A request to close the window, and one that need not ask (or was answered OK).
    CloseRequested,
    CloseConfirmed,
};

struct TRunEvent {
    TRunEventKind Kind;
    // For a thread's end: the stop flag as the thread left it.
    bool Stopped = false;
    // For LoadEnded: the load raised an error.
    bool Failed = false;
};

enum class TRunAction {
    ClearStop,    // StopBuild false: a stop of an earlier run does not reach this one
    RequestStop,  // StopBuild true: every build thread ends at its next check
    // The load button's load starts on its thread, page 1 and the parameter
    // page disabled.
    StartLoad,
    // The build step: the memo cleared and the run's options taken; the table
    // loads on its thread, or TableReady follows.
    StartBuild,
    // The factory's build step is posted behind the events waiting.
    QueueBuild,
    // The build thread starts with page 1 disabled.
    StartBuildThread,
    // The load thread joined, page 1 and the parameter page enabled, the
    // front page cleared (its trees were measured on the rows before).
    LoadDone,
    // The build thread joined, page 1 enabled, the front page shows the build.
    BuildDone,
    // Page 1 and the parameter page enabled after a start that failed.
    EnablePages,
    // The finish step of a finished build: the result shown, the caches saved.
    ShowResult,
    // The factory's attempt joins the front page.
    RecordAttempt,
    LogStopped,     // "Построение остановлено"
    NotifyFactory,  // the factory judges its attempt and goes on
    ApplyParams,    // the editor's list applied
    SayApplyLater,  // "Параметры применятся к следующему построению"
    // A run did not start, or a load failed: the reason in a box, or logged
    // at level 5 (with "Error: " before it unattended).
    ShowError,
    LogReason,
    LogError,
    // Unattended: the window closes 5 s after the error, or at once after its build.
    CloseLater,
    CloseWindow,
    // Closing: the question while a run goes on, the settings saved, the
    // event loop run until the interrupted thread has ended and then left,
    // the tables freed, and the close accepted or refused.
    AskToClose,
    SaveSettings,
    AwaitRun,
    EndAwait,
    FreeTables,
    AcceptClose,
    IgnoreClose,
};

struct TRunState {
    TRunPhase Phase = TRunPhase::Idle;
    TRunMode Mode = TRunMode::Interactive;
    // "Стоп" or closing asked the run to end; cleared when a run is started.
    bool StopRequested = false;
    // "Применить" came while a run went on: the list applies once it has ended.
    bool ParamsPending = false;
    // The factory's build waits in the event queue (phase LoadingToBuild).
    bool BuildQueued = false;
    // While closing: the phase whose thread has not ended yet; Idle when none runs.
    TRunPhase Awaited = TRunPhase::Idle;

    bool operator==(const TRunState&) const = default;
};

struct TRunStep {
    TRunState State;
    std::vector<TRunAction> Actions;

    // Appends the actions in order.
    void Add(std::initializer_list<TRunAction> actions) {
        for (const TRunAction action : actions) Actions.push_back(action);
    }
};

// The one transition: what `event` makes of `state`, and what the window does.
// An event that means nothing in the state leaves it as it is, with no action.
TRunStep RunTransition(const TRunState& state, const TRunEvent& event);

// "Стоп" can end something: a build asked for or running, or a factory run.
bool StopAllowed(const TRunState& state);
// A load runs on its thread, or its end is not handled yet.
bool LoadRuns(const TRunState& state);
// A build was asked for and its finish step has not run yet.
bool BuildAsked(const TRunState& state);

// The state and its transitions, for the window.
class TRunController {
public:
    const TRunState& State() const { return state_; }
    TRunPhase Phase() const { return state_.Phase; }
    // Moves to the event's state; returns what the window must do, in order.
    std::vector<TRunAction> Feed(const TRunEvent& event);

private:
    TRunState state_;
};

}  // namespace zelvan
