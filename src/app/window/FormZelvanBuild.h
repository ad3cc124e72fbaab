#pragma once

// The main window: the whole user interface. It starts the load step and the
// build run, keeps the settings, shows the screen log and runs the parameter
// factory; the algorithms live in the window-free code it calls. What runs,
// and what each button, thread end and close request does to it, is decided
// by the run controller (app/RunController.h): the handlers feed it events
// and carry out the actions it answers.

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/BuildRun.h"
#include "app/ParamFactory.h"
#include "app/ParamList.h"
#include "app/ProgramHooks.h"
#include "app/RunController.h"
#include "app/ScreenLogRing.h"
#include "base/ThreadComponent.h"

namespace zelvan {

class TTreePage;
class TFrontPage;
struct TFrontRef;

// The posted notice of new screen-log messages; its type number is the log's
// window message number, its slot that of the first message it stands for.
// Only one is waiting at a time: the window takes every message logged
// until it handles the notice.
inline constexpr QEvent::Type WM_LOGMSG = static_cast<QEvent::Type>(1248);

class TLogMsgEvent : public QEvent {
public:
    explicit TLogMsgEvent(int slot) : QEvent(WM_LOGMSG), Slot(slot) {}
    const int Slot;
};

// The build thread has ended: the finish step runs on the window's thread.
inline constexpr QEvent::Type kBuildThreadEnded = static_cast<QEvent::Type>(QEvent::User + 1);
// The load thread has ended.
inline constexpr QEvent::Type kLoadThreadEnded = static_cast<QEvent::Type>(QEvent::User + 2);
// A line of the load step for the output memo, from whichever thread loads.
inline constexpr QEvent::Type kMemoLine = static_cast<QEvent::Type>(QEvent::User + 3);
// The factory's next build, behind the events that came before it.
inline constexpr QEvent::Type kBuildDue = static_cast<QEvent::Type>(QEvent::User + 4);

class TMemoLineEvent : public QEvent {
public:
    explicit TMemoLineEvent(QString line) : QEvent(kMemoLine), Line(std::move(line)) {}
    const QString Line;
};

struct TFormOptions {
    // The command line after the program name.
    std::vector<std::string> arguments;
    // The settings file read at start and written at closing. Empty: the
    // program's own (SettingsFileName, SettingsSaveFileName).
    std::string settingsFile;
    // Where closing writes the settings when that differs; empty: settingsFile.
    std::string settingsSaveFile;
};

class TFormZelvanBuild : public QMainWindow {
    Q_OBJECT

public:
    explicit TFormZelvanBuild(TFormOptions options = {}, QWidget* parent = nullptr);
    ~TFormZelvanBuild() override;

    // Answers a question box: caption, text, buttons and the default button.
    // Tests replace it; the program shows a modal box kept on top.
    using TAskUser = std::function<QMessageBox::StandardButton(const QString& caption, const QString& text,
                                                               QMessageBox::StandardButtons buttons,
                                                               QMessageBox::StandardButton defaultButton)>;
    TAskUser AskUser;

    // The factory runs, or the program runs unattended: page changes apply
    // the parameters without asking, finished builds stay in the background.
    bool silentGUI = false;
    // The command line asked for an unattended run.
    bool autoStart = false;
    // Lowest level appended to the on-screen log.
    std::int8_t LogLevel2Screen = 1;

    // Whether the latest build wrote "TreeResult.pas".
    bool ResultWritten() const { return run_.ResultWritten; }
    // And every file asked for beside it.
    bool SideFilesWritten() const { return run_.SideFilesWritten; }
    const std::string& pas_text() const { return run_.pas_text; }
    int LogPointer() const { return logRing_.LogPointer(); }
    // A build thread is running.
    bool Building() const { return jvThread1.Count() > 0; }
    // A load runs on its thread, or its end is not handled yet.
    bool Loading() const { return LoadRuns(runs_.State()); }

    // Closes without the question about a running build (a stop signal).
    void CloseWithoutAsking();

    // Handlers and steps, under their design names.
    void ParseCmdLine();
    void btnLoadClick();
    void iniF(bool write);
    void btnApplyClick();
    bool PageCChanging();
    void ValLst1KeyPress();
    void pgcntrlFabrikaChange();
    void AddLogMsg(const std::string& text, std::uint8_t level);
    void btnGOClick();
    void btnStopClick();
    void TimerAutostartTimer();
    // The question while a run goes on: true when the user lets the window close.
    bool FormCloseQuery();
    void btnFabrikaClick();
    void MutateAllParams(double step);
    void MutateParams(const std::string& ParamName, double Procent);
    void CalcMinTreeRecords();

    // The controls, named as in the design.
    QTabWidget* PageC = nullptr;
    QWidget* ts1 = nullptr;
    QWidget* ts2 = nullptr;
    QWidget* tsLog = nullptr;
    TTreePage* tsTree = nullptr;
    TFrontPage* tsFront = nullptr;
    QLineEdit* JvFilenameEdit1 = nullptr;
    QToolButton* JvFilenameEdit1Browse = nullptr;
    QCheckBox* JvCheckBoxUseDAT = nullptr;
    QCheckBox* CheckBoxCached = nullptr;
    QCheckBox* CheckBoxExportC = nullptr;
    QCheckBox* CheckBoxExportPython = nullptr;
    QCheckBox* CheckBoxExportJson = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnGO = nullptr;
    QPushButton* btnStop = nullptr;
    QLabel* lblProgress = nullptr;
    QSlider* TrackerTest = nullptr;
    QLabel* lblTrackerTest = nullptr;
    QLineEdit* editBudget = nullptr;
    // "Цены ошибок": the class-cost file, and the button that browses for it.
    QLineEdit* editClassCosts = nullptr;
    QToolButton* editClassCostsBrowse = nullptr;
    // "Мера": items in the order of TMeasure; the cost measure only while
    // a class-cost file is named.
    QComboBox* comboMeasure = nullptr;
    // "Блоков CV": "нет", then 2 to 20 folds.
    QComboBox* comboFolds = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QTableWidget* ValLst1 = nullptr;
    QPushButton* btnApply = nullptr;
    QPlainTextEdit* MemoHelp = nullptr;
    QWidget* pnl1 = nullptr;
    QTabWidget* pgcntrlFabrika = nullptr;
    QWidget* ts3 = nullptr;
    QWidget* ts4 = nullptr;
    QWidget* ts5 = nullptr;
    QPushButton* btnFabrika = nullptr;
    QLineEdit* editPopitki = nullptr;
    // "Цель": what the factory minimises, in the order of TFactoryGoal; "λ":
    // the price of cost of the third goal.
    QComboBox* comboObjective = nullptr;
    QLineEdit* editLambda = nullptr;
    QPlainTextEdit* MemoFabrika = nullptr;
    QPlainTextEdit* memoParams = nullptr;
    QPlainTextEdit* memoAllParam = nullptr;
    QPlainTextEdit* JvRichEditLog = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanel = nullptr;
    QTimer* TimerAutostart = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    // The handlers of each page's controls.
    void ConnectStartPage();
    void ConnectParamsPage();
    // A handler that runs `step` and shows its failure in a message box, the
    // window's error display (writing a tree of the front page).
    std::function<void()> WithErrorBox(void (TFormZelvanBuild::*step)());
    void FormCreate();
    // A request to close: true when the window may close now. Closing during
    // a run stops it and waits in the event loop until its thread has ended.
    bool FormClose();
    // Shows a slice of the messages waiting, on a notice or to go on with
    // the rest of a burst; the notice itself carries nothing it needs.
    void AppEvent1Message();
    void jvThread1Begin();
    void jvThread1Execute();
    void jvThread1FinishAll();
    // After the load thread: the controls come back, an error is shown; a
    // build that waited for the load starts.
    void LoadFinished();
    // Hands an event to the run controller and carries out what it answers;
    // `reason` is the message of a failed start or load.
    void Feed(TRunEvent event, const std::string& reason = {});
    void Carry(TRunAction action, const std::string& reason);
    // The build step: the run's options from the controls, then its table
    // loads on its thread, or the build thread starts.
    void StartBuild();
    // The load on its thread with page 1 and the parameter page disabled.
    void LoadOnThread();
    void StartBuildThread();
    // Runs `start`; when it raises, the controller learns that nothing started.
    void OrStartFailed(const std::function<void()>& start);
    // The finish step of a finished build: memo, tree page, window, caches.
    void ShowResult();
    // The controls of page 1 on or off, "Стоп" aside.
    void EnableRunPage(bool value);
    void UpdateStopButton();
    void ApplyEditorList();
    void SaveSettings();
    // Runs the event loop until the thread that closing waits for has ended.
    void AwaitRun();
    // The keys the factory varies, as the memo "Параметры" lists them.
    std::vector<std::string> VariedKeys() const;
    // Why the factory cannot start with these attempts and this objective;
    // empty when it can.
    std::string FactoryRefusalText(const std::optional<std::int32_t>& attempts,
                                   const TFactoryObjective& objective) const;
    // The factory's view of the window: its builds, its editor and its memos.
    TParamFactory::THost FactoryHost();
    // The front page after a build's finish step: the line of a finished
    // tree, none otherwise.
    void ShowFront();
    // A factory attempt's tree joins the front page's points.
    void RecordFactoryAttempt();
    // The node store still holds the build whose pruning sequence the front
    // page's line shows, and no run may change it.
    bool FrontLineInStore() const;
    // A point of the front page was clicked: its tree goes to page 4.
    void FrontPointClicked(TFrontRef ref);
    // "Записать как результат": the selected tree of the front page.
    void btnWriteFrontClick();
    void OnPageChanged(int index);
    // Makes a page active without asking PageCChanging, as a program's own
    // page switch does.
    void ShowPage(QWidget* page);
    void BrowseForCsv();
    void BrowseForClassCosts();
    // Offers the cost measure exactly while a class-cost file is named.
    void OfferCostMeasure();
    // The matrix of the class-cost file named; none when no file is named.
    // Raises EUsageError for a file that cannot be read or holds no matrix.
    std::optional<TClassCosts> ClassCostsOfField() const;
    // Posts an event from any thread to this window.
    void PostToWindow(QEvent* event);

    // The parameter list as the editor shows it, and back.
    TParamList ParamListFromEditor() const;
    void ShowParamList(const TParamList& list);
    // The window's state as the settings record, and back.
    TAppSettings SettingsFromWindow() const;
    void ShowSettings(const TAppSettings& settings);
    LoadOptions CurrentLoadOptions() const;
    // The budget the field gives; 0 (none) for a text that is no number of at least 0.
    double Budget() const;
    // The measure the field gives.
    TMeasure Measure() const;
    // The folds the field gives; 0 for none.
    std::int32_t Folds() const;
    // The factory's objective the page shows, λ read as the budget is, with
    // the budget in force.
    TFactoryObjective FactoryObjective() const;
    int LogZoom() const;
    void SetLogZoom(int percent);

    TFormOptions options_;
    // The log, progress and version hooks, from window creation on.
    std::optional<TProgramHooks> hooks_;
    // A table the unattended run's command line named but that does not exist.
    std::string missingCsv_;
    TBuildRun run_;
    TScreenLogRing logRing_;
    // Messages taken from the ring and not shown yet, oldest first: a burst
    // is shown in slices, so that the window paints between them.
    std::deque<TScreenLogRing::TEntry> logBacklog_;
    TThreadComponent jvThread1;
    // Loads a table for the load button, so that the window stays live.
    TThreadComponent loadThread_;
    // What runs, for whom, and what closing waits for.
    TRunController runs_;
    // The event loop closing runs while it waits; the close's answer.
    QEventLoop* closeWait_ = nullptr;
    bool closeAccepted_ = false;
    // The load thread's error, read once the thread has been joined.
    std::string loadError_;
    // The latest factory run; it goes on after each build's finish step.
    std::unique_ptr<TParamFactory> factory_;
    // The editor's modified mark.
    bool paramsModified_ = false;
    // Rows are being written into the editor by the program, not typed.
    bool fillingParams_ = false;
    int currentPage_ = 0;
    bool askBeforeClosing_ = true;
    double logBasePointSize_ = 9;
};

}  // namespace zelvan
