// The page "&4 Дерево" on Qt's offscreen platform: what it draws after a
// build through the window, folding and opening by clicks, zoom and pan,
// the folding of a large tree and saving the picture. Every test works in a
// scratch directory of its own.

#include <unistd.h>

#include <QAbstractGraphicsShapeItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "app/window/FormZelvanBuild.h"
#include "app/window/NoisyTable.h"
#include "app/window/TreePage.h"
#include "app/window/WindowTestSupport.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "tree/BuildTuning.h"
#include "tree/TreeStore.h"
#include "tree/WorkerThreads.h"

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

// The rules of an exported tree, in the order the export writes them.
std::vector<std::string> ExportedRules(const std::string& pas) {
    std::vector<std::string> rules;
    const std::regex rule(R"(if \((.*)\) then )");
    for (auto it = std::sregex_iterator(pas.begin(), pas.end(), rule); it != std::sregex_iterator(); ++it)
        rules.push_back((*it)[1]);
    return rules;
}

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The rule a drawn split shows: its bold lines, joined.
std::string DrawnRule(const TTreePage& page, std::int32_t node) {
    const QStringList texts = page.NodeTexts(node);
    // The last line of an open split is its cost and share.
    return texts.mid(0, texts.size() - 1).join(QString()).toStdString();
}

QPoint OnScreen(const TTreePage& page, std::int32_t node) {
    return page.TreeView->mapFromScene(page.NodeItem(node)->sceneBoundingRect().center());
}

// Every text of the picture's node boxes, node by node.
QStringList PictureTexts(const TTreePage& page) {
    QStringList texts;
    for (std::size_t i = 0; i < page.Tree().Nodes().size(); ++i)
        texts << page.NodeTexts(static_cast<std::int32_t>(i)).join('|');
    return texts;
}

// A tree of `splits` splits grown by hand as a build grows one: the leaf
// most rows reach splits next, 70 % of its rows to one side, so branches
// differ in depth. The table is 1000 rows of one column.
TDrawnTree GrownTree(std::int32_t splits) {
    BigData = std::make_unique<TBigData>();
    BigData->MainArr.Resize(1000, 2);
    BigData->MaxIdx = 999;
    BigData->ColLearn = 0;
    BigData->Header = {"x", "class"};
    BigData->WeightArr = {1, 1};
    ResetDerevo();
    Derevo.Grow(static_cast<std::size_t>(splits));
    struct TOpenLeaf {
        std::int32_t rows, parent;
        bool greater;
    };
    std::vector<TOpenLeaf> leaves{{1000, -1, false}};
    for (std::int32_t n = 0; n < splits; ++n) {
        const auto heaviest = std::max_element(leaves.begin(), leaves.end(),
                                               [](const auto& a, const auto& b) { return a.rows < b.rows; });
        const TOpenLeaf leaf = *heaviest;
        leaves.erase(heaviest);
        TRecUzelDereva& node = Derevo[static_cast<std::size_t>(n)];
        node.Column.Col1 = 0;
        node.Pravilo = "column_" + std::to_string(n % 4) + "<1.2" + std::to_string(100000000 + n * 7919);
        node.Time = 1 + n % 5;
        node.StatCount = leaf.rows;
        node.IdxLess = node.IdxGreat = -1;
        node.OtvetLess = n % 3;
        node.OtvetGreat = (n + 1) % 3;
        node.OtvetLessWeight = node.OtvetGreatWeight = 0.9;
        if (leaf.parent >= 0) (leaf.greater ? Derevo[leaf.parent].IdxGreat : Derevo[leaf.parent].IdxLess) = n;
        leaves.push_back({leaf.rows * 7 / 10, n, false});
        leaves.push_back({leaf.rows - leaf.rows * 7 / 10, n, true});
    }
    return TDrawnTree::FromDerevo();
}

// The deepest level of the nodes drawn.
std::int32_t DrawnDepth(const TTreePage& page) {
    std::int32_t depth = 0;
    for (std::size_t i = 0; i < page.Tree().Nodes().size(); ++i)
        if (page.NodeItem(static_cast<std::int32_t>(i)))
            depth = std::max(depth, page.Tree()[static_cast<std::int32_t>(i)].Depth);
    return depth;
}

// Where a drawn node's box hangs: the middle of its outline's top edge,
// which stays when the box grows or loses a line.
QPointF TopCentre(const TTreePage& page, std::int32_t node) {
    const auto* item = dynamic_cast<const QGraphicsPathItem*>(page.NodeItem(node));
    const QRectF box = item->mapRectToScene(item->path().boundingRect());
    return {box.center().x(), box.top()};
}

// Everything drawn is in the view.
bool AllInView(const TTreePage& page) {
    const QRect inView = page.TreeView->mapFromScene(page.Scene->sceneRect()).boundingRect();
    return page.TreeView->viewport()->rect().adjusted(-1, -1, 1, 1).contains(inView);
}

}  // namespace

class TreePageTest : public QObject {
    Q_OBJECT

private:
    fs::path dir_;
    TScratchDir scratch_{"zelvan-tree-page-"};

    std::unique_ptr<TFormZelvanBuild> MakeForm(const fs::path& table) {
        PutFile(dir_ / "ZelvanTreeBuild.ini", "[Form]\r\n[Param]\r\nFileName=" + table.string() +
                                                  "\r\nValLst1Text=" + kCheapColumnParams + "\r\n");
        TFormOptions options;
        options.settingsFile = (dir_ / "ZelvanTreeBuild.ini").string();
        auto form = std::make_unique<TFormZelvanBuild>(options);
        form->show();
        return form;
    }

    fs::path CheapColumn() {
        const fs::path table = dir_ / "cheap-column.csv";
        fs::copy_file(fs::path(ZELVAN_FIXTURES) / "cheap-column.csv", table);
        return table;
    }

    static bool BuildFinished(const TFormZelvanBuild& form) {
        return !form.Building() && form.btnGO->isEnabled();
    }

    // The page shows the tree of the result the form wrote, node for node.
    static void VerifyPictureOf(const TTreePage& page, const std::string& pas) {
        const std::vector<std::string> rules = ExportedRules(pas);
        QVERIFY(!rules.empty());
        QCOMPARE(page.DrawnCount(TDrawnKind::Split), static_cast<int>(rules.size()));
        QCOMPARE(page.DrawnCount(TDrawnKind::Leaf), Occurrences(pas, "Result:="));
        std::vector<std::string> drawn;
        for (std::size_t i = 0; i < page.Tree().Nodes().size(); ++i)
            if (page.Tree()[static_cast<std::int32_t>(i)].Kind == TDrawnKind::Split)
                drawn.push_back(DrawnRule(page, static_cast<std::int32_t>(i)));
        QCOMPARE(drawn, rules);
    }

    static void BuildAndWait(TFormZelvanBuild& form) {
        form.btnGO->click();
        QTRY_VERIFY_WITH_TIMEOUT(BuildFinished(form), 60000);
    }

private Q_SLOTS:
    void init() {
        scratch_.Enter();
        dir_ = scratch_.Path();
    }

    void cleanup() {
        BuildTuning = TBuildTuning{};
        scratch_.Leave();
    }

    void thePageIsEmptyUntilABuildThenDrawsTheExportedTree() {
        auto form = MakeForm(CheapColumn());
        TTreePage& page = *form->tsTree;
        QCOMPARE(form->PageC->indexOf(&page), 3);
        QCOMPARE(form->PageC->tabText(3), Q("&4 Дерево"));
        QVERIFY(page.Tree().Empty());
        QVERIFY(page.Scene->items().isEmpty());
        QVERIFY(!page.btnSavePicture->isEnabled());

        BuildAndWait(*form);
        QVERIFY(form->ResultWritten());
        form->PageC->setCurrentWidget(&page);
        QCOMPARE(form->PageC->currentWidget(), &page);
        QCOMPARE(form->size(), QSize(762, 638));
        VerifyPictureOf(page, form->pas_text());
        QVERIFY(page.btnSavePicture->isEnabled());

        // Cost and share as the export's comments give them ("count 0.571").
        QCOMPARE(page.NodeTexts(0), QStringList({Q("a<0.899999976158142"), Q("Time 1 · 100.0 % строк")}));
        QCOMPARE(page.NodeTexts(2), QStringList({Q("b<15"), Q("Time 40 · 57.1 % строк")}));
        QCOMPARE(page.NodeTexts(1), QStringList({Q("класс 0"), Q("p=0.889")}));

        // Leaves are filled with their class's colour; the legend, whose
        // texts are not in a node's box, names each class once.
        std::set<QRgb> colours;
        for (std::size_t i = 0; i < page.Tree().Nodes().size(); ++i) {
            const TDrawnNode& node = page.Tree()[static_cast<std::int32_t>(i)];
            if (node.Kind != TDrawnKind::Leaf) continue;
            const auto* box =
                dynamic_cast<const QAbstractGraphicsShapeItem*>(page.NodeItem(static_cast<std::int32_t>(i)));
            QVERIFY(box);
            QCOMPARE(box->brush().color(), TTreePage::ClassColour(node.Otvet));
            colours.insert(box->brush().color().rgb());
        }
        QCOMPARE(colours.size(), std::size_t{3});
        QCOMPARE(page.Tree().Classes(), (std::vector<std::int32_t>{0, 1, 2}));
        QStringList legend;
        for (const QGraphicsItem* item : page.Scene->items())
            if (const auto* text = dynamic_cast<const QGraphicsSimpleTextItem*>(item))
                if (!text->parentItem() && text->text().size() == 1) legend << text->text();
        legend.sort();
        QCOMPARE(legend, QStringList({Q("0"), Q("1"), Q("2")}));
    }

    // Builds that finish a tree replace the picture; a stopped or failed
    // one leaves it, though its start already reset the node store.
    void onlyAFinishedBuildReplacesThePicture() {
        // The noisy table's builds: the first waits after its root until it
        // is stopped, the second gets a class out of range in a row that
        // only a worker's node holds, so that worker fails.
        std::atomic<int> roots{0};
        std::atomic<int> handOffs{0};
        auto form = MakeForm(CheapColumn());
        BuildAndWait(*form);
        const std::string first = form->pas_text();
        VerifyPictureOf(*form->tsTree, first);
        const QStringList picture = PictureTexts(*form->tsTree);

        LogCallback = [toWindow = LogCallback, &roots, &handOffs](const std::string& stamped, int level) {
            const std::string text = stamped.size() >= 21 ? stamped.substr(21) : stamped;
            const std::string handOff = "] Запуск потока для ";
            if (text.rfind("#0 ", 0) == 0 && ++roots == 1) {
                while (!StopBuild) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else if (roots == 2 && text.rfind(handOff, 0) == 0 && ++handOffs == 1) {
                const std::int32_t child =
                    ParseInt(std::string_view(text).substr(handOff.size())).value_or(-1);
                const std::int32_t row = Derevo[static_cast<std::size_t>(child)].data.front().idx;
                BigData->MainArr[static_cast<std::size_t>(row)][BigData->ColLearn + 1] = 300;
            }
            toWindow(stamped, level);
        };
        PutFile(dir_ / "noisy.csv", NoisyTable(3000));
        form->JvFilenameEdit1->setText(QString::fromStdString((dir_ / "noisy.csv").string()));
        // A child with sorted columns takes its rows' classes from them, read
        // when its subtree's root made them; without, the worker reads the
        // changed class from the table.
        BuildTuning.SortedColumnsShare = 0;
        form->btnGO->click();
        QTRY_COMPARE_WITH_TIMEOUT(roots.load(), 1, 60000);
        form->btnStop->click();
        QTRY_VERIFY_WITH_TIMEOUT(BuildFinished(*form), 60000);
        QVERIFY(!form->ResultWritten());
        QCOMPARE(PictureTexts(*form->tsTree), picture);

        BuildAndWait(*form);
        QVERIFY(handOffs.load() >= 1);
        QVERIFY(!form->ResultWritten());
        QCOMPARE(PictureTexts(*form->tsTree), picture);
        // Folding redraws from the page's own copy.
        form->tsTree->ToggleNode(0);
        form->tsTree->ToggleNode(0);
        QCOMPARE(PictureTexts(*form->tsTree), picture);

        const fs::path iris = dir_ / "iris.csv";
        fs::copy_file(fs::path(ZELVAN_FIXTURES) / ".." / ".." / "examples" / "iris.csv", iris);
        form->JvFilenameEdit1->setText(QString::fromStdString(iris.string()));
        BuildAndWait(*form);
        QVERIFY(form->ResultWritten());
        QVERIFY(form->pas_text() != first);
        VerifyPictureOf(*form->tsTree, form->pas_text());
    }

    void clicksFoldAndOpenTheWheelZoomsAndADragPans() {
        auto form = MakeForm(CheapColumn());
        BuildAndWait(*form);
        TTreePage& page = *form->tsTree;
        form->PageC->setCurrentWidget(&page);
        QWidget* viewport = page.TreeView->viewport();
        QCOMPARE(page.DrawnCount(TDrawnKind::Split), 2);

        // The split "b<15" folds: its leaves go, its box counts them.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, OnScreen(page, 2));
        QCOMPARE(page.DrawnCount(TDrawnKind::Split), 2);
        QCOMPARE(page.DrawnCount(TDrawnKind::Leaf), 1);
        QVERIFY(!page.NodeItem(3) && !page.NodeItem(4));
        QVERIFY(page.NodeTexts(2).contains(Q("+ 2 узл. скрыто")));
        // The root folds the whole tree; a click opens it again, with its
        // folded subtree still folded.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, OnScreen(page, 0));
        QCOMPARE(page.DrawnCount(TDrawnKind::Split), 1);
        QCOMPARE(page.DrawnCount(TDrawnKind::Leaf), 0);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, OnScreen(page, 0));
        QCOMPARE(page.DrawnCount(TDrawnKind::Leaf), 1);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, OnScreen(page, 2));
        VerifyPictureOf(page, form->pas_text());
        // A leaf does not fold.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, OnScreen(page, 1));
        VerifyPictureOf(page, form->pas_text());

        const double zoom = page.TreeView->Zoom();
        const QPoint middle = viewport->rect().center();
        for (int step = 0; step < 6; ++step) {
            QWheelEvent wheel(middle, viewport->mapToGlobal(middle), {}, {0, 120}, Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &wheel);
        }
        QVERIFY(qAbs(page.TreeView->Zoom() - zoom * std::pow(1.2, 6)) < 1e-9);

        // Zoomed in, the picture is larger than the view: a drag moves it
        // and folds nothing.
        QScrollBar* horizontal = page.TreeView->horizontalScrollBar();
        QVERIFY(horizontal->maximum() > 0);
        const int before = horizontal->value();
        const QPoint start = OnScreen(page, 0);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        QTest::mouseMove(viewport, start + QPoint(60, 0));
        QTest::mouseMove(viewport, start + QPoint(120, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(120, 0));
        QVERIFY(horizontal->value() != before);
        VerifyPictureOf(page, form->pas_text());
    }

    // A complete tree of 4095 splits, set up by hand: the page opens it as
    // deep as fits at a readable size, and no deeper. One split without a
    // usable rule stands for its subtree, as in the export; a long rule
    // wraps over lines that give it back whole.
    void aLargeTreeOpensFoldedToTheDepthThatFits() {
        const std::int32_t splits = 4095;
        ResetDerevo();
        Derevo.Grow(splits);
        for (std::int32_t n = 0; n < splits; ++n) {
            TRecUzelDereva& node = Derevo[static_cast<std::size_t>(n)];
            node.Pravilo = "x" + std::to_string(n % 7) + "<" + std::to_string(n);
            node.Time = 1 + n % 5;
            const bool bottom = 2 * n + 1 >= splits;
            node.IdxLess = bottom ? -1 : 2 * n + 1;
            node.IdxGreat = bottom ? -1 : 2 * n + 2;
            node.OtvetLess = n % 3;
            node.OtvetGreat = (n + 1) % 3;
        }
        Derevo[6].Pravilo = "x";
        // A fitted expression, longer than a box's line.
        const std::string longRule =
            "(0.5000001*x0+0.25000001*x1-0.125000001*x2+0.0625000001*x3/(0.01+abs(x4))-0.03125*x5*x6)"
            "<0.123456789012345";
        Derevo[0].Pravilo = longRule;
        const TDrawnTree tree = TDrawnTree::FromDerevo();
        QCOMPARE(tree.Count(TDrawnKind::ShortRule), 1);
        // Node 6 is the root of a subtree of 1023 splits and 1024 leaves.
        QCOMPARE(tree.Count(TDrawnKind::Split), splits - 1023);
        QCOMPARE(tree.Count(TDrawnKind::Leaf), 4096 - 1024);

        TTreePage page;
        page.resize(740, 520);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.ShowTree(tree);
        const QStringList rootLines = page.NodeTexts(0);
        QVERIFY(rootLines.size() > 2);
        QCOMPARE(DrawnRule(page, 0), longRule);
        for (const QString& line : rootLines) QVERIFY(line.size() <= 64);
        const int drawn = page.DrawnCount(TDrawnKind::Split);
        QVERIFY(drawn >= 3 && drawn < tree.Count(TDrawnKind::Split));
        QVERIFY(page.TreeView->Zoom() >= 0.7);
        // Everything drawn is in the view.
        const QRect inView = page.TreeView->mapFromScene(page.Scene->sceneRect()).boundingRect();
        QVERIFY(page.TreeView->viewport()->rect().adjusted(-1, -1, 1, 1).contains(inView));

        // One more level opened no longer fits at that size.
        std::vector<std::int32_t> folded;
        for (std::size_t i = 0; i < tree.Nodes().size(); ++i)
            if (page.NodeItem(static_cast<std::int32_t>(i)) &&
                page.Tree()[static_cast<std::int32_t>(i)].Folded)
                folded.push_back(static_cast<std::int32_t>(i));
        QVERIFY(!folded.empty());
        for (const std::int32_t n : folded) page.ToggleNode(n);
        QVERIFY(page.DrawnCount(TDrawnKind::Split) > drawn);
        page.FitToView();
        QVERIFY(page.TreeView->Zoom() < 0.7);
        ResetDerevo();
    }

    // A 57-split tree in a maximised window opens far deeper than two
    // levels, its heavy branches deepest, and still fits at a readable size.
    void aTreeOpensAsDeepAsTheWindowHolds() {
        const TDrawnTree tree = GrownTree(57);
        TTreePage page;
        page.resize(1600, 1000);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.ShowTree(tree);
        QVERIFY2(DrawnDepth(page) >= 6, std::to_string(DrawnDepth(page)).c_str());
        QVERIFY(page.DrawnCount(TDrawnKind::Split) >= 20);
        QVERIFY(page.TreeView->Zoom() >= 0.7);
        QVERIFY(AllInView(page));
        // The branch most rows take is open deeper than some other branch.
        std::int32_t shallowestFolded = tree.MaxDepth();
        for (std::size_t i = 0; i < tree.Nodes().size(); ++i)
            if (page.NodeItem(static_cast<std::int32_t>(i)) &&
                page.Tree()[static_cast<std::int32_t>(i)].Folded)
                shallowestFolded =
                    std::min(shallowestFolded, page.Tree()[static_cast<std::int32_t>(i)].Depth);
        QVERIFY(shallowestFolded < DrawnDepth(page) - 1);
        ResetDerevo();
    }

    void controlsUnfoldEverythingOrToADepth() {
        const TDrawnTree tree = GrownTree(57);
        TTreePage page;
        page.resize(740, 520);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.ShowTree(tree);
        QVERIFY(page.DrawnCount(TDrawnKind::Split) < tree.Count(TDrawnKind::Split));
        QCOMPARE(page.spnUnfoldDepth->maximum(), tree.MaxDepth());

        page.btnUnfoldAll->click();
        QCOMPARE(page.DrawnCount(TDrawnKind::Split), tree.Count(TDrawnKind::Split));
        QCOMPARE(page.DrawnCount(TDrawnKind::Leaf), tree.Count(TDrawnKind::Leaf));
        QVERIFY(AllInView(page));

        page.spnUnfoldDepth->setValue(3);
        page.btnUnfoldToDepth->click();
        int drawn = 0;
        for (std::size_t i = 0; i < tree.Nodes().size(); ++i) {
            const auto n = static_cast<std::int32_t>(i);
            const TDrawnNode& node = page.Tree()[n];
            const bool shown = page.NodeItem(n) != nullptr;
            QCOMPARE(shown, node.Depth <= 3);
            if (shown && node.Kind == TDrawnKind::Split) QCOMPARE(node.Folded, node.Depth == 3);
            drawn += shown;
        }
        QVERIFY(drawn > 7);
        QVERIFY(AllInView(page));
        ResetDerevo();
    }

    // A click that opens a branch moves no node drawn, in the picture or on
    // the screen; the branch's nodes go where no box is.
    void nodesKeepTheirPlacesWhenABranchOpens() {
        const TDrawnTree tree = GrownTree(57);
        TTreePage page;
        page.resize(740, 520);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.ShowTree(tree);
        page.spnUnfoldDepth->setValue(2);
        page.btnUnfoldToDepth->click();
        for (int click = 0; click < 6; ++click) {
            std::vector<std::int32_t> folded;
            std::map<std::int32_t, std::pair<QPointF, QPoint>> before;
            for (std::size_t i = 0; i < tree.Nodes().size(); ++i) {
                const auto n = static_cast<std::int32_t>(i);
                if (!page.NodeItem(n)) continue;
                before[n] = {TopCentre(page, n), page.TreeView->mapFromScene(TopCentre(page, n))};
                if (page.Tree()[n].Folded) folded.push_back(n);
            }
            QVERIFY(!folded.empty());
            // Every second click opens the last folded split, the others the first.
            const std::int32_t opened = click % 2 ? folded.back() : folded.front();
            if (!page.TreeView->viewport()->rect().contains(OnScreen(page, opened)))
                page.TreeView->centerOn(page.NodeItem(opened));
            for (auto& [n, at] : before) at.second = page.TreeView->mapFromScene(at.first);
            QTest::mouseClick(page.TreeView->viewport(), Qt::LeftButton, {}, OnScreen(page, opened));
            QVERIFY(!page.Tree()[opened].Folded);
            for (const auto& [n, at] : before) {
                QVERIFY(page.NodeItem(n));
                QCOMPARE(TopCentre(page, n), at.first);
                // Within the pixel the view's integer scrolling rounds to.
                QVERIFY((page.TreeView->mapFromScene(TopCentre(page, n)) - at.second).manhattanLength() <= 1);
            }
            QVERIFY(page.NodeItem(page.Tree()[opened].Less) && page.NodeItem(page.Tree()[opened].Great));
            std::vector<QRectF> boxes;
            for (std::size_t i = 0; i < tree.Nodes().size(); ++i)
                if (const QGraphicsItem* item = page.NodeItem(static_cast<std::int32_t>(i)))
                    boxes.push_back(item->sceneBoundingRect().adjusted(1, 1, -1, -1));
            for (std::size_t a = 0; a < boxes.size(); ++a)
                for (std::size_t b = a + 1; b < boxes.size(); ++b) QVERIFY(!boxes[a].intersects(boxes[b]));
        }
        ResetDerevo();
    }

    // With NAME.labels beside the table, leaves and legend name the classes.
    void leavesShowClassNamesFromTheLabelsFile() {
        const fs::path table = CheapColumn();
        PutFile(dir_ / "cheap-column.labels", "[classes]\nноль\nодин\nдва\n[columns]\nx y=x_y\n");
        auto form = MakeForm(table);
        BuildAndWait(*form);
        TTreePage& page = *form->tsTree;
        form->PageC->setCurrentWidget(&page);
        QCOMPARE(page.NodeTexts(1), QStringList({Q("ноль"), Q("p=0.889")}));
        QStringList legend;
        for (const QGraphicsItem* item : page.Scene->items())
            if (!item->parentItem())
                if (const auto* text = dynamic_cast<const QGraphicsSimpleTextItem*>(item))
                    legend << text->text();
        for (const char* name : {"ноль", "один", "два"}) QVERIFY2(legend.contains(Q(name)), name);
        QVERIFY(page.lblImportance->text().startsWith(Q("Важность столбцов: a ")));
    }

    void savingWritesThePictureAsPngOrSvg() {
        auto form = MakeForm(CheapColumn());
        BuildAndWait(*form);
        TTreePage& page = *form->tsTree;
        form->PageC->setCurrentWidget(&page);

        const QString png = QString::fromStdString((dir_ / "tree.png").string());
        page.AskSaveFileName = [&png] { return png; };
        page.btnSavePicture->click();
        const QImage image(png);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() >= page.Scene->sceneRect().width());
        // The leaves' colours are in it.
        std::set<QRgb> seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
        for (const int cls : {0, 1, 2}) QVERIFY(seen.count(TTreePage::ClassColour(cls).rgb()) > 0);

        const fs::path svg = dir_ / "tree.svg";
        QVERIFY(page.SavePicture(QString::fromStdString(svg.string())));
        const std::string text = ReadFile(svg);
        QVERIFY(text.find("<svg") != std::string::npos);
        for (const char* shown : {"a&lt;0.899999976158142", "b&lt;15", "класс 2", "p=0.889"})
            QVERIFY2(text.find(shown) != std::string::npos, shown);

        QVERIFY(!page.SavePicture(QString::fromStdString((dir_ / "missing" / "tree.png").string())));
        QVERIFY(!fs::exists(dir_ / "missing"));
    }
};

}  // namespace zelvan

QTEST_MAIN(zelvan::TreePageTest)
#include "TreePageTest.moc"
