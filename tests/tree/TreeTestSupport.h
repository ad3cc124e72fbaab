#pragma once

// A small training table built in memory, a fresh node store, the log caught
// in memory, and every build global restored after each test.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "tree/BuildParams.h"
#include "tree/BuildTuning.h"
#include "tree/NodeProcessing.h"
#include "tree/TreeStore.h"
#include "tree/WorkerThreads.h"

namespace zelvan::testing {

// A column set of up to three columns and an operation, as a split holds it.
inline TColumnSet Set(std::int32_t c1, std::int32_t c2 = -1, std::int32_t c3 = -1, std::int32_t op = -1) {
    TColumnSet s;
    s.Col1 = c1;
    s.Col2 = c2;
    s.Col3 = c3;
    s.Operacija = op;
    return s;
}

struct TLogged {
    std::string text;  // without the date and time stamp
    int level;
};

class TreeTest : public ::testing::Test {
protected:
    // Test rows of one input column x followed by the class.
    static void MakeTestRows(const std::vector<std::vector<float>>& rows) {
        BigDataTest = std::make_unique<TBigData>();
        BigDataTest->MainArr.Resize(rows.size(), 2);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            BigDataTest->MainArr[r][0] = rows[r][0];
            BigDataTest->MainArr[r][1] = rows[r][1];
        }
        BigDataTest->MaxIdx = static_cast<std::int32_t>(rows.size()) - 1;
        BigDataTest->ColLearn = 0;
    }

    void SetUp() override {
        saved_ = TSaved::Take();
        LewelLog2File = 100;  // nothing reaches the log file
        LogCallback = [this](const std::string& text, int level) {
            // Build threads log too. "dd.MM.yyyy hh:mm:ss: " comes first.
            std::lock_guard<std::mutex> lock(logMutex_);
            logged_.push_back({text.size() >= 21 ? text.substr(21) : text, level});
        };
        ResetBuildParams();
        FastDeep = 0;  // the depth stays as each test sets it
        MaxClass = 1;
        StopBuild = false;
        ResetBuildFailure();
        BuildTuning = TBuildTuning{};
        GoodCountTotal = 0;
        OnDobavkaPravilnih = nullptr;
        ResetDerevo();
        // Tests address nodes directly, without claiming them first.
        Derevo.Grow(kDerevoSize);
    }

    void TearDown() override {
        // Workers of an abandoned build may still be on their way out.
        StopBuild = true;
        WaitForWorkers();
        saved_.Restore();
        ResetBuildFailure();
        BuildTuning = TBuildTuning{};
        ResetDerevo();
    }

    // 4000 rows of four inputs of costs 1..4 in three classes with some label
    // noise: a tree of many levels whose less children range from a few rows
    // to thousands, so worker threads take part.
    static void NoisyTable(std::uint64_t seed) {
        std::uint64_t state = seed;
        auto next = [&state] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<float>((state >> 33) % 1000) / 1000.0f;
        };
        std::vector<std::vector<float>> rows;
        for (int i = 0; i < 4000; ++i) {
            const float a = next(), b = next(), c = next(), d = next();
            float cls = (a < 0.3f && b > 0.4f) ? 1.0f : (c + d > 1.1f ? 2.0f : 0.0f);
            if (next() < 0.05f) cls = static_cast<float>(static_cast<int>(next() * 3));
            rows.push_back({a, b, c, d, cls});
        }
        MakeTable({"a", "b", "c", "d"}, rows, {1, 2, 3, 4});
        MaxClass = 2;
    }

    // Makes BigData from rows of input values followed by the class; every
    // column costs `cost` unless costs are given.
    static TBigData& MakeTable(const std::vector<std::string>& names,
                               const std::vector<std::vector<float>>& rows,
                               std::vector<std::int32_t> costs = {}) {
        BigData = std::make_unique<TBigData>();
        TBigData& t = *BigData;
        const int width = static_cast<int>(names.size()) + 1;
        t.MainArr.Resize(rows.size(), width);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < width; ++c) t.MainArr[r][c] = rows[r][static_cast<std::size_t>(c)];
        }
        t.MaxIdx = static_cast<std::int32_t>(rows.size()) - 1;
        t.ColLearn = width - 2;
        t.Header = names;
        t.Header.push_back("class");
        if (costs.empty()) costs.assign(names.size(), 1);
        costs.push_back(1);
        t.WeightArr = costs;
        return t;
    }

    // One input column x with the given values and classes.
    static TBigData& MakeColumn(const std::vector<float>& x, const std::vector<float>& cls) {
        std::vector<std::vector<float>> rows;
        for (std::size_t i = 0; i < x.size(); ++i) rows.push_back({x[i], cls[i]});
        return MakeTable({"x"}, rows);
    }

    // The root of a build: node 0 taken, holding every training row.
    static void StartRoot() {
        Derevo[0].status = kNodeTaken;
        InitNodeRows(0, 0, BigData->MaxIdx);
    }

    std::vector<std::string> MessagesAt(int level) const {
        std::vector<std::string> texts;
        for (const auto& m : logged_)
            if (m.level == level) texts.push_back(m.text);
        return texts;
    }

    std::vector<TLogged> logged_;
    std::mutex logMutex_;

private:
    struct TSaved {
        std::int32_t absMin, minRecords, deep, fastDeep, mlrUse, maxClass, good, logLevel;
        double minError, press, edge;
        std::function<void(const std::string&, int)> callback;
        std::function<void(int)> onGood;

        static TSaved Take() {
            return {AbsMinTreeRecords, MinTreeRecords, Deep.load(),       FastDeep, MLR_use,
                    MaxClass,          GoodCountTotal, LewelLog2File,     MinError, TreeTimePress,
                    EdgePenalty,       LogCallback,    OnDobavkaPravilnih};
        }
        void Restore() const {
            AbsMinTreeRecords = absMin;
            MinTreeRecords = minRecords;
            Deep = deep;
            FastDeep = fastDeep;
            MLR_use = mlrUse;
            MaxClass = maxClass;
            GoodCountTotal = good;
            LewelLog2File = logLevel;
            MinError = minError;
            TreeTimePress = press;
            EdgePenalty = edge;
            LogCallback = callback;
            OnDobavkaPravilnih = onGood;
            StopBuild = false;
            BigData.reset();
            BigDataTest.reset();
        }
    };
    TSaved saved_{};
};

}  // namespace zelvan::testing
