#pragma once

// The program's main sequence without a window: the load step, the build
// step, the build thread's work and the finish step. The window drives the
// same object from its handlers; the unattended run calls it directly.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "app/LoadStep.h"
#include "base/funcU.h"
#include "tree/CostBudget.h"
#include "tree/CrossValidation.h"
#include "tree/TreeRowCounts.h"

namespace zelvan {

// An export beside the result: its text, or why it could not be made.
struct TExportText {
    std::string text;
    std::string error;
};

// What writing a tree puts on disk: the result text, the test report (empty
// without test rows: none is written) and the exports that were asked for.
// Kept, they write that tree again after the node store has moved on.
struct TTreeTexts {
    std::string pas;
    std::string report;
    std::optional<TExportText> c;
    std::optional<TExportText> python;
    std::optional<TExportText> json;
};

class TBuildRun {
public:
    // What the load step reads from the window: file, DAT option, test share.
    LoadOptions Load;
    // Receives the load step's lines for the output memo.
    TMemoLine MemoLine;
    // Close when the build has finished (the "autostart" switch).
    bool autoStart = false;
    // The latest result: the accuracy line and the exported tree.
    std::string pas_text;
    // The latest test report ("TreeResult.report.txt"); empty without test rows.
    std::string report_text;
    // Whether the latest build wrote "TreeResult.pas".
    bool ResultWritten = false;
    // Whether it wrote every file asked for beside it: the test report and
    // the exports that are on.
    bool SideFilesWritten = false;
    // Also write the tree as "TreeResult.c", "TreeResult.py" and, as data,
    // "TreeResult.json". Set before the build thread starts.
    bool ExportC = false;
    bool ExportPython = false;
    bool ExportJson = false;
    // "Бюджет": the mean evaluation cost per row the written tree may spend;
    // 0, no budget, writes the grown tree. Set before the build thread starts.
    double Budget = 0;
    // The figure the budget's choice and the factory judge trees by; the
    // result's accuracy line and the test report keep theirs. Set before the
    // build thread starts.
    TMeasure Measure = TMeasure::WorstTwice;
    // "Блоков CV": with 2 to 20, the written tree is the one of the
    // sequence that k-fold cross-validation on the training rows chooses
    // (within the budget when there is one), the folds drawn from Load's
    // seed; 0 is off. Set before the build thread starts.
    std::int32_t Folds = 0;
    // With folds, the cheapest tree within one standard error of the best.
    bool OneSe = false;
    // What each answer costs for each true class: the leaves answer and the
    // pruning cuts by it, and the cost measure needs it. Set before the
    // build thread starts.
    std::optional<TClassCosts> ClassCosts;
    // Write the test report beside the result when there are test rows.
    bool WriteReport = true;
    // The latest build grew, folded and exported a whole tree.
    bool TreeFinished = false;
    // The node store of the latest build ran out (DerevoFull): branches that
    // should have grown ended as leaves.
    bool NodeStoreFull = false;
    // Measure the pruning sequence of every finished tree, for the front of
    // cost against accuracy; a budget above 0 measures it anyway. Set before
    // the build thread starts.
    bool KeepFront = false;
    // The latest finished tree's pruning sequence, measured; none without
    // KeepFront or a budget.
    std::optional<TPruningFront> Front;
    // The tree of Front in the node store and in the result.
    std::size_t FrontTree = 0;
    // The latest finished tree's error on the test rows by Measure (one minus
    // its figure, TTestReport::Error), measured on the build thread; none
    // without a finished tree or without test rows.
    std::optional<double> TestError;
    // Its mean evaluation cost per test row, measured with TestError.
    std::optional<double> TestCost;
    // The figure of its line "{Правильных …}"; none without test rows.
    std::optional<double> TestAccuracy;
    // With folds, the written tree's cross-validated error by Measure (one
    // minus its figure, ErrorOfFigure) and its cross-validated mean cost per
    // row; none without folds or a finished tree.
    std::optional<double> CrossValidatedError;
    std::optional<double> CrossValidatedCost;
    // Writes the result file's bytes.
    TWriteBytes WriteBytes = WriteFully;

    // Brings the CSV into memory; false, with the reason logged, for a missing
    // or tiny file. Loading errors are raised.
    bool LoadStep();
    // The table in memory is not the one Load names: none is loaded, the
    // latest load failed, it was loaded from another file or with another DAT
    // option, "Cached" option or test share, or it has fewer than three rows.
    bool NeedsLoad() const;
    // A load when NeedsLoad, then PrepareBuild.
    void BuildStep();
    // Everything before the build thread starts once the table is loaded: a
    // fresh node store and the minimum node size. Raises when the table in
    // memory is not the one Load names, and when the class costs do not fit
    // its classes.
    void PrepareBuild();
    // Before the build thread begins. A stop asked for is left standing: the
    // caller clears StopBuild when a run (a build, a factory) is started.
    void Begin();
    // The build thread: the root, the wait for every node, folding, export,
    // test accuracy and the result file. A failure of the root or of a worker
    // is logged at level 5 and ends the build without a result, and a stop
    // (StopBuild) that comes before the files are written leaves them all as
    // they were. Returns only when no worker thread runs any more.
    void Execute();
    // Makes tree `tree` of Front the tree in the node store, which the
    // picture and the figures then show. Call only while no build runs, and
    // while the node store still holds the build that measured Front.
    void SelectFrontTree(std::size_t tree);
    // Writes the tree in the node store as the result, as the build thread
    // does: the result, its accuracy line and test report, and the side files.
    void WriteTree();
    // The texts of the tree last written.
    TTreeTexts Texts() const;
    // Writes a kept tree's texts as WriteTree writes a tree, with the same
    // backups; TestError and TestCost are left cleared.
    void WriteTexts(const TTreeTexts& texts);
    // After the build thread has ended, back on the starting thread: the
    // caches are saved beside the CSV now named in Load.
    void Finish();
    // What the output memo shows after a build: the result text, then the
    // test report.
    std::string MemoText() const;
    // Writes the split-result cache when the table was loaded with "Cached";
    // a failure is logged at level 4.
    void SaveSplitResultCache() const;

private:
    // What the table in memory was loaded with; none while no load has
    // completed since the latest one began.
    std::optional<LoadOptions> loadedWith_;
    bool LoadedTableMatches() const;
    // The root and every node until the tree is whole; false, with the
    // reason logged, when the build failed or was stopped.
    bool GrowTree();
    // With folds: every fold tree grown and scored on its held rows, before
    // the full tree; none when a fold's build failed or was stopped.
    std::optional<std::vector<TFoldSequence>> GrowFoldTrees();
    // The front of the tree just grown, the choice by the folds or the
    // budget made in the node store.
    void ChooseFromFront(const std::optional<std::vector<TFoldSequence>>& folds);
    // The accuracy line, the test report and TestError from one walk of the
    // test rows; the report's column importance from `training`, the walk
    // of the training rows.
    void MeasureOnTestRows(const TTreeRowCounts& training);
    // The figures of the tree last written, cleared.
    void ClearResult();
    // The texts of the tree in the node store: the result with its accuracy
    // line, the test report and the exports; nothing written yet.
    void MakeTexts();
    // Writes the texts made, holding the output folder's lock throughout
    // (waiting for it while another build holds it): the result, and only
    // when it was written the files beside it. Nothing is written when
    // stopped says so before the first file.
    void WriteFiles(const std::function<bool()>& stopped);
    // Writes pas_text as the result file and sets ResultWritten.
    void WriteResult();
    // The report and the exports made; sets SideFilesWritten.
    void WriteSideFiles();

    // The exports of the tree last written, present when asked for.
    std::optional<TExportText> cText_;
    std::optional<TExportText> pythonText_;
    std::optional<TExportText> jsonText_;
};

// The result file, written in the current directory.
inline constexpr const char* kResultFileName = "TreeResult.pas";
// Beside it: the test report and the exports to C and Python.
inline constexpr const char* kReportFileName = "TreeResult.report.txt";
inline constexpr const char* kCFileName = "TreeResult.c";
inline constexpr const char* kPythonFileName = "TreeResult.py";
inline constexpr const char* kJsonFileName = "TreeResult.json";
// Held by a build while it writes those files, so that builds sharing the
// folder never mix their files.
inline constexpr const char* kOutputLockFileName = "TreeResult.lock";

// Logs the running count of correctly classified training rows.
void DobavkaPravilnih(int goodCount);

}  // namespace zelvan
