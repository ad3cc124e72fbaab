/*
 * Gathers the figures of a finished build from the node store and the global tables, and writes
 * them as JSON. MeasureBuild takes the snapshot; the writers then work from the records they are
 * handed. They differ in what they expect of the caller: WriteTestReport writes a whole object as
 * a value, so a key must come before it, while the other two add keys to an object already open
 * and leave it open.
 */
#include "app/BuildFigures.h"

#include "app/DrawnTree.h"
#include "data/BigDataUnit.h"
#include "export/PascalExport.h"
#include "tree/TreeStore.h"

namespace zelvan {

namespace {

// An empty table gives 0 rather than 0/0, whose NaN has no form in JSON.
double Share(std::int64_t part, std::int64_t whole) {
    return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0;
}

}  // namespace

void WriteTestReport(TJsonWriter& json, const TTestReport& report, const std::optional<double>& missCost) {
    const std::int64_t right = report.Right();
    // The class the tree does worst on, by its hit rate; the lowest such class on a tie.
    std::int64_t worst = -1;
    // Starts above any possible rate, so that a class with a perfect 1 can still be chosen.
    double worstRate = 2;
    for (std::size_t c = 0; c < report.confusion.size(); ++c) {
        const double rate = report.HitRate(c);
        // A negative rate marks a class that has none, and it must not win as the lowest. With
        // rates 0.8, -1, 0.5, 0.5 the result is class 2 at 0.5, as the strict comparison keeps the
        // first of equals.
        if (rate >= 0 && rate < worstRate) {
            worst = static_cast<std::int64_t>(c);
            worstRate = rate;
        }
    }
    json.BeginObject();
    json.Key("rows").Int(report.rows);
    json.Key("right").Int(right);
    json.Key("accuracy").Real(Share(right, report.rows));
    json.Key("accuracy_worst_class_twice").Real(report.accuracy);
    json.Key("balanced_accuracy").Real(report.Figure(TMeasure::Balanced));
    json.Key("worst_class");
    if (worst < 0) {
        json.Null();
    } else {
        json.BeginObject().Key("class").Int(worst).Key("hit_rate").Real(worstRate).EndObject();
    }
    json.Key("class_hit_rates").BeginArray();
    for (std::size_t c = 0; c < report.confusion.size(); ++c) {
        const double rate = report.HitRate(c);
        // Null holds the place of a class without a rate, so an entry's position stays its class
        // number.
        if (rate < 0)
            json.Null();
        else
            json.Real(rate);
    }
    json.EndArray();
    json.Key("mean_cost").Real(report.MeanCost());
    // Without class costs the key is left out, not written as null.
    if (missCost) json.Key("misclassification_cost").Real(*missCost);
    json.Key("confusion").BeginArray();
    for (const auto& line : report.confusion) {
        json.BeginArray();
        for (std::int64_t n : line) json.Int(n);
        json.EndArray();
    }
    json.EndArray();
    json.Key("no_answer").BeginArray();
    for (std::int64_t n : report.noAnswer) json.Int(n);
    json.EndArray();
    json.EndObject();
}

// Depends on globals that the build and the export leave behind, such as GoodCountTotal and
// ExportTimeSum, so it has to run before another build changes them.
TBuildFigures MeasureBuild(const TClassCosts* costs) {
    TBuildFigures figures;
    const TDrawnTree tree = TDrawnTree::FromDerevo();
    figures.Splits = tree.Count(TDrawnKind::Split);
    figures.Leaves = tree.Count(TDrawnKind::Leaf);
    figures.Depth = tree.Empty() ? 0 : tree.MaxDepth();
    figures.TrainingRows = BigData ? static_cast<std::int64_t>(BigData->MainArr.size()) : 0;
    figures.TrainingRight = GoodCountTotal.load();
    // The summed cost becomes a mean per row: 1200 over 400 rows gives 3.
    figures.TrainingMeanCost = Share(ExportTimeSum, figures.TrainingRows);
    // MaxIdx is the index of the last row, so 0 means one test row and a negative value none.
    if (BigDataTest && BigDataTest->MaxIdx >= 0) {
        figures.Test = MakeTestReport();
        if (costs) figures.TestMissCost = figures.Test->MeanMissCost(*costs);
    }
    figures.Importance = tree.Importance();
    return figures;
}

void WriteBuildFigures(TJsonWriter& json, const TBuildFigures& figures) {
    json.Key("tree").BeginObject();
    json.Key("splits").Int(figures.Splits).Key("leaves").Int(figures.Leaves).Key("depth").Int(figures.Depth);
    json.EndObject();
    json.Key("training").BeginObject();
    json.Key("rows").Int(figures.TrainingRows).Key("right").Int(figures.TrainingRight);
    json.Key("accuracy").Real(Share(figures.TrainingRight, figures.TrainingRows));
    json.Key("mean_cost").Real(figures.TrainingMeanCost);
    json.EndObject();
    // The key goes out before the choice because either branch supplies just its value.
    json.Key("test");
    if (figures.Test)
        WriteTestReport(json, *figures.Test, figures.TestMissCost);
    else
        json.Null();
    json.Key("importance").BeginArray();
    for (const TColumnImportance& column : figures.Importance) {
        json.BeginObject().Key("column").String(column.name);
        json.Key("importance").Real(column.importance).Key("path_share").Real(column.pathShare);
        json.EndObject();
    }
    json.EndArray();
}

void WritePruningFront(TJsonWriter& json, const TPruningFront& front, std::size_t written) {
    json.Key("front").BeginObject();
    json.Key("rows").String(front.OnTestRows ? "test" : "training");
    json.Key("written").Int(static_cast<std::int64_t>(written));
    if (!front.CrossValidated.empty()) json.Key("folds").Int(front.Folds);
    json.Key("trees").BeginArray();
    // Scores, Pruning.Trees and, when filled, CrossValidated are read with the same k, so they
    // must list the trees in the same order and the latter two be at least as long as Scores. The
    // "written" number refers to this index too.
    for (std::size_t k = 0; k < front.Scores.size(); ++k) {
        const TTreeScore& score = front.Scores[k];
        json.BeginObject();
        json.Key("tree").Int(static_cast<std::int64_t>(k));
        json.Key("splits").Int(front.Pruning.Trees[k].Splits);
        json.Key("accuracy").Real(Share(score.right, score.rows));
        json.Key("accuracy_worst_class_twice").Real(score.accuracy);
        json.Key("balanced_accuracy").Real(score.balanced);
        json.Key("mean_cost").Real(score.MeanCost());
        // The cost measure's figure is the cost negated, so the minus restores it: -2.5 is written
        // as 2.5. The "cv_measure" below keeps its sign.
        if (front.Priced) json.Key("misclassification_cost").Real(-score.Figure(TMeasure::Cost));
        if (!front.CrossValidated.empty()) {
            const TCvFigures& cv = front.CrossValidated[k];
            json.Key("cv_measure").Real(cv.Measure);
            json.Key("cv_measure_se").Real(cv.MeasureSe);
            json.Key("cv_cost").Real(cv.Cost);
        }
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

}  // namespace zelvan
