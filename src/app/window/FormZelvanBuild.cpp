#include "app/window/FormZelvanBuild.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <chrono>
#include <exception>
#include <utility>

#include "app/CommandLine.h"
#include "app/ModeSetup.h"
#include "app/Settings.h"
#include "app/window/FrontPage.h"
#include "app/window/ThreadHandOff.h"
#include "app/window/TreePage.h"
#include "app/window/WindowText.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "tree/TreeStore.h"
#include "tree/WorkerThreads.h"

namespace zelvan {

namespace {

QColor LevelColour(std::uint8_t level) {
    switch (level) {
        case 1:
            return Qt::darkGreen;
        case 2:
            return Qt::blue;
        case 4:
            return QColor(0x80, 0, 0);  // maroon
        case 5:
            return Qt::red;
        default:
            return Qt::black;
    }
}

}  // namespace

TFormZelvanBuild::TFormZelvanBuild(TFormOptions options, QWidget* parent)
    : QMainWindow(parent),
      options_(std::move(options)),
      jvThread1("jvThread1", {.stackSize = kBuildThreadStack, .belowNormal = true}),
      loadThread_("LoadThread", {.belowNormal = true}) {
    if (options_.settingsFile.empty()) {
        options_.settingsFile = SettingsFileName();
        options_.settingsSaveFile = SettingsSaveFileName();
    }
    if (options_.settingsSaveFile.empty()) options_.settingsSaveFile = options_.settingsFile;
    CreateControls();
    ShowParamList(InitialParamList());
    logBasePointSize_ = JvRichEditLog->font().pointSizeF();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    AskUser = [this](const QString& caption, const QString& text, QMessageBox::StandardButtons buttons,
                     QMessageBox::StandardButton defaultButton) {
        QMessageBox box(QMessageBox::Question, caption, text, buttons, this);
        box.setDefaultButton(defaultButton);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };
    jvThread1.OnBegin = [this](TThreadComponent::TParam) { jvThread1Begin(); };
    jvThread1.OnExecute = [this](TThreadComponent::TParam) { jvThread1Execute(); };
    // Failures after the tree is complete (folding, export, test rows).
    jvThread1.OnException = [](const std::exception& error) { WriteLog(error.what(), 5); };
    // Runs on the thread that ended last: the finish step belongs to the window.
    jvThread1.OnFinishAll = [this] { PostToWindow(new QEvent(kBuildThreadEnded)); };
    // Posted also from the window's own thread, so the memo keeps the order of events.
    run_.MemoLine = [this](const std::string& line) { PostToWindow(new TMemoLineEvent(FromUtf8(line))); };
    loadThread_.OnExecute = [this](TThreadComponent::TParam) {
        try {
            run_.LoadStep();
        } catch (const std::exception& error) {
            loadError_ = error.what();
        }
    };
    loadThread_.OnFinishAll = [this] { PostToWindow(new QEvent(kLoadThreadEnded)); };
    // The application-wide hook that shows the screen log.
    qApp->installEventFilter(this);

    FormCreate();
}

TFormZelvanBuild::~TFormZelvanBuild() {
    if (jvThread1.Count() > 0) StopBuild = true;
    jvThread1.WaitFor();
    loadThread_.WaitFor();
    qApp->removeEventFilter(this);
    hooks_.reset();
}

void TFormZelvanBuild::FormCreate() {
    // The log reaches the screen, leaves report progress, and the version is known.
    hooks_.emplace(
        [this](const std::string& text, int level) { AddLogMsg(text, static_cast<std::uint8_t>(level)); });
    silentGUI = false;
    autoStart = false;
    OutputFileBackupCount = 140;
    LogLevel2Screen = 1;
    try {
        iniF(false);
    } catch (const std::exception& error) {
        WriteLog(std::string("Error: ") + error.what(), 5);
    }
    ShowPage(ts1);
    WriteLog("Программа стартовала [" + VersionText + "]", 1);
    MemoHelp->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ParseCmdLine();
}

void TFormZelvanBuild::ParseCmdLine() {
    const TCommandLine command = zelvan::ParseCmdLine(options_.arguments);
    if (!command.csvPath.empty()) JvFilenameEdit1->setText(FromUtf8(command.csvPath));
    if (command.autoStart) {
        missingCsv_ = command.missingPath;
        autoStart = true;
        silentGUI = true;
        Feed({TRunEventKind::Autostart});
        TimerAutostart->start();
    }
}

LoadOptions TFormZelvanBuild::CurrentLoadOptions() const {
    return {ToUtf8(JvFilenameEdit1->text()), JvCheckBoxUseDAT->isChecked(), TrackerTest->value(),
            CheckBoxCached->isChecked()};
}

void TFormZelvanBuild::btnLoadClick() { Feed({TRunEventKind::LoadClicked}); }

void TFormZelvanBuild::LoadOnThread() {
    // A large table takes a while: it loads on a thread of its own so the
    // window paints its progress. Nothing may read the tables meanwhile:
    // page 1 with load and build, and the parameter page, whose apply reads
    // the row count, are disabled until the load has ended.
    loadError_.clear();
    EnableRunPage(false);
    ts2->setEnabled(false);
    OrStartFailed([this] { loadThread_.Execute(0); });
}

void TFormZelvanBuild::OrStartFailed(const std::function<void()>& start) {
    try {
        start();
    } catch (const std::exception& error) {
        Feed({TRunEventKind::StartFailed}, error.what());
    }
}

void TFormZelvanBuild::EnableRunPage(bool value) {
    // The page itself stays enabled, so that "Стоп" can be used while
    // everything else on it waits for the run.
    for (QWidget* child : ts1->findChildren<QWidget*>())
        if (child != btnStop) child->setEnabled(value);
    tsFront->SetWritable(value);
}

void TFormZelvanBuild::UpdateStopButton() { btnStop->setEnabled(StopAllowed(runs_.State())); }

void TFormZelvanBuild::LoadFinished() {
    // Joins the ended thread, so the tables it loaded and its error are
    // visible from here on.
    loadThread_.WaitFor();
    Feed({TRunEventKind::LoadEnded, StopBuild, !loadError_.empty()}, loadError_);
}

// --- settings and parameters ---

TAppSettings TFormZelvanBuild::SettingsFromWindow() const {
    TAppSettings settings;
    settings.top = y();
    settings.left = x();
    settings.Width = width();
    settings.Height = height();
    settings.memoParams = ToCrLfText(memoParams->toPlainText());
    settings.UseFastDat = JvCheckBoxUseDAT->isChecked();
    settings.CheckBoxCached = CheckBoxCached->isChecked();
    settings.ExportC = CheckBoxExportC->isChecked();
    settings.ExportPython = CheckBoxExportPython->isChecked();
    settings.ExportJson = CheckBoxExportJson->isChecked();
    settings.LogZoom = LogZoom();
    settings.FontSize = font().pointSize();
    settings.LogLevel2Screen = LogLevel2Screen;
    settings.FileName = ToUtf8(JvFilenameEdit1->text());
    settings.TestSize = TrackerTest->value();
    settings.Budget = Budget();
    settings.ClassCosts = ToUtf8(editClassCosts->text());
    settings.Measure = Measure();
    settings.Folds = Folds();
    settings.Objective = FactoryObjective();
    settings.ValLst1 = ParamListFromEditor();
    return settings;
}

void TFormZelvanBuild::ShowSettings(const TAppSettings& settings) {
    move(settings.left, settings.top);
    resize(settings.Width, settings.Height);
    memoParams->setPlainText(FromCrLfText(settings.memoParams));
    JvCheckBoxUseDAT->setChecked(settings.UseFastDat);
    CheckBoxCached->setChecked(settings.CheckBoxCached);
    CheckBoxExportC->setChecked(settings.ExportC);
    CheckBoxExportPython->setChecked(settings.ExportPython);
    CheckBoxExportJson->setChecked(settings.ExportJson);
    if (settings.FontSize > 0) {
        QFont windowFont = font();
        windowFont.setPointSize(settings.FontSize);
        setFont(windowFont);
        logBasePointSize_ = settings.FontSize;
    }
    SetLogZoom(settings.LogZoom);
    LogLevel2Screen = settings.LogLevel2Screen;
    JvFilenameEdit1->setText(FromUtf8(settings.FileName));
    TrackerTest->setValue(settings.TestSize);
    editBudget->setText(FromUtf8(FloatToStr(settings.Budget)));
    // The file first: it offers the cost measure.
    editClassCosts->setText(FromUtf8(settings.ClassCosts));
    comboMeasure->setCurrentIndex(static_cast<int>(settings.Measure));
    comboFolds->setCurrentIndex(settings.Folds == 0 ? 0 : settings.Folds - kMinFolds + 1);
    comboObjective->setCurrentIndex(static_cast<int>(settings.Objective.Goal));
    editLambda->setText(FromUtf8(FloatToStr(settings.Objective.Lambda)));
    ShowParamList(settings.ValLst1);
}

double TFormZelvanBuild::Budget() const { return BudgetFromText(ToUtf8(editBudget->text())).value_or(0); }

TMeasure TFormZelvanBuild::Measure() const { return static_cast<TMeasure>(comboMeasure->currentIndex()); }

std::int32_t TFormZelvanBuild::Folds() const {
    const int index = comboFolds->currentIndex();
    return index <= 0 ? 0 : index - 1 + kMinFolds;
}

std::optional<TClassCosts> TFormZelvanBuild::ClassCostsOfField() const {
    const std::string file = ToUtf8(editClassCosts->text());
    if (file.empty()) return std::nullopt;
    return ReadClassCosts("Цены ошибок", file);
}

TFactoryObjective TFormZelvanBuild::FactoryObjective() const {
    return {FactoryGoalFrom(comboObjective->currentIndex()).value_or(TFactoryGoal::TestError),
            LambdaFromText(ToUtf8(editLambda->text())).value_or(0), Budget(), Folds() > 0};
}

int TFormZelvanBuild::LogZoom() const {
    return static_cast<int>(std::lround(100.0 * JvRichEditLog->font().pointSizeF() / logBasePointSize_));
}

void TFormZelvanBuild::SetLogZoom(int percent) {
    if (percent <= 0) return;
    QFont logFont = JvRichEditLog->font();
    logFont.setPointSizeF(logBasePointSize_ * percent / 100.0);
    JvRichEditLog->setFont(logFont);
}

void TFormZelvanBuild::iniF(bool write) {
    TAppSettings settings = SettingsFromWindow();
    settings.Exchange(write ? options_.settingsSaveFile : options_.settingsFile, write);
    if (write) return;
    ShowSettings(settings);
    btnApplyClick();
}

TParamList TFormZelvanBuild::ParamListFromEditor() const {
    TParamList list;
    for (int row = 0; row < ValLst1->rowCount(); ++row) {
        const QTableWidgetItem* key = ValLst1->item(row, 0);
        const QTableWidgetItem* value = ValLst1->item(row, 1);
        list.Rows.push_back(
            {key ? ToUtf8(key->text()) : std::string(), value ? ToUtf8(value->text()) : std::string()});
    }
    list.Modified = paramsModified_;
    return list;
}

void TFormZelvanBuild::ShowParamList(const TParamList& list) {
    fillingParams_ = true;
    ValLst1->setRowCount(static_cast<int>(list.Rows.size()));
    for (int row = 0; row < ValLst1->rowCount(); ++row) {
        const TParamList::TRow& source = list.Rows[static_cast<std::size_t>(row)];
        auto* key = new QTableWidgetItem(FromUtf8(source.Key));
        key->setFlags(key->flags() & ~Qt::ItemIsEditable);
        ValLst1->setItem(row, 0, key);
        ValLst1->setItem(row, 1, new QTableWidgetItem(FromUtf8(source.Value)));
    }
    fillingParams_ = false;
}

void TFormZelvanBuild::btnApplyClick() {
    paramsModified_ = false;
    // A running build keeps the parameters it started with, and the minimum
    // node size is not derived from a table that a load is replacing: the
    // list waits in the editor until the run has ended.
    Feed({TRunEventKind::ApplyClicked});
}

void TFormZelvanBuild::ApplyEditorList() {
    TParamList list = ParamListFromEditor();
    ApplyParams(list);
    ShowParamList(list);
}

void TFormZelvanBuild::CalcMinTreeRecords() { zelvan::CalcMinTreeRecords(); }

void TFormZelvanBuild::ValLst1KeyPress() { paramsModified_ = true; }

bool TFormZelvanBuild::PageCChanging() {
    bool allow = true;
    if (silentGUI) {
        btnApplyClick();
    } else if (paramsModified_) {
        switch (AskUser(windowTitle(), QString::fromUtf8("Применить параметры?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
            case QMessageBox::Yes:
                btnApplyClick();
                break;
            case QMessageBox::No:
                break;
            default:
                allow = false;
        }
    }
    paramsModified_ = false;
    return allow;
}

void TFormZelvanBuild::OnPageChanged(int index) {
    if (index == currentPage_) return;
    if (!PageCChanging()) {
        const QSignalBlocker blocker(PageC);
        PageC->setCurrentIndex(currentPage_);
        return;
    }
    currentPage_ = index;
}

void TFormZelvanBuild::ShowPage(QWidget* page) {
    const QSignalBlocker blocker(PageC);
    PageC->setCurrentWidget(page);
    currentPage_ = PageC->currentIndex();
}

void TFormZelvanBuild::pgcntrlFabrikaChange() {
    memoAllParam->clear();
    for (int row = 0; row < ValLst1->rowCount(); ++row)
        if (const QTableWidgetItem* key = ValLst1->item(row, 0)) memoAllParam->appendPlainText(key->text());
}

// --- screen log ---

void TFormZelvanBuild::PostToWindow(QEvent* event) {
    ReleaseToWindow(event);
    QCoreApplication::postEvent(this, event);
}

void TFormZelvanBuild::AddLogMsg(const std::string& text, std::uint8_t level) {
    // One notice stands for every message that arrives until the window has
    // taken them, so a thread that logs fast cannot flood the event queue.
    const TScreenLogRing::TPut put = logRing_.Put(text, level);
    if (put.Wake) PostToWindow(new TLogMsgEvent(put.Slot));
}

bool TFormZelvanBuild::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this) {
        AcquireOnWindow(event);
        if (event->type() == WM_LOGMSG) {
            AppEvent1Message();
            return true;
        }
        if (event->type() == kBuildThreadEnded) {
            jvThread1FinishAll();
            return true;
        }
        if (event->type() == kLoadThreadEnded) {
            LoadFinished();
            return true;
        }
        if (event->type() == kBuildDue) {
            Feed({TRunEventKind::BuildDue});
            return true;
        }
        if (event->type() == kMemoLine) {
            Memo1->appendPlainText(static_cast<const TMemoLineEvent&>(*event).Line);
            return true;
        }
    }
    if (watched == ValLst1 && event->type() == QEvent::KeyPress) ValLst1KeyPress();
    return QMainWindow::eventFilter(watched, event);
}

void TFormZelvanBuild::AppEvent1Message() {
    // Everything logged since the previous notice joins what an earlier
    // slice left; this slice shows what it can in a few milliseconds.
    for (TScreenLogRing::TEntry& entry : logRing_.TakeWaiting()) logBacklog_.push_back(std::move(entry));
    if (logBacklog_.empty()) return;
    constexpr auto kSlice = std::chrono::milliseconds(10);
    const auto deadline = std::chrono::steady_clock::now() + kSlice;
    QTextDocument* document = JvRichEditLog->document();
    QTextCursor cursor(document);
    bool appended = false;
    bool error = false;
    std::string progress;
    std::string latest;
    for (int shown = 0; !logBacklog_.empty(); ++shown) {
        // The clock is read every few dozen lines only.
        if (shown % 64 == 63 && std::chrono::steady_clock::now() > deadline) break;
        TScreenLogRing::TEntry entry = std::move(logBacklog_.front());
        logBacklog_.pop_front();
        if (entry.Level == 5) error = true;
        // A negative setting lets every level through. Lines below it (the
        // build's fine detail) matter only as the status bar's latest text,
        // so they are not even converted.
        if (static_cast<int>(entry.Level) >= static_cast<int>(LogLevel2Screen)) {
            if (!appended) {
                // One edit for the whole slice: one layout, one repaint.
                cursor.beginEditBlock();
                cursor.movePosition(QTextCursor::End);
                appended = true;
            }
            if (!document->isEmpty()) cursor.insertBlock();
            QTextCharFormat format;
            format.setForeground(LevelColour(entry.Level));
            cursor.insertText(FromUtf8(entry.Text), format);
        }
        if (entry.Text.find("Годных ") != std::string::npos) progress = entry.Text;
        latest = std::move(entry.Text);
    }
    if (appended) {
        cursor.endEditBlock();
        QScrollBar* bar = JvRichEditLog->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    if (error) ShowPage(tsLog);
    if (!progress.empty()) lblProgress->setText(FromUtf8(progress));
    StatusPanel->setText(FromUtf8(latest));
    StatusBar->setToolTip(FromUtf8(latest));
    // The rest after whatever else waits: painting, timers, input. A timer,
    // not a posted event: posted events would all be handled first.
    if (!logBacklog_.empty()) {
        QTimer::singleShot(0, this, [this] { AppEvent1Message(); });
    }
}

// --- build run ---

void TFormZelvanBuild::Feed(TRunEvent event, const std::string& reason) {
    for (const TRunAction action : runs_.Feed(event)) Carry(action, reason);
    UpdateStopButton();
}

void TFormZelvanBuild::Carry(TRunAction action, const std::string& reason) {
    switch (action) {
        case TRunAction::ClearStop:
            StopBuild = false;
            return;
        case TRunAction::RequestStop:
            StopBuild = true;
            return;
        case TRunAction::StartLoad:
            run_.Load = CurrentLoadOptions();
            LoadOnThread();
            return;
        case TRunAction::StartBuild:
            StartBuild();
            return;
        case TRunAction::QueueBuild:
            PostToWindow(new QEvent(kBuildDue));
            return;
        case TRunAction::StartBuildThread:
            StartBuildThread();
            return;
        case TRunAction::LoadDone:
            EnableRunPage(true);
            ts2->setEnabled(true);
            // The trees of the front were measured on the rows of the table before.
            tsFront->Clear();
            return;
        case TRunAction::BuildDone:
            EnableRunPage(true);
            ShowFront();
            return;
        case TRunAction::EnablePages:
            EnableRunPage(true);
            ts2->setEnabled(true);
            return;
        case TRunAction::ShowResult:
            ShowResult();
            return;
        case TRunAction::RecordAttempt:
            RecordFactoryAttempt();
            return;
        case TRunAction::LogStopped:
            WriteLog("Построение остановлено", 4);
            return;
        case TRunAction::NotifyFactory:
            if (factory_) factory_->BuildEnded();
            return;
        case TRunAction::ApplyParams:
            ApplyEditorList();
            return;
        case TRunAction::SayApplyLater:
            WriteLog("Параметры применятся к следующему построению", 3);
            return;
        case TRunAction::ShowError:
            QMessageBox::critical(this, windowTitle(), FromUtf8(reason));
            return;
        case TRunAction::LogReason:
            WriteLog(reason, 5);
            return;
        case TRunAction::LogError:
            WriteLog("Error: " + reason, 5);
            return;
        case TRunAction::CloseLater:
            // The error stays on screen a while, and the window stays live meanwhile.
            QTimer::singleShot(5000, this, [this] { close(); });
            return;
        case TRunAction::CloseWindow:
            close();
            return;
        case TRunAction::AskToClose:
            if (FormCloseQuery()) Feed({TRunEventKind::CloseConfirmed});
            return;
        case TRunAction::SaveSettings:
            SaveSettings();
            return;
        case TRunAction::AwaitRun:
            AwaitRun();
            return;
        case TRunAction::EndAwait:
            if (closeWait_) closeWait_->quit();
            return;
        case TRunAction::FreeTables:
            BigDataTest.reset();
            BigData.reset();
            return;
        case TRunAction::AcceptClose:
        case TRunAction::IgnoreClose:
            closeAccepted_ = action == TRunAction::AcceptClose;
            return;
    }
}

void TFormZelvanBuild::btnGOClick() { Feed({TRunEventKind::BuildClicked}); }

void TFormZelvanBuild::StartBuild() {
    Memo1->clear();
    run_.Load = CurrentLoadOptions();
    run_.autoStart = autoStart;
    run_.ExportC = CheckBoxExportC->isChecked();
    run_.ExportPython = CheckBoxExportPython->isChecked();
    run_.ExportJson = CheckBoxExportJson->isChecked();
    run_.Budget = Budget();
    run_.Measure = Measure();
    run_.Folds = Folds();
    if (run_.Folds > 0) {
        // The list in the editor stays what the build ran with.
        TParamList list = ParamListFromEditor();
        GrowLargeWithFolds(list, [](std::string_view) { return false; });
        ShowParamList(list);
    }
    try {
        run_.ClassCosts = ClassCostsOfField();
    } catch (const std::exception& error) {
        Feed({TRunEventKind::StartFailed}, error.what());
        return;
    }
    // The front page shows each finished tree's pruning sequence.
    run_.KeepFront = !autoStart;
    // Another table, or the same one with other options, loads on its own
    // thread, as for the load button, and the build starts when it is in.
    if (run_.NeedsLoad())
        LoadOnThread();
    else
        Feed({TRunEventKind::TableReady});
}

void TFormZelvanBuild::StartBuildThread() {
    OrStartFailed([this] {
        run_.PrepareBuild();
        CreateCalcThread();
        EnableRunPage(false);
        jvThread1.Execute(0);
    });
}

void TFormZelvanBuild::btnStopClick() {
    // What closing does to the threads, with the window staying open: each
    // ends at its next check, and the finish step follows.
    Feed({TRunEventKind::StopClicked});
}

void TFormZelvanBuild::jvThread1Begin() { run_.Begin(); }

void TFormZelvanBuild::jvThread1Execute() { run_.Execute(); }

void TFormZelvanBuild::jvThread1FinishAll() {
    // Joins the ended thread, so everything it wrote is visible from here on.
    jvThread1.WaitFor();
    const bool stopped = StopBuild;
    Feed({TRunEventKind::BuildEnded, stopped});
    Feed({TRunEventKind::FinishDone, stopped});
}

void TFormZelvanBuild::ShowResult() {
    Memo1->appendPlainText(FromCrLfText(run_.MemoText()));
    // A copy: the next build reuses the node store.
    if (run_.TreeFinished) tsTree->ShowTree(TDrawnTree::FromDerevo());
    if (!silentGUI) {
        raise();
        activateWindow();
    }
    run_.Finish();
}

void TFormZelvanBuild::TimerAutostartTimer() {
    TimerAutostart->stop();
    // A script naming a table that does not exist must fail, not get a
    // tree of the table remembered from an earlier session.
    if (!missingCsv_.empty()) {
        WriteLog("Не найден файл: " + missingCsv_, 5);
        Feed({TRunEventKind::StartFailed}, "Данные не загружены: " + missingCsv_);
        return;
    }
    btnGOClick();
}

// --- closing ---

bool TFormZelvanBuild::FormCloseQuery() {
    return AskUser(QStringLiteral("ZelvanTree"),
                   QString::fromUtf8("Закрыть программу? Результат не будет сохранен."),
                   QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
}

void TFormZelvanBuild::CloseWithoutAsking() {
    askBeforeClosing_ = false;
    close();
}

void TFormZelvanBuild::closeEvent(QCloseEvent* event) { event->setAccepted(FormClose()); }

bool TFormZelvanBuild::FormClose() {
    closeAccepted_ = false;
    Feed({askBeforeClosing_ ? TRunEventKind::CloseRequested : TRunEventKind::CloseConfirmed});
    return closeAccepted_;
}

void TFormZelvanBuild::SaveSettings() {
    try {
        iniF(true);
    } catch (const std::exception& error) {
        WriteLog(std::string("Настройки не сохранены: ") + error.what(), 4);
    }
}

void TFormZelvanBuild::AwaitRun() {
    // The window stays live: the log shows, and the thread's end arrives as
    // an event. A load cannot be interrupted; a build ends at its next check.
    QEventLoop wait;
    closeWait_ = &wait;
    wait.exec();
    closeWait_ = nullptr;
}

}  // namespace zelvan
