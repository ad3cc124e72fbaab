// The page "&5 Фронт" on Qt's offscreen platform: the pruning line of a
// finished build, the factory's attempts as points, a click that shows a
// tree on page 4, the button that writes it as the result, and the saved
// picture. Every test works in a scratch directory of its own.

#include <QImage>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "app/window/FormZelvanBuild.h"
#include "app/window/FrontPage.h"
#include "app/window/NoisyTable.h"
#include "app/window/TreePage.h"
#include "app/window/WindowTestSupport.h"
#include "app/window/WindowText.h"
#include "base/NumberText.h"
#include "base/funcU.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;
using testing::BuildFinished;
using testing::kCheapColumnParams;
using testing::NoisyTable;
using testing::PutFile;
using testing::Q;
using testing::ReadFile;
using testing::TScratchDir;

constexpr TFrontRef::TKind kLine = TFrontRef::TKind::Line;
constexpr TFrontRef::TKind kAttempt = TFrontRef::TKind::Attempt;

// The figure after a head in a result or report text, as it is written there.
std::string FigureAfter(const std::string& text, const std::string& head) {
    const std::size_t at = text.find(head);
    if (at == std::string::npos) return "none";
    const std::size_t from = at + head.size();
    return text.substr(from, text.find_first_of(" \r", from) - from);
}

std::string Figure(double value) { return Format("%.4g", {value}); }

}  // namespace

class FrontPageTest : public QObject {
    Q_OBJECT

private:
    fs::path dir_;
    TScratchDir scratch_{"zelvan-front-page-"};
    std::mutex mutex_;
    std::vector<std::string> logged_;

    // A window on a noisy table of a few hundred rows: no worker threads,
    // a tree of some dozen splits, and 30 % of the rows held back.
    std::unique_ptr<TFormZelvanBuild> MakeForm() {
        PutFile(dir_ / "noisy.csv", NoisyTable(600));
        PutFile(dir_ / "ZelvanTreeBuild.ini",
                "[Form]\r\n[Param]\r\nTestSize=30\r\nFileName=" + (dir_ / "noisy.csv").string() +
                    "\r\nValLst1Text=" + kCheapColumnParams + "\r\n");
        TFormOptions options;
        options.settingsFile = (dir_ / "ZelvanTreeBuild.ini").string();
        auto form = std::make_unique<TFormZelvanBuild>(options);
        auto toWindow = LogCallback;
        LogCallback = [this, toWindow](const std::string& stamped, int level) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                logged_.push_back(stamped.size() >= 21 ? stamped.substr(21) : stamped);
            }
            toWindow(stamped, level);
        };
        form->show();
        return form;
    }

    bool Logged(const std::string& head) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::any_of(logged_.begin(), logged_.end(),
                           [&head](const std::string& text) { return text.rfind(head, 0) == 0; });
    }

    static void BuildAndWait(TFormZelvanBuild& form) {
        form.btnGO->click();
        QTRY_VERIFY_WITH_TIMEOUT(BuildFinished(form), 60000);
        QVERIFY(form.ResultWritten());
    }

    static void ClickPoint(TFormZelvanBuild& form, TFrontRef ref) {
        form.PageC->setCurrentWidget(form.tsFront);
        QTest::mouseClick(form.tsFront->Canvas, Qt::LeftButton, {}, form.tsFront->PointOnCanvas(ref));
    }

private Q_SLOTS:
    void init() {
        scratch_.Enter();
        dir_ = scratch_.Path();
        logged_.clear();
    }

    void cleanup() { scratch_.Leave(); }

    // The line is the finished tree's pruning sequence, grown tree first,
    // with the figures the result and the report give for the tree written;
    // it is measured on the training rows when no rows are held back.
    void aFinishedBuildDrawsItsPruningSequence() {
        auto form = MakeForm();
        TFrontPage& page = *form->tsFront;
        QCOMPARE(form->PageC->indexOf(&page), 4);
        QCOMPARE(form->PageC->tabText(4), Q("&5 Фронт"));
        QVERIFY(page.Plot().Empty());
        QVERIFY(!page.btnWriteFront->isEnabled());
        QVERIFY(!page.btnSaveFront->isEnabled());

        BuildAndWait(*form);
        const TFrontPlot& plot = page.Plot();
        QVERIFY2(plot.Line.size() >= 4, std::to_string(plot.Line.size()).c_str());
        QVERIFY(plot.LineOnTestRows);
        QVERIFY(plot.Attempts.empty());
        const std::string pas = ReadFile(dir_ / "TreeResult.pas");
        const std::string report = ReadFile(dir_ / "TreeResult.report.txt");
        QCOMPARE(Figure(plot.Line[0].At.Accuracy), FigureAfter(pas, "{Правильных "));
        QCOMPARE(Figure(plot.Line[0].At.Cost),
                 FigureAfter(report, "Средняя стоимость вычисления на строку "));
        // Each tree cuts a subtree of the one before, down to the tree of no
        // split, which costs nothing.
        for (std::size_t k = 1; k < plot.Line.size(); ++k) {
            QVERIFY(plot.Line[k].Splits < plot.Line[k - 1].Splits);
            QVERIFY(plot.Line[k].At.Cost <= plot.Line[k - 1].At.Cost);
        }
        QCOMPARE(plot.Line.back().Splits, 0);
        QCOMPARE(plot.Line.back().At.Cost, 0.0);
        QCOMPARE(plot.Selected, std::optional<TFrontRef>({kLine, 0}));
        QVERIFY(page.lblFrontInfo->text().startsWith(Q("Дерево 0 последовательности отсечения: разбиений ")));
        QVERIFY(page.Describe({kLine, 0}).find("(на независимой выборке)") != std::string::npos);
        QVERIFY(page.btnWriteFront->isEnabled());

        // A new table clears the page: without a test share the line of
        // its build is measured on the training rows, and says so.
        form->TrackerTest->setValue(0);
        BuildAndWait(*form);
        QVERIFY(!plot.Line.empty());
        QVERIFY(!plot.LineOnTestRows);
        QVERIFY(page.Describe({kLine, 0}).find("(на обучающей выборке)") != std::string::npos);
        form->btnLoad->click();
        QTRY_VERIFY_WITH_TIMEOUT(BuildFinished(*form), 60000);
        QVERIFY(plot.Empty());
        QVERIFY(!plot.Selected);
        QVERIFY(!page.btnWriteFront->isEnabled());
    }

    // A pruned tree clicked on the line goes to page 4; written, it is the
    // result a build with a budget of its cost writes. A build that is
    // stopped leaves no line: its trees are gone from the node store.
    void aClickedTreeShowsOnPage4AndWritesAsTheBudgetWouldWriteIt() {
        auto form = MakeForm();
        BuildAndWait(*form);
        TFrontPage& page = *form->tsFront;
        const TFrontPlot& plot = page.Plot();
        const std::string grown = ReadFile(dir_ / "TreeResult.pas");
        QCOMPARE(form->tsTree->Tree().Count(TDrawnKind::Split), plot.Line[0].Splits);

        // A tree of the front that is neither the grown tree nor the root alone.
        std::optional<TFrontRef> chosen;
        for (const TFrontRef& ref : plot.Pareto())
            if (ref.Index > 0 && ref.Index + 1 < plot.Line.size()) chosen = ref;
        QVERIFY(chosen);
        const TPlotPoint point = plot[*chosen];
        ClickPoint(*form, *chosen);
        QCOMPARE(plot.Selected, chosen);
        QCOMPARE(form->tsTree->Tree().Count(TDrawnKind::Split), point.Splits);
        QVERIFY(page.lblFrontInfo->text().contains(
            FromUtf8(Format("разбиений %d", {std::int64_t{point.Splits}}))));
        // Showing is not writing.
        QCOMPARE(ReadFile(dir_ / "TreeResult.pas"), grown);

        page.btnWriteFront->click();
        QVERIFY(Logged("Записываем как результат дерево " + std::to_string(chosen->Index)));
        const std::string written = ReadFile(dir_ / "TreeResult.pas");
        QVERIFY(written != grown);
        QCOMPARE(written, form->pas_text());
        QCOMPARE(ReadFile(dir_ / "TreeResult.pas1.bak"), grown);
        QCOMPARE(FigureAfter(written, "{Правильных "), Figure(point.At.Accuracy));
        QCOMPARE(
            FigureAfter(ReadFile(dir_ / "TreeResult.report.txt"), "Средняя стоимость вычисления на строку "),
            Figure(point.At.Cost));

        // The same table (it does not load again) with a budget of that cost.
        form->editBudget->setText(FromUtf8(FloatToStr(point.At.Cost + 1e-6)));
        BuildAndWait(*form);
        QCOMPARE(ReadFile(dir_ / "TreeResult.pas"), written);
        QCOMPARE(plot.Selected, chosen);

        // While a build runs nothing is written; a stopped one drops the line.
        std::atomic<bool> rooted{false};
        LogCallback = [toWindow = LogCallback, &rooted](const std::string& stamped, int level) {
            const std::string text = stamped.size() >= 21 ? stamped.substr(21) : stamped;
            if (text.rfind("#0 ", 0) == 0) {
                rooted = true;
                while (!StopBuild) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            toWindow(stamped, level);
        };
        form->btnGO->click();
        QTRY_VERIFY_WITH_TIMEOUT(rooted.load(), 60000);
        QVERIFY(!page.btnWriteFront->isEnabled());
        ClickPoint(*form, {kLine, 0});
        QCOMPARE(plot.Selected, chosen);
        form->btnStop->click();
        QTRY_VERIFY_WITH_TIMEOUT(BuildFinished(*form), 60000);
        QVERIFY(plot.Line.empty());
        QVERIFY(!plot.Selected);
        QVERIFY(!page.btnWriteFront->isEnabled());
    }

    // Each attempt of a factory run is a point that keeps its own tree:
    // after later builds it still shows on page 4 and writes its files.
    void factoryAttemptsAreKeptWithTheirTrees() {
        auto form = MakeForm();
        form->CheckBoxExportC->setChecked(true);
        form->editPopitki->setText(QStringLiteral("4"));
        form->btnFabrika->click();
        QTRY_VERIFY_WITH_TIMEOUT(form->btnFabrika->isEnabled() && BuildFinished(*form), 120000);
        TFrontPage& page = *form->tsFront;
        const TFrontPlot& plot = page.Plot();
        QCOMPARE(plot.Attempts.size(), std::size_t{4});
        QVERIFY(!plot.Line.empty());
        std::set<std::string> trees;
        for (std::size_t i = 0; i < plot.Attempts.size(); ++i) {
            const TFrontAttempt& attempt = page.Attempt(i);
            QCOMPARE(Figure(attempt.Point.At.Accuracy), FigureAfter(attempt.Texts.pas, "{Правильных "));
            QCOMPARE(Figure(attempt.Point.At.Cost),
                     FigureAfter(attempt.Texts.report, "Средняя стоимость вычисления на строку "));
            QCOMPARE(attempt.Tree.Count(TDrawnKind::Split), attempt.Point.Splits);
            QVERIFY(attempt.Params.find("TreeTimePress=") != std::string::npos);
            QVERIFY(attempt.Texts.c &&
                    attempt.Texts.c->text.find("zelvan_tree_classify") != std::string::npos);
            trees.insert(attempt.Texts.pas);
        }
        // The last attempt's tree is the last build's, the line's grown tree.
        QCOMPARE(page.Attempt(3).Texts.pas, ReadFile(dir_ / "TreeResult.pas"));
        QCOMPARE(plot.Attempts[3].At.Cost, plot.Line[0].At.Cost);
        QCOMPARE(plot.Attempts[3].At.Accuracy, plot.Line[0].At.Accuracy);

        // An attempt whose tree is not the result, picked by a click.
        QVERIFY2(trees.size() > 1, "the factory's attempts all grew one tree");
        std::size_t other = 0;
        while (page.Attempt(other).Texts.pas == ReadFile(dir_ / "TreeResult.pas")) ++other;
        ClickPoint(*form, {kAttempt, other});
        QVERIFY(plot.Selected && plot.Selected->Kind == kAttempt);
        const TFrontAttempt& picked = page.Attempt(plot.Selected->Index);
        QCOMPARE(form->tsTree->Tree().Count(TDrawnKind::Split), picked.Point.Splits);
        QVERIFY(page.lblFrontInfo->text().contains(Q("TreeTimePress=")));

        page.btnWriteFront->click();
        QCOMPARE(ReadFile(dir_ / "TreeResult.pas"), picked.Texts.pas);
        QCOMPARE(ReadFile(dir_ / "TreeResult.report.txt"), picked.Texts.report);
        QCOMPARE(ReadFile(dir_ / "TreeResult.c"), picked.Texts.c->text);
        QVERIFY(fs::exists(dir_ / "TreeResult.c1.bak"));
        QVERIFY(form->ResultWritten() && form->SideFilesWritten());
        QVERIFY(
            Logged("Записываем как результат попытка фабрики " + std::to_string(plot.Selected->Index + 1)));

        // A plain build adds no point; the attempts stay.
        BuildAndWait(*form);
        QCOMPARE(plot.Attempts.size(), std::size_t{4});
    }

    // The measure on page 1 is the line's figure, the picture's axis and
    // the budget's choice; a budget below every split writes the tree of no
    // split, the line's last point, which page 4 shows as one leaf.
    void theMeasureInForceJudgesTheLine() {
        auto form = MakeForm();
        form->comboMeasure->setCurrentIndex(static_cast<int>(TMeasure::Balanced));
        BuildAndWait(*form);
        TFrontPage& page = *form->tsFront;
        const TFrontPlot& plot = page.Plot();
        QCOMPARE(plot.Measure, TMeasure::Balanced);
        // The grown tree's point: the mean of the report's class hit rates.
        const std::string report = ReadFile(dir_ / "TreeResult.report.txt");
        double sum = 0;
        int classes = 0;
        for (const char* head : {"\n  0: ", "\n  1: ", "\n  2: "}) {
            const std::optional<double> rate = ParseReal(FigureAfter(report, head));
            QVERIFY(rate);
            sum += *rate;
            ++classes;
        }
        // The report prints each rate to four digits, so their mean is
        // within half a unit of the fourth digit of the exact one.
        QVERIFY2(std::abs(plot.Line[0].At.Accuracy - sum / classes) <= 5e-5,
                 (Figure(plot.Line[0].At.Accuracy) + " against " + Figure(sum / classes)).c_str());
        QVERIFY(page.Describe({kLine, 0}).find(", средняя доля верных по классам ") != std::string::npos);
        const fs::path svg = dir_ / "front.svg";
        QVERIFY(page.SavePicture(QString::fromStdString(svg.string())));
        QVERIFY(ReadFile(svg).find("Средняя доля верных по классам и стоимость деревьев") !=
                std::string::npos);

        // A budget between two trees: the best of the line by the measure
        // among those within it, the cheapest of equals.
        const std::size_t middle = plot.Line.size() / 2;
        const double budget = plot.Line[middle].At.Cost + 1e-6;
        std::size_t best = plot.Line.size() - 1;
        for (std::size_t k = plot.Line.size(); k-- > 0;)
            if (plot.Line[k].At.Cost <= budget && plot.Line[k].At.Accuracy > plot.Line[best].At.Accuracy)
                best = k;
        form->editBudget->setText(FromUtf8(FloatToStr(budget)));
        BuildAndWait(*form);
        QCOMPARE(plot.Selected, std::optional<TFrontRef>({kLine, best}));
        QVERIFY(Logged("Бюджет " + FloatToStr(budget) + ": разбиений "));

        // Below the cheapest split.
        const std::size_t last = plot.Line.size() - 1;
        QCOMPARE(plot.Line[last].Splits, 0);
        form->editBudget->setText(FromUtf8(FloatToStr(plot.Line[last - 1].At.Cost / 2)));
        BuildAndWait(*form);
        QCOMPARE(plot.Selected, std::optional<TFrontRef>({kLine, last}));
        QCOMPARE(form->tsTree->Tree().Count(TDrawnKind::Split), 0);
        QCOMPARE(form->tsTree->Tree().Count(TDrawnKind::Leaf), 1);
        const fs::path leaf = dir_ / "leaf.svg";
        QVERIFY(form->tsTree->SavePicture(QString::fromStdString(leaf.string())));
        QVERIFY(ReadFile(leaf).find("класс ") != std::string::npos);
        QVERIFY(ReadFile(dir_ / "TreeResult.pas").find("if (") == std::string::npos);
        QVERIFY(page.lblFrontInfo->text().contains(Q("разбиений 0, ")));
        QVERIFY(Logged("Бюджет " + FloatToStr(plot.Line[last - 1].At.Cost / 2) +
                       ": записано дерево без разбиений"));
    }

    void thePictureSavesAsPngAndSvg() {
        auto form = MakeForm();
        BuildAndWait(*form);
        TFrontPage& page = *form->tsFront;
        form->PageC->setCurrentWidget(&page);
        QVERIFY(page.btnSaveFront->isEnabled());

        const QString png = QString::fromStdString((dir_ / "front.png").string());
        page.AskSaveFileName = [&png] { return png; };
        page.btnSaveFront->click();
        const QImage image(png);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), page.Canvas->size() * 2);
        // The line, the Pareto rings and the selected one are in it.
        std::set<QRgb> seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
        for (const QColor& colour :
             {TFrontPlot::kLineColour, TFrontPlot::kParetoColour, TFrontPlot::kSelectedColour})
            QVERIFY(seen.count(colour.rgb()) > 0);

        const fs::path svg = dir_ / "front.svg";
        QVERIFY(page.SavePicture(QString::fromStdString(svg.string())));
        const std::string text = ReadFile(svg);
        QVERIFY(text.find("<svg") != std::string::npos);
        for (const char* shown : {"Правильных (худший класс учтён дважды)", "на независимой выборке",
                                  "Средняя стоимость вычисления на строку (логарифмическая шкала)"})
            QVERIFY2(text.find(shown) != std::string::npos, shown);

        QVERIFY(!page.SavePicture(QString::fromStdString((dir_ / "missing" / "front.png").string())));
        QVERIFY(!fs::exists(dir_ / "missing"));
    }
};

}  // namespace zelvan

QTEST_MAIN(zelvan::FrontPageTest)
#include "FrontPageTest.moc"
