#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "data/SplitResultCache.h"
#include "tree/CachedSplits.h"
#include "tree/NodeProcessing.h"
#include "tree/NodeSearch.h"
#include "tree/NodeStages.h"
#include "tree/SplitSearch.h"

namespace zelvan {
namespace {

using Words = std::vector<std::uint32_t>;

class CachedSplitsTest : public testing::TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        AbsMinTreeRecords = 1;
        CachedRecs.Clear();
    }
    void TearDown() override {
        TreeTest::TearDown();
        CachedRecs.Clear();
    }

    // 40 rows, signed: x = 0..39 decides the class (x >= 20), y is x
    // scrambled and tells nothing.
    static void SignedTable(int rows = 40) {
        std::vector<std::vector<float>> table;
        for (int i = 0; i < rows; ++i)
            table.push_back(
                {static_cast<float>(i), static_cast<float>(i * 7 % rows), i >= rows / 2 ? 1.0f : 0.0f});
        MakeTable({"x", "y"}, table).BuildHashs();
    }

    // Node `node` holding table rows first..last, its parent `parent`.
    static void StartNode(std::int32_t node, std::int32_t first, std::int32_t last, std::int32_t parent = 0) {
        Derevo[node].status = kNodeTaken;
        Derevo[node].PredokIdx = parent;
        InitNodeRows(node, first, last);
    }

    // The signature of rows first..last: the least word at every position.
    static Words SignatureOfRows(std::int32_t first, std::int32_t last) {
        const std::size_t size = BigData->Hashs.Size();
        Words words(size, 0xFFFFFFFFu);
        for (std::int32_t r = first; r <= last; ++r) {
            const auto row = BigData->Hashs.Row(static_cast<std::size_t>(r));
            for (std::size_t k = 0; k < size; ++k) words[k] = std::min(words[k], row[k]);
        }
        return words;
    }

    static void Remember(const Words& words, std::int32_t col) {
        TColumnSet set;
        set.Col1 = col;
        ASSERT_TRUE(CachedRecs.Append(words, set, 5));
    }

    std::vector<std::string> Tried() const {
        std::vector<std::string> tried;
        for (const std::string& m : MessagesAt(0))
            if (m.find("Кэшированный") != std::string::npos) tried.push_back(m);
        return tried;
    }
};

TEST_F(CachedSplitsTest, RequiredSimilarityFallsWithTheNodeSize) {
    const struct {
        std::int64_t rows;
        double similarity;
    } cases[] = {{100, 0.7348}, {1000, 0.6030}, {10000, 0.5326}, {100000, 0.4887}};
    for (const auto& c : cases) EXPECT_NEAR(CacheMinSimilarity(c.rows), c.similarity, 5e-5) << c.rows;
    // Below 14 rows no similarity is enough.
    EXPECT_GT(CacheMinSimilarity(13), 1.0);
    EXPECT_LT(CacheMinSimilarity(14), 1.0);
}

TEST_F(CachedSplitsTest, NodeSignatureIsTheLeastWordOfItsRowsInAnyOrder) {
    SignedTable();
    StartNode(1, 5, 17);
    std::reverse(Derevo[1].data.begin(), Derevo[1].data.end());
    Words words(BigData->Hashs.Size(), 0);
    CalcCurrentHashs(1, words);
    EXPECT_EQ(words, SignatureOfRows(5, 17));
}

// The root of a later build still holds the column it split on before; no
// parent check applies to it. Of three suggestions the first is tried, the
// second names the column that is now the best and the third a column the
// table lacks: only the first is tried and refreshed.
TEST_F(CachedSplitsTest, RootTriesWhatItsParentCheckWouldHaveSkipped) {
    SignedTable();
    StartRoot();
    Derevo[0].Column.Col1 = 1;
    const Words root = SignatureOfRows(0, 39);
    Remember(root, 1);
    Remember(root, 1);
    Remember(root, 7);

    TNodeSearch search(0);
    EXPECT_EQ(TryCachedSplits(search), 3u);

    EXPECT_EQ(search.CurrentHashs, root);
    EXPECT_EQ(search.CachedFound, std::vector<std::int32_t>({0, 1, 2}));
    EXPECT_EQ(Tried(), std::vector<std::string>({"#0 Кэшированный DoPorog колонка=1"}));
    EXPECT_EQ(search.BestSet.Col1, 1);
    EXPECT_EQ(search.Cur.Col1, 7) << "the candidate is the last suggestion, tried or not";
    EXPECT_EQ(CachedRecs[0].KillTime.load(), 100);
    EXPECT_EQ(CachedRecs[1].KillTime.load(), 5);
    EXPECT_EQ(CachedRecs[2].KillTime.load(), 5);
    const std::vector<std::string> progress = MessagesAt(1);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_TRUE(progress[0].starts_with("#0 Из кэша получили BestEntrop=")) << progress[0];
    EXPECT_TRUE(progress[0].ends_with(", BestIdx=1")) << progress[0];
    EXPECT_EQ(MessagesAt(0).front(), "Калькуляция аккумулятора кэшей #0 len=40");
}

// A child whose only suggestion is its parent's column searches every
// column, and remembers what it found under the same signature.
TEST_F(CachedSplitsTest, ChildSkipsItsParentsColumnThenSearchesAndRemembers) {
    SignedTable();
    Derevo[0].status = kNodeTaken;
    Derevo[0].Column.Col1 = 0;
    StartNode(1, 10, 29);
    const Words child = SignatureOfRows(10, 29);
    Remember(child, 0);
    {
        TNodeSearch search(1);
        EXPECT_EQ(TryCachedSplits(search), 1u);
        EXPECT_TRUE(Tried().empty());
        EXPECT_EQ(search.BestSet.Col1, -1);
        EXPECT_TRUE(MessagesAt(1).empty());
    }
    StartNode(1, 10, 29);
    DoNode(1);

    EXPECT_EQ(CachedRecs[0].KillTime.load(), 5) << "skipped, so not refreshed";
    ASSERT_GE(CachedRecs.size(), 2u);
    EXPECT_EQ(CachedRecs[1].hashset, child);
    EXPECT_EQ(CachedRecs[1].colset.Col1, 0) << "x still separates the classes best";
    EXPECT_EQ(CachedRecs[1].KillTime.load(), 100);
    EXPECT_EQ(Derevo[1].Column.Col1, 0);
}

// A node the cache serves ends divided exactly as its column divides the
// same rows afresh: a single suggestion is scored on the node's rows, which
// then stay cut for the division; with two, both are scored apart and the
// winner's rows are filled and cut anew.
TEST_F(CachedSplitsTest, ServedNodeIsDividedAsItsColumnDividesTheRowsAfresh) {
    const struct {
        std::vector<std::int32_t> suggested;
        std::int32_t chosen;
    } cases[] = {{{1}, 1}, {{1, 1}, 1}, {{1, 0}, 0}};
    for (const auto& c : cases) {
        SignedTable();
        CachedRecs.Clear();
        Deep = -1;
        MinTreeRecords = 1000;  // both sides leaves: the division is all there is to see
        AbsMinTreeRecords = 0;  // y's best cut leaves a single row on one side
        for (const std::int32_t col : c.suggested) Remember(SignatureOfRows(0, 39), col);
        StartRoot();
        DoNode(0);
        const TRecUzelDereva& served = Derevo[0];
        ASSERT_EQ(served.status.load(), kNodeFinished);
        EXPECT_EQ(CachedRecs.size(), c.suggested.size()) << "served: nothing new remembered";
        ASSERT_EQ(served.Column.Col1, c.chosen);

        StartNode(5, 0, 39);
        TColumnSet column;
        column.Col1 = c.chosen;
        FillFromColumn(5, column);
        TRecUzelDereva& afresh = Derevo[5];
        const TNodeCut cut = DescribeCut(afresh, CutNodeRows(afresh));
        EXPECT_EQ(served.Pravilo, afresh.Pravilo) << c.chosen;
        EXPECT_EQ(served.memo, afresh.memo);
        EXPECT_EQ(served.ColumnTreshold, afresh.ColumnTreshold);
        EXPECT_EQ(served.EntropyAfterDivide, afresh.EntropyAfterDivide);
        EXPECT_EQ(served.DividePoint, afresh.DividePoint);
        EXPECT_EQ(served.StatMin, afresh.StatMin);
        EXPECT_EQ(served.StatMax, afresh.StatMax);
        EXPECT_EQ(served.StatEntropy, afresh.StatEntropy);
        EXPECT_EQ(served.OtvetLess, cut.less.cls);
        EXPECT_EQ(served.OtvetGreat, cut.great.cls);
        EXPECT_EQ(served.OtvetLessWeight, cut.less.share);
        EXPECT_EQ(served.OtvetGreatWeight, cut.great.share);
        EXPECT_EQ(served.GoodLess + served.GoodGreat, cut.less.clsCount + cut.great.clsCount);
    }
}

TEST_F(CachedSplitsTest, OnlyNodesAboveOneSixtyFourthOfTheRowsWithSignaturesConsult) {
    // 128 rows: nodes of more than 2 rows consult the cache.
    const struct {
        std::int32_t last;  // rows 0..last
        bool signedRows;
        bool consults;
    } cases[] = {{1, true, false}, {2, true, true}, {127, false, false}, {127, true, true}};
    for (const auto& c : cases) {
        SignedTable(128);
        if (!c.signedRows) BigData->Cached = false;
        CachedRecs.Clear();
        logged_.clear();
        StartNode(1, 0, c.last);
        TNodeSearch search(1);
        EXPECT_EQ(TryCachedSplits(search), 0u);
        EXPECT_EQ(search.CurrentHashs.empty(), !c.consults) << c.last;
        ASSERT_TRUE(TrySingleColumns(search));
        RememberSplit(search);
        EXPECT_EQ(CachedRecs.size(), c.consults ? 1u : 0u) << c.last << (c.signedRows ? " signed" : "");
        const std::vector<std::string> detail = MessagesAt(0);
        EXPECT_EQ(!detail.empty() && detail.front().starts_with("Калькуляция аккумулятора кэшей #1 len="),
                  c.consults);
    }
}

// Worker threads look entries up, refresh and append them at once, in the
// same build and the next one; run under ThreadSanitizer this is the cache
// as a real build uses it.
TEST_F(CachedSplitsTest, BuildsOnWorkerThreadsShareTheCache) {
    std::uint64_t state = 777;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>((state >> 33) % 1000) / 1000.0f;
    };
    std::vector<std::vector<float>> rows;
    for (int i = 0; i < 4000; ++i) {
        const float a = next(), b = next(), c = next();
        float cls = (a < 0.3f && b > 0.4f) ? 1.0f : (c > 0.6f ? 2.0f : 0.0f);
        if (next() < 0.1f) cls = static_cast<float>(static_cast<int>(next() * 3));  // noise: a deeper tree
        rows.push_back({a, b, c, cls});
    }
    MakeTable({"a", "b", "c"}, rows).BuildHashs();
    MaxClass = 2;
    MinTreeRecords = 20;
    BuildTuning.WorkerHandOffRows = 60;  // nodes of 63 rows and more consult the cache

    std::size_t made = 0;
    for (int build = 0; build < 2; ++build) {
        ResetDerevo();
        StartRoot();
        DoNode(0);
        ASSERT_EQ(WaitForAllNodes(), TWaitResult::Finished) << build;
        if (build == 0) made = CachedRecs.size();
    }
    EXPECT_GT(made, 20u);
    EXPECT_GE(CachedRecs.size(), made);
    bool refreshed = false;
    for (std::size_t i = 0; i < CachedRecs.size(); ++i) {
        const TCachedRec& rec = CachedRecs[i];
        EXPECT_EQ(rec.hashset.size(), 10u);
        EXPECT_TRUE(rec.colset.Col1 >= 0 && rec.colset.Col1 <= 2) << i;
        refreshed = refreshed || (i < made && rec.KillTime.load() == 100);
    }
    EXPECT_TRUE(refreshed);
    const std::vector<std::string> progress = MessagesAt(1);
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](const std::string& m) {
        return m.find(" Из кэша получили ") != std::string::npos;
    }));
}

}  // namespace
}  // namespace zelvan
