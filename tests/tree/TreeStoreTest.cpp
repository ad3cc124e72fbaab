#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "TreeTestSupport.h"
#include "tree/TreeStore.h"

namespace zelvan {
namespace {

using StoreTest = testing::TreeTest;

TEST_F(StoreTest, ResetFreesEveryNodeAndKeepsRowsAndSize) {
    Derevo[7].status = kNodeFinished;
    Derevo[7].OtvetLess = 4;
    Derevo[7].data.assign(3, TSimpleVal{});
    ResetDerevo();
    ASSERT_EQ(Derevo.size(), static_cast<std::size_t>(kDerevoSize));
    for (std::size_t i = 0; i < Derevo.size(); ++i) {
        ASSERT_EQ(Derevo[i].status.load(), kNodeFree) << i;
        ASSERT_EQ(Derevo[i].OtvetLess, -1) << i;
        ASSERT_EQ(Derevo[i].OtvetGreat, -1) << i;
    }
    EXPECT_EQ(Derevo[7].data.size(), 3u);  // only claiming a node again replaces its rows
}

// A fresh store makes nodes in blocks as they are claimed, in index order,
// free and without leaf answers, and goes on past its first page of
// kDerevoSize nodes without moving any.
TEST(FreshStore, GrowsAsNodesAreClaimed) {
    TDerevo store;
    EXPECT_EQ(store.size(), 0u);
    EXPECT_TRUE(store.Grow(1));
    const std::size_t block = store.size();
    EXPECT_GE(block, 1u);
    EXPECT_LT(block, 1000u);
    EXPECT_FALSE(store.Grow(block));
    for (std::size_t i = 0; i < block; ++i) {
        ASSERT_EQ(store[i].status.load(), kNodeFree);
        ASSERT_EQ(store[i].OtvetLess, -1);
    }
    TRecUzelDereva& first = store[0];
    EXPECT_TRUE(store.Grow(block + 1));
    EXPECT_EQ(store.size(), 2 * block);
    EXPECT_EQ(&store[0], &first);  // nodes never move
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&store[1]) % 64, 0u);
    // Past the first page and the second, twice its size.
    const std::size_t beyond = 3 * kDerevoSize + 5;
    EXPECT_TRUE(store.Grow(beyond));
    EXPECT_GE(store.size(), beyond);
    EXPECT_EQ(&store[0], &first);
    for (std::size_t i = kDerevoSize - 2; i < beyond; ++i) {
        ASSERT_EQ(store[i].status.load(), kNodeFree) << i;
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(&store[i]) % 64, 0u) << i;
        ASSERT_NE(&store[i], &store[i - 1]) << i;
    }
    store[3 * kDerevoSize].IdxLess = 7;
    EXPECT_EQ(store[3 * kDerevoSize - 1].IdxLess, 0);
    EXPECT_EQ(store[3 * kDerevoSize].IdxLess, 7);
}

TEST_F(StoreTest, ClaimsStartAfterTheRoot) {
    Derevo[0].status = kNodeTaken;  // the build takes the root itself
    EXPECT_EQ(FindFreeDerevoRec(), 1);
    EXPECT_EQ(FindFreeDerevoRec(), 2);
    Derevo[3].status = kNodeFinished;
    EXPECT_EQ(FindFreeDerevoRec(), 4);
    EXPECT_TRUE(MessagesAt(5).empty());
}

// The store fills up only when its memory limit holds no further node.
TEST_F(StoreTest, FullStoreReturnsMinusOneAndLogsOncePerCall) {
    for (std::size_t i = 0; i < Derevo.size(); ++i) Derevo[i].status = kNodeTaken;
    EXPECT_EQ(FindFreeDerevoRec(), static_cast<std::int32_t>(kDerevoSize));  // the store grows
    EXPECT_FALSE(DerevoFull());
    BuildTuning.NodeStoreBytes = (kDerevoSize + 1) * TDerevo::NodeBytes() + TDerevo::NodeBytes() / 2;
    EXPECT_EQ(FindFreeDerevoRec(), -1);
    EXPECT_EQ(FindFreeDerevoRec(), -1);
    const std::vector<std::string> expected(2, "Ошабка FindFreeDerevoRec, не найден свободный узел дерева");
    EXPECT_EQ(MessagesAt(5), expected);
    EXPECT_TRUE(DerevoFull());
    ResetDerevo();
    EXPECT_FALSE(DerevoFull());
    EXPECT_EQ(FindFreeDerevoRec(), 0);
}

// Threads claiming at once, while the store grows across two pages, get
// every node up to the limit once.
TEST_F(StoreTest, ConcurrentClaimsNeverShareANode) {
    constexpr std::int32_t kNodes = 3 * kDerevoSize + 100;
    BuildTuning.NodeStoreBytes = kNodes * TDerevo::NodeBytes();
    Derevo[0].status = kNodeTaken;  // the build takes the root itself
    constexpr int kThreads = 4;
    std::vector<std::vector<std::int32_t>> claimed(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&claimed, t] {
            for (std::int32_t idx = FindFreeDerevoRec(); idx >= 0; idx = FindFreeDerevoRec()) {
                claimed[t].push_back(idx);
            }
        });
    }
    for (auto& th : threads) th.join();
    std::vector<std::int32_t> all;
    for (const auto& part : claimed) all.insert(all.end(), part.begin(), part.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kNodes - 1));
    for (std::int32_t k = 0; k < kNodes - 1; ++k) ASSERT_EQ(all[k], k + 1);
}

TEST_F(StoreTest, InitNodeRowsGivesConsecutiveRows) {
    Derevo[0].data.assign(10, TSimpleVal{1.0, 99, 1});
    InitNodeRows(0, 0, 3);
    ASSERT_EQ(Derevo[0].data.size(), 4u);
    for (std::int32_t k = 0; k < 4; ++k) EXPECT_EQ(Derevo[0].data[k].idx, k);
}

TEST_F(StoreTest, HistogrammHelpers) {
    THistogrammArray h{};
    EXPECT_EQ(HistogrammMaxIdx(h), 0);
    h[2] = 5;
    h[7] = 5;
    EXPECT_EQ(HistogrammMaxIdx(h), 2);
    h[255] = 6;
    EXPECT_EQ(HistogrammMaxIdx(h), 255);
    EXPECT_DOUBLE_EQ(HistogrammShare(h, 255), 6.0 / 16.0);
    EXPECT_DOUBLE_EQ(HistogrammShare(h, 3), 0.0);
}

TEST_F(StoreTest, AddGoodLosesNoIncrementAcrossThreads) {
    std::atomic<std::int64_t> notified{0};
    OnDobavkaPravilnih = [&notified](int count) { notified += count; };
    constexpr int kThreads = 4, kCalls = 200000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int k = 0; k < kCalls; ++k) AddGood(t + 1);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(GoodCountTotal.load(), kCalls * (1 + 2 + 3 + 4));
    EXPECT_EQ(notified.load(), kCalls * (1 + 2 + 3 + 4));
}

// A node with its two branches; a branch is a child (index >= 0) or a leaf answer.
void Link(std::int32_t n, std::int32_t parent, std::int32_t lessChild, std::int32_t lessAnswer,
          std::int32_t greatChild, std::int32_t greatAnswer) {
    TRecUzelDereva& node = Derevo[n];
    node.status = kNodeFinished;
    node.PredokIdx = parent;
    node.IdxLess = lessChild;
    node.OtvetLess = lessAnswer;
    node.OtvetLessWeight = lessChild >= 0 ? -1.0 : 0.9;
    node.IdxGreat = greatChild;
    node.OtvetGreat = greatAnswer;
    node.OtvetGreatWeight = greatChild >= 0 ? -1.0 : 0.9;
}

TEST_F(StoreTest, MergeCollapsesASubtreeAnsweringOneClass) {
    // 0: less -> 1, greater leaf 0
    // 1: less leaf 3, greater -> 4        (parent listed before its child)
    // 4: less -> 2, greater leaf 3
    // 2: both leaves 3                     (child listed before its parent)
    Link(0, 0, 1, -1, -1, 0);
    Link(1, 0, -1, 3, 4, -1);
    Link(4, 1, 2, -1, -1, 3);
    Link(2, 4, -1, 3, -1, 3);
    Derevo[2].Histogramm = {};
    Derevo[2].Histogramm[3] = 8;
    Derevo[2].Histogramm[1] = 2;
    Derevo[4].Histogramm = {};
    Derevo[4].Histogramm[3] = 3;
    Derevo[4].Histogramm[0] = 1;
    Derevo[1].Histogramm = {};
    Derevo[1].Histogramm[3] = 7;
    Derevo[1].Histogramm[2] = 3;

    MergeEqualLeaves();

    const TRecUzelDereva& root = Derevo[0];
    EXPECT_EQ(root.IdxLess, -1);
    EXPECT_EQ(root.OtvetLess, 3);
    EXPECT_DOUBLE_EQ(root.OtvetLessWeight, 0.7);
    EXPECT_EQ(root.OtvetGreat, 0);
    EXPECT_EQ(Derevo[4].OtvetLess, -1);  // folded nodes answer nothing any more
    EXPECT_EQ(Derevo[4].OtvetGreat, -1);
    EXPECT_EQ(Derevo[1].OtvetLess, -1);
    EXPECT_EQ(Derevo[2].OtvetGreat, -1);
    // The intermediate folds took the share of the folded node's histogram.
    EXPECT_DOUBLE_EQ(Derevo[4].OtvetLessWeight, 0.8);
    EXPECT_DOUBLE_EQ(Derevo[1].OtvetGreatWeight, 0.75);
    // Each fold's leaf is right for the folded node's rows of its class.
    EXPECT_EQ(Derevo[4].GoodLess, 8);
    EXPECT_EQ(Derevo[1].GoodGreat, 3);
    EXPECT_EQ(root.GoodLess, 7);
}

TEST_F(StoreTest, MergeKeepsTheRootAndUnequalLeaves) {
    Link(0, 0, -1, 1, -1, 1);  // the root answers 1 on both sides
    Link(5, 0, -1, 0, -1, 1);  // answers differ
    MergeEqualLeaves();
    EXPECT_EQ(Derevo[0].OtvetLess, 1);
    EXPECT_EQ(Derevo[0].OtvetGreat, 1);
    EXPECT_EQ(Derevo[0].IdxLess, -1);
    EXPECT_EQ(Derevo[5].OtvetLess, 0);
    EXPECT_EQ(Derevo[5].OtvetGreat, 1);
}

}  // namespace
}  // namespace zelvan
