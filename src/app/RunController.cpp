/*
 * Turns a run state and one event into the next state and the ordered list of actions the window
 * carries out. RunTransition works on a copy of the state, passes it to WhileClosing once the
 * phase is Closing, and otherwise switches on the event. The helpers change the same TRunStep in
 * place, so the order of their calls is the order of the actions. Feed stores the new state before
 * it returns the actions, so an event fed while they are carried out meets the state after the
 * transition.
 */
#include "app/RunController.h"

#include <utility>

namespace zelvan {

namespace {

using A = TRunAction;
using E = TRunEventKind;
using P = TRunPhase;

// The list "Применить" left waiting applies once nothing runs.
void ApplyWaiting(TRunStep& step) {
    // The flag falls together with the action, so a waiting list is applied once, whichever end of
    // a run gets here first.
    if (!step.State.ParamsPending) return;
    step.State.ParamsPending = false;
    step.Actions.push_back(A::ApplyParams);
}

// A build that did not start is told as each mode tells its errors; the
// factory judges the attempt and goes on.
void ReportNotStarted(TRunStep& step) {
    switch (step.State.Mode) {
        case TRunMode::Interactive:
            step.Actions.push_back(A::ShowError);
            return;
        case TRunMode::Factory:
            step.Add({A::LogReason, A::NotifyFactory});
            return;
        case TRunMode::Unattended:
            step.Add({A::LogError, A::CloseLater});
            return;
    }
}

// The table is in: the build thread starts with the parameters applied.
void StartBuildThread(TRunStep& step) {
    step.State.Phase = P::Building;
    ApplyWaiting(step);
    step.Actions.push_back(A::StartBuildThread);
}

// A stopped build ends without its finish step; a factory run ends with it.
void EndStopped(TRunStep& step) {
    step.Actions.push_back(A::LogStopped);
    if (step.State.Mode == TRunMode::Factory) step.Actions.push_back(A::NotifyFactory);
}

// One event ends two kinds of load: the load button's, which goes back to Idle, and a build's own,
// which goes on to the build thread. In any other phase, or while the factory's build is still
// queued, it is ignored.
void LoadEnded(TRunStep& step, const TRunEvent& event) {
    TRunState& state = step.State;
    if (state.Phase == P::Loading) {
        step.Actions.push_back(A::LoadDone);
        state.Phase = P::Idle;
        // The waiting list applies even when the load failed, and ahead of the error.
        ApplyWaiting(step);
        if (event.Failed) step.Actions.push_back(A::ShowError);
        return;
    }
    if (state.Phase != P::LoadingToBuild || state.BuildQueued) return;
    step.Actions.push_back(A::LoadDone);
    if (!event.Stopped && !event.Failed) {
        StartBuildThread(step);
        return;
    }
    // A load both stopped and failed counts as stopped, so its error is not reported.
    state.Phase = P::Idle;
    if (event.Stopped)
        EndStopped(step);
    else
        ReportNotStarted(step);
    ApplyWaiting(step);
}

// Nothing that reads the tables may start once the window closes: only the
// end of the thread it waits for, and the factory's queued build, are seen.
void WhileClosing(TRunStep& step, const TRunEvent& event) {
    TRunState& state = step.State;
    switch (event.Kind) {
        case E::CloseRequested:
        case E::CloseConfirmed:
            step.Actions.push_back(state.Awaited == P::Idle ? A::AcceptClose : A::IgnoreClose);
            return;
        case E::LoadEnded:
            // Phase is already Closing here, so Awaited tells which thread the close interrupted.
            if (state.Awaited != P::Loading && state.Awaited != P::LoadingToBuild) return;
            step.Actions.push_back(A::LoadDone);
            if (state.Awaited == P::LoadingToBuild) EndStopped(step);
            break;
        case E::BuildEnded:
            if (state.Awaited != P::Building) return;
            step.Actions.push_back(A::BuildDone);
            EndStopped(step);
            break;
        case E::BuildDue:
            if (!state.BuildQueued) return;
            // No thread ended here, so Awaited stays as it is; the factory is told because its
            // queued build will not start.
            state.BuildQueued = false;
            step.Actions.push_back(A::NotifyFactory);
            return;
        default:
            return;
    }
    // Reached by the two thread ends alone. EndAwait leaves the wait that AwaitRun began, after
    // which the FreeTables and AcceptClose that Close listed behind it can follow.
    state.Awaited = P::Idle;
    step.Actions.push_back(A::EndAwait);
}

// A thread runs whose end the window must see before it frees the tables.
bool ThreadRuns(const TRunState& state) {
    // A queued factory build has no thread yet and a finishing build has none any more, so neither
    // counts.
    return state.Phase == P::Loading || state.Phase == P::Building ||
           (state.Phase == P::LoadingToBuild && !state.BuildQueued);
}

// The settings first, then a stop, then the tables once no thread reads them.
void Close(TRunStep& step) {
    TRunState& state = step.State;
    // Worked out before Phase is overwritten, since ThreadRuns reads it. BuildQueued is left alone
    // so that WhileClosing can still answer the BuildDue to come.
    state.Awaited = ThreadRuns(state) ? state.Phase : P::Idle;
    state.Phase = P::Closing;
    state.StopRequested = true;
    step.Add({A::SaveSettings, A::RequestStop});
    // The wait stands between the stop, which shortens it, and the freeing of tables the thread
    // still reads.
    if (state.Awaited != P::Idle) step.Actions.push_back(A::AwaitRun);
    step.Add({A::FreeTables, A::AcceptClose});
}

}  // namespace

// A second stop is refused until StopRequested is cleared. In factory mode a stop is allowed even
// in Idle, between two attempts; outside it, the load button's load cannot be stopped.
bool StopAllowed(const TRunState& state) {
    return state.Phase != P::Closing && !state.StopRequested &&
           (state.Phase == P::LoadingToBuild || state.Phase == P::Building ||
            state.Mode == TRunMode::Factory);
}

bool LoadRuns(const TRunState& state) {
    // While closing, the interrupted phase stands in for the current one.
    const P phase = state.Phase == P::Closing ? state.Awaited : state.Phase;
    return phase == P::Loading || (phase == P::LoadingToBuild && !state.BuildQueued);
}

// A queued factory build counts too. Once the window closes the answer is false, even if a build
// thread is still awaited.
bool BuildAsked(const TRunState& state) {
    return state.Phase == P::LoadingToBuild || state.Phase == P::Building || state.Phase == P::Finishing;
}

TRunStep RunTransition(const TRunState& from, const TRunEvent& event) {
    TRunStep step{from, {}};
    TRunState& state = step.State;
    // WhileClosing never changes Phase, so Closing is final.
    if (state.Phase == P::Closing) {
        WhileClosing(step, event);
        return step;
    }
    const bool idle = state.Phase == P::Idle;
    switch (event.Kind) {
        case E::Autostart:
            // Starts nothing: the mode only changes how errors are told and lets the finished
            // build close the window.
            state.Mode = TRunMode::Unattended;
            break;
        case E::LoadClicked:
            if (!idle) break;
            state.Phase = P::Loading;
            step.Actions.push_back(A::StartLoad);
            break;
        case E::BuildClicked:
            if (!idle) break;
            state.Phase = P::LoadingToBuild;
            state.StopRequested = false;
            step.Add({A::ClearStop, A::StartBuild});
            break;
        case E::FactoryBuild:
            // Between two attempts a stop ends the factory: no build starts.
            if (!idle || state.StopRequested) break;
            // Unlike BuildClicked, this keeps StopRequested, which FactoryStarted clears once for
            // all attempts.
            state.Phase = P::LoadingToBuild;
            state.BuildQueued = true;
            step.Actions.push_back(A::QueueBuild);
            break;
        case E::BuildDue:
            if (state.Phase != P::LoadingToBuild || !state.BuildQueued) break;
            state.BuildQueued = false;
            if (!state.StopRequested) {
                step.Actions.push_back(A::StartBuild);
                break;
            }
            // The stop came while the build waited in the queue, so the factory hears of it and no
            // build step runs.
            state.Phase = P::Idle;
            step.Actions.push_back(A::NotifyFactory);
            ApplyWaiting(step);
            break;
        case E::TableReady:
            if (state.Phase == P::LoadingToBuild && !state.BuildQueued) StartBuildThread(step);
            break;
        case E::LoadEnded:
            LoadEnded(step, event);
            break;
        case E::StartFailed:
            if (state.Phase == P::Finishing) break;
            step.Actions.push_back(A::EnablePages);
            // Reads the phase whose start failed, so it must come before the reset to Idle.
            if (state.Phase == P::Loading)
                step.Actions.push_back(A::ShowError);
            else
                ReportNotStarted(step);
            state.Phase = P::Idle;
            // A BuildDue still on its way then finds no queued build and does nothing.
            state.BuildQueued = false;
            ApplyWaiting(step);
            break;
        case E::BuildEnded:
            if (state.Phase != P::Building) break;
            // Finishing, not Idle, keeps new loads and builds out and the waiting list back until
            // FinishDone.
            state.Phase = P::Finishing;
            step.Actions.push_back(A::BuildDone);
            if (event.Stopped) {
                step.Actions.push_back(A::LogStopped);
            } else {
                step.Actions.push_back(A::ShowResult);
                if (state.Mode == TRunMode::Factory) step.Actions.push_back(A::RecordAttempt);
            }
            break;
        case E::FinishDone:
            if (state.Phase != P::Finishing) break;
            // Idle comes first because a FactoryBuild sent in answer to NotifyFactory is accepted
            // in no other phase.
            state.Phase = P::Idle;
            if (state.Mode == TRunMode::Factory) step.Actions.push_back(A::NotifyFactory);
            ApplyWaiting(step);
            // A stopped unattended build leaves the window open.
            if (state.Mode == TRunMode::Unattended && !event.Stopped) step.Actions.push_back(A::CloseWindow);
            break;
        case E::StopClicked:
            if (!StopAllowed(state)) break;
            state.StopRequested = true;
            step.Actions.push_back(A::RequestStop);
            break;
        case E::ApplyClicked:
            if (idle) {
                state.ParamsPending = false;
                step.Actions.push_back(A::ApplyParams);
            } else {
                // The notice is given once; further clicks before the list applies add nothing.
                if (!state.ParamsPending) step.Actions.push_back(A::SayApplyLater);
                state.ParamsPending = true;
            }
            break;
        case E::FactoryStarted:
            state.Mode = TRunMode::Factory;
            state.StopRequested = false;
            step.Actions.push_back(A::ClearStop);
            break;
        case E::FactoryEnded:
            if (state.Mode == TRunMode::Factory) state.Mode = TRunMode::Interactive;
            break;
        // CloseConfirmed skips the question even while a thread runs; CloseRequested asks only in
        // that case.
        case E::CloseRequested:
        case E::CloseConfirmed:
            // The finish step never waits for events, so no close can arrive in it.
            if (state.Phase == P::Finishing)
                step.Actions.push_back(A::IgnoreClose);
            else if (event.Kind == E::CloseRequested && ThreadRuns(state))
                step.Actions.push_back(A::AskToClose);
            else
                Close(step);
            break;
    }
    return step;
}

std::vector<TRunAction> TRunController::Feed(const TRunEvent& event) {
    TRunStep step = RunTransition(state_, event);
    state_ = step.State;
    return std::move(step.Actions);
}

}  // namespace zelvan
