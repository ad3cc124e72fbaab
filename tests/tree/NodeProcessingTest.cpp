#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "base/Errors.h"
#include "base/NumberText.h"
#include "export/PascalExport.h"
#include "tree/NodeProcessing.h"
#include "tree/NodeStages.h"

namespace zelvan {
namespace {

class NodeProcessingTest : public testing::TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        AbsMinTreeRecords = 1;
    }

    // Builds from the root, as the build thread does.
    static void Build() {
        StartRoot();
        DoNode(0);
    }

    static std::int32_t ClaimedNodes() {
        std::int32_t count = 0;
        for (std::size_t i = 1; i < Derevo.size(); ++i) count += Derevo[i].status.load() != kNodeFree;
        return count;
    }

    // 16 rows: x = 1 rows are all class 0; among x = 2 rows, y <= 4 is class 1.
    // y costs more, so the root cuts on x and only its greater side needs y.
    static void TwoLevelTable() {
        std::vector<std::vector<float>> rows;
        for (int x = 1; x <= 2; ++x) {
            for (int y = 1; y <= 8; ++y) {
                rows.push_back(
                    {static_cast<float>(x), static_cast<float>(y), x == 2 && y <= 4 ? 1.0f : 0.0f});
            }
        }
        MakeTable({"x", "y"}, rows, {1, 2});
    }

    // The class is 1 where the product of the inputs is positive; every input is ±1 or ±2.
    static void SignTable(int columns) {
        std::vector<std::string> names = {"a", "b", "c"};
        names.resize(static_cast<std::size_t>(columns));
        const float values[] = {-2, -1, 1, 2};
        std::vector<std::vector<float>> rows;
        int combos = 1;
        for (int c = 0; c < columns; ++c) combos *= 4;
        for (int k = 0; k < combos; ++k) {
            std::vector<float> row;
            float product = 1;
            for (int c = 0, rest = k; c < columns; ++c, rest /= 4) {
                row.push_back(values[rest % 4]);
                product *= values[rest % 4];
            }
            row.push_back(product > 0 ? 1.0f : 0.0f);
            rows.push_back(row);
        }
        MakeTable(names, rows);
    }
};

TEST_F(NodeProcessingTest, BuildsAndFinishesATwoLevelTree) {
    TwoLevelTable();
    Build();

    const TRecUzelDereva& root = Derevo[0];
    EXPECT_EQ(root.status.load(), kNodeFinished);
    EXPECT_TRUE(root.data.empty());
    EXPECT_EQ(root.Pravilo, "x<2");
    EXPECT_EQ(root.Column.Col1, 0);
    EXPECT_EQ(root.IdxLess, -1);
    EXPECT_EQ(root.OtvetLess, 0);
    EXPECT_EQ(root.OtvetLessWeight, 1.0);
    EXPECT_EQ(root.IdxGreat, 1);
    EXPECT_EQ(root.OtvetGreat, -1);
    EXPECT_EQ(root.OtvetGreatWeight, -1.0);
    EXPECT_EQ(root.StatCount, 16);

    const TRecUzelDereva& child = Derevo[1];
    EXPECT_EQ(child.status.load(), kNodeFinished);
    EXPECT_TRUE(child.data.empty());
    EXPECT_EQ(child.PredokIdx, 0);
    EXPECT_EQ(child.Pravilo, "y<5");
    EXPECT_EQ(child.StatCount, 8);
    EXPECT_EQ(child.StatMin, 1.0);
    EXPECT_EQ(child.StatMax, 8.0);
    EXPECT_EQ(child.OtvetLess, 1);
    EXPECT_EQ(child.OtvetGreat, 0);
    EXPECT_EQ(child.OtvetLessWeight, 1.0);
    EXPECT_EQ(child.OtvetGreatWeight, 1.0);

    // Each leaf keeps the rows it answers right.
    EXPECT_EQ(root.GoodLess, 8);
    EXPECT_EQ(child.GoodLess, 4);
    EXPECT_EQ(child.GoodGreat, 4);

    EXPECT_EQ(ClaimedNodes(), 1);
    EXPECT_EQ(GoodCountTotal.load(), 16);
    const std::vector<std::string> divisions = MessagesAt(2);
    ASSERT_EQ(divisions.size(), 2u);
    EXPECT_EQ(divisions[0], "#0 x<2 Entrop 0.25. Divide at 7 of 16 (0.44); ");
    EXPECT_EQ(divisions[1].rfind("#1 y<5 Entrop 0. Divide at 3 of 8", 0), 0u) << divisions[1];
}

TEST_F(NodeProcessingTest, NodeRowsAreFreedBeforeItsSidesAreProcessed) {
    // A leaf of either side, or of the child below, is made while the root
    // already holds no rows: otherwise every node on the way down would keep
    // its rows until its whole subtree is done.
    TwoLevelTable();
    std::vector<std::size_t> rootRowsAtLeaves;
    OnDobavkaPravilnih = [&rootRowsAtLeaves](int) { rootRowsAtLeaves.push_back(Derevo[0].data.capacity()); };
    Build();
    EXPECT_EQ(rootRowsAtLeaves.size(), 3u);
    for (const std::size_t rows : rootRowsAtLeaves) EXPECT_EQ(rows, 0u);
}

TEST_F(NodeProcessingTest, PureRootEndsInLeavesOfItsClass) {
    std::vector<float> x, cls;
    for (int i = 0; i < 30; ++i) {
        x.push_back(static_cast<float>(i % 7));
        cls.push_back(1);
    }
    // Every cut is pure, so the first one wins: the five rows of value 0 on the less side.
    for (std::int32_t absMin : {5, 0}) {
        SCOPED_TRACE(absMin);
        ResetDerevo();
        GoodCountTotal = 0;
        AbsMinTreeRecords = absMin;
        MakeColumn(x, cls);
        Build();
        const TRecUzelDereva& root = Derevo[0];
        EXPECT_EQ(root.status.load(), kNodeFinished);
        EXPECT_EQ(root.IdxLess, -1);
        EXPECT_EQ(root.IdxGreat, -1);
        EXPECT_EQ(root.OtvetLess, 1);
        EXPECT_EQ(root.OtvetGreat, 1);
        EXPECT_EQ(root.OtvetLessWeight, 1.0);
        EXPECT_EQ(root.OtvetGreatWeight, 1.0);
        EXPECT_EQ(ClaimedNodes(), 0);
        EXPECT_EQ(GoodCountTotal.load(), 30);
    }
}

TEST_F(NodeProcessingTest, SplitLeavingSmallSidesIsRefused) {
    AbsMinTreeRecords = 5;
    MakeColumn({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1});
    Build();
    const TRecUzelDereva& root = Derevo[0];
    EXPECT_EQ(root.IdxLess, -1);
    EXPECT_EQ(root.IdxGreat, -1);
    EXPECT_EQ(root.OtvetLess, 0);  // 5 against 5: the lower class
    EXPECT_EQ(root.OtvetGreat, 0);
    EXPECT_EQ(root.OtvetLessWeight, 1.0);
    EXPECT_EQ(root.OtvetGreatWeight, 1.0);
    EXPECT_EQ(GoodCountTotal.load(), 5);
    // The node's right rows count once over its two leaves.
    EXPECT_EQ(root.GoodLess + root.GoodGreat, 5);
    const std::vector<std::string> detail = MessagesAt(0);
    EXPECT_NE(std::find(detail.begin(), detail.end(),
                        "Разбиение смещенное 4 из 10, поэтому не разбиваем. Ответ 0 "),
              detail.end());
}

TEST_F(NodeProcessingTest, SideBecomesLeafOrChildByRowsAndError) {
    // The less side is a run of equal values (no cut inside it), the greater
    // side ten rows of class 1 (error 0, always a leaf).
    struct Case {
        std::vector<float> lessClasses;
        std::int32_t minRecords;
        double minError;
        bool child;
        double leafWeight;
    };
    const Case cases[] = {
        {{0, 0, 1}, 3, 0.005, false, 2.0 / 3},  // exactly MinTreeRecords rows
        {{0, 0, 1}, 2, 0.005, true, 0},         // one row more
        {{0, 0, 0, 1}, 1, 0.25, true, 0},       // error equals MinError
        {{0, 0, 0, 1}, 1, 0.2500001, false, 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.lessClasses) + " " + std::to_string(c.minRecords));
        ResetDerevo();
        GoodCountTotal = 0;
        logged_.clear();
        MinTreeRecords = c.minRecords;
        MinError = c.minError;
        std::vector<float> x(c.lessClasses.size(), 1.0f), cls = c.lessClasses;
        for (int i = 0; i < 10; ++i) {
            x.push_back(2);
            cls.push_back(1);
        }
        MakeColumn(x, cls);
        Build();
        const TRecUzelDereva& root = Derevo[0];
        const auto lessRows = static_cast<std::int32_t>(c.lessClasses.size());
        EXPECT_EQ(root.IdxGreat, -1);
        EXPECT_EQ(root.OtvetGreat, 1);
        EXPECT_EQ(root.OtvetGreatWeight, 1.0);
        if (c.child) {
            EXPECT_EQ(root.IdxLess, 1);
            EXPECT_EQ(root.OtvetLess, -1);
            EXPECT_EQ(root.OtvetLessWeight, -1.0);
            EXPECT_EQ(Derevo[1].PredokIdx, 0);
            EXPECT_EQ(Derevo[1].StatCount, lessRows);
            EXPECT_EQ(Derevo[1].status.load(), kNodeFinished);
            // The child's rows all share one value: no cut, so it answers its majority.
            EXPECT_EQ(Derevo[1].OtvetLess, 0);
            EXPECT_EQ(Derevo[1].OtvetGreat, 0);
        } else {
            EXPECT_EQ(root.IdxLess, -1);
            EXPECT_EQ(root.OtvetLess, 0);
            EXPECT_DOUBLE_EQ(root.OtvetLessWeight, c.leafWeight);
            EXPECT_EQ(ClaimedNodes(), 0);
        }
        EXPECT_EQ(GoodCountTotal.load(), 10 + lessRows - 1);
    }
}

TEST_F(NodeProcessingTest, LeafLogNamesTheRuleErrorAndSize) {
    MinTreeRecords = 3;
    MakeColumn({1, 1, 1, 2, 2, 2, 2}, {0, 0, 1, 1, 1, 1, 1});
    Build();
    const std::vector<std::string> detail = MessagesAt(0);
    EXPECT_NE(std::find(detail.begin(), detail.end(),
                        "< x<2 Ветка меньше. Не продолжаем 0.333333333333333 размер 3"),
              detail.end());
    EXPECT_NE(std::find(detail.begin(), detail.end(), "> x<2 Ветка больше. Не продолжаем 0 размер 4"),
              detail.end());
    EXPECT_NE(std::find(detail.begin(), detail.end(), "Завершение 0"), detail.end());
}

TEST_F(NodeProcessingTest, FullStoreEndsTheSideAsALeaf) {
    TwoLevelTable();
    for (std::size_t i = 1; i < Derevo.size(); ++i) Derevo[i].status = kNodeTaken;
    BuildTuning.NodeStoreBytes = Derevo.size() * TDerevo::NodeBytes();
    Build();
    EXPECT_TRUE(DerevoFull());
    const TRecUzelDereva& root = Derevo[0];
    EXPECT_EQ(root.status.load(), kNodeFinished);
    EXPECT_EQ(root.IdxGreat, -1);
    EXPECT_EQ(root.OtvetGreat, 0);  // 4 against 4
    EXPECT_EQ(root.OtvetGreatWeight, 0.5);
    EXPECT_EQ(GoodCountTotal.load(), 8 + 4);
    EXPECT_EQ(MessagesAt(5).size(), 1u);
}

TEST_F(NodeProcessingTest, SingleTrainingRowAnswersItsClass) {
    MakeColumn({3}, {1});
    Build();
    EXPECT_EQ(Derevo[0].status.load(), kNodeFinished);
    EXPECT_EQ(Derevo[0].OtvetLess, 1);
    EXPECT_EQ(Derevo[0].OtvetGreat, 1);
    EXPECT_EQ(GoodCountTotal.load(), 1);
}

// A table of the class column alone offers no candidate: an error, not a
// candidate read from an empty list.
TEST_F(NodeProcessingTest, TableWithoutInputColumnsIsAnError) {
    MakeTable({}, {{0}, {1}, {1}, {1}});
    EXPECT_THROW(Build(), EDataError);
}

TEST_F(NodeProcessingTest, StopRequestAbandonsTheNode) {
    TwoLevelTable();
    StopBuild = true;
    Build();
    EXPECT_EQ(Derevo[0].status.load(), kNodeTaken);
    EXPECT_EQ(Derevo[0].data.size(), 16u);
    EXPECT_EQ(ClaimedNodes(), 0);
    EXPECT_EQ(GoodCountTotal.load(), 0);
}

TEST_F(NodeProcessingTest, DeepAddsProductsOfPairsAndTriples) {
    struct Case {
        int columns;
        std::int32_t deep;
        std::string pravilo;
    };
    const Case cases[] = {
        {2, -1, "a<-1"},  // no single column separates the signs: every cut ties, the first wins
        {2, 1, "a*b<1"},  // the product of the pair can
        {3, 2, "a<-1"},   // nor does a pair for a product of three
        {3, 3, "c*a*b<1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pravilo);
        ResetDerevo();
        Deep = c.deep;
        SignTable(c.columns);
        Build();
        EXPECT_EQ(Derevo[0].Pravilo, c.pravilo);
        EXPECT_EQ(Deep.load(), c.deep);  // the user's depth stays when FastDeep is off
    }
}

// Pairs and triples reach the search a bounded chunk at a time, in the order
// of the whole list, and what is left out on cost is judged against the best
// score each stage started with, however good its scoring gets meanwhile.
TEST_F(NodeProcessingTest, CombinedCandidatesComeInBoundedChunksInTheirOrder) {
    std::vector<std::vector<float>> rows;
    for (int r = 0; r < 16; ++r)
        rows.push_back({static_cast<float>(r % 4), static_cast<float>(r % 5), static_cast<float>(r % 3),
                        static_cast<float>(r % 2)});
    MakeTable({"a", "b", "c"}, rows, {1, 10, 100});
    TreeTimePress = 100;  // a cost term of about cost / 100 at the root
    StartRoot();
    TNodeSearch search(0);
    const TColumnSet base = search.Cur;

    // With a best of 1.0 every expression over c (cost 100 or more) is left out.
    for (const double startBest : {9e99, 1.0}) {
        for (const std::int32_t deep : {1, 2, 3, 4}) {
            std::vector<TColumnSet> expected;
            auto expect = [&](std::int32_t i, std::int32_t j, std::int32_t k, std::int32_t op) {
                if (startBest < 1e99 && (i == 2 || j == 2 || k == 2)) return;
                TColumnSet set = base;
                set.Col1 = i;
                set.Col2 = j;
                set.Col3 = k;
                set.Operacija = op;
                expected.push_back(set);
            };
            for (std::int32_t op = 0; op < std::min(deep, 2); ++op)
                for (std::int32_t i = 0; i < 3; ++i)
                    for (std::int32_t j = i; j < 3; ++j) expect(i, j, -1, op);
            const std::size_t pairs = expected.size();
            for (std::int32_t op = 0; op < deep - 2; ++op)
                for (std::int32_t i = 0; i < 3; ++i)
                    for (std::int32_t j = i; j < 3; ++j)
                        for (std::int32_t k = j; k < 3; ++k) expect(i, j, k, op);

            for (const std::size_t chunk : {std::size_t{1}, std::size_t{4}, TBuildTuning{}.CandidateChunk}) {
                SCOPED_TRACE(Format("start best %g, Deep %d, chunk %d",
                                    {startBest, deep, static_cast<std::int64_t>(chunk)}));
                BuildTuning.CandidateChunk = chunk;
                std::vector<TColumnSet> offered;
                std::vector<std::size_t> sizes;
                auto score = [&](const std::vector<TColumnSet>& candidates) {
                    sizes.push_back(candidates.size());
                    offered.insert(offered.end(), candidates.begin(), candidates.end());
                    search.BestRes = 0;  // a winner that no later candidate's cost could beat
                    return true;
                };
                search.BestRes = startBest;
                ASSERT_TRUE(OfferPairs(search, deep, score));
                const std::size_t pairChunks = sizes.size();
                search.BestRes = startBest;
                ASSERT_TRUE(OfferTriples(search, deep, score));
                EXPECT_EQ(offered, expected);
                // Every chunk is full but the last of each stage.
                for (std::size_t n = 0; n < sizes.size(); ++n) {
                    const bool lastOfStage = n + 1 == pairChunks || n + 1 == sizes.size();
                    if (lastOfStage)
                        EXPECT_TRUE(sizes[n] >= 1 && sizes[n] <= chunk) << n;
                    else
                        EXPECT_EQ(sizes[n], chunk) << n;
                }
                EXPECT_EQ(pairChunks, (pairs + chunk - 1) / chunk);
            }
        }
    }

    // A scoring that ends the stage ends the offer at once.
    BuildTuning.CandidateChunk = 2;
    search.BestRes = 9e99;
    int calls = 0;
    EXPECT_FALSE(OfferTriples(search, 4, [&calls](const std::vector<TColumnSet>&) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

TEST_F(NodeProcessingTest, FastDeepDecisions) {
    // FastDeep 10, ColLearn 9, single columns took 0.5 s (duration 0.6).
    FastDeep = 10;
    EXPECT_EQ(FastDeepAfterSingles(0.5, 9, 0.6), 2);  // 10 > 9 * 0.6
    EXPECT_EQ(FastDeepAfterPairs(0.5, 9, 0.6), -1);   // 10 > 48.6 fails
    EXPECT_EQ(FastDeepAfterSingles(0.06, 9, 0.6), -1);
    EXPECT_EQ(FastDeepAfterSingles(0.5, 9, 1.2), -1);
    EXPECT_EQ(MessagesAt(1), std::vector<std::string>{"Энтропия 0.5; Пробуем Deep = 2"});
    FastDeep = 50;
    EXPECT_EQ(FastDeepAfterPairs(0.5, 9, 0.6), 4);
    EXPECT_EQ(FastDeepAfterPairs(0.1, 9, 0.6), -1);
    EXPECT_EQ(MessagesAt(1).back(), "Энтропия 0.5; Пробуем Deep = 4");
}

TEST_F(NodeProcessingTest, FastDeepChoosesTheNodesDepthAndLeavesDeepAsSet) {
    // A generous budget on a small table: single columns and pairs stay
    // impure, so the node goes on to triples, which separate the classes.
    FastDeep = 1000000;
    Deep = -1;
    SignTable(3);
    Build();
    EXPECT_EQ(Derevo[0].Pravilo, "c*a*b<1");
    EXPECT_EQ(MessagesAt(1).size(), 2u);
    // The node searched at depth 4, yet the footer names the parameter the
    // build started with.
    EXPECT_EQ(Deep.load(), -1);
    const std::string text = ExportPas(0);
    EXPECT_EQ(text.substr(text.rfind("\r\n") + 2), "{ Deep=-1; FastDeep=1000000; }");
}

}  // namespace
}  // namespace zelvan
