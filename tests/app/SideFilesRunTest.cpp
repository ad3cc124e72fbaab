// The files a build writes beside "TreeResult.pas" (the test report and the
// C and Python exports) when one of them cannot be written.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "BuildRunDirTest.h"
#include "TestFiles.h"
#include "app/BuildRun.h"
#include "app/ParamList.h"
#include "app/Settings.h"
#include "data/BigDataUnit.h"
#include "data/DataTestSupport.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

// The result files go to the current directory: the test's own.
class SideFilesRunTest : public testing::BuildRunDirTest {
protected:
    std::string ParamsText() const override {
        return "AbsMinTreeRecords=2\r\nMinTreeRatio=0.05\r\nMinError=0.005\r\nTreeTimePress=100\r\n"
               "EdgePenalty=0.1\r\nDeep=-1\r\nFastDeep=0\r\nMLR_use=0\r\n";
    }
    void SetUp() override {
        BuildRunDirTest::SetUp();
        run_.Load.testPercent = 30;
        run_.ExportC = true;
        run_.ExportPython = true;
    }
    void TearDown() override {
        OutputFileBackupCount = 140;
        BuildRunDirTest::TearDown();
    }

    void Build() {
        ASSERT_TRUE(run_.LoadStep());
        run_.PrepareBuild();
        run_.Begin();
        run_.Execute();
        run_.Finish();
    }

    // Writes fail, as on a full disk, for the texts holding one of the markers.
    static TWriteBytes FailingFor(std::vector<std::string> markers) {
        return [markers](int fd, const char* data, std::size_t size) -> std::size_t {
            const std::string_view text(data, size);
            for (const std::string& marker : markers) {
                if (text.find(marker) != std::string_view::npos) {
                    errno = ENOSPC;
                    return 0;
                }
            }
            return WriteFully(fd, data, size);
        };
    }
};

// A file asked for that cannot be written is reported at level 5 with its
// reason, and the previous build's file moves to its backups as a write
// would have moved it: no stale file stays beside the new result.
TEST_F(SideFilesRunTest, AFileThatCannotBeWrittenTakesTheStaleOneAway) {
    const std::string reason = ErrnoText(ENOSPC);
    for (const char* name : {"TreeResult.report.txt", "TreeResult.c", "TreeResult.py"})
        WriteFile(name, std::string("previous ") + name);
    run_.WriteBytes = FailingFor({"Отчёт по независимой выборке: ", "zelvan_tree_classify"});

    Build();

    EXPECT_TRUE(run_.ResultWritten);
    EXPECT_FALSE(run_.SideFilesWritten);
    const std::vector<std::string> errors = MessagesAt(5);
    EXPECT_EQ(errors, std::vector<std::string>({"Файл TreeResult.report.txt не записан! " + reason,
                                                "Файл TreeResult.c не записан! " + reason}));
    for (const char* name : {"TreeResult.report.txt", "TreeResult.c"}) {
        EXPECT_FALSE(fs::exists(dir_ / name)) << name;
        EXPECT_EQ(ReadBytes(Path(std::string(name) + "1.bak")), std::string("previous ") + name);
    }
    const std::vector<std::string> warnings = MessagesAt(4);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "Прежний файл TreeResult.c перенесён в TreeResult.c1.bak"),
              warnings.end());
    // The file that could be written was, as usual.
    EXPECT_NE(ReadBytes(Path("TreeResult.py")).find("def classify(row):"), std::string::npos);
    EXPECT_EQ(ReadBytes(Path("TreeResult.py1.bak")), "previous TreeResult.py");

    // Without backups the stale file is simply gone; the next build that
    // writes every file is whole again.
    OutputFileBackupCount = 0;
    WriteFile("TreeResult.c", "stale TreeResult.c");
    run_.WriteBytes = FailingFor({"zelvan_tree_classify"});
    Build();
    EXPECT_FALSE(run_.SideFilesWritten);
    EXPECT_FALSE(fs::exists(dir_ / "TreeResult.c"));
    EXPECT_EQ(ReadBytes(Path("TreeResult.c1.bak")), "previous TreeResult.c");

    run_.WriteBytes = WriteFully;
    Build();
    EXPECT_TRUE(run_.ResultWritten);
    EXPECT_TRUE(run_.SideFilesWritten);
    EXPECT_TRUE(fs::exists(dir_ / "TreeResult.c"));
}

// A result that cannot be written keeps the previous one, and with it every
// file beside it: none is written, none retired, and the reason is named.
TEST_F(SideFilesRunTest, AResultThatCannotBeWrittenLeavesEveryFileAsItWas) {
    const std::vector<std::string> names = {"TreeResult.pas", "TreeResult.report.txt", "TreeResult.c",
                                            "TreeResult.py"};
    for (const std::string& name : names) WriteFile(name, "previous " + name);
    run_.WriteBytes = FailingFor({"{Правильных "});

    Build();

    EXPECT_FALSE(run_.ResultWritten);
    EXPECT_FALSE(run_.SideFilesWritten);
    for (const std::string& name : names) {
        EXPECT_EQ(ReadBytes(Path(name)), "previous " + name);
        EXPECT_FALSE(fs::exists(dir_ / (name + "1.bak"))) << name;
    }
    EXPECT_EQ(MessagesAt(5),
              std::vector<std::string>{"Файл TreeResult.pas не записан! " + ErrnoText(ENOSPC)});
}

// A lock file that cannot be opened (here a folder in its place) does not
// cost the files: a warning names it, and they are written as usual.
TEST_F(SideFilesRunTest, ALockFileThatCannotBeOpenedIsNoReasonToWriteNothing) {
    fs::create_directory(dir_ / "TreeResult.lock");

    Build();

    EXPECT_TRUE(run_.ResultWritten);
    EXPECT_TRUE(run_.SideFilesWritten);
    const std::vector<std::string> warnings = MessagesAt(4);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "Файл TreeResult.lock не открыт: " + ErrnoText(EISDIR) + "; пишем без блокировки"),
              warnings.end());
}

}  // namespace
}  // namespace zelvan
