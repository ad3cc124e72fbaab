/*
 * Applies parameter lists to the process-wide build settings and checks both results: the numbers
 * stored in the globals and the normalized text written back into the rows. A list comes from
 * InitialParamList or SetText, ApplyParams parses and clamps its values, and Text shows what the
 * user would then see. MinTreeRecords has no row; it follows from MinTreeRatio and the size of the
 * table in BigData. The globals and BigData outlive a test, so the fixture resets both before and
 * after. The last test takes the text through an ini file and back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/ParamList.h"
#include "base/IniFile.h"
#include "base/NumberText.h"
#include "data/BigDataUnit.h"
#include "tree/BuildParams.h"

namespace zelvan {
namespace {

// The list after its first apply. The first seven rows come from InitialParamList; the apply
// appends the five MLR rows, each at its lower bound. Applying this text again must leave it
// unchanged, so other tests use it as the fixed point.
const std::string kFirstStartText =
    "AbsMinTreeRecords=18\r\n"
    "MinTreeRatio=0.001\r\n"
    "MinError=0.005\r\n"
    "TreeTimePress=400\r\n"
    "EdgePenalty=0.1\r\n"
    "Deep=-1\r\n"
    "FastDeep=10\r\n"
    "MLR_use=0\r\n"
    "MLR_min_coll=40\r\n"
    "MLR_max_coll=120\r\n"
    "MLR_level=3\r\n"
    "MLR_smart=30\r\n";

// Every test starts from globals that no earlier apply has touched.
class ParamListTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    // Dropping the table matters as much as resetting the parameters: with rows left in BigData,
    // the next apply would compute another MinTreeRecords than the expected 1.
    static void Reset() {
        ResetBuildParams();
        BigData.reset();
    }

    // Only the row count matters here, so the cells get no values. MaxIdx is the last index, not
    // the count: 2500 rows give 2499.
    static void LoadRows(std::size_t rows) {
        BigData = std::make_unique<TBigData>();
        BigData->MainArr.Resize(rows, 2);
        BigData->MaxIdx = static_cast<std::int32_t>(rows) - 1;
    }
};

// A value in every parameter that is none of its defaults.
void Scramble() {
    // MinTreeRecords and CostOncePerPath are changed too, although the first-start list has no row
    // for them. A later check for 1 and 0 then proves that they were set again and not merely left
    // alone.
    AbsMinTreeRecords = 7777;
    MinTreeRatio = 0.0377;
    MinTreeRecords = 77;
    MinError = 0.377;
    TreeTimePress = 7;
    EdgePenalty = 0.277;
    Deep = 3;
    FastDeep = 777;
    MLR_use = 1;
    MLR_min_coll = 777;
    MLR_max_coll = 7777;
    MLR_level = 77;
    MLR_smart = 77;
    CostOncePerPath = 1;
}

// The values of the first start, MinTreeRecords as before any load.
void ExpectFirstStartValues() {
    EXPECT_EQ(AbsMinTreeRecords.load(), 18);
    EXPECT_EQ(MinTreeRatio.load(), 0.001);
    EXPECT_EQ(MinTreeRecords.load(), 1);
    EXPECT_EQ(MinError.load(), 0.005);
    EXPECT_EQ(TreeTimePress.load(), 400);
    EXPECT_EQ(EdgePenalty.load(), 0.1);
    EXPECT_EQ(Deep.load(), -1);
    EXPECT_EQ(FastDeep.load(), 10);
    EXPECT_EQ(MLR_use.load(), 0);
    EXPECT_EQ(MLR_min_coll.load(), 40);
    EXPECT_EQ(MLR_max_coll.load(), 120);
    EXPECT_EQ(MLR_level.load(), 3);
    EXPECT_EQ(MLR_smart.load(), 30);
    EXPECT_EQ(CostOncePerPath.load(), 0);
}

TEST_F(ParamListTest, FirstStartAppendsTheFiveRegressionRowsInOrder) {
    TParamList list = InitialParamList();
    // Before any apply the list has seven rows and no MLR row.
    EXPECT_EQ(list.Text(),
              "AbsMinTreeRecords=18\r\n"
              "MinTreeRatio=0.001\r\n"
              "MinError=0.005\r\n"
              "TreeTimePress=400\r\n"
              "EdgePenalty=0.1\r\n"
              "Deep=-1\r\n"
              "FastDeep=10\r\n");
    // With every global wrong beforehand, the values checked below can only come from the apply.
    // Modified is set by hand for the same reason: the apply must clear it even though it has just
    // added rows.
    Scramble();
    list.Modified = true;
    ApplyParams(list);
    EXPECT_EQ(list.Text(), kFirstStartText);
    EXPECT_FALSE(list.Modified);
    ExpectFirstStartValues();

    // A second apply changes nothing: every row is in its normal form.
    ApplyParams(list);
    EXPECT_EQ(list.Text(), kFirstStartText);
}

// Tests start from the first start's values without going through a list.
TEST_F(ParamListTest, ResetGivesEveryParameterItsFirstStartValue) {
    Scramble();
    ResetBuildParams();
    ExpectFirstStartValues();
}

TEST_F(ParamListTest, EveryParameterIsClampedToItsBounds) {
    // MLR_max_coll has a floor that depends on another row, three times the clamped MLR_min_coll:
    // -5 and -5 become 40 and 120.
    TParamList low;
    low.SetText(
        "MinTreeRatio=-1\nAbsMinTreeRecords=-1000000000\nMinError=-1\nTreeTimePress=-1\nEdgePenalty=-1\n"
        "MLR_use=-5\nMLR_min_coll=-5\nMLR_max_coll=-5\nMLR_level=-5\nMLR_smart=-5\nDeep=-5\nFastDeep=-5\n");
    ApplyParams(low);
    EXPECT_EQ(low.Text(),
              "MinTreeRatio=1E-7\r\nAbsMinTreeRecords=1\r\nMinError=1E-7\r\nTreeTimePress=1\r\n"
              "EdgePenalty=1E-8\r\nMLR_use=0\r\nMLR_min_coll=40\r\nMLR_max_coll=120\r\nMLR_level=3\r\n"
              "MLR_smart=30\r\nDeep=-1\r\nFastDeep=-1\r\n");

    // The integer rows use 1000000000 because it still fits 32 bits. A larger number would fail to
    // parse and end at the lower bound instead of the upper one.
    TParamList high;
    high.SetText(
        "MinTreeRatio=1E30\nAbsMinTreeRecords=1000000000\nMinError=1E30\nTreeTimePress=1E30\n"
        "EdgePenalty=1E30\nMLR_use=1000000000\nMLR_min_coll=1000000000\nMLR_max_coll=1000000000\n"
        "MLR_level=1000000000\nMLR_smart=1000000000\nDeep=1000000000\nFastDeep=1000000000\n");
    ApplyParams(high);
    EXPECT_EQ(high.Text(),
              "MinTreeRatio=0.05\r\nAbsMinTreeRecords=8000\r\nMinError=0.45\r\nTreeTimePress=900000\r\n"
              "EdgePenalty=0.3\r\nMLR_use=1\r\nMLR_min_coll=10000000\r\nMLR_max_coll=100000000\r\n"
              "MLR_level=1000\r\nMLR_smart=1000\r\nDeep=4\r\nFastDeep=1000\r\n");
    EXPECT_EQ(MLR_max_coll.load(), 100000000);
    EXPECT_EQ(TreeTimePress.load(), 900000);
}

// One case: rows to overwrite, the key to inspect, its expected text, and a reader for the global
// behind it. The trace message reads the first row, so rows must not be empty.
struct ApplyCase {
    std::vector<std::pair<std::string, std::string>> rows;  // put over the first-start list
    std::string key;
    std::string normalText;
    double (*stored)();
};

// These readers turn integer and real globals alike into double, so that one function pointer type
// serves the whole table.
double StoredEdgePenalty() { return EdgePenalty; }
double StoredMinTreeRatio() { return MinTreeRatio; }
double StoredTreeTimePress() { return TreeTimePress; }
double StoredDeep() { return Deep; }
double StoredFastDeep() { return FastDeep; }
double StoredMaxColl() { return MLR_max_coll; }
double StoredAbsMin() { return AbsMinTreeRecords; }

TEST_F(ParamListTest, ApplyParsesClampsAndWritesTheNormalFormBack) {
    // Text that is no number of the parameter's type takes the lower bound, not the old value:
    // "2.0" is no integer for Deep and gives -1, and 99999999999 exceeds 32 bits and gives 1, not
    // 8000. FastDeep's lower bound is -1 with MLR_use 0 but 1 with MLR_use 1, and the new MLR_use
    // counts in the same apply although its row stands below.
    const ApplyCase cases[] = {
        // A decimal comma does not parse and takes the lower bound.
        {{{"EdgePenalty", "0,1"}}, "EdgePenalty", "1E-8", StoredEdgePenalty},
        {{{"EdgePenalty", "5"}}, "EdgePenalty", "0.3", StoredEdgePenalty},
        {{{"MinTreeRatio", "1e-9"}}, "MinTreeRatio", "1E-7", StoredMinTreeRatio},
        {{{"TreeTimePress", " 2.50 "}}, "TreeTimePress", "2.5", StoredTreeTimePress},
        {{{"Deep", "7"}}, "Deep", "4", StoredDeep},
        {{{"Deep", "abc"}}, "Deep", "-1", StoredDeep},
        {{{"Deep", "2.0"}}, "Deep", "-1", StoredDeep},
        {{{"AbsMinTreeRecords", "99999999999"}}, "AbsMinTreeRecords", "1", StoredAbsMin},
        {{{"FastDeep", "-5"}, {"MLR_use", "0"}}, "FastDeep", "-1", StoredFastDeep},
        {{{"FastDeep", "-5"}, {"MLR_use", "1"}}, "FastDeep", "1", StoredFastDeep},
        {{{"FastDeep", "0"}, {"MLR_use", "7"}}, "FastDeep", "1", StoredFastDeep},
        // The upper bound of the max comes from the min stored just before it.
        {{{"MLR_min_coll", "100"}, {"MLR_max_coll", "200"}}, "MLR_max_coll", "300", StoredMaxColl},
        {{{"MLR_min_coll", "abc"}, {"MLR_max_coll", "50"}}, "MLR_max_coll", "120", StoredMaxColl},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.key + " from " + c.rows.front().second);
        Reset();
        TParamList list = InitialParamList();
        // This first apply brings the list to its twelve rows, so the case's values replace
        // existing rows and the count checked at the end stays 12.
        ApplyParams(list);
        for (const auto& [key, value] : c.rows) list.SetValue(key, value);
        ApplyParams(list);
        EXPECT_EQ(list.Value(c.key), c.normalText);
        // The text written back must parse to exactly the stored number, or a second apply could
        // shift the value.
        EXPECT_EQ(c.stored(), ParseReal(c.normalText).value());
        EXPECT_EQ(list.Rows.size(), 12u);
    }
}

// A list without the row, as every list of earlier versions is, stays as it
// is and leaves the option off; a row the user puts in is applied as any other.
TEST_F(ParamListTest, CostOncePerPathIsARowOnlyWhereTheUserPutsIt) {
    TParamList list = InitialParamList();
    ApplyParams(list);
    const struct {
        const char* text;
        const char* normal;
        std::int32_t stored;
    } cases[] = {{"1", "1", 1}, {"7", "1", 1}, {"0", "0", 0}, {"-3", "0", 0}, {"yes", "0", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The first pass adds the row at the end in this spelling; later passes find it and change
        // only its value.
        list.SetValue("costonceperpath", c.text);
        ApplyParams(list);
        EXPECT_EQ(list.Text(), kFirstStartText + "costonceperpath=" + c.normal + "\r\n");
        EXPECT_EQ(CostOncePerPath.load(), c.stored);
    }
    list.SetValue("CostOncePerPath", "1");
    ApplyParams(list);
    // The option was just on, so the 0 expected below shows that an apply without the row switches
    // it off.
    list.DeleteKey("CostOncePerPath");
    ApplyParams(list);
    EXPECT_EQ(list.Text(), kFirstStartText);
    EXPECT_EQ(CostOncePerPath.load(), 0);
}

TEST_F(ParamListTest, KeysMatchInAnyCaseAndMinTreeRecordsIsNoRow) {
    TParamList list;
    // The text mixes all three line ends, LF, CRLF and a lone CR, and each must start a new row. A
    // line without "=" becomes a key with an empty value.
    list.SetText("deep=2\nMinTreeRecords=50\r\nfastdeep=3\rNoValue\r\n");
    ASSERT_EQ(list.Rows.size(), 4u);
    EXPECT_EQ(list.Value("NOVALUE"), "");
    list.DeleteKey("novalue");

    // A missing key is filled in at its lower bound, not at its first-start value: MinTreeRatio
    // becomes 1E-7, not 0.001.
    ApplyParams(list);
    EXPECT_EQ(Deep.load(), 2);
    EXPECT_EQ(FastDeep, 3);
    EXPECT_EQ(list.IndexOfKey("MinTreeRecords"), -1);
    // The rows keep their own spelling and place; missing keys follow in order.
    EXPECT_EQ(list.Text(),
              "deep=2\r\n"
              "fastdeep=3\r\n"
              "MinTreeRatio=1E-7\r\n"
              "AbsMinTreeRecords=1\r\n"
              "MinError=1E-7\r\n"
              "TreeTimePress=1\r\n"
              "EdgePenalty=1E-8\r\n"
              "MLR_use=0\r\n"
              "MLR_min_coll=40\r\n"
              "MLR_max_coll=120\r\n"
              "MLR_level=3\r\n"
              "MLR_smart=30\r\n");
}

TEST_F(ParamListTest, MinTreeRecordsFollowsTheLoadedRowCount) {
    // The result is rows x ratio, rounded half to even, plus 1, so it is 1 even for an empty
    // table.
    const struct {
        std::size_t rows;
        double ratio;
        std::int32_t expected;
    } cases[] = {
        {1000, 0.001, 2}, {2500, 0.001, 3},  // 2.5 rounds to the even 2
        {3500, 0.001, 5},                    // 3.5 rounds to the even 4
        {1, 0.05, 1},     {0, 0.05, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(MinTreeRecordsFor(c.rows, c.ratio), c.expected);
    }

    CalcMinTreeRecords();
    EXPECT_EQ(MinTreeRecords, 1);  // before any load

    // The apply recomputes it right after storing the ratio.
    LoadRows(2500);
    TParamList list = InitialParamList();
    ApplyParams(list);
    EXPECT_EQ(MinTreeRecords, 3);
    LoadRows(1000);
    // The list is the same; only the table shrank. 1000 x 0.001 = 1, plus 1 gives 2.
    ApplyParams(list);
    EXPECT_EQ(MinTreeRecords, 2);
}

TEST_F(ParamListTest, ListTextSurvivesTheSettingsFile) {
    // The process id keeps test processes running side by side from sharing one file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zelvan-params-" + std::to_string(::getpid()) + ".ini"))
            .string();
    TParamList list = InitialParamList();
    ApplyParams(list);
    std::string stored;
    ASSERT_TRUE(IniFileBegin(path));
    // The flag true writes the last argument; false, further down, reads into stored. Both happen
    // between IniFileBegin and IniFileEnd.
    IniStr(path, "Param", "ValLst1Text", stored, true, list.Text());
    ASSERT_TRUE(IniFileEnd(path));

    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    std::string expectedLine = kFirstStartText;
    // An ini value has to fit on one line, so each CRLF of the list is stored as a marker. The
    // marker holds no CRLF itself, so the loop ends.
    for (std::size_t at; (at = expectedLine.find("\r\n")) != std::string::npos;)
        expectedLine.replace(at, 2, "&cRlF&");
    EXPECT_EQ(bytes.str(), "[Param]\r\nValLst1Text=" + expectedLine + "\r\n");

    ASSERT_TRUE(IniFileBegin(path));
    IniStr(path, "Param", "ValLst1Text", stored, false, "");
    ASSERT_TRUE(IniFileEnd(path));
    TParamList restored;
    restored.SetText(stored);
    // Reading must turn the markers back into line ends, or SetText would see one long row.
    EXPECT_EQ(restored.Text(), kFirstStartText);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace zelvan
