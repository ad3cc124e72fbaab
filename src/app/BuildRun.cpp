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
#include "export/SourceExport.h"
#include "regression/MLR_cache.h"
#include "tree/NodeProcessing.h"
#include "tree/TestReport.h"
#include "tree/TreeEvaluation.h"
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
    return WriteTextFileWithBackups(fileName, text, OutputFileBackupCount, writeBytes);
}

// Writes one of the files beside the result, trying a second time after a
// pause as for the result itself; the outcome is logged.
void WriteSideFile(const char* fileName, const std::string& text, const TWriteBytes& writeBytes) {
    bool written = WriteResultFile(text, writeBytes, fileName);
    if (!written) {
        Sleep(300);
        written = WriteResultFile(text, writeBytes, fileName);
    }
    WriteLog(std::string("Файл ") + fileName + (written ? " записан!" : " не записан!"), written ? 3 : 5);
}

// The export is made from the tree, so a rule it cannot read costs only that file.
void WriteExport(const char* fileName, std::string (*exportText)(), const TWriteBytes& writeBytes) {
    std::string text;
    try {
        text = exportText();
    } catch (const std::exception& error) {
        WriteLog(std::string("Error export ") + fileName + ": " + error.what(), 5);
        return;
    }
    WriteSideFile(fileName, text, writeBytes);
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
    report_text.clear();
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
    report_text.clear();
    TreeFinished = true;
    if (BigDataTest) {
        const double accuracy = 1 - CalcTestError();
        pas_text = Format("{Правильных %.4g (на независимой выборке) }", {accuracy}) + "\r\n" + pas_text;
        WriteLog(Format("Правильных %.4g (на независимой выборке)", {accuracy}), 3);
        report_text = TestReportText(MakeTestReport());
        for (std::size_t start = 0; start < report_text.size();) {
            const std::size_t end = report_text.find("\r\n", start);
            WriteLog(report_text.substr(start, end - start), 3);
            start = end + 2;
        }
    }

    WriteResult();
    if (WriteReport && !report_text.empty()) WriteSideFile(kReportFileName, report_text, WriteBytes);
    if (ExportC) WriteExport(kCFileName, zelvan::ExportC, WriteBytes);
    if (ExportPython) WriteExport(kPythonFileName, zelvan::ExportPython, WriteBytes);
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
    WriteLog(ResultWritten ? "Файл TreeResult.pas записан!" : "Файл TreeResult.pas не записан!",
             ResultWritten ? 3 : 5);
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
