/*
 * Exercises ExportPas, which turns the decision tree held in the global Derevo array into Pascal
 * if/else text, and compares the result with whole expected strings. The fixture resets the tree,
 * the table, the count of correct answers and the build parameters before each test, because the
 * exporter reads them as globals rather than taking them as arguments. Tests then fill nodes by
 * index and export from a chosen node. ExportTimeSum is checked alongside the text, since it
 * carries over between calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Errors.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "export/PascalExport.h"
#include "tree/BuildParams.h"
#include "tree/TreeStore.h"

namespace zelvan {
namespace {

// Tests fill this by position, so the order of mean, entropy, min and max matters. The count is in
// rows, not a share: 60 with 100 rows loaded prints as 0.600.
struct Split {
    std::string pravilo;
    std::int32_t time;
    std::int32_t count;
    double mean, entropy, min, max;
};

// A branch is a child index (> 0) or a leaf answer with its weight.
struct Branch {
    std::int32_t child;
    std::int32_t answer;
    double weight;
};

// Leads to node 1. The -1 answer and weight are fillers that do not appear in the exported text,
// because a positive child index wins over the answer.
const Branch kChild1{1, -1, -1.0};

class PascalExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDerevo();
        LoadRows(100);
        GoodCountTotal = 90;
        ResetBuildParams();
    }
    // The callback must be dropped here because a test may have bound it to a local vector that is
    // gone by now.
    void TearDown() override {
        BigData.reset();
        GoodCountTotal = 0;
        LogCallback = nullptr;
        LewelLog2File = 3;
    }

    static void LoadRows(std::size_t rows) {
        BigData = std::make_unique<TBigData>();
        BigData->MainArr.Resize(rows, 3);
        // This is the last row's index, not the row count: 100 rows give 99, and an empty table
        // gives -1.
        BigData->MaxIdx = static_cast<std::int32_t>(rows) - 1;
    }

    // Overwrites one node in place and leaves the others as they were, so a parent and its child
    // can be set in either order.
    static void SetNode(std::int32_t n, const Split& s, Branch less, Branch great) {
        TRecUzelDereva& node = Derevo[static_cast<std::size_t>(n)];
        node.Pravilo = s.pravilo;
        node.Time = s.time;
        node.StatCount = s.count;
        node.StatMean = s.mean;
        node.StatEntropy = s.entropy;
        node.StatMin = s.min;
        node.StatMax = s.max;
        node.IdxLess = less.child;
        node.OtvetLess = less.answer;
        node.OtvetLessWeight = less.weight;
        node.IdxGreat = great.child;
        node.OtvetGreat = great.answer;
        node.OtvetGreatWeight = great.weight;
    }
};

// Closes an export that starts at the root. The figures are those left by ResetBuildParams, and no
// line break follows the last brace.
const std::string kParameterLines =
    "\r\n"
    "{ AbsMinTreeRecords=18; MinTreeRecords=1; MinError=0.005; TreeTimePress=400 EdgePenalty=0.1 }\r\n"
    "{ MLR_use=0; MLR_level=3; MLR_min_coll=40 MLR_max_coll=120 MLR_smart=30 }\r\n"
    "{ Deep=-1; FastDeep=10; }";

TEST_F(PascalExportTest, TwoSplitTreeComesOutByteForByte) {
    SetNode(0, {"x<2.5", 3, 100, 0.45, 0.69, 0, 1}, kChild1, {-1, 1, 0.9});
    SetNode(1, {"y*z<0.25", 4, 60, 0.25, 0.56, 0, 1}, {-1, 0, 1.0}, {-1, 1, 0.75});
    const std::string expected =
        "{Time 5.4}\r\n"
        "{ Число правильных 90 из 100, число правильных 0.9 }\r\n"
        "{Time 3, count 1.000, mean 0.45, entropy 0.69 range 0 .. 1 }\r\n"
        "if (x<2.5) then \r\n"
        "begin \r\n"
        "{Time 4, count 0.600, mean 0.25, entropy 0.56 range 0 .. 1 }\r\n"
        "if (y*z<0.25) then \r\n"
        "begin Result:=0{p:=1} end\r\n"
        "else\r\n"
        "begin Result:=1{p:=0.75} end\r\n"
        "end\r\n"
        "else\r\n"
        "begin Result:=1{p:=0.9} end\r\n" +
        kParameterLines;
    EXPECT_EQ(ExportPas(0), expected);
    // Each visited node adds its time multiplied by its row count: 3*100 + 4*60 = 540. Divided by
    // the 100 rows, that gives the 5.4 in the first line.
    EXPECT_EQ(ExportTimeSum, 540);
    // The cost sum starts again at the root, so a second export is the same.
    EXPECT_EQ(ExportPas(0), expected);
    EXPECT_EQ(ExportTimeSum, 540);

    // A subtree on its own carries none of the root's lines and leaves the
    // sum running.
    EXPECT_EQ(ExportPas(1),
              "{Time 4, count 0.600, mean 0.25, entropy 0.56 range 0 .. 1 }\r\n"
              "if (y*z<0.25) then \r\n"
              "begin Result:=0{p:=1} end\r\n"
              "else\r\n"
              "begin Result:=1{p:=0.75} end\r\n");
    // Starting at node 1 does not clear the sum, so 540 + 4*60 = 780.
    EXPECT_EQ(ExportTimeSum, 780);
}

TEST_F(PascalExportTest, RootWithTwoLeavesAndAWholeMeanCost) {
    // Child index 0 is a leaf like -1; the mean cost 3 is padded to two places.
    SetNode(0, {"Длина<1E-5", 3, 100, 0.5, 0.693147, -2.5, 123.4}, {0, 2, 1e-5}, {-1, 0, 1.0});
    const std::string expected =
        "{Time  3}\r\n"
        "{ Число правильных 90 из 100, число правильных 0.9 }\r\n"
        "{Time 3, count 1.000, mean 0.5, entropy 0.693 range -2.5 .. 123 }\r\n"
        "if (Длина<1E-5) then \r\n"
        "begin Result:=2{p:=1E-5} end\r\n"
        "else\r\n"
        "begin Result:=0{p:=1} end\r\n" +
        kParameterLines;
    EXPECT_EQ(ExportPas(0), expected);
}

TEST_F(PascalExportTest, ShortRulesAreWrittenAsMarkers) {
    // Rule length counts characters, so one Cyrillic letter is short too.
    for (const std::string rule : {"", "x", "я"}) {
        SCOPED_TRACE(rule);
        // A sentinel that must survive: a short rule at the root returns the marker before the sum
        // is reset or added to.
        ExportTimeSum = 77;
        SetNode(0, {rule, 3, 100, 0.5, 0.5, 0, 1}, kChild1, {-1, 1, 0.9});
        EXPECT_EQ(ExportPas(0), " правило короткое для 0");
        EXPECT_EQ(ExportTimeSum, 77);
    }

    SetNode(0, {"x<2.5", 3, 100, 0.45, 0.69, 0, 1}, kChild1, {-1, 1, 0.9});
    SetNode(1, {"y", 4, 60, 0.25, 0.56, 0, 1}, {-1, 0, 1.0}, {-1, 1, 0.75});
    // The marker replaces the child's whole block and has no line break, so "end" follows it
    // directly. The child's 4*60 is not added either, leaving a mean cost of 300/100 = 3.
    EXPECT_EQ(ExportPas(0),
              "{Time  3}\r\n"
              "{ Число правильных 90 из 100, число правильных 0.9 }\r\n"
              "{Time 3, count 1.000, mean 0.45, entropy 0.69 range 0 .. 1 }\r\n"
              "if (x<2.5) then \r\n"
              "begin \r\n"
              " правило короткое для 1end\r\n"
              "else\r\n"
              "begin Result:=1{p:=0.9} end\r\n" +
                  kParameterLines);
}

TEST_F(PascalExportTest, EmptyTableAndBrokenLinksRaise) {
    std::vector<std::pair<std::string, int>> logged;
    LewelLog2File = 6;  // keep the log file out of it
    LogCallback = [&logged](const std::string& text, int level) { logged.emplace_back(text, level); };

    SetNode(0, {"x<2.5", 3, 100, 0.45, 0.69, 0, 1}, {-1, 0, 1.0}, {-1, 1, 0.9});
    LoadRows(0);
    // The accuracy line is left out with a logged error; the node comment's
    // share of rows then fails for good.
    EXPECT_THROW(ExportPas(0), EZelvanError);
    // Stops the test here on a mismatch, as the next lines index the first entry.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].first.find("Error ExportPas "), std::string::npos);
    EXPECT_EQ(logged[0].second, 5);

    LoadRows(100);
    // A child index equal to the array size lies just past the last node.
    SetNode(0, {"x<2.5", 3, 100, 0.45, 0.69, 0, 1}, {kDerevoSize, -1, -1.0}, {-1, 1, 0.9});
    EXPECT_THROW(ExportPas(0), EZelvanError);
    SetNode(0, {"x<2.5", 3, 100, 0.45, 0.69, 0, 1}, kChild1, {-1, 1, 0.9});
    // Node 1 names itself as its own child, a cycle that must end in an exception rather than
    // endless recursion.
    SetNode(1, {"y<1", 4, 60, 0.25, 0.56, 0, 1}, kChild1, {-1, 1, 0.75});
    EXPECT_THROW(ExportPas(0), EZelvanError);
}

}  // namespace
}  // namespace zelvan
