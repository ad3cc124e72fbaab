#include "app/BuildRun.h"

#include <chrono>
#include <thread>

#include "app/ParamList.h"
#include "app/Settings.h"
#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "data/SplitResultCache.h"
#include "export/PascalExport.h"
#include "regression/MLR_cache.h"
#include "tree/NodeProcessing.h"
#include "tree/TreeEvaluation.h"
#include "tree/TreeStore.h"
#include "tree/WorkerThreads.h"

namespace zelvan {

namespace {

void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// The regression cache file of the loaded table.
std::string MLRCacheFileName() { return ChangeFileExt(BigData->CSVFilename, ".MLRCache"); }

// Backups rotate only once the new result is complete on disk.
bool WriteResultFile(const std::string& text, const TWriteBytes& writeBytes) {
    return WriteTextFileWithBackups(kResultFileName, text, OutputFileBackupCount, writeBytes);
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
    CalcMinTreeRecords();
}

void TBuildRun::Begin() {
    StopBuild = false;
    ResetBuildFailure();
    ResultWritten = false;
    TreeFinished = false;
}

void TBuildRun::Execute() {
    InitNodeRows(0, 0, BigData->MaxIdx);
    try {
        LoadSaveMLRCache(MLRCacheFileName(), false);
    } catch (const std::exception& error) {
        WriteLog(error.what(), 5);
        pas_text.clear();
        return;
    }
    GoodCountTotal = 0;
    const auto start = std::chrono::system_clock::now();
    try {
        DoNode(0);
    } catch (const std::exception& error) {
        WriteLog(error.what(), 5);
        pas_text.clear();
        // Workers still busy with handed-off subtrees give up at their next check.
        MarkBuildFailed(error.what());
        WaitForWorkers();
        return;
    }
    switch (WaitForAllNodes()) {
        case TWaitResult::Stopped:
            return;
        case TWaitResult::Failed:
            // A failed worker leaves its nodes unfinished: the tree is incomplete.
            WriteLog(BuildFailureText(), 5);
            pas_text.clear();
            return;
        case TWaitResult::Finished:
            break;
    }
    if (StopBuild) return;
    const double minutes =
        std::chrono::duration<double>(std::chrono::system_clock::now() - start).count() / 60.0;
    WriteLog(Format("Потрачено времени на построение (мин) %.5g", {minutes}), 3);
    if (StopBuild) return;

    MergeEqualLeaves();
    pas_text = ExportPas(0);
    TreeFinished = true;
    if (BigDataTest) {
        const double accuracy = 1 - CalcTestError();
        pas_text = Format("{Правильных %.4g (на независимой выборке) }", {accuracy}) + "\r\n" + pas_text;
        WriteLog(Format("Правильных %.4g (на независимой выборке)", {accuracy}), 3);
    }

    if (WriteResultFile(pas_text, WriteBytes)) {
        ResultWritten = true;
        WriteLog("Файл TreeResult.pas записан!", 3);
        return;
    }
    WriteLog("Файл TreeResult.pas пока не записан!", 4);
    Sleep(300);
    ResultWritten = WriteResultFile(pas_text, WriteBytes);
    WriteLog(ResultWritten ? "Файл TreeResult.pas записан!" : "Файл TreeResult.pas не записан!",
             ResultWritten ? 3 : 5);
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
