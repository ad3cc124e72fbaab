/*
 * Keeps the plotted points and the current selection in plot_, and turns clicks and incoming build
 * results into changes of that state. The fuller records of factory attempts sit in attempts_,
 * whose indexes match plot_.Attempts, so one TFrontRef finds both. Methods that alter the points
 * or the selection finish in Changed, which rewrites the description, sets the buttons and asks
 * for a repaint. A click on the canvas only reports the point through OnPointClicked; the
 * selection moves when Select or ShowLine is called.
 */
#include "app/window/FrontPage.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <utility>

#include "app/window/PictureFile.h"
#include "app/window/WindowText.h"
#include "base/NumberText.h"

namespace zelvan {

namespace {

// A saved PNG is drawn at twice the size on screen.
constexpr double kPngScale = 2;

// Describe starts with a small letter, which the label needs raised. The check guards text[0],
// which does not exist in an empty string.
QString Capitalised(QString text) {
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

}  // namespace

// --- canvas ---

TFrontCanvas::TFrontCanvas(TFrontPage& page) : page_(page) {
    setMinimumSize(320, 240);
    setToolTip(QString::fromUtf8("Щелчок по точке показывает её дерево на странице «4 Дерево»"));
}

void TFrontCanvas::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    page_.plot_.Paint(painter, size(), font());
}

void TFrontCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The size and font must be the ones paintEvent passes, since the plot works out its layout
    // from them; otherwise the hit test would look where no point is drawn.
    const std::optional<TFrontRef> ref = page_.plot_.PointAt(event->position(), size(), font());
    if (ref && page_.OnPointClicked) page_.OnPointClicked(*ref);
}

// --- page ---

TFrontPage::TFrontPage(QWidget* parent) : QWidget(parent) {
    // Created without a parent; adding it to the page's layout below makes the page its owner.
    Canvas = new TFrontCanvas(*this);
    Canvas->setObjectName(QStringLiteral("FrontCanvas"));
    lblFrontInfo = new QLabel;
    lblFrontInfo->setObjectName(QStringLiteral("lblFrontInfo"));
    lblFrontInfo->setWordWrap(true);
    lblFrontInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Four lines always, enough for an attempt's parameter list: the canvas
    // keeps its size whatever is described.
    lblFrontInfo->setFixedHeight(4 * fontMetrics().lineSpacing() + 4);
    lblFrontInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnWriteFront = new QPushButton(QString::fromUtf8("Записать как результат"));
    btnWriteFront->setObjectName(QStringLiteral("btnWriteFront"));
    btnWriteFront->setToolTip(QString::fromUtf8(
        "Записать выбранное дерево в TreeResult.pas и файлы рядом с ним (с резервными копиями)"));
    btnSaveFront = new QPushButton(QString::fromUtf8("Сохранить рисунок"));
    btnSaveFront->setObjectName(QStringLiteral("btnSaveFront"));
    btnSaveFront->setToolTip(QString::fromUtf8("Сохранить рисунок в файл PNG или SVG"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnWriteFront);
    buttons->addWidget(btnSaveFront);
    buttons->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(lblFrontInfo, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Canvas, 1);

    AskSaveFileName = [this] {
        return AskPictureFileName(this, btnSaveFront->text(), QStringLiteral("TreeFront.png"));
    };
    connect(btnWriteFront, &QPushButton::clicked, this, [this] {
        // OnWrite is tested at the click, not when connecting, so it may be assigned after the
        // page is constructed.
        if (OnWrite) OnWrite();
    });
    connect(btnSaveFront, &QPushButton::clicked, this, &TFrontPage::SaveClicked);
    // Must come after all the widgets exist, because it touches the label, both buttons and the
    // canvas. With no points yet it shows the hint and leaves both buttons disabled.
    Changed();
}

void TFrontPage::ShowLine(const TPruningFront& front, std::size_t written, TMeasure measure) {
    plot_.Line.clear();
    plot_.LineOnTestRows = front.OnTestRows;
    plot_.Measure = measure;
    // Scores and Pruning.Trees are read with one index, so front must hold at least as many trees
    // as scores. That index also becomes the TFrontRef index of the point.
    for (std::size_t k = 0; k < front.Scores.size(); ++k)
        plot_.Line.push_back(
            {{front.Scores[k].MeanCost(), front.Scores[k].Figure(measure)}, front.Pruning.Trees[k].Splits});
    // An index past the end means no tree of this line is to be selected. With 5 trees, 0 to 4
    // select a tree and 5 does not.
    if (written < plot_.Line.size()) {
        Select({TFrontRef::TKind::Line, written});
        return;
    }
    // A selection on the previous line would now point at a different tree, or past the end if the
    // new line is shorter. A selected attempt stays, as the attempts have not changed.
    if (plot_.Selected && plot_.Selected->Kind == TFrontRef::TKind::Line) plot_.Selected.reset();
    Changed();
}

void TFrontPage::DropLine() {
    plot_.Line.clear();
    // The line is empty by now, so a selection on it has to go before Changed describes the
    // selected point.
    if (plot_.Selected && plot_.Selected->Kind == TFrontRef::TKind::Line) plot_.Selected.reset();
    Changed();
}

void TFrontPage::AddAttempt(TFrontAttempt attempt) {
    // The point is copied before the move below, which may leave attempt emptied. Both vectors
    // grow together, which keeps their indexes equal.
    plot_.Attempts.push_back(attempt.Point);
    attempts_.push_back(std::move(attempt));
    Changed();
}

void TFrontPage::Clear() {
    // A fresh plot also drops the selection and returns the measure and the line's sample flag to
    // their defaults.
    plot_ = TFrontPlot();
    attempts_.clear();
    Changed();
}

std::string TFrontPage::Describe(TFrontRef ref, bool rows) const {
    const TPlotPoint& point = plot_[ref];
    const bool line = ref.Kind == TFrontRef::TKind::Line;
    // Trees of the line are numbered from 0 and attempts from 1: index 2 is tree 2 on the line but
    // attempt 3 of the factory.
    const std::int64_t number = static_cast<std::int64_t>(ref.Index) + (line ? 0 : 1);
    return Format(line ? "дерево %d последовательности отсечения" : "попытка фабрики %d", {number}) +
           Format(": разбиений %d, ", {std::int64_t{point.Splits}}) + MeasureLabel(plot_.Measure) +
           Format(" %.4g, стоимость на строку %.4g",
                  {FigureShown(plot_.Measure, point.At.Accuracy), point.At.Cost}) +
           (!rows                           ? ""
            : !line || plot_.LineOnTestRows ? " (на независимой выборке)"
                                            : " (на обучающей выборке)");
}

// The ref must name an existing point: Changed looks it up at once, and nothing here checks the
// index.
void TFrontPage::Select(TFrontRef ref) {
    plot_.Selected = ref;
    Changed();
}

// The text lasts until the next Changed, which writes the description or the hint over it. The
// tooltip keeps the earlier description.
void TFrontPage::Say(const QString& text) { lblFrontInfo->setText(text); }

QString TFrontPage::Hint() const {
    // The picture itself says when its points will come.
    if (plot_.Empty())
        return QString::fromUtf8(
            "Точность и стоимость деревьев: последовательность отсечения последнего построенного дерева и "
            "попытки фабрики.");
    return QString::fromUtf8(
        "Линия — деревья, которые даёт отсечение последнего построенного дерева; точки — попытки фабрики. "
        "Щелчок по точке показывает её дерево на странице «4 Дерево».");
}

void TFrontPage::Changed() {
    QString info = Hint();
    if (plot_.Selected) {
        info = Capitalised(FromUtf8(Describe(*plot_.Selected, false)));
        if (plot_.Selected->Kind == TFrontRef::TKind::Attempt) {
            // Trimming comes before the line breaks are replaced, so a final break leaves no
            // trailing separator: "A=1", "B=2" and an ending break become "A=1; B=2".
            QString params = FromCrLfText(attempts_[plot_.Selected->Index].Params).trimmed();
            info += QString::fromUtf8("\nПараметры: ") + params.replace('\n', QStringLiteral("; "));
        }
    }
    lblFrontInfo->setText(info);
    lblFrontInfo->setToolTip(info);
    btnWriteFront->setEnabled(writable_ && plot_.Selected.has_value());
    btnSaveFront->setEnabled(!plot_.Empty());
    Canvas->update();
}

void TFrontPage::SetWritable(bool writable) {
    // Sets the button directly instead of calling Changed, so a message put up by Say stays on the
    // label.
    writable_ = writable;
    btnWriteFront->setEnabled(writable_ && plot_.Selected.has_value());
}

QPoint TFrontPage::PointOnCanvas(TFrontRef ref) const {
    return plot_.Position(ref, Canvas->size(), Canvas->font()).toPoint();
}

bool TFrontPage::SavePicture(const QString& path) const {
    if (plot_.Empty()) return false;
    // The picture is laid out at the canvas's size and with its font, so the file has the same
    // arrangement as the screen.
    const QSizeF size = Canvas->size();
    return SavePictureFile(path, size, kPngScale, Canvas->logicalDpiX(), QStringLiteral("TreeFront"),
                           [this, size](QPainter& painter, const QRectF& target) {
                               // Layout stays in canvas units and the painter stretches it to the
                               // target: a 640-wide canvas on a 1280-wide target is drawn at a
                               // factor of 2, text and pen widths included.
                               painter.scale(target.width() / size.width(), target.height() / size.height());
                               plot_.Paint(painter, size, Canvas->font());
                           });
}

void TFrontPage::SaveClicked() {
    AskAndSavePicture(this, AskSaveFileName, [this](const QString& path) { return SavePicture(path); });
}

}  // namespace zelvan
