// Regression fits per second: a node of 120 rows and a list of 3 columns, the
// size of the largest node the regression stage tries with the default
// MLR_max_coll. "Fit" is the fit itself (the design matrix filled, the
// normal equations solved, the expression text and the error); "DoMultRegress"
// adds what a node's fit adds around it (the memory check, the rows put in
// table order, the set written). Run on one core:
//
//   taskset -c 0 zelvan_fit_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "data/BigDataUnit.h"
#include "regression/MultRegress.h"
#include "tree/RegressionSearch.h"
#include "tree/TreeStore.h"

using namespace zelvan;

namespace {

constexpr int kRows = 120;

// 20 input columns of pseudo-random values and a class, as in the generated
// benchmark tables.
void MakeTable() {
    BigData = std::make_unique<TBigData>();
    TBigData& t = *BigData;
    const int inputs = 20;
    t.MainArr.Resize(kRows, inputs + 1);
    std::uint64_t state = 42;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < inputs; ++c) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            t.MainArr[r][c] = static_cast<float>(state >> 40) * 0x1.0p-24f;
        }
        t.MainArr[r][inputs] = static_cast<float>(r % 3);
    }
    t.MaxIdx = kRows - 1;
    t.ColLearn = inputs - 1;
    for (int c = 0; c < inputs; ++c) t.Header.push_back("x" + std::to_string(c + 1));
    t.Header.push_back("class");
    t.WeightArr.assign(inputs + 1, 1);
}

void BM_Fit(benchmark::State& state) {
    MakeTable();
    TMultRegressRec rec;
    for (auto _ : state) {
        rec = TMultRegressRec{};
        rec.ColumnSet = {3, 11, 17};
        PrepareMLRMatrices(
            *BigData, kRows, [](std::size_t i) { return static_cast<std::int32_t>(i); }, rec);
        SolveMLR(*BigData, rec, 30);
        benchmark::DoNotOptimize(rec.FinalError);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Fit);

void BM_DoMultRegress(benchmark::State& state) {
    MakeTable();
    ResetDerevo();
    InitNodeRows(0, 0, kRows - 1);
    // The rows as a split's sort leaves them, not in table order.
    std::reverse(Derevo[0].data.begin(), Derevo[0].data.end());
    TColumnSet set;
    std::string expression;
    for (auto _ : state) {
        set.Mcols = {3, 11, 17};
        DoMultRegress(0, 30, set, expression);
        benchmark::DoNotOptimize(set.Mkoeff.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DoMultRegress);

}  // namespace

BENCHMARK_MAIN();
