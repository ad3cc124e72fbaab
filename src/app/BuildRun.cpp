#include "app/BuildRun.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>

#include "app/ParamList.h"
#include "app/Settings.h"
#include "base/Errors.h"
#include "base/FileLock.h"
#include "base/NumberText.h"
#include "base/Random.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "data/LabelsFile.h"
#include "data/SplitResultCache.h"
#include "export/PascalExport.h"
#include "export/SourceExport.h"
#include "export/TreeJson.h"
#include "regression/MLR_cache.h"
#include "tree/ColumnImportance.h"
#include "tree/CostBudget.h"
#include "tree/LeafAnswer.h"
#include "tree/NodeProcessing.h"
#include "tree/SearchScratch.h"
#include "tree/TestReport.h"
#include "tree/TotalCost.h"
#include "tree/TreeRowCounts.h"
#include "tree/TreeStore.h"
#include "tree/WorkerThreads.h"

namespace zelvan {

namespace {

void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// The regression cache file of the loaded table.
std::string MLRCacheFileName() { return ChangeFileExt(BigData->CSVFilename, ".MLRCache"); }

// Backups rotate only once the new result is complete on disk.
bool WriteResultFile(const std::string& text, const TWriteBytes& writeBytes,
                     const char* fileName = kResultFileName) {
    return WriteTextFileUTF8(fileName, text, OutputFileBackupCount, writeBytes);
}

// A file asked for that could not be made: the previous build's file must not
// stay under its name beside a result it no longer matches, so it moves to
// its backups as a write would have moved it.
void RetireStaleFile(const char* fileName) {
    if (!FileExists(fileName, TExistence::Entry)) return;
    const int backups = OutputFileBackupCount;
    if (RotateBackups(fileName, backups)) {
        const std::string where = backups > 0 ? std::string(" перенесён в ") + fileName + "1.bak" : " удалён";
        WriteLog(std::string("Прежний файл ") + fileName + where, 4);
        return;
    }
    const int error = errno;
    WriteLog(std::string("Прежний файл ") + fileName + " не удалось убрать: " + ErrnoText(error), 5);
}

// Writes one of the files beside the result, trying a second time after a
// pause as for the result itself; the outcome is logged. False when the file
// could not be written.
bool WriteSideFile(const char* fileName, const std::string& text, const TWriteBytes& writeBytes) {
    bool written = WriteResultFile(text, writeBytes, fileName);
    if (!written) {
        Sleep(300);
        written = WriteResultFile(text, writeBytes, fileName);
    }
    if (written) {
        WriteLog(std::string("Файл ") + fileName + " записан!", 3);
        return true;
    }
    const int error = errno;
    WriteLog(std::string("Файл ") + fileName + " не записан! " + ErrnoText(error), 5);
    RetireStaleFile(fileName);
    return false;
}

bool NeverStopped() { return false; }

// Told once when a build must wait for another one's files.
void SayFolderIsBusy() {
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string();
    WriteLog("Папка " + (error ? std::string(".") : folder) + " занята другим построением (" +
                 kOutputLockFileName + "), ждём",
             4);
}

// The export is made from the tree, so a rule it cannot read costs only that
// file. None when it was not asked for.
std::optional<TExportText> MakeExport(bool asked, const std::function<std::string()>& exportText) {
    if (!asked) return std::nullopt;
    try {
        return TExportText{exportText(), {}};
    } catch (const std::exception& error) {
        return TExportText{{}, error.what()};
    }
}

// False when the export could not be made or its file written.
bool WriteExport(const char* fileName, const TExportText& exported, const TWriteBytes& writeBytes) {
    if (!exported.error.empty()) {
        WriteLog(std::string("Error export ") + fileName + ": " + exported.error, 5);
        RetireStaleFile(fileName);
        return false;
    }
    return WriteSideFile(fileName, exported.text, writeBytes);
}

}  // namespace

void TBuildRun::SaveSplitResultCache() const {
    // Only a table loaded with "Cached" read the file: saving after a load
    // without it would replace the file by what little this run made.
    if (!BigData || !BigData->Cached) return;
    try {
        LoadSaveCache(CacheFileName(Load.csvPath), true);
    } catch (const std::exception& error) {
        WriteLog(std::string("Error save cacheIO ") + error.what(), 4);
    }
}

bool TBuildRun::LoadStep() {
    // A load that fails half-way leaves a table nobody asked for, and the
    // tree of the earlier table does not describe the new one.
    loadedWith_.reset();
    TreeFinished = false;
    if (!RunLoadStep(Load, MemoLine)) return false;
    loadedWith_ = Load;
    return true;
}

bool TBuildRun::LoadedTableMatches() const { return BigData && loadedWith_ == Load; }

bool TBuildRun::NeedsLoad() const { return !LoadedTableMatches() || BigData->MaxIdx < 2; }

void TBuildRun::BuildStep() {
    if (NeedsLoad()) LoadStep();
    PrepareBuild();
}

void TBuildRun::PrepareBuild() {
    TreeFinished = false;
    ResetDerevo();
    // Never the tree of an earlier table under the name of another one.
    if (!LoadedTableMatches()) throw EDataError("Данные не загружены: " + Load.csvPath);
    CheckTrainingRows(Load.testPercent);
    if (ClassCosts) CheckClassCostsFit(*ClassCosts, MaxClass);
    CalcMinTreeRecords();
}

void TBuildRun::Begin() {
    ResetBuildFailure();
    TreeFinished = false;
    NodeStoreFull = false;
    Front.reset();
    FrontTree = 0;
    CrossValidatedError.reset();
    CrossValidatedCost.reset();
    ClearResult();
}

void TBuildRun::ClearResult() {
    ResultWritten = false;
    SideFilesWritten = false;
    TestError.reset();
    TestCost.reset();
    TestAccuracy.reset();
    report_text.clear();
    cText_.reset();
    pythonText_.reset();
    jsonText_.reset();
}

void TBuildRun::Execute() {
    std::optional<std::vector<TFoldSequence>> folds;
    if (Folds > 0) {
        folds = GrowFoldTrees();
        if (!folds) return;
    }
    const bool grown = GrowTree();
    NodeStoreFull = DerevoFull();
    if (!grown) return;
    MergeEqualLeaves();
    ChooseFromFront(folds);
    TreeFinished = true;
    MakeTexts();
    // A stop that came after the tree was grown still leaves every file as it was.
    WriteFiles([] { return StopBuild.load(); });
}

std::optional<std::vector<TFoldSequence>> TBuildRun::GrowFoldTrees() {
    const std::vector<std::int32_t> foldOf = [this] {
        if (!Load.seed) return StratifiedFolds(*BigData, Folds, RandomInt);
        TSeededRandom random(*Load.seed);
        return StratifiedFolds(*BigData, Folds,
                               [&random](std::int32_t range) { return random.Below(range); });
    }();
    // Each fold tree sizes its nodes by its own rows, as a build of those
    // rows would; the full tree by all of them again, also after a failure.
    struct TFullSizesBack {
        ~TFullSizesBack() {
            ResetDerevo();
            CalcMinTreeRecords();
        }
    } fullSizesBack;
    return zelvan::GrowFoldTrees(
        foldOf, Folds,
        [this] {
            ResetDerevo();
            CalcMinTreeRecords();
            return GrowTree();
        },
        ClassCosts ? &*ClassCosts : nullptr);
}

void TBuildRun::ChooseFromFront(const std::optional<std::vector<TFoldSequence>>& folds) {
    // Judged by its mistakes' cost and without a budget, the tree written is
    // the one of least total cost.
    const bool byTotal = Budget <= 0 && Measure == TMeasure::Cost && ClassCosts;
    if (Budget <= 0 && !KeepFront && !folds && !byTotal) return;
    Front = MeasurePruningFront(ClassCosts ? &*ClassCosts : nullptr);
    if (folds) {
        Front->Folds = Folds;
        Front->CrossValidated = CrossValidatedFigures(*folds, Front->Pruning, Measure);
    }
    if (Front->CrossValidated.empty()) {
        if (Budget > 0) FrontTree = ApplyBudget(Budget, *Front, Measure);
        if (byTotal) FrontTree = ApplyLeastTotal(*Front);
        return;
    }
    FrontTree = ApplyCrossValidatedChoice(*Front, Budget, OneSe, Measure);
    if (FrontTree < Front->CrossValidated.size()) {
        CrossValidatedError = ErrorOfFigure(Measure, Front->CrossValidated[FrontTree].Measure);
        CrossValidatedCost = Front->CrossValidated[FrontTree].Cost;
    }
}

void TBuildRun::SelectFrontTree(std::size_t tree) {
    if (!Front || tree >= Front->Pruning.Trees.size()) throw EArgumentError("SelectFrontTree: no such tree");
    ApplyPrunedTree(Front->Pruning, tree);
    FrontTree = tree;
}

void TBuildRun::WriteTree() {
    MakeTexts();
    WriteFiles(NeverStopped);
}

void TBuildRun::MakeTexts() {
    ClearResult();
    pas_text = ExportPas(0);
    // One walk of the training rows serves the report's column importance
    // and the leaf counts of both exports; made only when one asks.
    std::optional<TTreeRowCounts> counts;
    const auto trainingCounts = [&counts]() -> const TTreeRowCounts& {
        if (!counts) counts = CountTreeRows(*BigData);
        return *counts;
    };
    if (BigDataTest) MeasureOnTestRows(trainingCounts());
    cText_ = MakeExport(ExportC, [&] { return zelvan::ExportC(trainingCounts()); });
    pythonText_ = MakeExport(ExportPython, [&] { return zelvan::ExportPython(trainingCounts()); });
    jsonText_ = MakeExport(ExportJson, [&] {
        return zelvan::ExportJson({TestAccuracy, LabelsBesideTable(BigData->CSVFilename),
                                   ColumnImportance(*BigData, trainingCounts())});
    });
}

TTreeTexts TBuildRun::Texts() const { return {pas_text, report_text, cText_, pythonText_, jsonText_}; }

void TBuildRun::WriteTexts(const TTreeTexts& texts) {
    ClearResult();
    pas_text = texts.pas;
    report_text = texts.report;
    cText_ = texts.c;
    pythonText_ = texts.python;
    jsonText_ = texts.json;
    WriteFiles(NeverStopped);
}

void TBuildRun::WriteFiles(const std::function<bool()>& stopped) {
    // Another build writing into this folder now would leave its files
    // mixed with these, so the whole group waits for the folder.
    const TFileLock folder(kOutputLockFileName, SayFolderIsBusy, stopped);
    if (stopped()) return;
    // A lock file this user cannot open (another user's, say) must not cost
    // the files: they are written as before there was a lock.
    if (!folder.Held())
        WriteLog(std::string("Файл ") + kOutputLockFileName + " не открыт: " + ErrnoText(folder.Error()) +
                     "; пишем без блокировки",
                 4);
    WriteResult();
    // The previous result stays, and so must the files that describe it.
    if (ResultWritten) WriteSideFiles();
}

bool TBuildRun::GrowTree() {
    InitNodeRows(0, 0, BigData->MaxIdx);
    try {
        LoadSaveMLRCache(MLRCacheFileName(), false);
    } catch (const std::exception& error) {
        WriteLog(error.what(), 5);
        pas_text.clear();
        return false;
    }
    GoodCountTotal = 0;
    LeafClassCosts = ClassCosts;
    const auto start = std::chrono::system_clock::now();
    // The split search keeps its scratch from node to node; it goes back to
    // the system once every thread of the build has ended.
    struct TScratchRelease {
        ~TScratchRelease() { ReleaseSearchScratch(); }
    } scratchRelease;
    try {
        DoNode(0);
    } catch (const std::exception& error) {
        WriteLog(error.what(), 5);
        pas_text.clear();
        // Workers still busy with handed-off subtrees give up at their next check.
        MarkBuildFailed(error.what());
        WaitForWorkers();
        return false;
    }
    switch (WaitForAllNodes()) {
        case TWaitResult::Stopped:
            return false;
        case TWaitResult::Failed:
            // A failed worker leaves its nodes unfinished: the tree is incomplete.
            WriteLog(BuildFailureText(), 5);
            pas_text.clear();
            return false;
        case TWaitResult::Finished:
            break;
    }
    if (StopBuild) return false;
    const double minutes =
        std::chrono::duration<double>(std::chrono::system_clock::now() - start).count() / 60.0;
    WriteLog(Format("Потрачено времени на построение (мин) %.5g", {minutes}), 3);
    return !StopBuild;
}

void TBuildRun::MeasureOnTestRows(const TTreeRowCounts& training) {
    // One walk of the test rows gives the accuracy line, the report and the
    // factory's figure.
    const TTestReport report = MakeTestReport();
    if (BigDataTest->MaxIdx >= 0) {
        TestError = report.Error(Measure, ClassCosts ? &*ClassCosts : nullptr);
        TestCost = report.MeanCost();
    }
    const double accuracy = report.accuracy;
    TestAccuracy = accuracy;
    pas_text = Format("{Правильных %.4g (на независимой выборке) }", {accuracy}) + "\r\n" + pas_text;
    WriteLog(Format("Правильных %.4g (на независимой выборке)", {accuracy}), 3);
    report_text = TestReportText(report, ColumnImportance(*BigData, training));
    for (std::size_t start = 0; start < report_text.size();) {
        const std::size_t end = report_text.find("\r\n", start);
        WriteLog(report_text.substr(start, end - start), 3);
        start = end + 2;
    }
}

void TBuildRun::WriteSideFiles() {
    bool sideFiles = true;
    if (WriteReport && !report_text.empty())
        sideFiles &= WriteSideFile(kReportFileName, report_text, WriteBytes);
    if (cText_) sideFiles &= WriteExport(kCFileName, *cText_, WriteBytes);
    if (pythonText_) sideFiles &= WriteExport(kPythonFileName, *pythonText_, WriteBytes);
    if (jsonText_) sideFiles &= WriteExport(kJsonFileName, *jsonText_, WriteBytes);
    SideFilesWritten = sideFiles;
}

void TBuildRun::WriteResult() {
    if (WriteResultFile(pas_text, WriteBytes)) {
        ResultWritten = true;
        WriteLog("Файл TreeResult.pas записан!", 3);
        return;
    }
    WriteLog("Файл TreeResult.pas пока не записан!", 4);
    Sleep(300);
    ResultWritten = WriteResultFile(pas_text, WriteBytes);
    if (ResultWritten) {
        WriteLog("Файл TreeResult.pas записан!", 3);
        return;
    }
    const int error = errno;
    WriteLog("Файл TreeResult.pas не записан! " + ErrnoText(error), 5);
}

std::string TBuildRun::MemoText() const {
    if (report_text.empty()) return pas_text;
    return pas_text + "\r\n\r\n" + report_text;
}

void TBuildRun::Finish() {
    if (StopBuild) return;
    WriteLog("Подбор завершен!", 3);
    SaveSplitResultCache();
    // Read again first: lists another run saved meanwhile are kept.
    if (BigData) {
        try {
            LoadSaveMLRCache(MLRCacheFileName(), false);
            LoadSaveMLRCache(MLRCacheFileName(), true);
        } catch (const std::exception& error) {
            WriteLog(std::string("Error save MLRCacheFipeOP ") + error.what(), 4);
        }
    }
    if (autoStart) WriteLog("Autostart on. Закрытие программы.", 3);
}

void DobavkaPravilnih(int /*goodCount*/) {
    const std::int64_t rows = BigData ? static_cast<std::int64_t>(BigData->MainArr.size()) : 0;
    const std::int64_t good = GoodCountTotal.load();
    WriteLog(Format("Годных %d из %d; %3f", {good, rows, rows ? good * 100.0 / rows : 0.0}), 0);
}

}  // namespace zelvan
