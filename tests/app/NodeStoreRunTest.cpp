// A build whose node store reaches its memory limit: the branches left open
// end as leaves, the result is still written, and the run says so.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "BuildRunDirTest.h"
#include "TestFiles.h"
#include "app/BuildRun.h"
#include "app/ParamList.h"
#include "data/BigDataUnit.h"
#include "data/DataTestSupport.h"
#include "tree/BuildTuning.h"
#include "tree/TreeStore.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

// The result file goes to the current directory: the test's own.
class NodeStoreRunTest : public testing::BuildRunDirTest {
protected:
    std::string ParamsText() const override {
        return "AbsMinTreeRecords=1\r\nMinTreeRatio=1E-7\r\nMinError=0.005\r\nTreeTimePress=100\r\n"
               "EdgePenalty=0.1\r\nDeep=-1\r\nFastDeep=0\r\nMLR_use=0\r\n";
    }
    void TearDown() override {
        BuildTuning = TBuildTuning{};
        BuildRunDirTest::TearDown();
    }

    // Builds and returns the splits of the result written.
    std::size_t BuildSplits() {
        logged_.clear();
        EXPECT_TRUE(run_.LoadStep());
        run_.PrepareBuild();
        run_.Begin();
        run_.Execute();
        EXPECT_TRUE(run_.ResultWritten);
        const std::string pas = ReadBytes(Path("TreeResult.pas"));
        std::size_t splits = 0;
        for (std::size_t at = pas.find("if ("); at != std::string::npos; at = pas.find("if (", at + 1))
            ++splits;
        return splits;
    }
};

TEST_F(NodeStoreRunTest, AFullStoreCutsTheTreeShortAndSaysSo) {
    const std::size_t whole = BuildSplits();
    EXPECT_FALSE(run_.NodeStoreFull);
    EXPECT_TRUE(MessagesAt(5).empty());
    ASSERT_GT(whole, 1u);

    // Room for the root alone: both its sides end as leaves, each logged.
    BuildTuning.NodeStoreBytes = TDerevo::NodeBytes();
    EXPECT_EQ(BuildSplits(), 1u);
    EXPECT_TRUE(run_.NodeStoreFull);
    EXPECT_TRUE(run_.TreeFinished);
    const std::vector<std::string> errors = MessagesAt(5);
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(std::all_of(errors.begin(), errors.end(), [](const std::string& text) {
        return text == "Ошабка FindFreeDerevoRec, не найден свободный узел дерева";
    }));

    // The next build has its store back.
    BuildTuning = TBuildTuning{};
    EXPECT_EQ(BuildSplits(), whole);
    EXPECT_FALSE(run_.NodeStoreFull);
}

}  // namespace
}  // namespace zelvan
