// "Применить" and the factory's apply write the build parameters on the
// window's thread while a build may be running on others. These tests apply
// parameter lists over and over while a tree grows; under ThreadSanitizer
// they show that no parameter is a plain shared variable.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/ParamFactory.h"
#include "app/ParamList.h"
#include "export/PascalExport.h"
#include "tree/TreeEvaluation.h"
#include "tree/TreeTestSupport.h"

namespace zelvan {
namespace {

// Every parameter given; depth search and regression stay off, so how long
// the build takes does not depend on timing.
const char* kQuietList =
    "AbsMinTreeRecords=18\r\nMinTreeRatio=0.001\r\nMinError=0.005\r\nTreeTimePress=400\r\n"
    "EdgePenalty=0.1\r\nDeep=-1\r\nFastDeep=0\r\nMLR_use=0\r\nMLR_min_coll=40\r\n"
    "MLR_max_coll=120\r\nMLR_level=3\r\nMLR_smart=30\r\n";

class ParamsDuringBuildTest : public testing::TreeTest {
protected:
    static TParamList QuietList() {
        TParamList list;
        list.SetText(kQuietList);
        return list;
    }

    // Grows the tree on a thread of its own, as the build thread does, while
    // `apply` runs again and again here until the build has ended. Returns how
    // the build ended; `applies` counts the calls.
    static TWaitResult BuildWhile(const std::function<void()>& apply, int& applies) {
        ResetDerevo();
        ResetBuildFailure();
        GoodCountTotal = 0;
        std::atomic<bool> done{false};
        TWaitResult result = TWaitResult::Failed;
        std::thread build([&] {
            StartRoot();
            DoNode(0);
            result = WaitForAllNodes();
            done = true;
        });
        applies = 0;
        do {
            apply();
            ++applies;
        } while (!done);
        build.join();
        return result;
    }

    // A sound tree: every node reachable from the root finished, children
    // pointing back at their parent with fewer rows, leaves answering a class
    // of the table, and every training row walking down to such a class.
    static void ExpectSoundTree() {
        std::vector<std::int32_t> open{0};
        int nodes = 0;
        while (!open.empty()) {
            const std::int32_t idx = open.back();
            open.pop_back();
            ++nodes;
            const TRecUzelDereva& node = Derevo[static_cast<std::size_t>(idx)];
            ASSERT_EQ(node.status.load(), kNodeFinished) << idx;
            ASSERT_GE(node.Pravilo.size(), 2u) << idx;
            for (const auto& [child, answer] :
                 {std::pair{node.IdxLess, node.OtvetLess}, std::pair{node.IdxGreat, node.OtvetGreat}}) {
                if (child > 0) {
                    const TRecUzelDereva& sub = Derevo[static_cast<std::size_t>(child)];
                    EXPECT_EQ(sub.PredokIdx, idx) << child;
                    EXPECT_LT(sub.StatCount, node.StatCount) << child;
                    open.push_back(child);
                } else {
                    EXPECT_GE(answer, 0) << idx;
                    EXPECT_LE(answer, MaxClass) << idx;
                }
            }
        }
        EXPECT_GT(nodes, 10);
        EXPECT_EQ(Derevo[0].StatCount, 4000);
        EXPECT_GT(GoodCountTotal.load(), 2000);
        EXPECT_LE(GoodCountTotal.load(), 4000);
        for (std::int32_t i = 0; i <= BigData->MaxIdx; ++i) {
            const std::int32_t cls = GetFromColumn(BigData->MainArr[static_cast<std::size_t>(i)], 0);
            ASSERT_GE(cls, 0) << i;
            ASSERT_LE(cls, MaxClass) << i;
        }
    }
};

// The same list applied during the build changes no value the build reads:
// the tree comes out as a build without any apply gives it.
TEST_F(ParamsDuringBuildTest, ApplyingTheSameListLeavesTheTreeAsAQuietBuildGrowsIt) {
    NoisyTable(2024);
    TParamList list = QuietList();
    ApplyParams(list);
    int applies = 0;
    ASSERT_EQ(BuildWhile([] {}, applies), TWaitResult::Finished);
    MergeEqualLeaves();
    const std::string quiet = ExportPas(0);

    ASSERT_EQ(BuildWhile(
                  [] {
                      TParamList again = QuietList();
                      ApplyParams(again);
                  },
                  applies),
              TWaitResult::Finished);
    EXPECT_GT(applies, 0);
    ExpectSoundTree();
    MergeEqualLeaves();
    EXPECT_EQ(ExportPas(0), quiet);
}

// The factory's apply moves the values while the tree grows: the build still
// ends with a complete tree.
TEST_F(ParamsDuringBuildTest, FactoryAppliesDuringABuildLeaveASoundTree) {
    NoisyTable(2024);
    TParamList list = QuietList();
    ApplyParams(list);
    const std::vector<std::string> keys{"AbsMinTreeRecords", "MinError",     "TreeTimePress", "EdgePenalty",
                                        "MinTreeRatio",      "MLR_min_coll", "MLR_level"};
    int applies = 0;
    ASSERT_EQ(BuildWhile(
                  [&] {
                      // From the first list each time, as the factory mutates its best list.
                      TParamList mutated = list;
                      MutateAllParams(mutated, keys, 2.0);
                      ApplyParams(mutated);
                  },
                  applies),
              TWaitResult::Finished);
    EXPECT_GT(applies, 0);
    ExpectSoundTree();
    MergeEqualLeaves();
    const std::string text = ExportPas(0);
    EXPECT_NE(text.find("{ Deep=-1; FastDeep=0; }"), std::string::npos);
}

}  // namespace
}  // namespace zelvan
