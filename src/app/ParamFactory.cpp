/*
 * Runs a stochastic search over the build parameters: build, judge, keep the better list, mutate
 * it, build again. The list under trial lives in the host's editor and is fetched and put back
 * through host callbacks, while the best list and its figures stay in the factory object. Control
 * leaves whenever a build has started and comes back through BuildEnded, so the loop in
 * NextAttempts itself only goes round for attempts that had no build. The free functions above the
 * class do the random moves and turn an error and a cost into the one figure compared.
 */
#include "app/ParamFactory.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

#include "base/IniFile.h"
#include "base/NumberText.h"
#include "base/Random.h"
#include "base/fmath.h"
#include "base/funcU.h"
#include "tree/BuildParams.h"
#include "tree/TreeStore.h"

namespace zelvan {

// The factor multiplies the run's step, so at the opening step of 2.0 MinError moves with 2.0 x
// 0.002 = 0.004 and MLR_level with 2.0 x 0.2 = 0.4.
double FactoryStepFactor(std::string_view key) {
    if (key == "MinTreeRatio" || key == "MinError" || key == "EdgePenalty") return 0.002;
    if (key == "AbsMinTreeRecords" || key == "MLR_min_coll" || key == "MLR_level") return 0.2;
    return 0.5;
}

namespace {

// A fair coin first: 0 adds, 1 subtracts a uniform 0..range-1.
std::int64_t RandomStep(std::int32_t range) {
    // The coin is drawn before the amount, and swapping the two draws would change the sequence a
    // given seed yields. A range of 4 gives -3..3, with 0 twice as likely as any other result
    // because both signs lead to it.
    const bool add = RandomInt(2) == 0;
    const std::int64_t amount = RandomInt(range);
    return add ? amount : -amount;
}

}  // namespace

// For a real, Procent goes to RandGauss as it is, not scaled by the value; for an integer it is a
// share of the value. With Procent 0.4 an integer 10 has R = 4, moves by up to 3 and then by up to
// 1, and so lands in 6..14.
void MutateParams(TParamList& list, const std::string& ParamName, double Procent) {
    if (list.IndexOfKey(ParamName) < 0) return;
    const std::string text = list.Value(ParamName);
    if (text.empty()) return;

    // The test for "E" is needed for texts such as 1E-7, which are real but hold no point.
    if (text.find('.') != std::string::npos || text.find('E') != std::string::npos) {
        const std::optional<double> value = ParseReal(text);
        if (!value) return;
        list.SetValue(ParamName, Format("%.3g", {RandGauss(*value, Procent)}));
        return;
    }
    const std::optional<std::int32_t> parsed = ParseInt(text);
    if (!parsed) return;
    std::int64_t value = *parsed;
    value += RandomStep(static_cast<std::int32_t>(RoundHalfEven(static_cast<double>(value) * Procent)));
    // This second step lets a small integer move even when its share rounds to nothing: 1 x 0.4
    // rounds to 0.
    value += RandomStep(2);
    list.SetValue(ParamName, Format("%d", {value}));
}

namespace {

void AddMissingOptionalRow(TParamList& list, std::string_view key) {
    if (list.IndexOfKey(key) >= 0) return;
    for (const TBuildParam& param : BuildParamTable)
        if (param.FirstStartRow == kOptionalRow && SameName(param.Key, key))
            list.SetValue(param.Key, ParamDefaultText(param));
}

}  // namespace

// A key listed twice is mutated twice, the second time from the result of the first.
void MutateAllParams(TParamList& list, const std::vector<std::string>& keys, double step) {
    for (const std::string& key : keys) {
        if (key.empty()) continue;
        AddMissingOptionalRow(list, key);
        MutateParams(list, key, step * FactoryStepFactor(key));
    }
}

std::vector<std::string> VariedKeyLines(std::string_view text) {
    std::vector<std::string> keys;
    for (const std::string_view line : SplitLines(text)) keys.emplace_back(line);
    return keys;
}

std::string DefaultVariedKeysText() {
    std::string text;
    // The separator goes before every key but the first, so the text has no CR LF at its end.
    for (const std::string_view key : kDefaultVariedKeys)
        text += (text.empty() ? "" : "\r\n") + std::string(key);
    return text;
}

std::optional<TFactoryGoal> FactoryGoalFrom(std::int32_t number) {
    switch (number) {
        case 0:
            return TFactoryGoal::TestError;
        case 1:
            return TFactoryGoal::BudgetError;
        case 2:
            return TFactoryGoal::ErrorPlusCost;
        default:
            return std::nullopt;
    }
}

// With a budget of 5, an error of 0.1 at cost 7 counts 1.1 and loses to an error of 0.9 at cost 5.
// With Lambda 0.01, an error of 0.2 at cost 5 counts 0.25.
double TFactoryObjective::Value(double error, double cost) const {
    switch (Goal) {
        case TFactoryGoal::TestError:
            break;
        case TFactoryGoal::BudgetError:
            // The same test as the budget's choice of tree; an error is at most 1.
            return cost <= Budget ? error : error + 1;
        case TFactoryGoal::ErrorPlusCost:
            return error + Lambda * cost;
        case TFactoryGoal::TotalCost:
            return error + cost;
    }
    return error;
}

// When both reasons apply, the missing test rows are the one reported. Cross-validated figures
// need no test rows, but the budget is still checked for them.
std::optional<TFactoryRefusal> FactoryRefusal(bool haveTestRows, const TFactoryObjective& objective) {
    if (!haveTestRows && !objective.CrossValidated) return TFactoryRefusal::NoTestRows;
    if (objective.NeedsBudget() && objective.Budget <= 0) return TFactoryRefusal::NoBudget;
    return std::nullopt;
}

void TParamFactory::Start(std::int32_t attempts) {
    running_ = true;
    attempts_ = attempts;
    attempt_ = 1;
    step_ = 2.0;
    // Any ordinary figure is below 9e99, so the first measured attempt, which builds the unmutated
    // list, becomes the best to beat.
    bestValue_ = 9e99;
    bestError_ = 9e99;
    bestCost_ = 0;
    // Taken before the first build, so that a run stopped during it can put the starting list
    // back.
    best_ = host_.ReadList();
    NextAttempts();
}

void TParamFactory::BuildEnded() {
    // Ignores the end of a build that does not belong to a run in progress.
    if (!running_) return;
    if (JudgeAttempt()) NextAttempts();
}

void TParamFactory::NextAttempts() {
    while (attempt_ <= attempts_) {
        bool started = false;
        try {
            started = host_.StartBuild();
        } catch (const std::exception& error) {
            host_.Log(error.what(), 5);
        }
        if (started) return;
        // JudgeAttempt has already closed the run when it returns false, so falling through to
        // Finish here would report the end twice.
        if (!JudgeAttempt()) return;
    }
    Finish();
}

bool TParamFactory::JudgeAttempt() {
    if (host_.Stopped()) {
        if (host_.Closing()) {
            host_.ShowList(best_);
            running_ = false;
        } else {
            Finish();
        }
        return false;
    }
    const std::optional<double> measured = host_.TestError();
    const std::optional<double> measuredCost = host_.TestCost();
    if (!measured || !measuredCost) {
        // Judging a failed attempt as good or bad would steer the search at random.
        host_.Log("Фабрика остановлена: попытка не дала дерева, которое можно проверить на тестовом наборе.",
                  5);
        Finish();
        return false;
    }
    const double error = *measured;
    const double cost = *measuredCost;
    const double value = objective_.Value(error, cost);
    std::string measuredLine =
        Format(objective_.CrossValidated ? "Попытка %d: ошибка кросс-проверки %g, стоимость %g"
                                         : "Попытка %d: ошибка %g, стоимость %g",
               {std::int64_t{attempt_}, error, cost});
    if (!objective_.ByError()) measuredLine += Format(", цель %g", {value});
    host_.Log(measuredLine, 3);
    // The comparison is strict, so a tie keeps the older list.
    if (value < bestValue_) {
        bestValue_ = value;
        bestError_ = error;
        bestCost_ = cost;
        best_ = host_.ReadList();
        host_.Log("Best param " + best_.Text(), 4);
        host_.Log((objective_.ByError() ? "Best error " : "Best objective ") + FloatToStr(bestValue_), 3);
    } else {
        host_.Log("Наудача  " + FloatToStr(value) + ", возвращаем параметры.", 3);
        // The rejected list must leave the editor here, because the mutation below reads its
        // starting point from there.
        host_.ShowList(best_);
    }
    // Every mutation starts from the best list.
    TParamList list = host_.ReadList();
    MutateAllParams(list, host_.VariedKeys(), step_);
    host_.ShowList(list);
    // Apply clamps the mutated rows and sets the globals the next build uses, so a list later read
    // back as the best one is already in its applied form. The last attempt mutates too, and
    // Finish then replaces that list with the best.
    host_.Apply();
    // The step goes 2.0, 1.98, 1.9602 and is about 0.73 after 100 attempts.
    step_ *= 0.99;
    host_.ShowProgress(best_, Format(objective_.ByError() ? "Ошибка %g, попытка %d" : "Цель %g, попытка %d",
                                     {bestValue_, std::int64_t{attempt_}}));
    ++attempt_;
    return true;
}

// Apply works on the editor's list, so the best one has to be shown first. The running mark is
// cleared before Finished, so a callback that starts another run does not have its mark wiped.
void TParamFactory::Finish() {
    host_.ShowList(best_);
    host_.Apply();
    running_ = false;
    host_.Finished();
}

// The callbacks not set here stay empty, and calling an empty std::function throws
// std::bad_function_call, so they must be filled before a run starts.
TParamFactory::THost ProgramFactoryHost() {
    TParamFactory::THost host;
    host.Stopped = [] { return StopBuild.load(); };
    host.Log = [](const std::string& text, int level) { WriteLog(text, level); };
    return host;
}

}  // namespace zelvan
