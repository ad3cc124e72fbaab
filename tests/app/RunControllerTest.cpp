// The window's run states: each row is a state, an event, and the state and
// actions that must follow.

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "app/RunController.h"

namespace zelvan {
namespace {

using A = TRunAction;
using E = TRunEventKind;
using M = TRunMode;
using P = TRunPhase;

// Rows fill this struct with designated initialisers, so a field left out of `to` is expected to
// hold its default; it does not mean "don't care". The row "a build clears an old stop" names only
// Phase in `to`, and so fails if StopRequested is still true after the click.
struct TCase {
    const char* name;
    TRunState from;
    // Filled by position: the kind, then a flag that is true in the rows of a stopped run, then
    // one that is true in the rows of a failed load. {E::LoadEnded, false, true} is a load that
    // failed by itself. Reordering the members of TRunEvent would change what these rows mean.
    TRunEvent event;
    TRunState to;
    // Compared as a whole vector, so the order counts: {LoadDone, ApplyParams, ShowError} does not
    // match a step that shows the error before it applies the list.
    std::vector<TRunAction> actions;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TCase. A failing row is then reported by its name instead of a dump of the struct's bytes.
void PrintTo(const TCase& c, std::ostream* os) { *os << c.name; }

// Rules the rows share: ParamsPending is cleared in the same step that gives ApplyParams. Awaited
// holds the phase that closing interrupted, until the end event of that run clears it and gives
// EndAwait. The awaited phase also picks the words: a stopped load for a build (LoadingToBuild)
// logs the stop, while one from the load button (Loading) does not. A row whose `to` equals `from`
// and whose actions are empty states that the event is ignored.
const TCase kCases[] = {
    // Loads and builds asked for.
    {"load from idle", {}, {E::LoadClicked}, {.Phase = P::Loading}, {A::StartLoad}},
    {"no second load", {.Phase = P::Loading}, {E::LoadClicked}, {.Phase = P::Loading}, {}},
    {"a build clears an old stop",
     {.StopRequested = true},
     {E::BuildClicked},
     {.Phase = P::LoadingToBuild},
     {A::ClearStop, A::StartBuild}},
    {"no build while one runs", {.Phase = P::Building}, {E::BuildClicked}, {.Phase = P::Building}, {}},
    {"a loaded table builds at once, the waiting list first",
     {.Phase = P::LoadingToBuild, .ParamsPending = true},
     {E::TableReady},
     {.Phase = P::Building},
     {A::ApplyParams, A::StartBuildThread}},

    // The end of a load.
    {"a failed load shows its error after the waiting list",
     {.Phase = P::Loading, .ParamsPending = true},
     {E::LoadEnded, false, true},
     {},
     {A::LoadDone, A::ApplyParams, A::ShowError}},
    {"a build's table is in",
     {.Phase = P::LoadingToBuild},
     {E::LoadEnded},
     {.Phase = P::Building},
     {A::LoadDone, A::StartBuildThread}},
    {"a stop during the factory's load ends the attempt",
     {.Phase = P::LoadingToBuild, .Mode = M::Factory, .StopRequested = true},
     {E::LoadEnded, true},
     {.Mode = M::Factory, .StopRequested = true},
     {A::LoadDone, A::LogStopped, A::NotifyFactory}},
    {"an unattended load that fails closes later",
     {.Phase = P::LoadingToBuild, .Mode = M::Unattended},
     {E::LoadEnded, false, true},
     {.Mode = M::Unattended},
     {A::LoadDone, A::LogError, A::CloseLater}},

    // Starts that fail, each mode in its own words.
    {"the load button's thread does not start",
     {.Phase = P::Loading},
     {E::StartFailed},
     {},
     {A::EnablePages, A::ShowError}},
    {"a refused build in a box",
     {.Phase = P::Building},
     {E::StartFailed},
     {},
     {A::EnablePages, A::ShowError}},
    {"a refused factory build is judged",
     {.Phase = P::Building, .Mode = M::Factory},
     {E::StartFailed},
     {.Mode = M::Factory},
     {A::EnablePages, A::LogReason, A::NotifyFactory}},
    {"a missing table unattended",
     {.Mode = M::Unattended},
     {E::StartFailed},
     {.Mode = M::Unattended},
     {A::EnablePages, A::LogError, A::CloseLater}},

    // The end of a build and its finish step.
    {"a finished build",
     {.Phase = P::Building},
     {E::BuildEnded},
     {.Phase = P::Finishing},
     {A::BuildDone, A::ShowResult}},
    {"a factory build joins the front",
     {.Phase = P::Building, .Mode = M::Factory},
     {E::BuildEnded},
     {.Phase = P::Finishing, .Mode = M::Factory},
     {A::BuildDone, A::ShowResult, A::RecordAttempt}},
    {"a stopped build shows nothing",
     {.Phase = P::Building},
     {E::BuildEnded, true},
     {.Phase = P::Finishing},
     {A::BuildDone, A::LogStopped}},
    {"unattended closes after its build",
     {.Phase = P::Finishing, .Mode = M::Unattended},
     {E::FinishDone},
     {.Mode = M::Unattended},
     {A::CloseWindow}},
    {"unattended stays after a stop",
     {.Phase = P::Finishing, .Mode = M::Unattended},
     {E::FinishDone, true},
     {.Mode = M::Unattended},
     {}},
    {"the factory judges, then the waiting list applies",
     {.Phase = P::Finishing, .Mode = M::Factory, .ParamsPending = true},
     {E::FinishDone},
     {.Mode = M::Factory},
     {A::NotifyFactory, A::ApplyParams}},

    // The factory's builds go through the event queue.
    {"the factory queues its build",
     {.Mode = M::Factory},
     {E::FactoryBuild},
     {.Phase = P::LoadingToBuild, .Mode = M::Factory, .BuildQueued = true},
     {A::QueueBuild}},
    {"a stop between attempts starts nothing",
     {.Mode = M::Factory, .StopRequested = true},
     {E::FactoryBuild},
     {.Mode = M::Factory, .StopRequested = true},
     {}},
    {"the queued build comes up",
     {.Phase = P::LoadingToBuild, .Mode = M::Factory, .BuildQueued = true},
     {E::BuildDue},
     {.Phase = P::LoadingToBuild, .Mode = M::Factory},
     {A::StartBuild}},
    {"a stop clicked before it came up ends the factory",
     {.Phase = P::LoadingToBuild, .Mode = M::Factory, .StopRequested = true, .BuildQueued = true},
     {E::BuildDue},
     {.Mode = M::Factory, .StopRequested = true},
     {A::NotifyFactory}},
    {"the factory clears an old stop",
     {.StopRequested = true},
     {E::FactoryStarted},
     {.Mode = M::Factory},
     {A::ClearStop}},
    {"the factory has ended", {.Mode = M::Factory}, {E::FactoryEnded}, {}, {}},
    {"autostart", {}, {E::Autostart}, {.Mode = M::Unattended}, {}},

    // "Стоп" and "Применить".
    {"stop a build",
     {.Phase = P::Building},
     {E::StopClicked},
     {.Phase = P::Building, .StopRequested = true},
     {A::RequestStop}},
    {"one stop is enough",
     {.Phase = P::Building, .StopRequested = true},
     {E::StopClicked},
     {.Phase = P::Building, .StopRequested = true},
     {}},
    {"nothing to stop", {}, {E::StopClicked}, {}, {}},
    {"stop the factory between attempts",
     {.Mode = M::Factory},
     {E::StopClicked},
     {.Mode = M::Factory, .StopRequested = true},
     {A::RequestStop}},
    {"apply at once", {}, {E::ApplyClicked}, {}, {A::ApplyParams}},
    {"apply after the build",
     {.Phase = P::Building},
     {E::ApplyClicked},
     {.Phase = P::Building, .ParamsPending = true},
     {A::SayApplyLater}},
    {"said once",
     {.Phase = P::Loading, .ParamsPending = true},
     {E::ApplyClicked},
     {.Phase = P::Loading, .ParamsPending = true},
     {}},

    // Closing.
    {"close when nothing runs",
     {},
     {E::CloseRequested},
     {.Phase = P::Closing, .StopRequested = true},
     {A::SaveSettings, A::RequestStop, A::FreeTables, A::AcceptClose}},
    {"ask while a build runs",
     {.Phase = P::Building},
     {E::CloseRequested},
     {.Phase = P::Building},
     {A::AskToClose}},
    {"ask while a build's table loads",
     {.Phase = P::LoadingToBuild},
     {E::CloseRequested},
     {.Phase = P::LoadingToBuild},
     {A::AskToClose}},
    {"closing waits for the build",
     {.Phase = P::Building, .Mode = M::Factory},
     {E::CloseConfirmed},
     {.Phase = P::Closing, .Mode = M::Factory, .StopRequested = true, .Awaited = P::Building},
     {A::SaveSettings, A::RequestStop, A::AwaitRun, A::FreeTables, A::AcceptClose}},
    {"a queued build has no thread to wait for",
     {.Phase = P::LoadingToBuild, .Mode = M::Factory, .BuildQueued = true},
     {E::CloseRequested},
     {.Phase = P::Closing, .Mode = M::Factory, .StopRequested = true, .BuildQueued = true},
     {A::SaveSettings, A::RequestStop, A::FreeTables, A::AcceptClose}},
    {"no close inside the finish step",
     {.Phase = P::Finishing},
     {E::CloseConfirmed},
     {.Phase = P::Finishing},
     {A::IgnoreClose}},
    {"the build stopped by closing",
     {.Phase = P::Closing, .Mode = M::Factory, .StopRequested = true, .Awaited = P::Building},
     {E::BuildEnded, true},
     {.Phase = P::Closing, .Mode = M::Factory, .StopRequested = true},
     {A::BuildDone, A::LogStopped, A::NotifyFactory, A::EndAwait}},
    {"the build's load ended while closing",
     {.Phase = P::Closing, .StopRequested = true, .Awaited = P::LoadingToBuild},
     {E::LoadEnded, true},
     {.Phase = P::Closing, .StopRequested = true},
     {A::LoadDone, A::LogStopped, A::EndAwait}},
    {"the load button's load ended while closing",
     {.Phase = P::Closing, .StopRequested = true, .Awaited = P::Loading},
     {E::LoadEnded, true, true},
     {.Phase = P::Closing, .StopRequested = true},
     {A::LoadDone, A::EndAwait}},
    {"a second close while waiting",
     {.Phase = P::Closing, .Awaited = P::Building},
     {E::CloseConfirmed},
     {.Phase = P::Closing, .Awaited = P::Building},
     {A::IgnoreClose}},
    {"closed already", {.Phase = P::Closing}, {E::CloseRequested}, {.Phase = P::Closing}, {A::AcceptClose}},
    {"the queued build comes up after closing",
     {.Phase = P::Closing, .Mode = M::Factory, .BuildQueued = true},
     {E::BuildDue},
     {.Phase = P::Closing, .Mode = M::Factory},
     {A::NotifyFactory}},
};

// The fixture holds nothing; it only ties the parameter type TCase to the test below and to its
// instantiation.
class RunTransitionTable : public ::testing::TestWithParam<TCase> {};

// Each row starts from its own `from`, so rows do not depend on each other or on their order.
// States that take several events to reach, such as a queued build while closing, are simply
// written down.
TEST_P(RunTransitionTable, GivesTheStateAndTheActions) {
    const TCase& c = GetParam();
    const TRunStep step = RunTransition(c.from, c.event);
    // EXPECT rather than ASSERT, so a row with a wrong state still reports its actions as well.
    EXPECT_EQ(step.State, c.to);
    EXPECT_EQ(step.Actions, c.actions);
}

// Makes one test per row, numbered from 0 in table order. A row inserted in the middle shifts the
// numbers of those after it, so a test filter written with a number may then pick another row.
INSTANTIATE_TEST_SUITE_P(Cases, RunTransitionTable, ::testing::ValuesIn(kCases));

// Once the window closes nothing starts again: no load, build, factory build
// or apply; the events that start or change runs do nothing.
TEST(RunController, NothingStartsWhileClosing) {
    // Awaited is set, so the events arrive while a run is still being waited for. LoadEnded,
    // BuildEnded and BuildDue are not in the list below because they still act while closing, as
    // their rows in the table show.
    const TRunState closing{.Phase = P::Closing, .StopRequested = true, .Awaited = P::Building};
    for (const E kind : {E::Autostart, E::LoadClicked, E::BuildClicked, E::FactoryBuild, E::TableReady,
                         E::StartFailed, E::FinishDone, E::StopClicked, E::ApplyClicked, E::FactoryStarted}) {
        const TRunStep step = RunTransition(closing, {kind});
        // The event kind is a scoped enumeration with no implicit conversion for the stream, so a
        // failure names it by its number.
        EXPECT_EQ(step.State, closing) << static_cast<int>(kind);
        EXPECT_TRUE(step.Actions.empty()) << static_cast<int>(kind);
    }
}

// The controller keeps each step's state: a build from the click to the end
// of its finish step, with "Стоп" open only while it can end something.
TEST(RunController, CarriesTheStateFromStepToStep) {
    // Walks one controller through Idle, LoadingToBuild, Building, Finishing and back to Idle.
    // Unlike the table, each expectation here depends on the events fed before it, so the lines
    // cannot be reordered.
    TRunController runs;
    EXPECT_FALSE(StopAllowed(runs.State()));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments;
    // the one-element vectors below have no comma and do without them.
    EXPECT_EQ(runs.Feed({E::BuildClicked}), (std::vector<A>{A::ClearStop, A::StartBuild}));
    EXPECT_TRUE(LoadRuns(runs.State()));
    EXPECT_TRUE(StopAllowed(runs.State()));
    EXPECT_EQ(runs.Feed({E::LoadEnded}), (std::vector<A>{A::LoadDone, A::StartBuildThread}));
    // The load is over but the build it was made for is not: LoadRuns turns false here while
    // BuildAsked stays true.
    EXPECT_FALSE(LoadRuns(runs.State()));
    EXPECT_TRUE(BuildAsked(runs.State()));
    EXPECT_EQ(runs.Feed({E::ApplyClicked}), std::vector<A>{A::SayApplyLater});
    EXPECT_EQ(runs.Feed({E::BuildEnded}), (std::vector<A>{A::BuildDone, A::ShowResult}));
    // The list asked for during the build stays pending across BuildEnded, whose step has no
    // ApplyParams, and is applied only when the finish step is done.
    EXPECT_EQ(runs.Feed({E::FinishDone}), std::vector<A>{A::ApplyParams});
    EXPECT_EQ(runs.Phase(), P::Idle);
    EXPECT_FALSE(StopAllowed(runs.State()));
    EXPECT_FALSE(BuildAsked(runs.State()));
}

}  // namespace
}  // namespace zelvan
