/*
 * Draws a decision tree as boxes and edges in a graphics scene, and lets the user zoom, pan, fold,
 * unfold and save it. The page owns the tree and is the one place that changes it: each change
 * lays the tree out again, and Rebuild then clears the scene and draws legend, edges and boxes
 * from scratch. Each box carries its node's index, which is how a click in the view finds its way
 * back to ToggleNode. Because a rebuild deletes the scene's items, item pointers are good only
 * until the next one, while node indices carry over. A tree that arrives while the view is hidden
 * is folded for an estimated size, then folded and fitted again when the view is visible and has
 * its real size.
 */
#include "app/window/TreePage.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "app/window/PictureFile.h"
#include "app/window/WindowText.h"
#include "data/LabelsFile.h"

namespace zelvan {

namespace {

// Below this zoom the node texts get hard to read: a tree opens only as deep
// as its picture fits the view at this zoom or larger.
constexpr double kReadableZoom = 0.7;
// These limits bind both the wheel and FitToView, so a very large tree may stay bigger than the
// view even after a fit.
constexpr double kMinZoom = 0.02;
constexpr double kMaxZoom = 8;
// Longest line of a rule in a box; longer rules (fitted expressions) wrap.
constexpr int kRuleLineLength = 64;
// Space between a box's edge and its text. The measure adds it on both sides and DrawBoxes starts
// the first line below it, so the two must use the same value.
constexpr double kPadding = 6;
// LegendHeight and DrawLegend both break rows by this count; if they differed, the tree would
// start at the wrong height under the legend.
constexpr int kLegendPerRow = 12;
constexpr double kLegendSwatch = 14;
constexpr double kLegendEntryWidth = 56;
constexpr double kLegendGap = 14;
// A saved PNG is drawn at twice the natural size, unless that makes it huge.
constexpr double kPngScale = 2;
// An upper limit on width times height of a saved PNG, from which SavePicture derives its scale.
constexpr double kPngMaxPixels = 25e6;

// Folding to fit, placing, toggling and reading the placement all take this same spacing together
// with Measure(), so they agree on where a node stands.
const TLayoutSpacing kSpacing{.Horizontal = 18, .Vertical = 40};

// Where each drawn node's item keeps its index in the tree.
constexpr int kNodeKey = 0;

// Precision counts significant digits, not decimals: 0.12345 with precision 3 gives "0.123".
QString Number(double value, int precision) { return QString::number(value, 'g', precision); }

// The rule in lines no longer than kRuleLineLength, broken after an operator
// or a space where one is near; the lines joined give the rule back.
QStringList WrapRule(const QString& rule) {
    // An empty rule still yields one empty line, because the rest is appended after the loop
    // whatever its length.
    QStringList lines;
    QString rest = rule;
    while (rest.size() > kRuleLineLength) {
        qsizetype cut = kRuleLineLength;
        // Looks backwards from the full length and stops at half of it, so a piece has at least 33
        // characters and the loop always advances. A rule of 100 characters whose last break
        // character within the limit is the 60th gives lines of 60 and 40; with no break character
        // in positions 33 to 64 it is cut hard at 64.
        for (qsizetype i = kRuleLineLength; i > kRuleLineLength / 2; --i) {
            if (QStringLiteral(" +-*/)").contains(rest[i - 1])) {
                cut = i;
                break;
            }
        }
        lines << rest.left(cut);
        rest = rest.mid(cut);
    }
    lines << rest;
    return lines;
}

// One line of text in a box. The weight matters for measuring too, as bold text is wider.
struct TLine {
    QString text;
    bool bold = false;
};

// A class as the leaves and the legend show it: its name when the table's
// labels give one.
QString ClassText(const std::vector<std::string>& names, std::int32_t cls) {
    return FromUtf8(ClassName(names, cls));
}

// The single source of a box's text: TFontBoxMeasure sizes the box from these lines and DrawBoxes
// draws them. A line added in only one of the two places would overflow its box or leave a gap.
std::vector<TLine> BoxLines(const TDrawnNode& node, const std::vector<std::string>& names) {
    std::vector<TLine> lines;
    switch (node.Kind) {
        case TDrawnKind::Split:
            for (const QString& part : WrapRule(FromUtf8(node.Pravilo))) lines.push_back({part, true});
            lines.push_back({QString::fromUtf8("Time %1 · %2 % строк")
                                 .arg(node.Time)
                                 .arg(QString::number(node.Share * 100, 'f', 1))});
            // SubtreeSize counts the split itself, which stays visible, hence the minus one: a
            // folded subtree of 7 nodes reports 6 hidden.
            if (node.Folded)
                lines.push_back({QString::fromUtf8("+ %1 узл. скрыто").arg(node.SubtreeSize - 1), true});
            break;
        case TDrawnKind::Leaf:
            // The sign is tested before the cast, since a negative answer turned into size_t would
            // become a huge index. An answer outside the names is shown by its number.
            if (node.Otvet >= 0 && static_cast<std::size_t>(node.Otvet) < names.size())
                lines.push_back({ClassText(names, node.Otvet), true});
            else
                lines.push_back({QString::fromUtf8("класс %1").arg(node.Otvet), true});
            lines.push_back({QStringLiteral("p=") + Number(node.Weight, 3)});
            break;
        case TDrawnKind::ShortRule:
            lines.push_back({QString::fromUtf8("правило короткое для %1").arg(node.Source)});
            break;
    }
    return lines;
}

// The columns the tree reads, the most important first, with the share of
// the rows whose path reads them.
QString ImportanceText(const std::vector<TColumnImportance>& all) {
    // With no column to report the text is empty and the label above the picture stays blank.
    const std::vector<TColumnImportance> columns = ColumnsByImportance(all);
    if (columns.empty()) return {};
    QStringList parts;
    for (const TColumnImportance& c : columns)
        parts << QString::fromUtf8("%1 %2 (%3 % строк)")
                     .arg(FromUtf8(c.name), Number(c.importance, 3),
                          QString::number(c.pathShare * 100, 'f', 1));
    return QString::fromUtf8("Важность столбцов: ") + parts.join(QStringLiteral(", "));
}

QFont BoldFont(QFont font) {
    font.setBold(true);
    return font;
}

// Box sizes for the layout, from the fonts the boxes are drawn in. A split
// is as wide folded as open, so folding it never makes it meet a neighbour.
class TFontBoxMeasure {
public:
    // Keeps its own metrics and its own copy of the names, so a measure does not depend on the
    // page or the tree after it is made. It also does not follow a later change of the page's
    // font; Measure() makes a fresh one for each use.
    TFontBoxMeasure(const QFont& font, const std::vector<std::string>& names)
        : regular_(font), bold_(BoldFont(font)), names_(names) {}
    TBoxSize operator()(const TDrawnNode& node) const {
        TBoxSize box;
        const std::vector<TLine> lines = BoxLines(node, names_);
        box.Width = Width(lines);
        if (node.Kind == TDrawnKind::Split) {
            // Measures the split in its other state as well and takes the wider of the two. Only
            // the width is evened out: the height follows the lines really shown, so a folded box
            // is one line taller.
            TDrawnNode other = node;
            other.Folded = !node.Folded;
            box.Width = std::max(box.Width, Width(BoxLines(other, names_)));
        }
        box.Width += 2 * kPadding;
        // Every line, bold or not, counts with the regular font's spacing, the same step DrawBoxes
        // moves down by. Three lines at a spacing of 16 give 3 * 16 + 2 * 6 = 60.
        box.Height = static_cast<double>(lines.size()) * regular_.lineSpacing() + 2 * kPadding;
        return box;
    }

private:
    double Width(const std::vector<TLine>& lines) const {
        double width = 0;
        for (const TLine& line : lines)
            width = std::max(width, (line.bold ? bold_ : regular_).horizontalAdvance(line.text));
        return width;
    }

    QFontMetricsF regular_;
    QFontMetricsF bold_;
    std::vector<std::string> names_;
};

QPainterPath RoundedBox(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, 5, 5);
    return path;
}

}  // namespace

// --- view ---

TTreeView::TTreeView(TTreePage& page) : page_(page) {
    // Hand dragging gives the panning. The anchor under the mouse is what makes scale() in
    // wheelEvent keep the point below the pointer in place.
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setToolTip(QString::fromUtf8(
        "Колесо мыши — масштаб, перетаскивание — сдвиг, щелчок по разбиению — свернуть или раскрыть"));
}

void TTreeView::wheelEvent(QWheelEvent* event) {
    // Qt reports eighths of a degree, 120 for one notch of a common wheel; finer devices send
    // less, which gives fractional steps and a smaller zoom change.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    // The clamp applies to the resulting zoom and the factor is worked out from it, because
    // scale() multiplies what is already there. At zoom 7.5 one notch asks for 9, is held at 8,
    // and scales by 8 / 7.5.
    const double zoom = std::clamp(Zoom() * std::pow(1.2, steps), kMinZoom, kMaxZoom);
    const double factor = zoom / Zoom();
    scale(factor, factor);
    event->accept();
}

// Only notes where the press began; whether it was a click is decided at release, since the base
// class may turn the same press into a pan.
void TTreeView::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    pressPos_ = event->position().toPoint();
    QGraphicsView::mousePressEvent(event);
}

// The base class goes first so that it ends its drag before a toggle replaces the items in the
// scene. The exchange clears the press on every release, so one press can cause at most one
// toggle.
void TTreeView::mouseReleaseEvent(QMouseEvent* event) {
    QGraphicsView::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    // A press and release in one place is a click; anything longer was a pan.
    if (!std::exchange(pressed_, false) || event->button() != Qt::LeftButton ||
        (at - pressPos_).manhattanLength() >= QApplication::startDragDistance())
        return;
    // The topmost item is often a text, which carries no index; its parent, the box, does. Edges
    // and legend items have neither an index nor a parent, so a click on them ends the loop
    // without effect.
    for (QGraphicsItem* item = itemAt(at); item; item = item->parentItem()) {
        const QVariant node = item->data(kNodeKey);
        if (node.isValid()) {
            // The toggle rebuilds the scene and deletes the item this loop stands on, so the loop
            // must be left at once.
            page_.ToggleNode(node.toInt());
            return;
        }
    }
}

// Resizing and showing both try the postponed fit; the flag in the page lets the first one that
// finds the view visible do it, and later ones return at once.
void TTreeView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    page_.FitIfPending();
}

void TTreeView::showEvent(QShowEvent* event) {
    QGraphicsView::showEvent(event);
    page_.FitIfPending();
}

// --- page ---

TTreePage::TTreePage(QWidget* parent) : QWidget(parent) {
    Scene = new QGraphicsScene(this);
    Scene->setBackgroundBrush(Qt::white);
    // The picture is redrawn whole after each click; an index of its items
    // would be rebuilt each time for the few look-ups a click needs.
    Scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    TreeView = new TTreeView(*this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setScene(Scene);
    btnFitTree = new QPushButton(QString::fromUtf8("Целиком"));
    btnFitTree->setObjectName(QStringLiteral("btnFitTree"));
    btnFitTree->setToolTip(QString::fromUtf8("Показать рисунок целиком"));
    btnSavePicture = new QPushButton(QString::fromUtf8("Сохранить рисунок"));
    btnSavePicture->setObjectName(QStringLiteral("btnSavePicture"));
    btnSavePicture->setToolTip(QString::fromUtf8("Сохранить рисунок в файл PNG или SVG"));
    btnUnfoldAll = new QPushButton(QString::fromUtf8("Раскрыть всё"));
    btnUnfoldAll->setObjectName(QStringLiteral("btnUnfoldAll"));
    btnUnfoldAll->setToolTip(QString::fromUtf8("Раскрыть все разбиения"));
    spnUnfoldDepth = new QSpinBox;
    spnUnfoldDepth->setObjectName(QStringLiteral("spnUnfoldDepth"));
    spnUnfoldDepth->setRange(1, 1);
    spnUnfoldDepth->setToolTip(QString::fromUtf8("Глубина, до которой раскрыть дерево"));
    btnUnfoldToDepth = new QPushButton(QString::fromUtf8("Раскрыть до глубины"));
    btnUnfoldToDepth->setObjectName(QStringLiteral("btnUnfoldToDepth"));
    btnUnfoldToDepth->setToolTip(
        QString::fromUtf8("Раскрыть разбиения выше выбранной глубины, свернуть остальные"));
    lblTreeInfo = new QLabel;
    lblTreeInfo->setObjectName(QStringLiteral("lblTreeInfo"));
    lblImportance = new QLabel;
    lblImportance->setObjectName(QStringLiteral("lblImportance"));
    lblImportance->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblTreeInfo, 1);
    buttons->addWidget(btnFitTree);
    buttons->addWidget(btnSavePicture);
    auto* unfold = new QHBoxLayout;
    unfold->addWidget(lblImportance, 1);
    unfold->addWidget(btnUnfoldAll);
    unfold->addWidget(spnUnfoldDepth);
    unfold->addWidget(btnUnfoldToDepth);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(unfold);
    layout->addWidget(TreeView, 1);

    // The default way to get a file name. It is a public member read at each click, so it can be
    // replaced after construction.
    AskSaveFileName = [this] {
        return AskPictureFileName(this, btnSavePicture->text(), QStringLiteral("TreeResult.png"));
    };
    connect(btnFitTree, &QPushButton::clicked, this, &TTreePage::FitToView);
    connect(btnUnfoldAll, &QPushButton::clicked, this, &TTreePage::UnfoldAll);
    connect(btnUnfoldToDepth, &QPushButton::clicked, this,
            [this] { UnfoldToDepth(spnUnfoldDepth->value()); });
    connect(btnSavePicture, &QPushButton::clicked, this, &TTreePage::SaveClicked);
    // With no tree yet this puts the page in its empty state: controls disabled and a hint in
    // place of the counts. It must come after the widgets and the scene exist, as it uses them
    // all.
    Rebuild();
}

// Class 0 gets hue 200, class 1 gets 337.508 rounded to 338, and class 2 gets 475 - 360 = 115.
QColor TTreePage::ClassColour(std::int32_t cls) {
    // Hues a golden angle apart: neighbouring classes differ most, and a
    // class keeps its colour from one tree to the next. Light fills keep
    // the black text readable.
    const int hue = static_cast<int>(std::lround(200 + 137.508 * cls)) % 360;
    return QColor::fromHsv(hue, 105, 250);
}

void TTreePage::ShowTree(TDrawnTree tree) {
    tree_ = std::move(tree);
    // An empty tree or a single node still leaves the valid range 1 to 1. The range is set before
    // the value, because a spin box forces its value into the range it has at that moment.
    spnUnfoldDepth->setRange(1, std::max(1, tree_.MaxDepth()));
    spnUnfoldDepth->setValue(std::max(1, tree_.MaxDepth()));
    if (TreeView->isVisible()) {
        FoldToSize(TreeView->viewport()->size());
        Rebuild();
        FitToView();
        return;
    }
    // The view has no size of its own until the page is first shown: fold
    // for the size the page has in the window now and again once it shows.
    FoldToSize(size() - QSize(24, 48));
    Rebuild();
    fitPending_ = true;
}

void TTreePage::FitIfPending() {
    if (!fitPending_ || !TreeView->isVisible()) return;
    // Cleared before the work: rebuilding and fitting can show or hide scroll bars and so resize
    // the view, which calls back into this method.
    fitPending_ = false;
    FoldToSize(TreeView->viewport()->size());
    Rebuild();
    FitToView();
}

void TTreePage::FoldToSize(QSizeF view) {
    if (tree_.Empty()) return;
    const double room = std::max(0.0, view.height() / kReadableZoom - LegendHeight() - 24);
    tree_.FoldToFit(Measure(), kSpacing, view.width() / kReadableZoom - 24, room);
    tree_.Place(Measure(), kSpacing);
}

TBoxMeasure TTreePage::Measure() const { return TFontBoxMeasure(font(), tree_.ClassNames()); }

void TTreePage::UnfoldAll() { UnfoldToDepth(tree_.MaxDepth()); }

void TTreePage::UnfoldToDepth(std::int32_t depth) {
    if (tree_.Empty()) return;
    // Folding changes which nodes are drawn, so the tree must be placed again before Rebuild reads
    // the placement.
    tree_.FoldFrom(depth);
    tree_.Place(Measure(), kSpacing);
    Rebuild();
    FitToView();
}

double TTreePage::LegendHeight() const {
    const std::size_t classes = tree_.Classes().size();
    if (classes == 0) return 0;
    // Division rounded up: 12 classes take one row, 13 take (13 + 11) / 12 = 2. The row height has
    // to match the one in DrawLegend.
    const double rows = static_cast<double>((classes + kLegendPerRow - 1) / kLegendPerRow);
    return rows * (QFontMetricsF(font()).lineSpacing() + 6) + kLegendGap;
}

void TTreePage::Rebuild() {
    // Clearing deletes the items, so the pointers in nodeItems_ are reset right after it.
    // DrawBoxes fills in the nodes it draws; the others stay null, which is how the rest of the
    // page knows they are hidden.
    Scene->clear();
    nodeItems_.assign(tree_.Nodes().size(), nullptr);
    const bool empty = tree_.Empty();
    for (QWidget* control : std::initializer_list<QWidget*>{btnSavePicture, btnFitTree, btnUnfoldAll,
                                                            spnUnfoldDepth, btnUnfoldToDepth})
        control->setEnabled(!empty);
    lblImportance->setText(ImportanceText(tree_.Importance()));
    if (empty) {
        lblTreeInfo->setText(QString::fromUtf8("Рисунок появится после построения дерева."));
        Scene->setSceneRect(QRectF());
        return;
    }
    lblTreeInfo->setText(QString::fromUtf8("Разбиений %1, листьев %2. Щелчок по разбиению сворачивает его.")
                             .arg(tree_.Count(TDrawnKind::Split))
                             .arg(tree_.Count(TDrawnKind::Leaf)));

    const TTreeLayout layout = tree_.Placed(Measure(), kSpacing);
    DrawLegend();
    const double top = LegendHeight();
    // Edges first, so the boxes cover their ends.
    DrawEdges(layout, top);
    DrawBoxes(layout, top);

    const double margin = 12;
    // Set explicitly after each drawing: a scene left to track its own rectangle lets it grow but
    // not shrink, so a folded tree would keep the room of the open one. FitToView and SavePicture
    // both work from this rectangle.
    Scene->setSceneRect(Scene->itemsBoundingRect().adjusted(-margin, -margin, margin, margin));
}

// One swatch per class the leaves answer.
void TTreePage::DrawLegend() {
    const QFont font = this->font();
    const QFontMetricsF metrics(font);
    const std::vector<std::int32_t> classes = tree_.Classes();
    const double legendRow = metrics.lineSpacing() + 6;
    auto* title = Scene->addSimpleText(QString::fromUtf8("Классы листьев:"), font);
    const double titleWidth = title->boundingRect().width() + 10;
    // Named classes take the width of their longest name.
    double entryWidth = kLegendEntryWidth;
    for (const std::int32_t cls : classes)
        entryWidth = std::max(entryWidth, metrics.horizontalAdvance(ClassText(tree_.ClassNames(), cls)) +
                                              kLegendSwatch + 4 + kLegendGap);
    for (std::size_t i = 0; i < classes.size(); ++i) {
        // Entries fill rows from the left, all with the width of the widest so that columns line
        // up. The entry with index 13 stands in the second column of the second row.
        const double x = titleWidth + static_cast<double>(i % kLegendPerRow) * entryWidth;
        const double y = static_cast<double>(i / kLegendPerRow) * legendRow;
        const QColor colour = ClassColour(classes[i]);
        Scene->addRect(x, y + (metrics.height() - kLegendSwatch) / 2, kLegendSwatch, kLegendSwatch,
                       QPen(colour.darker(170)), colour);
        Scene->addSimpleText(ClassText(tree_.ClassNames(), classes[i]), font)
            ->setPos(x + kLegendSwatch + 4, y);
    }
}

void TTreePage::DrawEdges(const TTreeLayout& layout, double top) {
    const QFont font = this->font();
    // Looks up a placement by node index, which the layout's list does not offer directly. Nodes
    // the layout left out stay null.
    std::vector<const TPlacedNode*> placed(tree_.Nodes().size(), nullptr);
    for (const TPlacedNode& p : layout.Placed) placed[static_cast<std::size_t>(p.Node)] = &p;
    const QPen edgePen(QColor(0x70, 0x70, 0x70), 1.2);
    const QFont small = [&font] {
        QFont f = font;
        f.setPointSizeF(font.pointSizeF() * 0.85);
        return f;
    }();
    for (const TPlacedNode& p : layout.Placed) {
        const TDrawnNode& node = tree_[p.Node];
        // The children of a folded split are not drawn and have no placement. For an open split
        // both children are dereferenced unchecked, so the layout must have placed them.
        if (node.Kind != TDrawnKind::Split || node.Folded) continue;
        const QPointF from(p.CentreX, top + p.Top + p.Box.Height);
        for (const bool less : {true, false}) {
            const TPlacedNode& child = *placed[static_cast<std::size_t>(less ? node.Less : node.Great)];
            const QPointF to(child.CentreX, top + child.Top);
            Scene->addLine(QLineF(from, to), edgePen);
            // The less branch is the one the rule holds for ("then" in the export).
            auto* label = Scene->addSimpleText(QString::fromUtf8(less ? "да" : "нет"), small);
            label->setBrush(QColor(0x50, 0x50, 0x50));
            // A little nearer the parent than the child: on an edge from y 100 to y 140 the label
            // is centred at 118. The two labels stand on opposite sides of their edges, so they
            // keep clear of each other.
            const QPointF mid = from + (to - from) * 0.45;
            const QRectF r = label->boundingRect();
            label->setPos(less ? mid.x() - r.width() - 4 : mid.x() + 4, mid.y() - r.height() / 2);
        }
    }
}

void TTreePage::DrawBoxes(const TTreeLayout& layout, double top) {
    const QFont font = this->font();
    const QFont bold = BoldFont(font);
    const QFontMetricsF metrics(font);
    for (const TPlacedNode& p : layout.Placed) {
        const TDrawnNode& node = tree_[p.Node];
        const QRectF rect(p.CentreX - p.Box.Width / 2, top + p.Top, p.Box.Width, p.Box.Height);
        QPen pen(QColor(0x40, 0x50, 0x70), 1);
        QBrush fill(QColor(0xf4, 0xf6, 0xfa));
        switch (node.Kind) {
            case TDrawnKind::Leaf:
                fill = ClassColour(node.Otvet);
                pen.setColor(ClassColour(node.Otvet).darker(170));
                break;
            case TDrawnKind::ShortRule:
                pen.setStyle(Qt::DashLine);
                fill = QColor(0xe8, 0xe8, 0xe8);
                break;
            case TDrawnKind::Split:
                if (node.Folded) {
                    pen.setWidthF(2.2);
                    fill = QColor(0xe2, 0xe8, 0xf4);
                }
                break;
        }
        // The path is given in scene coordinates and the box itself stays at the origin, so the
        // texts added below as its children can use scene coordinates as well.
        auto* box = Scene->addPath(RoundedBox(rect), pen, fill);
        // This index is what the view's click handler looks for; a box without it would not react.
        box->setData(kNodeKey, p.Node);
        if (node.Kind == TDrawnKind::Split) {
            box->setCursor(Qt::PointingHandCursor);
            box->setToolTip(FromUtf8(node.Pravilo) + "\n" +
                            QString::fromUtf8(node.Folded ? "Щелчок раскрывает поддерево"
                                                          : "Щелчок сворачивает поддерево"));
        }
        double y = rect.top() + kPadding;
        for (const TLine& line : BoxLines(node, tree_.ClassNames())) {
            // Made a child of the box, so it is deleted with it, leads a click up to it, and can
            // be found by NodeTexts.
            auto* text = new QGraphicsSimpleTextItem(line.text, box);
            text->setFont(line.bold ? bold : font);
            text->setPos(p.CentreX - text->boundingRect().width() / 2, y);
            y += metrics.lineSpacing();
        }
        nodeItems_[static_cast<std::size_t>(p.Node)] = box;
    }
}

// Counts what is in the picture, not in the tree: nodes under a folded split have no item and are
// left out.
int TTreePage::DrawnCount(TDrawnKind kind) const {
    int count = 0;
    for (std::size_t i = 0; i < nodeItems_.size(); ++i)
        if (nodeItems_[i] && tree_[static_cast<std::int32_t>(i)].Kind == kind) ++count;
    return count;
}

QGraphicsItem* TTreePage::NodeItem(std::int32_t node) const {
    // An index outside the tree gives the same answer as a hidden node, so callers have one case
    // to test.
    if (node < 0 || static_cast<std::size_t>(node) >= nodeItems_.size()) return nullptr;
    return nodeItems_[static_cast<std::size_t>(node)];
}

// Children come back in stacking order, which for these texts is the order DrawBoxes added them,
// from top to bottom. A hidden node gives an empty list.
QStringList TTreePage::NodeTexts(std::int32_t node) const {
    QStringList texts;
    if (const QGraphicsItem* item = NodeItem(node))
        for (const QGraphicsItem* child : item->childItems())
            if (const auto* text = dynamic_cast<const QGraphicsSimpleTextItem*>(child)) texts << text->text();
    return texts;
}

void TTreePage::ToggleNode(std::int32_t node) {
    const QGraphicsItem* item = NodeItem(node);
    if (!item || tree_[node].Kind != TDrawnKind::Split) return;
    // The middle of the box's top edge stays where it is; the box itself
    // gains or loses the line that counts the folded nodes.
    // The outline, not the bounding rectangle: a folded box's pen is wider.
    const auto topCentre = [this](const QGraphicsItem* box) {
        const QRectF rect =
            box->mapRectToScene(static_cast<const QGraphicsPathItem*>(box)->path().boundingRect());
        return TreeView->mapFromScene(QPointF(rect.center().x(), rect.top()));
    };
    // Has to be taken before the rebuild, which deletes the item; afterwards the new box is looked
    // up by the same index.
    const QPoint before = topCentre(item);
    tree_.ToggleInPlace(node, Measure(), kSpacing);
    Rebuild();
    const QPoint after = topCentre(NodeItem(node));
    // Moves the view by as much as the box moved. If its top centre went from x 100 to x 130,
    // scrolling 30 further brings it back to 100.
    TreeView->horizontalScrollBar()->setValue(TreeView->horizontalScrollBar()->value() + after.x() -
                                              before.x());
    TreeView->verticalScrollBar()->setValue(TreeView->verticalScrollBar()->value() + after.y() - before.y());
}

void TTreePage::FitToView() {
    const QRectF scene = Scene->sceneRect();
    if (scene.isEmpty()) return;
    const QSize view = TreeView->viewport()->size();
    // The tighter of the two directions decides, and the 1.0 keeps a small tree from being
    // enlarged. A scene of 2000 by 900 in a view of 800 by 600 gets zoom 0.4.
    const double zoom = std::clamp(
        std::min({view.width() / scene.width(), view.height() / scene.height(), 1.0}), kMinZoom, kMaxZoom);
    // Replaces the transform instead of multiplying it, so earlier wheel zooming does not add to
    // the result.
    TreeView->setTransform(QTransform::fromScale(zoom, zoom));
    // What does not fit shows from the top, around the root.
    if (const QGraphicsItem* root = NodeItem(0))
        TreeView->centerOn(root->sceneBoundingRect().center().x(), scene.top() + view.height() / (2 * zoom));
}

bool TTreePage::SavePicture(const QString& path) const {
    const QRectF source = Scene->sceneRect();
    // Without a picture there is nothing to save, and the area below, which is divided by, would
    // be zero.
    if (source.isEmpty()) return false;
    const double area = source.width() * source.height();
    // Full scale holds up to an area of 6.25 million square units. A picture of 10000 by 10000
    // gets sqrt(25e6 / 1e8) = 0.5 and is saved as 5000 by 5000 pixels.
    const double scale = std::min(kPngScale, std::sqrt(kPngMaxPixels / area));
    // Fonts are sized in points: at the view's resolution they take the room
    // the picture was laid out for.
    return SavePictureFile(
        path, source.size(), scale, TreeView->logicalDpiX(), QStringLiteral("TreeResult"),
        [this, source](QPainter& painter, const QRectF& target) { Scene->render(&painter, target, source); });
}

void TTreePage::SaveClicked() {
    AskAndSavePicture(this, AskSaveFileName, [this](const QString& path) { return SavePicture(path); });
}

}  // namespace zelvan
