#include "app/ModeRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <utility>

#include "app/AppSettings.h"
#include "app/BuildFigures.h"
#include "app/BuildRun.h"
#include "app/Console.h"
#include "app/ModeOptions.h"
#include "app/ModeSetup.h"
#include "app/ParamFactory.h"
#include "app/ProgramHooks.h"
#include "app/StopSignals.h"
#include "app/TableImport.h"
#include "app/TablePredict.h"
#include "base/JsonWriter.h"
#include "base/NumberText.h"
#include "base/ProcessMemory.h"
#include "base/Random.h"
#include "base/ThreadComponent.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "data/HashMinSys.h"
#include "tree/TreeStore.h"
#include "tree/WorkerThreads.h"

namespace zelvan {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The result files a build is asked for, and which of them it wrote. Every
// result is renamed into place, so a written file is another file than the
// one its name held before the build.
class TResultFiles {
public:
    // shownDir: the output folder as the user gave it, to name the files by.
    TResultFiles(const TModeSetup& setup, const std::string& shownDir) {
        Add(kResultFileName, shownDir);
        if (setup.Report) Add(kReportFileName, shownDir);
        if (setup.Exports.C) Add(kCFileName, shownDir);
        if (setup.Exports.Python) Add(kPythonFileName, shownDir);
        if (setup.Exports.Json) Add(kJsonFileName, shownDir);
    }

    // Notes what stands under each name now, before a build.
    void Snapshot() {
        for (TFile& file : files_) file.before = Identity(file.name);
    }
    // The files written since the snapshot, as the user names them.
    std::vector<std::string> Written() const {
        std::vector<std::string> written;
        for (const TFile& file : files_) {
            const std::optional<TIdentity> now = Identity(file.name);
            if (now && now != file.before) written.push_back(file.shown);
        }
        return written;
    }
    bool AllWritten() const { return Written().size() == files_.size(); }

private:
    using TIdentity = std::pair<dev_t, ino_t>;
    struct TFile {
        std::string name;
        std::string shown;
        std::optional<TIdentity> before;
    };

    static std::optional<TIdentity> Identity(const std::string& name) {
        struct stat info {};
        if (::stat(name.c_str(), &info) != 0) return std::nullopt;
        return TIdentity{info.st_dev, info.st_ino};
    }
    void Add(const char* name, const std::string& shownDir) {
        files_.push_back(
            {name, shownDir.empty() ? name : (fs::path(shownDir) / name).string(), std::nullopt});
    }

    std::vector<TFile> files_;
};

void WriteParams(TJsonWriter& json, const TParamList& list) {
    json.BeginObject();
    for (const TParamList::TRow& row : list.Rows) {
        json.Key(row.Key);
        if (const std::optional<std::int32_t> whole = ParseInt(row.Value))
            json.Int(*whole);
        else if (const std::optional<double> real = ParseReal(row.Value))
            json.Real(*real);
        else
            json.String(row.Value);
    }
    json.EndObject();
}

void WriteOptional(TJsonWriter& json, const std::optional<double>& value) {
    if (value)
        json.Real(*value);
    else
        json.Null();
}

void WriteStrings(TJsonWriter& json, const std::vector<std::string>& texts) {
    json.BeginArray();
    for (const std::string& text : texts) json.String(text);
    json.EndArray();
}

// How an attempt, or the best of them, fared on the test rows, or by
// cross-validation on the training rows; null where there was nothing to
// measure.
void WriteJudgement(TJsonWriter& json, bool crossValidated, const std::optional<double>& error,
                    const std::optional<double>& cost, const std::optional<double>& objective) {
    json.Key(crossValidated ? "cv_error" : "test_error");
    WriteOptional(json, error);
    json.Key(crossValidated ? "cv_cost" : "test_cost");
    WriteOptional(json, cost);
    json.Key("objective");
    WriteOptional(json, objective);
}

// The close of either mode's summary: the peak memory and the files written;
// then the object is printed.
void PrintSummary(TJsonWriter& json, const std::vector<std::string>& files) {
    json.Key("peak_memory_bytes").Int(PeakResidentSetBytes());
    json.Key("files");
    WriteStrings(json, files);
    json.EndObject();
    std::cout << json.Text() << '\n';
}

// One window-free run: the console, the tables, the build run and what the
// command line asked for.
class TModeRun {
public:
    TModeRun(const TModeOptions& options, TModeSetup setup, TConsole& console)
        : options_(options),
          setup_(std::move(setup)),
          console_(console),
          files_(setup_, options.OutputDir),
          start_(Clock::now()) {
        run_.Load = setup_.Load;
        run_.ExportC = setup_.Exports.C;
        run_.ExportPython = setup_.Exports.Python;
        run_.ExportJson = setup_.Exports.Json;
        run_.WriteReport = setup_.Report;
        run_.Budget = setup_.Budget;
        run_.Measure = setup_.Measure;
        run_.ClassCosts = setup_.ClassCosts;
        run_.Folds = setup_.Folds;
        run_.OneSe = setup_.OneSe;
        run_.KeepFront = options_.Json;
    }

    int Build();
    int Factory();

private:
    // What a factory run has seen over its attempts.
    struct TFactoryTally {
        // The parameter list the factory reads and changes, as the window's editor.
        TParamList Editor;
        std::int32_t Attempt = 0;
        // The latest attempt's figures on the test rows.
        std::optional<double> LastError;
        std::optional<double> LastCost;
        bool EveryFileWritten = true;
        // An attempt without a tree to measure ends the factory early.
        bool AnyUnmeasured = false;
        std::vector<std::string> Written;
    };

    // Everything before the first build: the start line, the hashing check,
    // the output folder and the table. False, with the reason logged, when
    // the run cannot go on.
    bool Prepare();
    // Runs work on a thread with the build thread's stack while the progress
    // line is drawn here. A failure it raises is logged at level 5, with the
    // prefix, and makes the result false.
    bool OnThread(const char* name, const std::function<void()>& work, const std::string& prefix);
    // One build of the loaded table with the parameters in force, and its
    // finish step unless it was stopped. False when it could not start.
    bool BuildOnce();
    std::string ProgressText() const;
    const TClassCosts* ClassCosts() const { return setup_.ClassCosts ? &*setup_.ClassCosts : nullptr; }
    // A log line of level 4 or above logged during the load, for the summary.
    void NoteLoadWarning(const std::string& stamped);
    // The table's part of the build's summary.
    void WriteTable(TJsonWriter& json) const;

    // The window's factory draws its integer steps from the clock; a seed
    // makes them repeat too.
    void SeedFactoryDraws() const;
    // The factory's view of this run: builds, the tally's editor and its figures.
    TParamFactory::THost FactoryHost(TFactoryTally& tally);
    // One attempt: a build with the editor's list, then its files and figures
    // noted and, with --json, its line printed. False when no build started.
    bool RunAttempt(TFactoryTally& tally);
    // Adds the files the latest build wrote to those written so far.
    void NoteWrittenFiles(TFactoryTally& tally) const;
    // The test error and cost of the tree just built, and its figures; none,
    // and the tally marked, when there is no tree or no test row to measure.
    std::optional<TBuildFigures> MeasureAttempt(TFactoryTally& tally) const;
    void PrintAttempt(const TFactoryTally& tally, const TParamList& used,
                      const std::optional<TBuildFigures>& figures) const;
    // Writes the best list to --params-out when given; false when that failed.
    bool WriteBestParams(const TParamList& best, TFactoryTally& tally) const;
    void PrintBest(const TParamFactory& factory, const TFactoryTally& tally) const;

    const TModeOptions& options_;
    TModeSetup setup_;
    TConsole& console_;
    TResultFiles files_;
    TBuildRun run_;
    const Clock::time_point start_;
    // What the progress line says: the phase, and in the factory the attempt.
    const char* phase_ = "load";
    std::string attemptText_;
    // The factory's latest "Ошибка ..., попытка ..." line.
    std::string factoryLine_;
    double loadSeconds_ = 0;
    double buildSeconds_ = 0;
    std::int64_t trainingRows_ = 0;
    // The load's warnings and errors, in the order first logged.
    std::vector<std::string> loadWarnings_;
    std::mutex loadWarningsLock_;
};

void TModeRun::NoteLoadWarning(const std::string& stamped) {
    // The callback gets "<date> <time>: <text>".
    const std::size_t stamp = stamped.find(": ");
    const std::string text = stamp == std::string::npos ? stamped : stamped.substr(stamp + 2);
    std::lock_guard<std::mutex> hold(loadWarningsLock_);
    if (std::find(loadWarnings_.begin(), loadWarnings_.end(), text) == loadWarnings_.end())
        loadWarnings_.push_back(text);
}

std::string TModeRun::ProgressText() const {
    std::string text = attemptText_ + phase_;
    // The rows counted after the load: a build with folds puts each fold's
    // rows in BigData's place meanwhile.
    if (std::string_view(phase_) == "build" && trainingRows_ > 0)
        text += Format(": %d of %d training rows right so far",
                       {std::int64_t{GoodCountTotal.load()}, trainingRows_});
    return text + Format(", %.1f s", {SecondsSince(start_)});
}

bool TModeRun::OnThread(const char* name, const std::function<void()>& work, const std::string& prefix) {
    TThreadComponent thread(name, {.stackSize = kBuildThreadStack, .belowNormal = true});
    std::promise<void> ended;
    std::future<void> waitEnd = ended.get_future();
    bool failed = false;
    thread.OnExecute = [&work](TThreadComponent::TParam) { work(); };
    thread.OnException = [&failed, &prefix](const std::exception& error) {
        WriteLog(prefix + error.what(), 5);
        failed = true;
    };
    thread.OnFinishAll = [&ended] { ended.set_value(); };
    thread.Execute(0);
    do {
        console_.Progress(ProgressText());
    } while (waitEnd.wait_for(std::chrono::milliseconds(250)) != std::future_status::ready);
    // Joined: what the thread wrote is visible from here on.
    thread.WaitFor();
    return !failed;
}

bool TModeRun::Prepare() {
    WriteLog("Программа стартовала [" + VersionText + "]", 1);
    // The hashing behind the split-result cache must give the words every
    // earlier cache file was written with.
    if (const std::string text = HashSelfTestText(); text != kHashSelfTestExpected)
        WriteLog("Error " + text + "<>" + kHashSelfTestExpected, 5);
    if (!options_.OutputDir.empty()) {
        // The result files are written in the current folder, as in every
        // run: the run moves there once the table's path no longer depends on it.
        std::error_code error;
        run_.Load.csvPath = fs::absolute(run_.Load.csvPath, error).string();
        if (!run_.Load.testTable.empty())
            run_.Load.testTable = fs::absolute(run_.Load.testTable, error).string();
        fs::create_directories(options_.OutputDir, error);
        if (::chdir(options_.OutputDir.c_str()) != 0) {
            WriteLog("Error: --output-dir " + options_.OutputDir + ": " + ErrnoText(errno), 5);
            return false;
        }
    }
    phase_ = "load";
    // Every warning and error of the load goes into the summary too, once each.
    const auto shown = LogCallback;
    LogCallback = [this, shown](const std::string& text, int level) {
        if (shown) shown(text, level);
        if (level >= 4) NoteLoadWarning(text);
    };
    const bool loaded = OnThread(
        "LoadThread", [this] { run_.LoadStep(); }, "Error: ");
    LogCallback = shown;
    loadSeconds_ = SecondsSince(start_);
    trainingRows_ = BigData ? static_cast<std::int64_t>(BigData->MainArr.size()) : 0;
    return loaded && !TStopSignals::Received();
}

bool TModeRun::BuildOnce() {
    const Clock::time_point buildStart = Clock::now();
    phase_ = "build";
    files_.Snapshot();
    try {
        // Never a tree of a table that did not load.
        run_.PrepareBuild();
        CreateCalcThread();
    } catch (const std::exception& error) {
        WriteLog(std::string("Error: ") + error.what(), 5);
        return false;
    }
    OnThread(
        "BuildThread",
        [this] {
            run_.Begin();
            // A stop signal that came before the build began still stops it.
            if (TStopSignals::Received()) StopBuild = true;
            run_.Execute();
        },
        "");
    buildSeconds_ = SecondsSince(buildStart);
    if (!StopBuild) run_.Finish();
    return true;
}

int TModeRun::Build() {
    if (!Prepare() || !BuildOnce() || TStopSignals::Received()) return kExitFailed;
    console_.ClearProgress();
    const std::vector<std::string> written = files_.Written();
    const bool done = run_.ResultWritten && files_.AllWritten();
    if (!options_.Json) {
        if (run_.ResultWritten) std::cout << run_.pas_text << '\n';
        return done ? kExitDone : kExitFailed;
    }
    TJsonWriter json;
    json.BeginObject();
    WriteTable(json);
    json.Key("warnings");
    WriteStrings(json, loadWarnings_);
    json.Key("parameters");
    WriteParams(json, setup_.Params);
    // 0: the grown tree was written.
    json.Key("budget").Real(setup_.Budget);
    json.Key("measure").String(MeasureName(setup_.Measure));
    json.Key("built").Bool(run_.TreeFinished);
    json.Key("node_store_full").Bool(run_.NodeStoreFull);
    if (run_.TreeFinished) WriteBuildFigures(json, MeasureBuild(ClassCosts()));
    if (run_.Front) WritePruningFront(json, *run_.Front, run_.FrontTree);
    json.Key("load_seconds").Real(loadSeconds_);
    json.Key("build_seconds").Real(buildSeconds_);
    PrintSummary(json, written);
    return done ? kExitDone : kExitFailed;
}

void TModeRun::WriteTable(TJsonWriter& json) const {
    json.Key("table").BeginObject();
    json.Key("file").String(options_.Table);
    const TBigData* test = BigDataTest.get();
    const std::int64_t trainingRows = BigData ? static_cast<std::int64_t>(BigData->MainArr.size()) : 0;
    const std::int64_t testRows = test ? static_cast<std::int64_t>(test->MainArr.size()) : 0;
    // Row 0 of the training table repeats the first example.
    json.Key("rows").Int(trainingRows > 0 ? trainingRows - 1 + testRows : 0);
    json.Key("columns").Int(BigData ? BigData->ColLearn + 2 : 0);
    json.Key("training_rows").Int(trainingRows);
    json.Key("test_rows").Int(testRows);
    json.Key("test_share").Int(setup_.Load.testPercent);
    json.Key("seed");
    if (options_.Seed)
        json.String(std::to_string(*options_.Seed));
    else
        json.Null();
    json.EndObject();
}

int TModeRun::Factory() {
    if (!Prepare()) return kExitFailed;
    SeedFactoryDraws();
    TFactoryTally tally;
    tally.Editor = setup_.Params;
    TParamFactory factory(FactoryHost(tally), setup_.Objective);
    factory.Start(*options_.Attempts);
    while (factory.Running()) factory.BuildEnded();
    console_.ClearProgress();
    if (TStopSignals::Received()) return kExitFailed;

    const bool judgedAll = tally.Attempt == *options_.Attempts && !tally.AnyUnmeasured;
    const bool paramsWritten = WriteBestParams(factory.Best(), tally);
    PrintBest(factory, tally);
    return judgedAll && tally.EveryFileWritten && paramsWritten ? kExitDone : kExitFailed;
}

void TModeRun::SeedFactoryDraws() const {
    if (options_.Seed)
        RandomSeed(*options_.Seed);
    else
        Randomize();
}

TParamFactory::THost TModeRun::FactoryHost(TFactoryTally& tally) {
    TParamFactory::THost host = ProgramFactoryHost();
    host.StartBuild = [this, &tally] { return RunAttempt(tally); };
    host.Closing = [] { return TStopSignals::Received(); };
    host.TestError = [&tally] { return tally.LastError; };
    host.TestCost = [&tally] { return tally.LastCost; };
    host.ReadList = [&tally] { return tally.Editor; };
    host.ShowList = [&tally](const TParamList& list) { tally.Editor = list; };
    host.Apply = [&tally] { ApplyParams(tally.Editor); };
    host.VariedKeys = [this] { return setup_.Varied; };
    // The window shows the line beside the best list; here it leads the progress line.
    host.ShowProgress = [this](const TParamList&, const std::string& line) { factoryLine_ = line + "; "; };
    host.Finished = [] {};
    return host;
}

bool TModeRun::RunAttempt(TFactoryTally& tally) {
    ++tally.Attempt;
    attemptText_ = factoryLine_ + Format("attempt %d of %d: ",
                                         {std::int64_t{tally.Attempt}, std::int64_t{*options_.Attempts}});
    tally.LastError.reset();
    tally.LastCost.reset();
    const TParamList used = tally.Editor;
    if (!BuildOnce()) return false;
    if (StopBuild) return true;
    NoteWrittenFiles(tally);
    const std::optional<TBuildFigures> figures = MeasureAttempt(tally);
    if (options_.Json) PrintAttempt(tally, used, figures);
    return true;
}

void TModeRun::NoteWrittenFiles(TFactoryTally& tally) const {
    for (const std::string& file : files_.Written())
        if (std::find(tally.Written.begin(), tally.Written.end(), file) == tally.Written.end())
            tally.Written.push_back(file);
    tally.EveryFileWritten = tally.EveryFileWritten && run_.ResultWritten && files_.AllWritten();
}

std::optional<TBuildFigures> TModeRun::MeasureAttempt(TFactoryTally& tally) const {
    // With folds the attempt is judged by them, test rows or not.
    const bool crossValidated = setup_.Folds > 0;
    const bool testRows = BigDataTest && BigDataTest->MaxIdx >= 0;
    if (!run_.TreeFinished || (crossValidated ? !run_.CrossValidatedError : !testRows)) {
        tally.AnyUnmeasured = true;
        return std::nullopt;
    }
    tally.LastError = crossValidated ? run_.CrossValidatedError : run_.TestError;
    tally.LastCost = crossValidated ? run_.CrossValidatedCost : run_.TestCost;
    return MeasureBuild(ClassCosts());
}

void TModeRun::PrintAttempt(const TFactoryTally& tally, const TParamList& used,
                            const std::optional<TBuildFigures>& figures) const {
    TJsonWriter json;
    json.BeginObject().Key("attempt").Int(tally.Attempt).Key("parameters");
    WriteParams(json, used);
    WriteJudgement(json, setup_.Folds > 0, tally.LastError, tally.LastCost,
                   tally.LastError && tally.LastCost
                       ? std::optional<double>(setup_.Objective.Value(*tally.LastError, *tally.LastCost))
                       : std::nullopt);
    if (figures) WriteBuildFigures(json, *figures);
    json.Key("build_seconds").Real(buildSeconds_);
    json.EndObject();
    console_.ClearProgress();
    std::cout << json.Text() << std::endl;
}

bool TModeRun::WriteBestParams(const TParamList& best, TFactoryTally& tally) const {
    if (options_.ParamsOut.empty()) return true;
    if (!WriteTextFileUTF8(options_.ParamsOut, best.Text())) {
        WriteLog("Файл " + options_.ParamsOut + " не записан!", 5);
        return false;
    }
    tally.Written.push_back(options_.ParamsOut);
    return true;
}

void TModeRun::PrintBest(const TParamFactory& factory, const TFactoryTally& tally) const {
    if (!options_.Json) {
        for (const TParamList::TRow& row : factory.Best().Rows)
            std::cout << row.Key << '=' << row.Value << '\n';
        return;
    }
    TJsonWriter json;
    json.BeginObject().Key("best").BeginObject().Key("parameters");
    WriteParams(json, factory.Best());
    // Until an attempt is judged, the best figures are placeholders.
    const auto judged = [&factory](double value) {
        return factory.BestValue() < 9e99 ? std::optional<double>(value) : std::nullopt;
    };
    WriteJudgement(json, setup_.Folds > 0, judged(factory.BestError()), judged(factory.BestCost()),
                   judged(factory.BestValue()));
    json.EndObject();
    json.Key("attempts").Int(tally.Attempt);
    PrintSummary(json, tally.Written);
}

int UsageFailure(TMode mode, const std::string& message) {
    std::cerr << ModeCommand(mode) << ": " << message << "\nTry '" << ModeCommand(mode) << " --help'.\n";
    return kExitUsage;
}

// The import reads and writes tables only: no settings, no log, no build.
int RunImport(TModeOptions& options) {
    try {
        if (!options.CostsFile.empty()) options.Import.NamedCosts = ReadCostsFile(options.CostsFile);
    } catch (const EUsageError& error) {
        return UsageFailure(TMode::Import, error.what());
    }
    try {
        std::cerr << ImportTable(options.Import);
        return kExitDone;
    } catch (const std::exception& error) {
        std::cerr << ModeCommand(TMode::Import) << ": " << error.what() << '\n';
        return kExitFailed;
    }
}

// The predict reads a tree and a table and writes the rows' lines: no
// settings, no log, no build.
int RunPredict(const TModeOptions& options) {
    try {
        const TPredictResult result = PredictTable(options.Predict);
        if (options.Json) {
            TJsonWriter json;
            json.BeginObject();
            json.Key("tree").String(options.Predict.Tree);
            json.Key("table").String(options.Predict.Table);
            json.Key("output").String(options.Predict.Output);
            json.Key("rows").Int(result.Rows);
            json.Key("cost_row").Bool(result.CostRow);
            json.Key("test");
            if (result.Report)
                WriteTestReport(json, *result.Report);
            else
                json.Null();
            json.EndObject();
            std::cout << json.Text() << '\n';
        } else if (result.Report) {
            const TTestReport& report = *result.Report;
            const std::int64_t right = report.Right();
            std::cerr << Format(
                             "%d of %d rows right: accuracy %.4g\n",
                             {right, report.rows,
                              report.rows > 0 ? static_cast<double>(right) / static_cast<double>(report.rows)
                                              : 0.0})
                      << TestReportText(report, {});
        }
        return kExitDone;
    } catch (const std::exception& error) {
        std::cerr << ModeCommand(TMode::Predict) << ": " << error.what() << '\n';
        return kExitFailed;
    }
}

}  // namespace

int RunMode(const std::vector<std::string>& arguments) {
    const TMode mode = *CommandMode(arguments);
    TModeOptions options;
    try {
        options = ParseModeArguments(arguments);
    } catch (const EUsageError& error) {
        return UsageFailure(mode, error.what());
    }
    if (options.Help) {
        std::cout << ModeHelp(mode);
        return kExitDone;
    }
    if (mode == TMode::Import) return RunImport(options);
    if (mode == TMode::Predict) return RunPredict(options);

    TStopSignals stopSignals(kExitFailed);
    TConsole console(options.Quiet ? 5 : options.LogLevel.value_or(4),
                     !options.Quiet && StandardErrorIsTerminal());
    const TProgramHooks hooks([&console](const std::string& text, int level) { console.Log(text, level); });
    int status = kExitFailed;
    try {
        // A relative --params-out names a file from where the command was given.
        if (!options.ParamsOut.empty()) options.ParamsOut = fs::absolute(options.ParamsOut).string();
        TModeSetup setup = SetUpMode(options, SettingsFileName());
        stopSignals.StopBuildsFromNow();
        TModeRun run(options, std::move(setup), console);
        status = mode == TMode::Build ? run.Build() : run.Factory();
    } catch (const EUsageError& error) {
        status = UsageFailure(mode, error.what());
    } catch (const std::exception& error) {
        // Whatever else fails ends the run as a failed one, never as a crash.
        console.ClearProgress();
        WriteLog(std::string("Error: ") + error.what(), 5);
        status = kExitFailed;
    }
    BigDataTest.reset();
    BigData.reset();
    return status;
}

}  // namespace zelvan
