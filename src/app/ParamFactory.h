#pragma once

// The parameter factory: whole builds one after another, each judged on the
// test rows by its objective (the error, the error within a budget, or the
// error plus a price on the evaluation cost), keeping the best parameter list
// and mutating it with steps that shrink by 1 % per attempt. The mutation moves rows of the
// parameter list at random: real values by a normal deviate of the factory's
// own generator (fmath), integers by uniform steps of the general-purpose
// generator. Nothing is clamped there; the apply that follows does that.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ParamList.h"

namespace zelvan {

// 0.002 for the small ratios, 0.2 for the record counts and the regression
// level, 0.5 for every other key (exact, case-sensitive match).
double FactoryStepFactor(std::string_view key);

// Moves the value of the row ParamName. A value holding "." or "E" is a real:
// it becomes RandGauss(value, Procent) written by "%.3g". Any other value is
// an integer a: R = round(a x Procent); a moves by a uniform 0..R-1 and then
// by a uniform 0..1, each up or down by a coin. A missing key, an empty value
// or one that is not a number is left alone.
void MutateParams(TParamList& list, const std::string& ParamName, double Procent);

// MutateParams for every non-empty key line, with step x the key's factor. An
// optional parameter (CostOncePerPath) that the list has no row for has its
// default in force: its row is added with that default and mutated from it.
void MutateAllParams(TParamList& list, const std::vector<std::string>& keys, double step);

// The keys the factory varies, one a line of the list's text (the window's
// memo "Параметры", the settings' memoParams); empty lines stay, and vary nothing.
std::vector<std::string> VariedKeyLines(std::string_view text);

// The keys the factory varies until the user names others: the first
// start's memo "Параметры" and settings' memoParams.
inline constexpr std::string_view kDefaultVariedKeys[] = {
    "AbsMinTreeRecords", "MinError", "TreeTimePress", "EdgePenalty", "FastDeep",
    "MinTreeRatio",      "MLR_use",  "MLR_min_coll",  "MLR_level"};

// kDefaultVariedKeys one a line, with CR LF between them, as the settings keep them.
std::string DefaultVariedKeysText();

// What the factory minimises; the numbers are those of the settings file.
enum class TFactoryGoal : std::int32_t {
    TestError = 0,      // the error on the test rows
    BudgetError = 1,    // the error of the tree a budget above 0 chose to write
    ErrorPlusCost = 2,  // the error + Lambda x the mean evaluation cost per test row
    // The total cost of classification: the mean misclassification cost
    // (the error by the cost measure) + the mean evaluation cost per test
    // row, in the same units. The command line's only.
    TotalCost = 3,
};

// The goal of a settings number; none for a number that names none (the
// settings keep the window's three goals).
std::optional<TFactoryGoal> FactoryGoalFrom(std::int32_t number);

struct TFactoryObjective {
    TFactoryGoal Goal = TFactoryGoal::TestError;
    // The price of one unit of mean cost per row, in test error; at least 0.
    double Lambda = 0;
    // The budget the builds run with, for the budget goal; set when a run
    // starts, never kept with the goal.
    double Budget = 0;
    // The errors and costs are cross-validated ones, from the training rows;
    // set when a run starts, as Budget.
    bool CrossValidated = false;

    // The figure an attempt with that test error and mean test cost is
    // judged by. With the budget goal, a tree dearer than the budget counts
    // its error + 1, so that it ranks after every tree within the budget
    // (the tree of no split keeps every budget, but a root without a rule
    // has no such tree).
    double Value(double error, double cost) const;
    // Only the first goal's figure is the plain error.
    bool ByError() const { return Goal == TFactoryGoal::TestError; }
    // The builds must run with a budget above 0.
    bool NeedsBudget() const { return Goal == TFactoryGoal::BudgetError; }
};

// Why a factory run cannot start; each front end words it in its own language.
enum class TFactoryRefusal {
    // Every attempt is judged on the test rows: without them a better list
    // cannot be told from a worse one.
    NoTestRows,
    // The budget objective judges the tree a budget above 0 chose.
    NoBudget,
};

// The first reason the factory cannot run with these test rows and this
// objective; none when it can.
std::optional<TFactoryRefusal> FactoryRefusal(bool haveTestRows, const TFactoryObjective& objective);

// The attempts of one factory run, a (1+1) evolution strategy over the
// parameter list with the objective's figure as the quantity to minimise. It runs
// step by step so that the caller's event loop goes on while a build runs:
// Start begins the first attempt's build, and BuildEnded, called once the
// build has finished (its finish step done), judges the attempt and begins
// the next one.
class TParamFactory {
public:
    // What the factory works on, supplied by its caller.
    struct THost {
        // Starts a build with the parameters in force. True when one runs and
        // BuildEnded will follow; false when none started, and the attempt is
        // then judged at once. An error it raises is logged at level 5 and
        // counts as no build.
        std::function<bool()> StartBuild;
        // The build was stopped, by "Стоп" or because the program is closing.
        std::function<bool()> Stopped;
        // The stop came from closing the program.
        std::function<bool()> Closing;
        // Error of the latest tree on the test rows; none when the latest
        // build did not finish a tree or there are no test rows to measure.
        std::function<std::optional<double>()> TestError;
        // Mean evaluation cost per test row of that tree, measured with it.
        std::function<std::optional<double>()> TestCost;
        // The parameter list as the editor holds it, and back into it.
        std::function<TParamList()> ReadList;
        std::function<void(const TParamList&)> ShowList;
        // Applies the list in the editor: clamps, normal forms, globals.
        std::function<void()> Apply;
        // Keys of the parameters that the factory varies, one per line.
        std::function<std::vector<std::string>()> VariedKeys;
        // After each attempt: the best list so far and the progress line.
        std::function<void(const TParamList& best, const std::string& line)> ShowProgress;
        // The run has ended and its best list is applied (not when closing).
        std::function<void()> Finished;
        std::function<void(const std::string& text, int level)> Log;
    };

    explicit TParamFactory(THost host, TFactoryObjective objective = {})
        : host_(std::move(host)), objective_(objective) {}

    // Begins a run of `attempts` attempts from the list in the editor. With
    // none, that list is applied unchanged and the run ends at once.
    void Start(std::int32_t attempts);
    // The current attempt's build has finished. A stopped build ends the run
    // unjudged: with the best list applied, or when the program is closing
    // put back into the editor unapplied.
    void BuildEnded();

    bool Running() const { return running_; }
    // The objective's figure of the best attempt; 9e99 before the first.
    double BestValue() const { return bestValue_; }
    // The best attempt's test error and mean test cost.
    double BestError() const { return bestError_; }
    double BestCost() const { return bestCost_; }
    const TParamList& Best() const { return best_; }
    // The mutation step of the next attempt.
    double Step() const { return step_; }

private:
    // Starts the next attempt's build; attempts whose build could not start
    // are judged here at once.
    void NextAttempts();
    // Keeps or drops the attempt's list and mutates the best one. False when
    // the run has ended: the build was stopped, or its tree cannot be measured.
    bool JudgeAttempt();
    void Finish();

    THost host_;
    TFactoryObjective objective_;
    bool running_ = false;
    std::int32_t attempts_ = 0;
    std::int32_t attempt_ = 1;
    double step_ = 2.0;
    double bestValue_ = 9e99;
    double bestError_ = 9e99;
    double bestCost_ = 0;
    TParamList best_;
};

// A host that learns of a stop from StopBuild and logs to the program's log,
// as the window's and the command line's factory runs both do; the caller
// supplies the rest.
TParamFactory::THost ProgramFactoryHost();

}  // namespace zelvan
