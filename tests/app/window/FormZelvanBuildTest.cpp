// The main window on Qt's offscreen platform: its controls, start-up and
// closing, settings, page changes, screen log, builds through the window and
// the parameter factory. Every test works in a scratch directory of its own,
// which holds the settings file, the log, the tables and the result.

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestFiles.h"
#include "app/ParamList.h"
#include "app/Settings.h"
#include "app/window/FormZelvanBuild.h"
#include "app/window/NoisyTable.h"
#include "app/window/WindowTestSupport.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "data/SplitResultCache.h"
#include "regression/MLR_cache.h"
#include "tree/BuildParams.h"
#include "tree/TreeStore.h"
#include "tree/WorkerThreads.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;
using testing::BuildFinished;
using testing::kCheapColumnParams;
using testing::NoisyTable;
using testing::PutFile;
using testing::Q;
using testing::ReadFile;
using testing::TScratchDir;

// One message as the callback in MakeForm received it. Entries are appended from whichever thread
// logs, so they are reached only under mutex_.
struct TLogged {
    std::string text;  // without the time stamp
    int level;
};

}  // namespace

// Qt Test runs each private slot as a test, with init() before it and cleanup() after it; the
// helpers stand outside the slots section so that they are not run as tests. The window works on
// process-wide state such as LogCallback, StopBuild, BigData and the parameters, so what one test
// leaves there the next one finds. Most build tests hold a build or load thread inside onMessage_
// at a known message, act on the window, and then let the thread go on.
class FormZelvanBuildTest : public QObject {
    Q_OBJECT

private:
    // Set by init(), so Settings() and the paths built from it are valid only inside a test.
    fs::path dir_;
    TScratchDir scratch_{"zelvan-window-"};
    // Guards logged_, which build, load and worker threads append to while the window's thread
    // reads it. onMessage_ is not covered: a test sets it before it starts the run that will call
    // it.
    std::mutex mutex_;
    // Grows through the whole test and is cleared only by init(), so a count of messages is a
    // total over all windows and builds of that test.
    std::vector<TLogged> logged_;
    // Runs on the logging thread for every message, before it is recorded.
    std::function<void(const std::string&)> onMessage_;
    // Builds that reached their root, for the factory tests.
    std::atomic<int> roots_{0};

    fs::path Settings() const { return dir_ / "ZelvanTreeBuild.ini"; }

    // The window reads its settings while it is constructed, so this has to come before
    // MakeForm(). Each key line in `form` must bring its own line end, or the [Param] heading
    // would be joined to the last key.
    void WriteSettings(const std::string& form, const std::string& param) {
        PutFile(Settings(), "[Form]\r\n" + form + "[Param]\r\n" + param);
    }

    // A window as the program makes it, with every message also recorded here.
    std::unique_ptr<TFormZelvanBuild> MakeForm(std::vector<std::string> arguments = {}) {
        TFormOptions options;
        options.arguments = std::move(arguments);
        options.settingsFile = Settings().string();
        auto form = std::make_unique<TFormZelvanBuild>(options);
        // The wrapper goes around the callback found after construction, so messages logged inside
        // the constructor do not pass through this wrapper and are not in logged_ by its doing.
        auto toWindow = LogCallback;
        LogCallback = [this, toWindow](const std::string& stamped, int level) {
            // Drops the 21 characters of the time stamp. A shorter message is kept whole, because
            // substr with a start beyond the end throws.
            const std::string text = stamped.size() >= 21 ? stamped.substr(21) : stamped;
            // Called before the lock is taken, since hooks may block for seconds. If a held build
            // thread kept mutex_, MessagesAt() on the window's thread would block too, and the
            // test could never release the build.
            if (onMessage_) onMessage_(text);
            {
                // The lock ends with this block, before the window's own callback runs, so a
                // message logged from within that callback could still be recorded instead of
                // locking the mutex twice.
                std::lock_guard<std::mutex> lock(mutex_);
                logged_.push_back({text, level});
            }
            // The window gets the message with its stamp, as it would without the tests.
            toWindow(stamped, level);
        };
        return form;
    }

    // Picks messages of exactly this level that begin with `head`; rfind with position 0 tests the
    // start of the text only. An empty head matches every message of the level. The texts are
    // copies, so they stay valid while other threads go on logging.
    std::vector<std::string> MessagesAt(int level, const std::string& head = {}) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> texts;
        for (const TLogged& m : logged_)
            if (m.level == level && m.text.rfind(head, 0) == 0) texts.push_back(m.text);
        return texts;
    }

    // Gives the editor's rows as "key=value" lines, each ended by CR LF. The factory's "Best param
    // " message carries the list in the same form, so the two can be compared as strings.
    static std::string ParamText(const TFormZelvanBuild& form) {
        std::string text;
        for (int row = 0; row < form.ValLst1->rowCount(); ++row)
            text += form.ValLst1->item(row, 0)->text().toStdString() + "=" +
                    form.ValLst1->item(row, 1)->text().toStdString() + "\r\n";
        return text;
    }

    // An unknown key and an empty cell both give an empty string; EditorListApplied() tells the
    // case of an absent optional row by the parameter table.
    static QString ParamValue(const TFormZelvanBuild& form, const QString& key) {
        for (int row = 0; row < form.ValLst1->rowCount(); ++row)
            if (form.ValLst1->item(row, 0)->text() == key) return form.ValLst1->item(row, 1)->text();
        return {};
    }

    // Only edits the cell, as typing would. The value comes into force with the next apply,
    // through the button or a page change. A key that is not in the list changes nothing.
    static void SetParamValue(TFormZelvanBuild& form, const QString& key, const QString& value) {
        for (int row = 0; row < form.ValLst1->rowCount(); ++row)
            if (form.ValLst1->item(row, 0)->text() == key) form.ValLst1->item(row, 1)->setText(value);
    }

    // Whether every build parameter in force has the value the editor shows.
    static bool EditorListApplied(const TFormZelvanBuild& form) {
        // Text that is no number becomes -12345, which then differs from the value in force and
        // makes the result false. The comparison has no tolerance, so the editor must show exactly
        // what was applied.
        for (const TBuildParam& param : BuildParamTable) {
            const std::string text =
                ParamValue(form, QString::fromUtf8(param.Key.data(), param.Key.size())).toStdString();
            // A parameter whose optional row is not in the list has its default.
            const double shown = text.empty() && param.FirstStartRow == kOptionalRow
                                     ? param.Default
                                     : ParseReal(text).value_or(-12345);
            const double inForce =
                param.Kind() == TParamKind::Int ? param.Global.Int->load() : param.Global.Real->load();
            if (shown != inForce) return false;
        }
        return true;
    }

    // Counts loads by the message that reports the rows read. The count covers the whole test, so
    // a test that loads in several windows compares it with an earlier count.
    std::size_t Loads() { return MessagesAt(0, "Считали ").size(); }

    // A factory run of five attempts on a 3,000-row table with a test share,
    // whose second build waits after its root until it is stopped: the window
    // once that build waits, and the best list the first attempt logged.
    void StartFactoryHeldAtSecondAttempt(std::unique_ptr<TFormZelvanBuild>& form, std::string& best) {
        // The check macros leave only the function they stand in, which must return void. The
        // window and the list are therefore handed back through references, and callers look at
        // currentTestFailed() before using them.
        PutFile(dir_ / "table.csv", NoisyTable(3000));
        WriteSettings("", "FileName=" + (dir_ / "table.csv").string() + "\r\nTestSize=40\r\n");
        form = MakeForm();
        // Runs on the build thread, so the sleep holds the build and not the window. Only root
        // messages, those starting with "#0 ", are counted, because the count stands after the ||
        // and is skipped for others. The first build passes and the second waits. Nothing but
        // StopBuild ends the wait, so the caller has to stop the factory or close the window.
        onMessage_ = [this](const std::string& text) {
            if (text.rfind("#0 ", 0) != 0 || ++roots_ != 2) return;
            while (!StopBuild) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        // Five attempts leave three that could still start after the second, so a later check that
        // roots_ stays at 2 proves that the factory ended.
        form->editPopitki->setText("5");
        form->btnFabrika->click();
        // The wait keeps handling window events, which the attempts need: the next one is started
        // through the event queue.
        QTRY_COMPARE_WITH_TIMEOUT(roots_.load(), 2, 60000);
        const std::vector<std::string> bestParams = MessagesAt(4, "Best param ");
        // Exactly one list so far: the first attempt has been judged, and the second is still
        // held.
        QCOMPARE(bestParams.size(), std::size_t{1});
        best = bestParams[0].substr(std::string("Best param ").size());
    }

private Q_SLOTS:
    void init() {
        // The directory is entered before its path is read, as dir_ is taken from it on the next
        // line.
        scratch_.Enter();
        dir_ = scratch_.Path();
        logged_.clear();
        // The hook of the previous test captured that test's local variables by reference, and
        // they no longer exist.
        onMessage_ = nullptr;
        roots_ = 0;
    }

    void cleanup() {
        // The settings test leaves this level at 1. Qt Test calls cleanup() after a failed test
        // too, so the next test starts from 3 in either case.
        LewelLog2File = 3;
        scratch_.Leave();
    }

    void controlsHaveTheirNamesCaptionsAndTexts() {
        auto form = MakeForm();
        QCOMPARE(form->windowTitle(), Q("ZelvanTree Build"));
        QCOMPARE(form->size(), QSize(762, 638));
        form->show();  // the controls' layout fits the window as designed
        QCOMPARE(form->size(), QSize(762, 638));

        // Controls are looked up by object name here, so this test also fixes the names; renaming
        // one in the form breaks it even if the member stays the same.
        auto* pages = form->findChild<QTabWidget*>("PageC");
        QVERIFY(pages);
        QCOMPARE(pages->count(), 5);
        QCOMPARE(pages->tabText(0), Q("&1 Запуск"));
        QCOMPARE(pages->tabText(1), Q("&2 Параметры"));
        QCOMPARE(pages->tabText(2), Q("&3 Лог"));
        QCOMPARE(pages->tabText(3), Q("&4 Дерево"));
        QCOMPARE(pages->tabText(4), Q("&5 Фронт"));
        QCOMPARE(pages->currentWidget()->objectName(), Q("ts1"));

        struct Caption {
            const char* name;
            const char* text;
            const char* hint;
        };
        // An empty hint states that the button has no tool tip.
        const Caption captions[] = {
            {"JvCheckBoxUseDAT", "DAT", "Авто использование перекодированного CSV файла"},
            {"CheckBoxCached", "Cached", "Использование кэшированных результатов предыдущих запусков"},
            {"CheckBoxExportC", "C", "Записать дерево также на C: TreeResult.c"},
            {"CheckBoxExportPython", "Python", "Записать дерево также на Python: TreeResult.py"},
            {"CheckBoxExportJson", "JSON", "Записать дерево также как данные: TreeResult.json"},
            {"btnLoad", "Загрузка", ""},
            {"btnGO", "Построение", ""},
            {"btnStop", "Стоп", "Остановить построение или фабрику"},
            {"btnApply", "Применить", ""},
            {"btnFabrika", "Фабрика экспорта", ""},
        };
        for (const Caption& c : captions) {
            // Looked up as QAbstractButton, so check boxes and push buttons go through the same
            // loop. The check after it ends the test before a missing control would be
            // dereferenced, and names that control.
            auto* button = form->findChild<QAbstractButton*>(c.name);
            QVERIFY2(button, c.name);
            QCOMPARE(button->text(), Q(c.text));
            QCOMPARE(button->toolTip(), Q(c.hint));
        }
        QCOMPARE(form->findChild<QLabel*>("lblProgress")->text(), Q("........"));
        auto* tracker = form->findChild<QSlider*>("TrackerTest");
        QCOMPARE(tracker->minimum(), 0);
        // A test share of 100 percent cannot be chosen; a stored share beyond 99 is not taken over
        // either, as the settings test shows with 150.
        QCOMPARE(tracker->maximum(), 99);
        QCOMPARE(tracker->toolTip(), Q("Тестовый набор (%)"));
        QCOMPARE(form->findChild<QLineEdit*>("editPopitki")->text(), Q("20"));
        QCOMPARE(form->findChild<QLineEdit*>("editBudget")->text(), Q("0"));
        QCOMPARE(form->editBudget->toolTip(),
                 Q("Средняя стоимость вычисления на строку, которую может тратить дерево (0 — без бюджета)"));
        QCOMPARE(form->findChild<QLabel*>("editBudgetLabel")->text(), Q("Бюджет"));
        QCOMPARE(form->findChild<QPlainTextEdit*>("memoParams")->toolTip(),
                 Q("Параметры для оптимизации фабрики"));
        auto* inner = form->findChild<QTabWidget*>("pgcntrlFabrika");
        QCOMPARE(inner->tabText(0), Q("Фабрика"));
        QCOMPARE(inner->tabText(1), Q("Параметры"));
        QCOMPARE(inner->tabText(2), Q("Все"));
        // For these only the presence of an object with that name is checked, not its type or
        // contents.
        for (const char* name :
             {"JvFilenameEdit1", "Memo1", "ValLst1", "MemoHelp", "pnl1", "ts3", "ts4", "ts5", "MemoFabrika",
              "memoAllParam", "JvRichEditLog", "StatusBar", "TimerAutostart", "ts2", "tsLog"})
            QVERIFY2(form->findChild<QObject*>(name), name);

        // First contents: no settings file, so the edit keeps its own name.
        QCOMPARE(form->JvFilenameEdit1->text(), Q("JvFilenameEdit1"));
        const QStringList memo1 = form->Memo1->toPlainText().split('\n');
        QCOMPARE(memo1.size(), 7);
        QCOMPARE(memo1.front(), Q("Указать CSV файл. Разделитель  \",\""));
        QCOMPARE(memo1.back(), Q("Результат будет записан в TreeResult.pas."));
        QCOMPARE(memo1[5], QString());
        const QStringList help = form->MemoHelp->toPlainText().split('\n');
        QCOMPARE(help.size(), 19);
        QCOMPARE(
            help[6],
            Q("  EdgePenalty - при разбиении на две части штрафовать плохое разбиение (например 1:99). "));
        QVERIFY(form->MemoHelp->isReadOnly());
        QCOMPARE(form->MemoHelp->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        const QStringList fabrika = form->MemoFabrika->toPlainText().split('\n');
        QCOMPARE(fabrika.size(), 6);
        QCOMPARE(fabrika[3], Q("множистве. Рекомендуемый "));
        QCOMPARE(fabrika[5], Q(">40% (вкладка \"Запуск\")"));
        QCOMPARE(
            form->memoParams->toPlainText(),
            Q("AbsMinTreeRecords\nMinError\nTreeTimePress\nEdgePenalty\nFastDeep\nMinTreeRatio\nMLR_use\n"
              "MLR_min_coll\nMLR_level"));
        // The first apply adds the five regression rows to the seven initial ones.
        QCOMPARE(ParamText(*form),
                 std::string(
                     "AbsMinTreeRecords=18\r\nMinTreeRatio=0.001\r\nMinError=0.005\r\nTreeTimePress=400\r\n"
                     "EdgePenalty=0.1\r\nDeep=-1\r\nFastDeep=10\r\nMLR_use=0\r\nMLR_min_coll=40\r\n"
                     "MLR_max_coll=120\r\nMLR_level=3\r\nMLR_smart=30\r\n"));
        // Log messages reach the on-screen log through the event queue, so the start-up line is
        // not there until the events have been handled.
        QCoreApplication::processEvents();
        QVERIFY(form->JvRichEditLog->toPlainText().contains(Q("Программа стартовала [")));
    }

    void commandLinePathReplacesTheStoredOneAndABareSwitchDoesNothing() {
        const fs::path table = dir_ / "table.csv";
        PutFile(table, NoisyTable(10));
        WriteSettings("", "FileName=" + (dir_ / "stored.csv").string() + "\r\n");
        {
            // Three arguments for three rules: a switch without "-" or "/" is not a switch, a path
            // that exists replaces the stored one, and a later path that does not exist leaves it
            // alone.
            auto form = MakeForm({"autostart", table.string(), "no-such-file.csv"});
            QCOMPARE(form->JvFilenameEdit1->text(), QString::fromStdString(table.string()));
            QVERIFY(!form->autoStart);
            QVERIFY(!form->silentGUI);
            QVERIFY(!form->TimerAutostart->isActive());
            form->close();
        }
        // The path given on the command line is what closing saves.
        QVERIFY(ReadFile(Settings()).find("FileName=" + table.string() + "\r\n") != std::string::npos);

        // The switch is accepted with either prefix and in any mix of capitals. It sets both
        // autoStart and silentGUI and arms the one-second timer.
        for (const char* spelling : {"-autostart", "/AutoStart"}) {
            auto form = MakeForm({spelling});
            QVERIFY(form->autoStart);
            QVERIFY(form->silentGUI);
            QVERIFY(form->TimerAutostart->isActive());
            QCOMPARE(form->TimerAutostart->interval(), 1000);
            // Stopped so that its timeout cannot start an unattended run in this test.
            form->TimerAutostart->stop();
        }
    }

    void settingsAreReadAtStartAndWrittenAtClosing() {
        // Several values lie outside what the window accepts, to see what becomes of them: a test
        // share of 150, a log level of 258, and a Deep that is no number. "&cRlF&" stands for a
        // line break, which a settings value on one line could not hold.
        WriteSettings(
            "top=40\r\nleft=30\r\nWidth=700\r\nHeight=600\r\nmemoParams=MinError&cRlF&Deep\r\nUseFastDat="
            "1\r\nExportPython=1\r\nExportJson=1\r\n"
            "LewelLog2File=3\r\nMaximumLogSize=5000\r\nLogLevel2Screen=258\r\n",
            "FileName=/data/"
            "table.csv\r\nTestSize=150\r\nBudget=2.5\r\nValLst1Text=EdgePenalty=5&cRlF&Deep=abc&"
            "cRlF&\r\n"
            "maxMLRCacheSize=900\r\nOutputFileBackupCount=7\r\n");
        {
            auto form = MakeForm();
            // The file asks for 3 but 1 is in force after the start, and 1 is also what closing
            // writes back.
            QCOMPARE(LewelLog2File.load(), 1);
            QCOMPARE(MaximumLogSize.load(), 5000);
            // 258 is 256 + 2, so its low byte is 2.
            QCOMPARE(int{form->LogLevel2Screen}, 2);  // the low eight bits of 258
            QCOMPARE(OutputFileBackupCount.load(), 7);
            QCOMPARE(maxMLRCacheSize.load(), 900);
            QCOMPARE(form->memoParams->toPlainText(), Q("MinError\nDeep"));
            QVERIFY(form->JvCheckBoxUseDAT->isChecked());
            QVERIFY(!form->CheckBoxExportC->isChecked());
            QVERIFY(form->CheckBoxExportPython->isChecked());
            QVERIFY(form->CheckBoxExportJson->isChecked());
            QCOMPARE(form->TrackerTest->value(), 0);  // 150 is outside 0..99
            QCOMPARE(form->editBudget->text(), Q("2.5"));
            QCOMPARE(form->JvFilenameEdit1->text(), Q("/data/table.csv"));
            QCOMPARE(form->size(), QSize(700, 600));
            // The restored list is applied at once.
            QCOMPARE(ParamValue(*form, "EdgePenalty"), Q("0.3"));
            // "abc" is no number; the cell ends at -1, the value Deep also has in a list nobody
            // edited.
            QCOMPARE(ParamValue(*form, "Deep"), Q("-1"));

            // Each control gets a value other than the one read, so that closing has to write the
            // new state. Keys without a control, such as maxMLRCacheSize=900, must come through
            // unchanged.
            form->TrackerTest->setValue(25);
            form->editBudget->setText(Q("7.25"));
            form->CheckBoxCached->setChecked(true);
            form->CheckBoxExportC->setChecked(true);
            form->CheckBoxExportPython->setChecked(false);
            form->CheckBoxExportJson->setChecked(false);
            form->memoParams->setPlainText(Q("FastDeep\nMinTreeRatio"));
            form->close();
        }
        const std::string saved = ReadFile(Settings());
        for (const char* line :
             {"LewelLog2File=1\r\n", "memoParams=FastDeep&cRlF&MinTreeRatio\r\n", "CheckBoxCached=1\r\n",
              "ExportC=1\r\n", "ExportPython=0\r\n", "ExportJson=0\r\n", "TestSize=25\r\n", "Budget=7.25\r\n",
              "LogLevel2Screen=2\r\n", "maxMLRCacheSize=900\r\nOutputFileBackupCount=7\r\n",
              "ValLst1Text=EdgePenalty=0.3&cRlF&Deep=-1&cRlF&"})
            QVERIFY2(saved.find(line) != std::string::npos, line);
        // Position 0 means that the file starts with the [Form] section and that `top` is its
        // first key, with nothing in front.
        QVERIFY(saved.find("[Form]\r\ntop=") == 0);

        // A second window reads what the first one wrote, which checks that both directions agree
        // on the format.
        auto again = MakeForm();
        QCOMPARE(again->memoParams->toPlainText(), Q("FastDeep\nMinTreeRatio"));
        QCOMPARE(again->TrackerTest->value(), 25);
        QCOMPARE(again->editBudget->text(), Q("7.25"));
        QVERIFY(again->CheckBoxCached->isChecked());
        QVERIFY(again->CheckBoxExportC->isChecked());
        QVERIFY(!again->CheckBoxExportPython->isChecked());
        QVERIFY(!again->CheckBoxExportJson->isChecked());
        // The settings above set this global to 900; it is put back to 1500 for the tests that
        // follow.
        maxMLRCacheSize = 1500;
    }

    // The budget field shows the budget a build takes: numbers of at least 0
    // in their normal form, 0 (no budget) for anything else.
    void budgetFieldKeepsNumbersOfAtLeastZero() {
        auto form = MakeForm();
        // "12.50" is accepted and shown as 12.5. "1,5" gives 0 because the decimal sign here is
        // the point, and "inf" gives 0 as well, so an endless budget cannot be typed.
        const struct {
            const char* typed;
            const char* shown;
        } cases[] = {{"12.50", "12.5"}, {"1e-3", "0.001"}, {"-3", "0"}, {"abc", "0"},
                     {"1,5", "0"},      {"", "0"},         {"inf", "0"}};
        for (const auto& c : cases) {
            form->editBudget->setText(Q(c.typed));
            // setText() does not emit editingFinished, which Qt sends when a user leaves the field
            // or presses Enter, so the test emits it.
            Q_EMIT form->editBudget->editingFinished();
            QCOMPARE(form->editBudget->text(), Q(c.shown));
        }
    }

    // "Мера" on page 1: its items in the order of the measures, its settings
    // key by name (a missing or unknown one keeps worst-twice).
    void measureFieldKeepsItsSetting() {
        // No measure is named "median", so the window has to fall back to item 0.
        WriteSettings("", "TestSize=40\r\nMeasure=median\r\n");
        {
            auto form = MakeForm();
            QCOMPARE(form->findChild<QLabel*>("comboMeasureLabel")->text(), Q("Мера"));
            QComboBox* measure = form->findChild<QComboBox*>("comboMeasure");
            QCOMPARE(measure->count(), 3);
            QCOMPARE(measure->itemText(0), Q("Худший класс дважды"));
            QCOMPARE(measure->itemText(1), Q("Доля верных"));
            QCOMPARE(measure->itemText(2), Q("Средняя по классам"));
            QCOMPARE(measure->currentIndex(), 0);
            measure->setCurrentIndex(2);
            form->close();
        }
        // The leading line feed ties the match to the start of a line, so a longer key that merely
        // ends in "Measure" could not satisfy it.
        QVERIFY(ReadFile(Settings()).find("\nMeasure=balanced\r\n") != std::string::npos);
        {
            auto form = MakeForm();
            QCOMPARE(form->comboMeasure->currentIndex(), 2);
            form->comboMeasure->setCurrentIndex(1);
            form->close();
        }
        QVERIFY(ReadFile(Settings()).find("\nMeasure=accuracy\r\n") != std::string::npos);
    }

    // "Блоков CV" on page 1: "нет" and then 2 to 20 folds, kept under
    // [Param] Folds (a value no item shows keeps "нет"), and the build
    // chooses its tree by that many folds.
    void foldsFieldKeepsItsSettingAndReachesTheBuild() {
        const fs::path table = dir_ / "cheap-column.csv";
        fs::copy_file(fs::path(ZELVAN_FIXTURES) / "cheap-column.csv", table);
        // Folds=1 lies between the two kinds of item, none and 2 to 20, so no item shows it and
        // the first one stays chosen.
        WriteSettings(
            "", "FileName=" + table.string() + "\r\nFolds=1\r\nValLst1Text=" + kCheapColumnParams + "\r\n");
        {
            auto form = MakeForm();
            QCOMPARE(form->findChild<QLabel*>("comboFoldsLabel")->text(), Q("Блоков CV"));
            QComboBox* folds = form->findChild<QComboBox*>("comboFolds");
            // One item for none plus 19 for 2 to 20. Beyond the first, the item at index i stands
            // for i + 1 folds: index 1 is 2 and index 19 is 20.
            QCOMPARE(folds->count(), 20);
            QCOMPARE(folds->itemText(0), Q("нет"));
            QCOMPARE(folds->itemText(1), Q("2"));
            QCOMPARE(folds->itemText(19), Q("20"));
            QCOMPARE(folds->currentIndex(), 0);
            folds->setCurrentIndex(1);
            form->btnGO->click();
            QTRY_VERIFY_WITH_TIMEOUT(BuildFinished(*form), 60000);
            // Two folds log one message each, and the choice made from them is logged once.
            QCOMPARE(MessagesAt(2, "Кросс-проверка: блок ").size(), std::size_t{2});
            QCOMPARE(MessagesAt(3, "Кросс-проверка (блоков 2): выбрано дерево ").size(), std::size_t{1});
            // The stopping rule at its default grows large; those set keep.
            const std::string params = ParamText(*form);
            QVERIFY(params.find("\r\nMinError=1E-7\r\n") != std::string::npos);
            QVERIFY(params.find("AbsMinTreeRecords=2\r\n") != std::string::npos);
            form->close();
        }
        QVERIFY(ReadFile(Settings()).find("\nFolds=2\r\n") != std::string::npos);
        {
            auto form = MakeForm();
            QCOMPARE(form->comboFolds->currentText(), Q("2"));
            form->comboFolds->setCurrentIndex(0);
            form->close();
        }
        // The first item is stored as 0, not as 1.
        QVERIFY(ReadFile(Settings()).find("\nFolds=0\r\n") != std::string::npos);
    }

    // "Цены ошибок" on page 1 names the class-cost file ([Param] ClassCosts)
    // and offers the cost measure while it does; without a file the measure
    // falls back to the default, and a remembered Measure=cost with it.
    void classCostsFieldOffersTheCostMeasure() {
        // The file is never created. A name in the field is enough to offer the cost measure; this
        // test starts no build, so nothing has to read the file.
        const std::string costs = (dir_ / "costs.txt").string();
        WriteSettings("", "TestSize=40\r\nClassCosts=" + costs + "\r\nMeasure=cost\r\n");
        {
            auto form = MakeForm();
            QCOMPARE(form->findChild<QLabel*>("editClassCostsLabel")->text(), Q("Цены ошибок"));
            QVERIFY(form->findChild<QToolButton*>("editClassCostsBrowse") != nullptr);
            QLineEdit* file = form->findChild<QLineEdit*>("editClassCosts");
            QCOMPARE(file->text(), QString::fromStdString(costs));
            QCOMPARE(form->comboMeasure->count(), 4);
            QCOMPARE(form->comboMeasure->itemText(3), Q("Цена ошибок"));
            QCOMPARE(form->comboMeasure->currentIndex(), 3);
            // Without a name the fourth item goes, and the choice that stood on it moves from
            // index 3 to index 0.
            file->clear();
            QCOMPARE(form->comboMeasure->count(), 3);
            QCOMPARE(form->comboMeasure->currentIndex(), 0);
            file->setText(Q("other.txt"));
            QCOMPARE(form->comboMeasure->count(), 4);
            // Replacing one name by another must not add the item a second time.
            file->setText(Q("costs.txt"));
            QCOMPARE(form->comboMeasure->count(), 4);
            form->comboMeasure->setCurrentIndex(3);
            form->close();
        }
        QVERIFY(ReadFile(Settings()).find("\nClassCosts=costs.txt\r\nMeasure=cost\r\n") != std::string::npos);
        // The stored measure needs a file but the stored name is empty, so the window starts with
        // the default and closing replaces "cost" in the settings.
        WriteSettings("", "TestSize=40\r\nClassCosts=\r\nMeasure=cost\r\n");
        {
            auto form = MakeForm();
            QCOMPARE(form->comboMeasure->count(), 3);
            QCOMPARE(form->comboMeasure->currentIndex(), 0);
            form->close();
        }
        QVERIFY(ReadFile(Settings()).find("\nClassCosts=\r\nMeasure=worst-twice\r\n") != std::string::npos);
    }

    // "Цель" and "λ" on the factory page: their texts, their settings keys
    // (missing or bad ones keep the defaults), and λ open only for the third goal.
    void factoryObjectiveControlsKeepTheirSettings() {
        // 7 is beyond the three goals and -1 is below the smallest λ, so both fields must start at
        // their defaults.
        WriteSettings("", "TestSize=40\r\nFactoryObjective=7\r\nFactoryLambda=-1\r\n");
        {
            auto form = MakeForm();
            QCOMPARE(form->findChild<QLabel*>("comboObjectiveLabel")->text(), Q("Цель"));
            QCOMPARE(form->findChild<QLabel*>("editLambdaLabel")->text(), Q("λ"));
            QComboBox* objective = form->findChild<QComboBox*>("comboObjective");
            QCOMPARE(objective->count(), 3);
            QCOMPARE(objective->itemText(0), Q("Ошибка на тесте"));
            QCOMPARE(objective->itemText(1), Q("Ошибка в пределах бюджета"));
            QCOMPARE(objective->itemText(2), Q("Ошибка + λ × стоимость"));
            QCOMPARE(objective->currentIndex(), 0);
            QLineEdit* lambda = form->findChild<QLineEdit*>("editLambda");
            QCOMPARE(lambda->text(), Q("0"));
            QVERIFY(!lambda->isEnabled());

            objective->setCurrentIndex(2);
            QVERIFY(lambda->isEnabled());
            // The trailing zero shows that the text is rewritten in its normal form when editing
            // ends, and that this form is what closing saves.
            lambda->setText(Q("0.050"));
            Q_EMIT lambda->editingFinished();
            QCOMPARE(lambda->text(), Q("0.05"));
            form->close();
        }
        const std::string saved = ReadFile(Settings());
        QVERIFY(saved.find("FactoryObjective=2\r\nFactoryLambda=0.05\r\n") != std::string::npos);
        {
            auto form = MakeForm();
            QCOMPARE(form->comboObjective->currentIndex(), 2);
            QCOMPARE(form->editLambda->text(), Q("0.05"));
            QVERIFY(form->editLambda->isEnabled());
            form->comboObjective->setCurrentIndex(1);
            QVERIFY(!form->editLambda->isEnabled());
            // The field is disabled for this goal, but its text can still be set from code and is
            // still checked: "abc" becomes 0.
            form->editLambda->setText(Q("abc"));
            Q_EMIT form->editLambda->editingFinished();
            QCOMPARE(form->editLambda->text(), Q("0"));
            form->close();
        }
        QVERIFY(ReadFile(Settings()).find("FactoryObjective=1\r\nFactoryLambda=0\r\n") != std::string::npos);
    }

    void settingsThatCannotBeWrittenDoNotStopClosing() {
        auto form = MakeForm();
        // Any file already at this path has to go first, since a directory cannot be created over
        // it. Removing a file that does not exist is no error.
        fs::remove(Settings());
        fs::create_directories(Settings());  // a directory where the file should go
        form->close();
        QVERIFY(!form->isVisible());
        // The failure is a single warning at level 4, and closing goes on.
        QCOMPARE(MessagesAt(4, "Настройки не сохранены: ").size(), std::size_t{1});
    }

    void pageChangeAppliesSilentlyOrAsks() {
        auto form = MakeForm();
        int asked = 0;
        QMessageBox::StandardButton answer = QMessageBox::Cancel;
        QString question;
        QMessageBox::StandardButtons offered;
        // Takes the place of the real message box, which would wait for a click. `answer` is
        // captured by reference, so the test changes the reply later without setting the function
        // again.
        form->AskUser = [&](const QString&, const QString& text, QMessageBox::StandardButtons buttons,
                            QMessageBox::StandardButton) {
            ++asked;
            question = text;
            offered = buttons;
            return answer;
        };

        // Cancel keeps the page and clears the mark: the next change goes through unasked.
        form->PageC->setCurrentIndex(1);
        // Editing the cell marks the list as changed; without such a mark a page change asks
        // nothing.
        SetParamValue(*form, "Deep", "7");
        form->PageC->setCurrentIndex(2);
        // One question only, although Cancel makes the window switch back to page 1: that second
        // change of page must not ask again.
        QCOMPARE(asked, 1);
        QCOMPARE(question, Q("Применить параметры?"));
        QCOMPARE(offered, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(form->PageC->currentIndex(), 1);
        form->PageC->setCurrentIndex(2);
        QCOMPARE(asked, 1);
        QCOMPARE(form->PageC->currentIndex(), 2);
        // The cell still shows what was typed, since nothing was applied. An apply would have
        // rewritten it, as the next step shows.
        QCOMPARE(ParamValue(*form, "Deep"), Q("7"));

        // Yes applies.
        answer = QMessageBox::Yes;
        SetParamValue(*form, "Deep", "9");
        form->PageC->setCurrentIndex(1);
        QCOMPARE(asked, 2);
        // Applying writes the accepted values back to the editor: the 9 typed above becomes 4.
        QCOMPARE(ParamValue(*form, "Deep"), Q("4"));

        // With silentGUI the change applies without asking.
        form->silentGUI = true;
        SetParamValue(*form, "EdgePenalty", "0,1");
        form->PageC->setCurrentIndex(0);
        QCOMPARE(asked, 2);
        // The cell was rewritten although nobody was asked, which proves that the silent apply
        // ran.
        QCOMPARE(ParamValue(*form, "EdgePenalty"), Q("1E-8"));

        // The inner pages list every parameter key.
        form->pgcntrlFabrika->setCurrentIndex(2);
        QCOMPARE(form->memoAllParam->toPlainText().split('\n').size(), form->ValLst1->rowCount());
        QCOMPARE(form->memoAllParam->toPlainText().split('\n').front(), Q("AbsMinTreeRecords"));
    }

    void screenLogRingColoursAndLevels() {
        auto form = MakeForm();
        QCoreApplication::processEvents();
        // The number of messages logged at start-up is not fixed, so the fill below begins at
        // whatever slot comes next.
        const int start = form->LogPointer();
        QVERIFY(start > 0);  // the start-up message took slot 0
        for (int i = start; i < TScreenLogRing::kSlots; ++i) WriteLog("fill " + std::to_string(i), 0);
        // The loop used the slots from `start` to the last one, so the next message wraps round to
        // slot 0.
        QCOMPARE(form->LogPointer(), 0);
        WriteLog("message 1202", 0);  // the 1202nd message of the run takes slot 0 again
        QCOMPARE(form->LogPointer(), 1);
        QCoreApplication::processEvents();
        // Level 0 stays out of the on-screen log but reaches the status bar.
        QVERIFY(!form->JvRichEditLog->toPlainText().contains(Q("fill ")));
        // On a slow machine the posted messages may take more than one turn.
        QTRY_VERIFY_WITH_TIMEOUT(form->StatusPanel->text().endsWith(Q("message 1202")), 10000);
        QCOMPARE(form->StatusBar->toolTip(), form->StatusPanel->text());

        // A message at level 0 that stays out of the on-screen log still has an effect: this text
        // goes to the progress label. The level 1 message after it is then the last line of the
        // log, and it is the one whose colour is checked.
        WriteLog("Годных 90 из 100; 90.00", 0);
        WriteLog("Записываем", 1);
        QCoreApplication::processEvents();
        QVERIFY(form->lblProgress->text().endsWith(Q("Годных 90 из 100; 90.00")));
        QCOMPARE(form->JvRichEditLog->document()->lastBlock().charFormat().foreground().color(),
                 QColor(Qt::darkGreen));
        // Neither message changed the page; the error at level 5 below does switch to the log
        // page.
        QCOMPARE(form->PageC->currentWidget(), form->ts1);

        WriteLog("Не найден файл: x", 5);
        QCoreApplication::processEvents();
        QCOMPARE(form->PageC->tabText(form->PageC->currentIndex()), Q("&3 Лог"));
        QTextCursor last(form->JvRichEditLog->document()->lastBlock());
        // A cursor reports the format of the character before it, so it is moved to the end of the
        // line to read the colour of the message text.
        last.movePosition(QTextCursor::EndOfBlock);
        QCOMPARE(last.charFormat().foreground().color(), QColor(Qt::red));
        QVERIFY(last.block().text().endsWith(Q("Не найден файл: x")));

        // A negative setting lets level 0 through.
        form->LogLevel2Screen = -1;
        WriteLog("detail", 0);
        QCoreApplication::processEvents();
        QVERIFY(form->JvRichEditLog->document()->lastBlock().text().endsWith(Q("detail")));
    }

    void buildThroughTheButtonWritesAndShowsTheResult() {
        const fs::path table = dir_ / "cheap-column.csv";
        // The fixture is copied, so that any file written beside the table lands in the scratch
        // directory and not among the fixtures.
        fs::copy_file(fs::path(ZELVAN_FIXTURES) / "cheap-column.csv", table);
        WriteSettings("", "FileName=" + table.string() + "\r\nValLst1Text=" + kCheapColumnParams + "\r\n");
        auto form = MakeForm();
        form->btnGO->click();  // loads first: nothing was loaded yet
        QTRY_VERIFY_WITH_TIMEOUT(BuildFinished(*form), 60000);

        QVERIFY(form->ResultWritten());
        const std::string expected = ReadFile(fs::path(ZELVAN_FIXTURES) / "cheap-column.pas");
        QCOMPARE(ReadFile(dir_ / "TreeResult.pas"), expected);
        // The window keeps the text with its CR LF line ends, byte for byte as in the file, while
        // the memo holds plain line feeds; the check of the memo below therefore converts them.
        QCOMPARE(form->pas_text(), expected);
        const QString memo = form->Memo1->toPlainText();
        QVERIFY(memo.startsWith(Q("Загружаем файл ") + QString::fromStdString(table.string()) + "."));
        QVERIFY(memo.contains(QString::fromUtf8(expected.c_str()).replace(Q("\r\n"), Q("\n"))));
        QCOMPARE(MessagesAt(3, "Подбор завершен!").size(), std::size_t{1});
        // The build was started by a click, so the message of an unattended start must be missing.
        QVERIFY(MessagesAt(3, "Autostart on.").empty());
        QVERIFY(form->btnLoad->isEnabled());
    }

    // The window's build answers by the class-cost file named on page 1:
    // where answering class 1 costs nothing, every leaf answers 1. A file
    // that cannot be read refuses the build in a box, and the result stays.
    void aBuildAnswersByTheClassCostFileOrIsRefused() {
        const fs::path table = dir_ / "cheap-column.csv";
        fs::copy_file(fs::path(ZELVAN_FIXTURES) / "cheap-column.csv", table);
        // Each row of the matrix reads "1 0 1": whatever class a training row has, the answer 1
        // costs 0 and the answers 0 and 2 cost 1.
        PutFile(dir_ / "costs.txt", "1 0 1\n1 0 1\n1 0 1\n");
        WriteSettings("", "FileName=" + table.string() + "\r\nValLst1Text=" + kCheapColumnParams +
                              "\r\nClassCosts=" + (dir_ / "costs.txt").string() + "\r\n");
        auto form = MakeForm();
        form->btnGO->click();
        QTRY_VERIFY_WITH_TIMEOUT(BuildFinished(*form), 60000);
        QVERIFY(form->ResultWritten());
        // Kept for the end of the test, where the refused build must leave the file with these
        // very bytes.
        const std::string pas = ReadFile(dir_ / "TreeResult.pas");
        QVERIFY(pas.find("Result:=1{") != std::string::npos);
        QVERIFY(pas.find("Result:=0{") == std::string::npos);
        QVERIFY(pas.find("Result:=2{") == std::string::npos);

        form->editClassCosts->setText(QString::fromStdString((dir_ / "missing.txt").string()));
        QString shown;
        // A message box runs an event loop of its own inside the call that opens it, so code after
        // that call cannot dismiss it. This timer fires within that loop, notes the text and
        // presses OK. It is declared after `shown` and so destroyed before the string its lambda
        // writes to.
        QTimer boxWatch;
        connect(&boxWatch, &QTimer::timeout, [&shown] {
            // The cast gives null when no modal window is open or when it is not a message box,
            // and the tick then does nothing.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->done(QMessageBox::Ok);
            }
        });
        boxWatch.start(10);
        form->btnGO->click();
        // The text is set only by the timer, so a non-empty string means that the box was opened
        // and answered.
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 60000);
        QCOMPARE(shown,
                 Q("Цены ошибок: cannot read ") + QString::fromStdString((dir_ / "missing.txt").string()));
        QVERIFY(BuildFinished(*form));
        QCOMPARE(ReadFile(dir_ / "TreeResult.pas"), pas);
    }

    // The "Cached" box decides whether the load signs the rows and reads the
    // cache file beside the table.
    void loadButtonFollowsTheCachedBox() {
        const fs::path table = dir_ / "cheap-column.csv";
        fs::copy_file(fs::path(ZELVAN_FIXTURES) / "cheap-column.csv", table);
        // The file holds one line, which is the one record expected below when the box is ticked.
        PutFile(dir_ / "cheap-column.cache", "10 1 2 3 4 5 6 7 8 9 10 1 40\r\n");
        for (const bool cached : {false, true}) {
            // The store of cached results is global, so it is emptied for each pass; otherwise the
            // count could include records from an earlier load.
            CachedRecs.Clear();
            WriteSettings(std::string("CheckBoxCached=") + (cached ? "1" : "0") + "\r\n",
                          "FileName=" + table.string() + "\r\n");
            auto form = MakeForm();
            QCOMPARE(form->CheckBoxCached->isChecked(), cached);
            form->btnLoad->click();
            QTRY_VERIFY_WITH_TIMEOUT(!form->Loading(), 60000);
            QVERIFY(BigData);
            QCOMPARE(BigData->Cached, cached);
            // One signature for each of the table's 21 rows, or none at all when the box is off.
            QCOMPARE(BigData->Hashs.RowCount(), cached ? std::size_t{21} : std::size_t{0});
            QCOMPARE(CachedRecs.size(), cached ? std::size_t{1} : std::size_t{0});
        }
        // Leaves no cached results for the builds of later tests.
        CachedRecs.Clear();
    }

    void closingDuringABuildAsksAndThenWritesNothing() {
        PutFile(dir_ / "table.csv", NoisyTable(3000));
        WriteSettings("", "FileName=" + (dir_ / "table.csv").string() + "\r\n");
        auto form = MakeForm();
        // The build thread waits after its root until the window asks it to stop.
        std::atomic<bool> rootDone{false};
        std::atomic<bool> release{false};
        // Runs on the build thread. rootDone tells the window's thread that the build is really
        // running and held, so the close below cannot come too early or too late.
        onMessage_ = [&](const std::string& text) {
            if (text.rfind("#0 ", 0) != 0) return;
            rootDone = true;
            while (!StopBuild && !release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        int asked = 0;
        QMessageBox::StandardButton answer = QMessageBox::Cancel;
        QStringList question;
        QMessageBox::StandardButtons offered;
        QMessageBox::StandardButton preselected = QMessageBox::NoButton;
        // Records what was asked, including the preselected button: it must be Cancel, so that a
        // hasty Enter does not end the build.
        form->AskUser = [&](const QString& caption, const QString& text, QMessageBox::StandardButtons buttons,
                            QMessageBox::StandardButton defaultButton) {
            ++asked;
            question = {caption, text};
            offered = buttons;
            preselected = defaultButton;
            return answer;
        };
        // The window is shown because the test later checks that a refused close leaves it
        // visible.
        form->show();
        form->btnGO->click();
        QTRY_VERIFY_WITH_TIMEOUT(rootDone.load(), 60000);
        QVERIFY(!form->btnGO->isEnabled());

        QVERIFY(!form->close());  // Cancel: the window stays and the build goes on
        QCOMPARE(asked, 1);
        QCOMPARE(question,
                 QStringList({Q("ZelvanTree"), Q("Закрыть программу? Результат не будет сохранен.")}));
        QCOMPARE(offered, QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(preselected, QMessageBox::Cancel);
        QVERIFY(form->isVisible());
        // A refused close must not have asked the build to stop. The build is still held in the
        // hook, so a set flag could come only from the window.
        QVERIFY(!StopBuild);

        answer = QMessageBox::Ok;
        QVERIFY(form->close());
        QCOMPARE(asked, 2);
        // Checked straight after close() with no wait: closing itself waits for the build thread
        // to end.
        QVERIFY(!form->Building());
        // Handles whatever the ended build still had in the queue, so that a late finish step
        // would show in the checks below.
        QCoreApplication::processEvents();
        QVERIFY(!fs::exists(dir_ / "TreeResult.pas"));
        QVERIFY(MessagesAt(3, "Подбор завершен!").empty());
        QVERIFY(fs::exists(Settings()));
        // Closing frees the tables as well.
        QVERIFY(!BigData);
        QVERIFY(form->btnGO->isEnabled());
    }

    void aFailedWorkerEndsTheBuildWithoutAResult() {
        PutFile(dir_ / "table.csv", NoisyTable(3000));
        WriteSettings("", "FileName=" + (dir_ / "table.csv").string() + "\r\n");
        auto form = MakeForm();
        // A class out of range in a row only the handed-off child holds: its
        // worker fails, and the build must end instead of waiting for ever.
        std::atomic<int> handOffs{0};
        const std::string handOff = "] Запуск потока для ";
        // Runs on the thread that hands the work over. Only the first hand-off is tampered with;
        // the counter is atomic because several threads log. The child's index is read from the
        // end of the message, and its first row gets the class 300.
        onMessage_ = [&](const std::string& text) {
            if (text.rfind(handOff, 0) != 0 || ++handOffs != 1) return;
            const std::int32_t child = ParseInt(std::string_view(text).substr(handOff.size())).value_or(-1);
            const std::int32_t row = Derevo[child].data.front().idx;
            BigData->MainArr[static_cast<std::size_t>(row)][BigData->ColLearn + 1] = 300;
        };
        form->btnGO->click();
        QTRY_VERIFY_WITH_TIMEOUT(BuildFinished(*form), 60000);

        QVERIFY(!form->ResultWritten());
        QVERIFY(!fs::exists(dir_ / "TreeResult.pas"));
        const std::vector<std::string> errors = MessagesAt(5);
        // One failing worker gives one error, which names the class; the other threads add none of
        // their own.
        QCOMPARE(errors.size(), std::size_t{1});
        QVERIFY(errors[0].find("Class 300") != std::string::npos);
        QCOMPARE(MessagesAt(3, "Что-то очень не так в потоке Calc ").size(), std::size_t{1});
        // The finish step runs as after a failed root.
        QCOMPARE(MessagesAt(3, "Подбор завершен!").size(), std::size_t{1});
        // No worker is still counted as running after the build has ended.
        QCOMPARE(CreateCalcThread().Count(), 0);
    }

    void factoryWithoutAttemptsOrTestRowsRunsNoBuild() {
        PutFile(dir_ / "table.csv", NoisyTable(300));
        WriteSettings("", "FileName=" + (dir_ / "table.csv").string() + "\r\nTestSize=40\r\n");
        auto form = MakeForm();
        // Taken before the click, because a factory run changes the list in the editor; zero
        // attempts must leave it as it was.
        const std::string before = ParamText(*form);

        form->editPopitki->setText("0");
        form->btnFabrika->click();
        QVERIFY(!fs::exists(dir_ / "TreeResult.pas"));
        // Not even the table was loaded.
        QVERIFY(!BigData);
        QCOMPARE(ParamText(*form), before);
        QVERIFY(form->btnFabrika->isEnabled());
        QVERIFY(!form->silentGUI);

        // Refusals: an attempt count that is no integer, and no test rows.
        form->editPopitki->setText("two");
        form->btnFabrika->click();
        // The second refusal: the attempt count is valid again, but a share of 0 leaves no rows to
        // judge a tree by.
        form->TrackerTest->setValue(0);
        form->editPopitki->setText("2");
        form->btnFabrika->click();
        // The objective within a budget, with no budget.
        form->TrackerTest->setValue(40);
        // The third refusal: attempts and test share are valid, but item 1 needs a budget and the
        // field still holds its default of 0.
        form->comboObjective->setCurrentIndex(1);
        form->btnFabrika->click();
        const std::vector<std::string> refusals = MessagesAt(5, "Фабрика не запущена: ");
        QCOMPARE(refusals.size(), std::size_t{3});
        // The refusals stand in the order of the clicks, and the first one repeats the text that
        // was typed.
        QVERIFY(refusals[0].find("two") != std::string::npos);
        QCOMPARE(refusals[2],
                 std::string("Фабрика не запущена: для цели \"Ошибка в пределах бюджета\" задайте "
                             "бюджет больше 0 на вкладке \"Запуск\"."));
        QVERIFY(form->btnFabrika->isEnabled());
        QVERIFY(!form->silentGUI);
        QVERIFY(!fs::exists(dir_ / "TreeResult.pas"));
    }

    void factoryKeepsTheBestListOfItsAttempts() {
        PutFile(dir_ / "table.csv", NoisyTable(300));
        WriteSettings("", "FileName=" + (dir_ / "table.csv").string() + "\r\nTestSize=40\r\n");
        auto form = MakeForm();
        form->editPopitki->setText("2");
        form->btnFabrika->click();
        // The attempts run while the window goes on handling its events.
        QVERIFY(!form->btnFabrika->isEnabled());
        QVERIFY(form->silentGUI);
        QTRY_VERIFY_WITH_TIMEOUT(form->btnFabrika->isEnabled(), 60000);

        QVERIFY(fs::exists(dir_ / "TreeResult.pas"));
        // The second build moved the first result to this backup. A second backup would mean a
        // third build.
        QVERIFY(fs::exists(dir_ / "TreeResult.pas1.bak"));  // two builds
        QVERIFY(!fs::exists(dir_ / "TreeResult.pas2.bak"));
        QVERIFY(BigDataTest && BigDataTest->MaxIdx >= 0);
        const std::vector<std::string> bestParams = MessagesAt(4, "Best param ");
        const std::vector<std::string> bestErrors = MessagesAt(3, "Best error ");
        const std::vector<std::string> misses = MessagesAt(3, "Наудача  ");
        QVERIFY(!bestParams.empty());
        QCOMPARE(bestErrors.size(), bestParams.size());
        // Each attempt logs either a new best list or a miss, never both, so the two counts add up
        // to the number of attempts.
        QCOMPARE(bestParams.size() + misses.size(), std::size_t{2});
        // Every attempt logs its test error and mean test cost.
        QCOMPARE(MessagesAt(3, "Попытка ").size(), std::size_t{2});
        QVERIFY(MessagesAt(3, "Попытка 2: ошибка ")[0].find(", стоимость ") != std::string::npos);
        // The best list is back in the editor, applied.
        QCOMPARE("Best param " + ParamText(*form), bestParams.back());
        const QStringList memo = form->MemoFabrika->toPlainText().split('\n');
        // The last line of the memo shows the best error so far with the number of the last
        // attempt, whichever attempt reached that error.
        QCOMPARE(memo.back(), QString::fromStdString(
                                  "Ошибка " + bestErrors.back().substr(std::string("Best error ").size()) +
                                  ", попытка 2"));
        QVERIFY(form->btnFabrika->isEnabled());
        QVERIFY(!form->silentGUI);
        QVERIFY(form->btnGO->isEnabled());
    }

    void closingDuringTheFactoryPutsTheBestListBackUnapplied() {
        std::unique_ptr<TFormZelvanBuild> form;
        std::string best;
        StartFactoryHeldAtSecondAttempt(form, best);
        // A failed check inside the helper ends only the helper, and the window may then not be
        // ready for use.
        if (QTest::currentTestFailed()) return;
        form->AskUser = [](const QString&, const QString&, QMessageBox::StandardButtons,
                           QMessageBox::StandardButton) { return QMessageBox::Ok; };
        // The list of the held second attempt. It must differ from the best one, or the checks
        // below could not tell the two apart.
        const std::string mutated = ParamText(*form);
        QVERIFY(mutated != best);

        QVERIFY(form->close());
        // The list is put back after close() has returned, through the event queue, so the test
        // waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(ParamText(*form), best, 10000);
        // The settings were saved first, with the interrupted attempt's list.
        std::string stored = mutated;
        // Turns each line break into the mark used in the settings file. The replacement contains
        // no CR LF itself, so searching from the start each time comes to an end.
        for (std::size_t at; (at = stored.find("\r\n")) != std::string::npos;)
            stored.replace(at, 2, "&cRlF&");
        QVERIFY(ReadFile(Settings()).find("ValLst1Text=" + stored + "\r\n") != std::string::npos);
        // The run is over: no further build, nothing applied or re-enabled.
        QCoreApplication::processEvents();
        QVERIFY(!form->Building());
        QCOMPARE(roots_.load(), 2);
        // Only the first attempt finished. The interrupted one has no finish message and, as the
        // next line checks, is not counted as a miss either.
        QCOMPARE(MessagesAt(3, "Подбор завершен!").size(), std::size_t{1});
        QVERIFY(MessagesAt(3, "Наудача  ").empty());
        QVERIFY(!form->btnFabrika->isEnabled());
    }

    void aClickQueuedWhileABuildStartsIsIgnored() {
        const fs::path table = dir_ / "cheap-column.csv";
        fs::copy_file(fs::path(ZELVAN_FIXTURES) / "cheap-column.csv", table);
        WriteSettings("", "FileName=" + table.string() + "\r\nValLst1Text=" + kCheapColumnParams + "\r\n");
        auto form = MakeForm();
        // Both clicks wait in the queue; the second arrives while the first
        // paints its cleared memo, before any build thread exists.
        QMetaObject::invokeMethod(form->btnGO, "click", Qt::QueuedConnection);
        QMetaObject::invokeMethod(form->btnGO, "click", Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(MessagesAt(3, "Подбор завершен!").size() == 1 && BuildFinished(*form),
                                 60000);
        // Gives a second build, if one had been queued, time to start and show up in the counts
        // below.
        QTest::qWait(300);

        QVERIFY(!form->Building());
        QCOMPARE(MessagesAt(3, "Подбор завершен!").size(), std::size_t{1});
        QCOMPARE(MessagesAt(3, "Файл TreeResult.pas записан!").size(), std::size_t{1});
        QCOMPARE(ReadFile(dir_ / "TreeResult.pas"), ReadFile(fs::path(ZELVAN_FIXTURES) / "cheap-column.pas"));
        // A second build would have moved the first result to this backup, even if both wrote the
        // same bytes.
        QVERIFY(!fs::exists(dir_ / "TreeResult.pas1.bak"));
    }

    void aLoadWithoutTestShareDropsTheEarlierTestRows() {
        const fs::path noisy = dir_ / "noisy.csv";
        PutFile(noisy, NoisyTable(300));
        const fs::path cheap = dir_ / "cheap-column.csv";
        fs::copy_file(fs::path(ZELVAN_FIXTURES) / "cheap-column.csv", cheap);
        WriteSettings("", "FileName=" + noisy.string() +
                              "\r\nTestSize=40\r\nValLst1Text=" + kCheapColumnParams + "\r\n");
        auto form = MakeForm();
        form->btnLoad->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Loading(), 60000);
        // The 301 rows are split at 300 x 60 / 100 = 180, which leaves 121 test rows.
        QVERIFY(BigDataTest && BigDataTest->MaxIdx > 100);

        // Another table without a test share: its build has no accuracy line,
        // since no rows of the first table may be measured against its tree.
        form->TrackerTest->setValue(0);
        form->JvFilenameEdit1->setText(QString::fromStdString(cheap.string()));
        form->btnLoad->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Loading(), 60000);
        // The table of test rows is gone, not merely empty.
        QVERIFY(!BigDataTest);
        form->btnGO->click();
        QTRY_VERIFY_WITH_TIMEOUT(BuildFinished(*form), 60000);
        QCOMPARE(ReadFile(dir_ / "TreeResult.pas"), ReadFile(fs::path(ZELVAN_FIXTURES) / "cheap-column.pas"));
        QVERIFY(MessagesAt(3, "Правильных ").empty());
    }

    // A load, whether the load button's or the one a build starts when
    // nothing is loaded, runs on its own thread: the window paints its
    // progress, nothing that reads the tables can start meanwhile, and
    // closing waits for it and starts no build.
    void aLoadRunsWhileTheWindowStaysLive() {
        enum class TEnd { Loaded, Built, Closed };
        const struct {
            // The button is named by its object name, because the window and its controls are made
            // anew for each case.
            const char* button;
            TEnd end;
        } cases[] = {{"btnLoad", TEnd::Loaded}, {"btnGO", TEnd::Built}, {"btnGO", TEnd::Closed}};
        const fs::path table = dir_ / "table.csv";
        PutFile(table, NoisyTable(3000));
        for (const auto& c : cases) {
            // Names the case in a failure message, as in "btnGO 1" for a build that runs to its
            // end.
            const std::string trace = std::string(c.button) + " " + std::to_string(static_cast<int>(c.end));
            WriteSettings("", "FileName=" + table.string() + "\r\nTestSize=25\r\n");
            // Removed so that a result found later in this pass was written by this pass.
            fs::remove(dir_ / "TreeResult.pas");
            auto form = MakeForm();
            form->AskUser = [](const QString&, const QString&, QMessageBox::StandardButtons,
                               QMessageBox::StandardButton) { return QMessageBox::Ok; };
            // The log runs on through all three cases, so the expected count is this one plus one.
            const std::size_t loadsBefore = Loads();
            // The load thread waits at its last message until the window has
            // shown the earlier ones, so the window must not be blocked by it.
            std::atomic<bool> release{false};
            // The wait ends on either flag: the first two cases set `release`, while the closing
            // case relies on the stop that closing requests.
            onMessage_ = [&](const std::string& text) {
                if (text.rfind("Число строк ", 0) != 0) return;
                while (!release && !StopBuild) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            form->findChild<QPushButton*>(c.button)->click();
            QVERIFY2(form->Loading(), trace.c_str());
            QVERIFY(!form->btnLoad->isEnabled());
            QVERIFY(!form->btnGO->isEnabled());
            QVERIFY(!form->ts2->isEnabled());
            // The stop button is open only for a load that belongs to a build; a load from the
            // load button cannot be stopped.
            QCOMPARE(form->btnStop->isEnabled(), c.end != TEnd::Loaded);
            // Calls the slot itself, since click() on a disabled button does nothing. The refusal
            // must come from the run state and not just from the greyed-out button.
            form->btnGOClick();
            QVERIFY(!form->Building());
            QTRY_VERIFY_WITH_TIMEOUT(form->Memo1->toPlainText().endsWith(
                                         Q("Загружаем файл ") + QString::fromStdString(table.string()) + "."),
                                     60000);
            QTRY_VERIFY_WITH_TIMEOUT(form->StatusPanel->text().contains(Q("Считали 3001 строк(и)")), 60000);

            if (c.end == TEnd::Closed) {
                // The load thread is still held here. close() sets StopBuild, which frees the
                // thread, and returns when the load has ended.
                QVERIFY(form->close());
                QCoreApplication::processEvents();
                QVERIFY(!form->Loading() && !form->Building());
                QVERIFY2(!fs::exists(dir_ / "TreeResult.pas"), trace.c_str());
                QVERIFY(!BigData);
                // Counted over all cases, so this also shows that the two earlier ones logged no
                // stop.
                QCOMPARE(MessagesAt(4, "Построение остановлено").size(), std::size_t{1});
                // Closing has freed the tables, so the checks after the load do not apply to this
                // case.
                continue;
            }
            release = true;
            QTRY_VERIFY_WITH_TIMEOUT(!form->Loading(), 60000);
            if (c.end == TEnd::Built) {
                QTRY_VERIFY_WITH_TIMEOUT(BuildFinished(*form), 60000);
                QVERIFY2(form->ResultWritten(), trace.c_str());
                QVERIFY(form->Memo1->toPlainText().contains(Q("{Правильных ")));
                // The test report follows in the memo and has its own file;
                // the result file stays without it.
                QVERIFY(form->Memo1->toPlainText().contains(Q("Матрица ошибок")));
                QVERIFY(ReadFile(dir_ / "TreeResult.pas").find("Матрица ошибок") == std::string::npos);
                QVERIFY(ReadFile(dir_ / "TreeResult.report.txt")
                            .starts_with("Отчёт по независимой выборке: 751 строк\r\n"));
            } else {
                QVERIFY(form->Memo1->toPlainText().endsWith(
                    Q("Файл ") + QString::fromStdString(table.string()) + Q(" загружен.")));
            }
            QVERIFY(form->btnLoad->isEnabled() && form->btnGO->isEnabled() && form->ts2->isEnabled());
            QVERIFY(!form->btnStop->isEnabled());
            QCOMPARE(Loads(), loadsBefore + 1);
            // Rows 0..3000 split at 3000 x 75 / 100.
            QCOMPARE(BigData->MaxIdx + 1, 2250);
            QCOMPARE(BigDataTest->MaxIdx + 1, 751);
        }
    }

    // The build step builds the table the window names now: another file, or
    // the same file with another test share, loads first; nothing changed
    // loads nothing.
    void aBuildLoadsAgainWhenTheTableOrItsOptionsChanged() {
        const fs::path noisy = dir_ / "noisy.csv";
        PutFile(noisy, NoisyTable(300));
        const fs::path cheap = dir_ / "cheap-column.csv";
        fs::copy_file(fs::path(ZELVAN_FIXTURES) / "cheap-column.csv", cheap);
        WriteSettings("", "FileName=" + noisy.string() + "\r\nValLst1Text=" + kCheapColumnParams + "\r\n");
        auto form = MakeForm();
        const std::string expected = ReadFile(fs::path(ZELVAN_FIXTURES) / "cheap-column.pas");
        // A failed check inside leaves only this lambda, and the test goes on with the next
        // statement.
        auto build = [&] {
            form->btnGO->click();
            QTRY_VERIFY_WITH_TIMEOUT(BuildFinished(*form), 60000);
        };
        build();
        QCOMPARE(Loads(), std::size_t{1});
        // The first result differs from the expected text, so the match after the second build
        // cannot come from a file left in place.
        QVERIFY(ReadFile(dir_ / "TreeResult.pas") != expected);

        form->JvFilenameEdit1->setText(QString::fromStdString(cheap.string()));
        build();
        QCOMPARE(Loads(), std::size_t{2});
        QCOMPARE(ReadFile(dir_ / "TreeResult.pas"), expected);
        QVERIFY(form->Memo1->toPlainText().startsWith(Q("Загружаем файл ") +
                                                      QString::fromStdString(cheap.string()) + "."));

        build();
        QCOMPARE(Loads(), std::size_t{2});
        // The memo is cleared at the start of a build, so a missing load line means that this
        // build loaded nothing.
        QVERIFY(!form->Memo1->toPlainText().contains(Q("Загружаем файл ")));
        QVERIFY(form->ResultWritten());

        // 21 rows: rows 0..20 split at 20 x 70 / 100.
        form->TrackerTest->setValue(30);
        build();
        QCOMPARE(Loads(), std::size_t{3});
        QVERIFY(BigDataTest);
        QCOMPARE(BigData->MaxIdx + 1, 14);
        QCOMPARE(BigDataTest->MaxIdx + 1, 7);
        // The only accuracy line of the four builds: the three before it had no test rows to
        // measure.
        QCOMPARE(MessagesAt(3, "Правильных ").size(), std::size_t{1});
    }

    // A test share that takes every row: the build is refused in a message
    // box naming what is left, and no result is written.
    void aBuildWithoutTrainingRowsIsRefusedInABox() {
        // The table has 51 rows, counted 0 to 50, and the split is at 50 x 1 / 100, which is 0 in
        // whole numbers: all 51 rows go to the test set.
        PutFile(dir_ / "few.csv", NoisyTable(50));
        WriteSettings("", "FileName=" + (dir_ / "few.csv").string() + "\r\nTestSize=99\r\n");
        auto form = MakeForm();
        QString shown;
        QTimer boxWatch;
        connect(&boxWatch, &QTimer::timeout, [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->done(QMessageBox::Ok);
            }
        });
        // Started before the click, so the watcher is already running whenever the box opens.
        boxWatch.start(10);
        form->btnGO->click();
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 60000);
        QCOMPARE(shown, Q("Для обучения осталось 0 строк из 51 при тестовой выборке 99 %; уменьшите тестовую "
                          "выборку"));
        QTRY_VERIFY_WITH_TIMEOUT(BuildFinished(*form), 60000);
        QVERIFY(!form->ResultWritten());
        QVERIFY(!fs::exists(dir_ / "TreeResult.pas"));
    }

    // A table whose classes are text is refused at load in a message box
    // naming the file line, the column and the value.
    void aTableWithTextClassesIsRefusedInABox() {
        const fs::path csv = dir_ / "text.csv";
        PutFile(csv, "a,b,Species\r\n1,1,1\r\n5.1,3.5,setosa\r\n4.9,3.0,virginica\r\n");
        WriteSettings("", "FileName=" + csv.string() + "\r\n");
        auto form = MakeForm();
        QString shown;
        QTimer boxWatch;
        connect(&boxWatch, &QTimer::timeout, [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->done(QMessageBox::Ok);
            }
        });
        boxWatch.start(10);
        form->btnLoad->click();
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 60000);
        const std::string refusal =
            "В строке 3 файла " + csv.string() + " класс (столбец 3 \"Species\") не число: setosa.";
        // Only the beginning of the message is fixed, so its closing words may change. A failure
        // prints the whole text that was shown.
        QVERIFY2(shown.startsWith(Q(refusal.c_str())), qPrintable(shown));
    }

    void stopEndsABuildWithoutAResultAndTheNextOneCompletes() {
        PutFile(dir_ / "table.csv", NoisyTable(3000));
        WriteSettings("", "FileName=" + (dir_ / "table.csv").string() + "\r\n");
        auto form = MakeForm();
        form->show();
        QVERIFY(!form->btnStop->isEnabled());
        // The first build's thread waits after its root until it is stopped.
        std::atomic<int> roots{0};
        // Holds the first build only; the second one passes here with the count at 2 and runs to
        // its end.
        onMessage_ = [&](const std::string& text) {
            if (text.rfind("#0 ", 0) != 0 || ++roots != 1) return;
            while (!StopBuild) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        form->btnGO->click();
        QTRY_COMPARE_WITH_TIMEOUT(roots.load(), 1, 60000);
        QVERIFY(!form->btnGO->isEnabled());
        QVERIFY(form->btnStop->isEnabled());

        form->btnStop->click();
        QTRY_VERIFY_WITH_TIMEOUT(BuildFinished(*form), 60000);
        QVERIFY(form->isVisible());
        QVERIFY(!form->ResultWritten());
        QVERIFY(!fs::exists(dir_ / "TreeResult.pas"));
        // A stop is a warning at level 4, and the finish message must not appear beside it.
        QCOMPARE(MessagesAt(4, "Построение остановлено").size(), std::size_t{1});
        QVERIFY(MessagesAt(3, "Подбор завершен!").empty());
        QVERIFY(form->btnGO->isEnabled() && form->btnLoad->isEnabled());
        QVERIFY(!form->btnStop->isEnabled());

        // The next start clears the stop, and the table loaded stays in use.
        form->btnGO->click();
        QTRY_VERIFY_WITH_TIMEOUT(BuildFinished(*form), 60000);
        QCOMPARE(roots.load(), 2);
        QVERIFY(form->ResultWritten());
        QVERIFY(fs::exists(dir_ / "TreeResult.pas"));
        QCOMPARE(MessagesAt(3, "Подбор завершен!").size(), std::size_t{1});
        // Both builds used the table of the first load; a stop does not drop it.
        QCOMPARE(Loads(), std::size_t{1});
        QVERIFY(!form->btnStop->isEnabled());
    }

    void stopDuringTheFactoryLeavesTheBestListApplied() {
        std::unique_ptr<TFormZelvanBuild> form;
        std::string best;
        StartFactoryHeldAtSecondAttempt(form, best);
        if (QTest::currentTestFailed()) return;
        // The editor shows the changed list of the second attempt here, so finding the best list
        // after the stop proves that it was put back.
        QVERIFY(ParamText(*form) != best);
        QVERIFY(form->btnStop->isEnabled());

        form->btnStop->click();
        QTRY_VERIFY_WITH_TIMEOUT(form->btnFabrika->isEnabled(), 60000);
        QCOMPARE(ParamText(*form), best);
        // Unlike closing, a stop also puts the best list in force, not just back in the editor.
        QVERIFY(EditorListApplied(*form));
        QVERIFY(!form->silentGUI);
        QVERIFY(BuildFinished(*form));
        QVERIFY(!form->btnStop->isEnabled());
        QCOMPARE(MessagesAt(4, "Построение остановлено").size(), std::size_t{1});
        QCoreApplication::processEvents();
        QCOMPARE(roots_.load(), 2);
        QVERIFY(MessagesAt(3, "Наудача  ").empty());
    }

    void aStopBetweenTwoFactoryAttemptsEndsTheFactory() {
        PutFile(dir_ / "table.csv", NoisyTable(300));
        WriteSettings("", "FileName=" + (dir_ / "table.csv").string() + "\r\nTestSize=40\r\n");
        auto form = MakeForm();
        // Only counts the roots and holds no build; in this test the stop has to arrive between
        // two builds.
        onMessage_ = [this](const std::string& text) {
            if (text.rfind("#0 ", 0) == 0) ++roots_;
        };
        // The first attempt's progress is shown just before the second
        // attempt's build starts: the click waits in the queue until then.
        bool clicked = false;
        // The memo changes more than once, and std::exchange lets only the first change act. The
        // click is queued because a direct one would run in the middle of the factory's own step.
        QObject::connect(form->MemoFabrika, &QPlainTextEdit::textChanged, form.get(), [&] {
            if (std::exchange(clicked, true)) return;
            QMetaObject::invokeMethod(form->btnStop, "click", Qt::QueuedConnection);
        });
        form->editPopitki->setText("5");
        form->btnFabrika->click();
        QTRY_VERIFY_WITH_TIMEOUT(form->btnFabrika->isEnabled(), 60000);
        QVERIFY(clicked);
        QCoreApplication::processEvents();
        // Four attempts were left, yet no second root was reached.
        QCOMPARE(roots_.load(), 1);
        QVERIFY(!form->Building());
        QVERIFY(EditorListApplied(*form));
        QVERIFY(!form->btnStop->isEnabled());
        // The next run is not stopped by the old click.
        form->btnGO->click();
        QTRY_VERIFY_WITH_TIMEOUT(BuildFinished(*form), 60000);
        QCOMPARE(roots_.load(), 2);
        QVERIFY(form->ResultWritten());
    }

    void parametersAppliedDuringABuildWaitForTheNextOne() {
        PutFile(dir_ / "table.csv", NoisyTable(3000));
        WriteSettings("", "FileName=" + (dir_ / "table.csv").string() + "\r\n");
        auto form = MakeForm();
        // Read before the build starts; it is the value the tree is built with and the one the
        // result's footer must show.
        const double before = TreeTimePress.load();
        std::atomic<bool> release{false};
        // This hook waits for `release` and not for StopBuild, because the build has to finish
        // normally.
        onMessage_ = [&](const std::string& text) {
            if (text.rfind("#0 ", 0) != 0 || ++roots_ != 1) return;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        form->btnGO->click();
        QTRY_COMPARE_WITH_TIMEOUT(roots_.load(), 1, 60000);
        SetParamValue(*form, "TreeTimePress", "777");
        form->btnApply->click();
        // The build is still held, so the value in force can be compared without a race: the click
        // only noted the request and logged that it will be applied later.
        QCOMPARE(TreeTimePress.load(), before);
        QCOMPARE(MessagesAt(3, "Параметры применятся к следующему построению").size(), std::size_t{1});
        release = true;
        QTRY_VERIFY_WITH_TIMEOUT(BuildFinished(*form), 60000);
        // The footer names what the tree was built with; the new list is in
        // force once the build has ended.
        const std::string result = ReadFile(dir_ / "TreeResult.pas");
        QVERIFY(result.find("TreeTimePress=" + FloatToStr(before) + " ") != std::string::npos);
        QCOMPARE(TreeTimePress.load(), 777.0);
        QVERIFY(EditorListApplied(*form));
    }

    void parametersAppliedDuringALoadWaitForIt() {
        PutFile(dir_ / "table.csv", NoisyTable(3000));
        WriteSettings("", "FileName=" + (dir_ / "table.csv").string() + "\r\n");
        auto form = MakeForm();
        std::atomic<bool> loading{false}, release{false};
        // Holds the load thread once it has read the rows but before the load has ended.
        onMessage_ = [&](const std::string& text) {
            if (text.rfind("Считали ", 0) != 0) return;
            loading = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        form->btnLoad->click();
        QTRY_VERIFY_WITH_TIMEOUT(loading.load(), 60000);
        // The minimum node size is derived from the table, which the load
        // thread is still filling: the apply waits for the load.
        SetParamValue(*form, "MinTreeRatio", "0.02");
        // Calls the slot directly, so the check does not depend on whether the button is enabled
        // during a load.
        form->btnApplyClick();
        QVERIFY(MinTreeRatio.load() != 0.02);
        release = true;
        QTRY_VERIFY_WITH_TIMEOUT(!form->Loading(), 60000);
        QCOMPARE(MinTreeRatio.load(), 0.02);
        // The minimum node size matches the number of rows actually loaded, which it could not if
        // the list had been applied before the table was complete.
        QCOMPARE(MinTreeRecords.load(), MinTreeRecordsFor(BigData->MainArr.size(), 0.02));
    }
};

}  // namespace zelvan

// Creates the QApplication that widgets need and runs the slots of the class. The .moc file is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(zelvan::FormZelvanBuildTest)
#include "FormZelvanBuildTest.moc"
