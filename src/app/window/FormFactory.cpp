// The parameter factory's controls: its button starts a run of attempts
// (app/ParamFactory.h) on the window's parameter list and builds.

#include <memory>
#include <optional>
#include <utility>

#include "app/ParamFactory.h"
#include "app/window/FormZelvanBuild.h"
#include "app/window/WindowText.h"
#include "base/NumberText.h"
#include "base/Random.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "tree/TreeStore.h"

namespace zelvan {

void TFormZelvanBuild::MutateParams(const std::string& ParamName, double Procent) {
    TParamList list = ParamListFromEditor();
    zelvan::MutateParams(list, ParamName, Procent);
    ShowParamList(list);
}

void TFormZelvanBuild::MutateAllParams(double step) {
    TParamList list = ParamListFromEditor();
    zelvan::MutateAllParams(list, VariedKeys(), step);
    ShowParamList(list);
}

std::vector<std::string> TFormZelvanBuild::VariedKeys() const {
    return VariedKeyLines(ToUtf8(memoParams->toPlainText()));
}

void TFormZelvanBuild::btnFabrikaClick() {
    const std::optional<std::int32_t> attempts = ParseInt(editPopitki->text().trimmed().toStdString());
    const TFactoryObjective objective = FactoryObjective();
    if (const std::string refusal = FactoryRefusalText(attempts, objective); !refusal.empty()) {
        WriteLog("Фабрика не запущена: " + refusal, 5);
        silentGUI = false;
        btnFabrika->setEnabled(true);
        return;
    }

    btnFabrika->setEnabled(false);
    Randomize();
    silentGUI = true;
    // A stop of an earlier run does not reach this one; a stop from now on
    // ends it, whenever it comes.
    Feed({TRunEventKind::FactoryStarted});
    // Each attempt after the first begins when the build before it has
    // finished (jvThread1FinishAll).
    factory_ = std::make_unique<TParamFactory>(FactoryHost(), objective);
    factory_->Start(*attempts);
}

std::string TFormZelvanBuild::FactoryRefusalText(const std::optional<std::int32_t>& attempts,
                                                 const TFactoryObjective& objective) const {
    // The rows loaded decide; before a load, the share the next one splits off.
    // With folds the attempts are judged on the training rows instead.
    const bool haveTestRows = BigData ? (BigDataTest && BigDataTest->MaxIdx >= 0) : TrackerTest->value() > 0;
    const std::optional<TFactoryRefusal> refusal = FactoryRefusal(haveTestRows, objective);
    if (refusal == TFactoryRefusal::NoTestRows)
        return "нет тестового набора. Задайте его долю на вкладке \"Запуск\" и загрузите файл.";
    if (!attempts) return "число попыток должно быть целым: " + editPopitki->text().toStdString();
    if (refusal == TFactoryRefusal::NoBudget)
        return "для цели \"Ошибка в пределах бюджета\" задайте бюджет больше 0 на вкладке \"Запуск\".";
    return {};
}

TParamFactory::THost TFormZelvanBuild::FactoryHost() {
    TParamFactory::THost host = ProgramFactoryHost();
    // The build starts behind the events waiting, so that a stop clicked
    // meanwhile ends the factory before it.
    host.StartBuild = [this] {
        Feed({TRunEventKind::FactoryBuild});
        return BuildAsked(runs_.State());
    };
    host.Closing = [this] { return runs_.Phase() == TRunPhase::Closing; };
    // Measured by the build itself, on its own thread; with folds by them.
    host.TestError = [this] { return run_.Folds > 0 ? run_.CrossValidatedError : run_.TestError; };
    host.TestCost = [this] { return run_.Folds > 0 ? run_.CrossValidatedCost : run_.TestCost; };
    host.ReadList = [this] { return ParamListFromEditor(); };
    host.ShowList = [this](const TParamList& list) { ShowParamList(list); };
    host.Apply = [this] { btnApplyClick(); };
    host.VariedKeys = [this] { return VariedKeys(); };
    host.ShowProgress = [this](const TParamList& best, const std::string& line) {
        MemoFabrika->setPlainText(FromCrLfText(best.Text()).trimmed());
        MemoFabrika->appendPlainText(FromUtf8(line));
    };
    host.Finished = [this] {
        silentGUI = false;
        btnFabrika->setEnabled(true);
        Feed({TRunEventKind::FactoryEnded});
    };
    return host;
}

}  // namespace zelvan
