// The parameter factory: whole builds one after another, each judged by its
// error on the test rows, keeping the best parameter list and mutating it
// with steps that shrink by 1 % per attempt.

#include <QApplication>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>

#include "app/ParamFactory.h"
#include "app/window/FormZelvanBuild.h"
#include "app/window/WindowText.h"
#include "base/NumberText.h"
#include "base/Random.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "tree/TreeEvaluation.h"
#include "tree/TreeStore.h"

namespace zelvan {

namespace {

std::vector<std::string> Lines(const QString& text) {
    std::vector<std::string> lines;
    for (const QString& line : text.split('\n')) lines.push_back(ToUtf8(line));
    return lines;
}

}  // namespace

void TFormZelvanBuild::MutateParams(const std::string& ParamName, double Procent) {
    TParamList list = ParamListFromEditor();
    zelvan::MutateParams(list, ParamName, Procent);
    ShowParamList(list);
}

void TFormZelvanBuild::MutateAllParams(double step) {
    TParamList list = ParamListFromEditor();
    zelvan::MutateAllParams(list, Lines(memoParams->toPlainText()), step);
    ShowParamList(list);
}

void TFormZelvanBuild::btnFabrikaClick() {
    // The error of a build is measured on the test rows: without them the
    // factory could not tell a better list from a worse one.
    const bool haveTestRows = BigData ? (BigDataTest && BigDataTest->MaxIdx >= 0) : TrackerTest->value() > 0;
    const std::optional<std::int32_t> attempts = ParseInt(editPopitki->text().trimmed().toStdString());
    if (!haveTestRows || !attempts) {
        WriteLog(!haveTestRows ? "Фабрика не запущена: нет тестового набора. Задайте его долю на вкладке "
                                 "\"Запуск\" и загрузите файл."
                               : "Фабрика не запущена: число попыток должно быть целым: " +
                                     editPopitki->text().toStdString(),
                 5);
        silentGUI = false;
        btnFabrika->setEnabled(true);
        return;
    }

    btnFabrika->setEnabled(false);
    Randomize();
    silentGUI = true;

    double step = 2.0;
    double bestError = 9e99;
    TParamList best = ParamListFromEditor();
    auto restoreBest = [this, &best] { ShowParamList(best); };

    for (std::int32_t attempt = 1; attempt <= *attempts; ++attempt) {
        try {
            btnGOClick();
        } catch (const std::exception& error) {
            WriteLog(error.what(), 5);
        }
        while (jvThread1.Count() > 0 || finishPending_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            QCoreApplication::processEvents();
        }
        if (StopBuild) {
            restoreBest();
            return;
        }

        const double error = CalcTestError();
        if (error < bestError) {
            bestError = error;
            best = ParamListFromEditor();
            WriteLog("Best param " + best.Text(), 4);
            WriteLog("Best error " + FloatToStr(bestError), 3);
        } else {
            WriteLog("Наудача  " + FloatToStr(error) + ", возвращаем параметры.", 3);
            restoreBest();
        }
        MutateAllParams(step);
        btnApplyClick();
        step *= 0.99;
        MemoFabrika->setPlainText(FromCrLfText(best.Text()).trimmed());
        MemoFabrika->appendPlainText(
            QString::fromUtf8(Format("Ошибка %g, попытка %d", {bestError, std::int64_t{attempt}})));
    }

    restoreBest();
    btnApplyClick();
    silentGUI = false;
    btnFabrika->setEnabled(true);
}

}  // namespace zelvan
