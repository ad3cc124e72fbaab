// The files written beside "TreeResult.pas": the test report after a build
// with test rows, and the C and Python exports when their options are on in
// the settings file. Each is replaced whole and keeps numbered backups, as
// the result does.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include "CompiledTree.h"
#include "RunDir.h"
#include "TestFiles.h"
#include "base/funcU.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

using testing::PutFile;
using testing::ReadFile;
using testing::TRunDir;
using testing::TRunResult;
using testing::TRunSettings;

TEST(ResultFiles, ReportAndExportsFollowTheSettingsAndKeepBackups) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "table.csv";
    PutFile(csv, CsvText(testing::MakeTable(600, 4, 9, false)));
    TRunSettings settings;
    settings.params = {"AbsMinTreeRecords=5", "MinTreeRatio=0.001", "MinError=0.005",
                       "TreeTimePress=400",   "EdgePenalty=0.1",    "Deep=-1",
                       "FastDeep=0"};
    const fs::path work = dir.Work();

    // Options off, no test rows: the result alone.
    dir.WriteSettings(settings);
    TRunResult run = dir.Run({"-autostart", csv.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(work / "TreeResult.pas"));
    for (const char* name : {"TreeResult.report.txt", "TreeResult.c", "TreeResult.py"})
        EXPECT_FALSE(fs::exists(work / name)) << name;

    settings.testSize = 30;
    settings.exportC = true;
    settings.exportPython = true;
    dir.WriteSettings(settings);
    run = dir.Run({"-autostart", csv.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string pas = ReadFile(work / "TreeResult.pas");
    const std::string report = ReadFile(work / "TreeResult.report.txt");
    const std::string c = ReadFile(work / "TreeResult.c");
    const std::string python = ReadFile(work / "TreeResult.py");
    ASSERT_TRUE(report.starts_with("Отчёт по независимой выборке: ")) << report;
    EXPECT_NE(report.find("\r\nСредняя стоимость вычисления на строку "), std::string::npos) << report;
    EXPECT_EQ(pas.find("Матрица ошибок"), std::string::npos);
    EXPECT_NE(c.find("int zelvan_tree_classify(const double *x)"), std::string::npos);
    EXPECT_NE(python.find("def classify(row):"), std::string::npos);
    // Every line of the report is in the log too.
    const std::string log = ReadFile(dir.LogFile());
    for (std::size_t start = 0; start < report.size();) {
        const std::size_t end = report.find("\r\n", start);
        const std::string line = report.substr(start, end - start);
        EXPECT_NE(log.find(": " + line + " ["), std::string::npos) << line;
        start = end + 2;
    }

    // A second build moves each file to its first backup.
    run = dir.Run({"-autostart", csv.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(work / "TreeResult.report.txt1.bak"), report);
    EXPECT_EQ(ReadFile(work / "TreeResult.c1.bak"), c);
    EXPECT_EQ(ReadFile(work / "TreeResult.py1.bak"), python);
    EXPECT_EQ(ReadFile(work / "TreeResult.pas1.bak"), pas);
    for (const auto& entry : fs::directory_iterator(work))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

// An export asked for that cannot be written, here because the disk fills
// up past the size of the result: the result is written as usual, the
// previous export moves to its backups so that none stands beside a tree it
// does not describe, the reason reaches the console, and the run ends with
// status 1.
TEST(ResultFiles, AnExportThatCannotBeWrittenEndsWithStatusOne) {
    TRunDir dir;
    const fs::path csv = dir.Data() / "cheap-column.csv";
    PutFile(csv, testing::Fixture("cheap-column.csv"));
    TRunSettings settings;
    settings.params = testing::CheapColumnParams();
    settings.exportC = true;
    settings.backupCount = 3;
    dir.WriteSettings(settings);
    const fs::path work = dir.Work();
    TRunResult run = dir.Run({"-autostart", csv.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string pas = ReadFile(work / "TreeResult.pas");
    const std::string c = ReadFile(work / "TreeResult.c");
    ASSERT_LT(pas.size(), c.size());

    // The same tree again, with room for the result but not for the export.
    const rlim_t room = pas.size();
    dir.InChild = [room] {
        ::signal(SIGXFSZ, SIG_IGN);  // a failed write instead of a killed process
        const rlimit limit{room, room};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    run = dir.Run({"-autostart", csv.string()});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadFile(work / "TreeResult.pas"), pas);
    EXPECT_EQ(ReadFile(work / "TreeResult.pas1.bak"), pas);
    EXPECT_FALSE(fs::exists(work / "TreeResult.c"));
    EXPECT_EQ(ReadFile(work / "TreeResult.c1.bak"), c);
    EXPECT_NE(run.err.find("Файл TreeResult.c не записан! " + ErrnoText(EFBIG)), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Прежний файл TreeResult.c перенесён в TreeResult.c1.bak"), std::string::npos)
        << run.err;
    for (const auto& entry : fs::directory_iterator(work))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace zelvan
