/*
 * Lays out and draws trees as points, with cost on a logarithmic horizontal axis and the chosen
 * measure's figure on the vertical one. Frame derives the axis ranges, ticks and plotting area
 * from the current points, the size and the font, and its Map turns a point into a position.
 * Painting, hit testing and Position each build their own frame, so they agree only when given the
 * same size and font. Paint draws from the back forward, and the order of its steps matters both
 * for what covers what and for the painter state one step leaves to the next.
 */
#include "app/window/FrontPlot.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvan {

const QColor TFrontPlot::kLineColour(0x2b, 0x4c, 0x9a);
const QColor TFrontPlot::kAttemptColour(0xe0, 0x8a, 0x1e);
const QColor TFrontPlot::kParetoColour(0x2e, 0xa0, 0x4a);
const QColor TFrontPlot::kSelectedColour(0xd0, 0x20, 0x20);

namespace {

// Frame reserves room with these two distances, and PaintHeader and PaintAxes place their text by
// them, so a change moves both together.
constexpr double kMargin = 10;
constexpr double kGap = 6;
// A click this close to a point picks it.
constexpr double kPickRadius = 9;
// These are radii, not diameters. They grow from mark to mark so that rings surround dots: an
// attempt of 4.5 fits inside a Pareto ring of 7.5, and that inside a selection ring of 10.
constexpr double kLineDot = 3;
constexpr double kAttemptDot = 4.5;
constexpr double kParetoRing = 7.5;
constexpr double kSelectedRing = 10;
// The cost axis spans at least this many decades (a factor of 4), so a few
// trees of nearly one cost still get ticks to read them by.
const double kMinDecades = std::log10(4.0);

QFont Bold(QFont font) {
    font.setBold(true);
    return font;
}

// Ticks at 1, 2 and 5 times the powers of ten in [lo, hi] (logarithms),
// or at every digit when that gives fewer than four.
std::vector<double> LogTicks(double lo, double hi) {
    for (const std::vector<double>& mantissas :
         {std::vector<double>{1, 2, 5}, std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}}) {
        std::vector<double> ticks;
        // Starts at the power of ten at or below lo, since some of its multiples may lie in range.
        // For lo 0.663 the loop begins at 1 and finds 5, though 1 itself is outside.
        for (double decade = std::floor(lo); decade <= std::ceil(hi); ++decade)
            for (const double m : mantissas) {
                const double value = m * std::pow(10.0, decade);
                if (std::log10(value) >= lo && std::log10(value) <= hi) ticks.push_back(value);
            }
        // A size above 3 marks the second, full set, which is returned however few ticks it gives.
        // For costs from about 4.6 to 21.7 the first set gives only 5, 10 and 20, so the full set
        // is used: 5, 6, 7, 8, 9, 10 and 20.
        if (ticks.size() >= 4 || mantissas.size() > 3) return ticks;
    }
    return {};
}

// Round steps (1, 2 or 5 times a power of ten) giving about six ticks in [lo, hi].
std::vector<double> LinearTicks(double lo, double hi, int& decimals) {
    // For a range of 0.792 to 0.908, raw is about 0.0193 and power 0.01. The first multiple not
    // below raw is 0.02, and the ticks run 0.80, 0.82 and so on to 0.90. The range must not be
    // empty, or raw would have no logarithm.
    const double raw = (hi - lo) / 6;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) {
            step = m * power;
            break;
        }
    // Just enough decimals to tell neighbouring ticks apart: a step of 0.02 gives 2, a step of 1
    // or more gives 0. The small addend keeps a step such as 0.01 from gaining a digit when its
    // logarithm comes out slightly below -2.
    decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    std::vector<double> ticks;
    for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9; v += step)
        if (v >= -1e-12 && v <= 1 + 1e-12) ticks.push_back(std::abs(v) < step * 1e-9 ? 0 : v);
    return ticks;
}

// Six significant digits without trailing zeros: 0.5 stays "0.5", while 2000000 becomes "2e+06".
QString CostText(double cost) { return QString::number(cost, 'g', 6); }

// The accuracy axis's name, and how the title begins, for each measure. The
// cost measure's figure is the cost negated, so that up is better for all.
QString AxisTitle(TMeasure measure) {
    switch (measure) {
        case TMeasure::WorstTwice:
            // Leaves the switch for the return at the end, which also serves a value that matches
            // no case. PlotTitle is built the same way.
            break;
        case TMeasure::Cost:
            return QString::fromUtf8("Цена ошибок на строку со знаком минус");
        case TMeasure::Accuracy:
            return QString::fromUtf8("Доля верных ответов");
        case TMeasure::Balanced:
            return QString::fromUtf8("Средняя доля верных по классам");
    }
    // The figure of the result's line {Правильных …}, named as the program names it.
    return QString::fromUtf8("Правильных (худший класс учтён дважды)");
}

QString PlotTitle(TMeasure measure) {
    switch (measure) {
        case TMeasure::WorstTwice:
            break;
        case TMeasure::Cost:
            return QString::fromUtf8("Цена ошибок и стоимость деревьев, ");
        case TMeasure::Accuracy:
            return QString::fromUtf8("Доля верных и стоимость деревьев, ");
        case TMeasure::Balanced:
            return QString::fromUtf8("Средняя доля верных по классам и стоимость деревьев, ");
    }
    return QString::fromUtf8("Точность и стоимость деревьев, ");
}

}  // namespace

// The index is not checked, so a ref must be dropped or replaced when the vector it points into is
// cleared or refilled.
const TPlotPoint& TFrontPlot::operator[](TFrontRef ref) const {
    return ref.Kind == TFrontRef::TKind::Line ? Line[ref.Index] : Attempts[ref.Index];
}

// The line comes first and the attempts after it, as Paint draws them. PointAt relies on this
// order to choose the topmost of overlapping points.
std::vector<TFrontRef> TFrontPlot::Refs() const {
    std::vector<TFrontRef> refs;
    for (std::size_t i = 0; i < Line.size(); ++i) refs.push_back({TFrontRef::TKind::Line, i});
    for (std::size_t i = 0; i < Attempts.size(); ++i) refs.push_back({TFrontRef::TKind::Attempt, i});
    return refs;
}

std::vector<TFrontRef> TFrontPlot::Pareto() const {
    const std::vector<TFrontRef> refs = Refs();
    std::vector<TCostAccuracy> points;
    // points is filled in the order of refs, so an index returned by ParetoFront can be used on
    // refs directly.
    for (const TFrontRef& ref : refs) points.push_back((*this)[ref].At);
    std::vector<TFrontRef> front;
    for (const std::size_t i : ParetoFront(points)) front.push_back(refs[i]);
    return front;
}

QPointF TFrontPlot::TFrame::Map(TCostAccuracy point) const {
    // A tree that costs nothing has no logarithm: it goes to the left edge.
    const double logCost = point.Cost > 0 ? std::log10(point.Cost) : LogCostMin;
    const double x = Area.left() + Area.width() * (logCost - LogCostMin) / (LogCostMax - LogCostMin);
    // Screen y grows downwards, so the height is taken off the bottom edge and a better figure
    // lies higher. Both divisions need a range wider than zero, which the minimum spans in Frame
    // provide.
    const double y =
        Area.bottom() - Area.height() * (point.Accuracy - AccuracyMin) / (AccuracyMax - AccuracyMin);
    return {x, y};
}

TFrontPlot::TFrame TFrontPlot::Frame(QSizeF size, const QFont& font) const {
    TFrame frame;
    double costLo = std::numeric_limits<double>::infinity(), costHi = 0;
    double accuracyLo = 1, accuracyHi = 0;
    for (const TFrontRef& ref : Refs()) {
        const TCostAccuracy at = (*this)[ref].At;
        if (at.Cost > 0) {
            costLo = std::min(costLo, at.Cost);
            costHi = std::max(costHi, at.Cost);
        } else {
            frame.ZeroCost = true;
        }
        accuracyLo = std::min(accuracyLo, at.Accuracy);
        accuracyHi = std::max(accuracyHi, at.Accuracy);
    }
    // With no positive cost, costLo is still infinite and costHi zero, and neither gives a usable
    // logarithm. Both become 1, which centres the scale on cost 1.
    if (costHi <= 0) costLo = costHi = 1;
    // True only when there are no points at all. A click on an empty canvas still reaches here
    // through PointAt, so the frame has to be usable then too.
    if (accuracyLo > accuracyHi) accuracyLo = 0, accuracyHi = 1;

    double lo = std::log10(costLo), hi = std::log10(costHi);
    const double decades = std::max(hi - lo, kMinDecades);
    const double middle = (lo + hi) / 2;
    // 0.56 on each side of the middle makes the scale 1.12 times the span, leaving 6% of it free
    // at either end. A single cost of 10 gets the minimum span of 0.602 decades, so the scale runs
    // from about 4.6 to 21.7.
    frame.LogCostMin = middle - decades * 0.56;
    frame.LogCostMax = middle + decades * 0.56;
    // Ticks are chosen before the scale is widened for zero cost, so none of them falls into the
    // added gap.
    frame.CostTicks = LogTicks(frame.LogCostMin, frame.LogCostMax);
    // The gap keeps the zero apart from the scale's first tick.
    if (frame.ZeroCost) frame.LogCostMin -= decades * 0.12;

    // The minimum span keeps Map from dividing by zero when all figures are equal. One tree at 0.9
    // gets an axis from 0.8884 to 0.9116, with 8% of the span free at either end.
    const double span = std::max(accuracyHi - accuracyLo, 0.02);
    const double accuracyMiddle = (accuracyLo + accuracyHi) / 2;
    frame.AccuracyMin = accuracyMiddle - span * 0.58;
    frame.AccuracyMax = accuracyMiddle + span * 0.58;
    frame.AccuracyTicks = LinearTicks(frame.AccuracyMin, frame.AccuracyMax, frame.AccuracyDecimals);

    const QFontMetricsF metrics(font);
    // The widest tick label decides where the area starts, so the ticks have to be known before
    // the left edge is.
    double tickWidth = 0;
    for (const double tick : frame.AccuracyTicks)
        tickWidth = std::max(tickWidth,
                             metrics.horizontalAdvance(QString::number(tick, 'f', frame.AccuracyDecimals)));
    const double line = metrics.lineSpacing();
    // From the left: margin, the turned axis title, a gap, the tick labels, a gap. With a 16-high
    // line and 28-wide labels the area begins at 10 + 16 + 6 + 28 + 6 = 66.
    const double left = kMargin + line + kGap + tickWidth + kGap;
    // Two text lines above are for the title and legend, and two below for the tick labels and
    // axis title. The ring radius at the top and right keeps a selection ring at the area's edge
    // clear of the text and the border.
    const double top = kMargin + 2 * line + 2 * kGap + kSelectedRing;
    const double bottom = size.height() - kMargin - 2 * line - 2 * kGap;
    const double right = size.width() - kMargin - kSelectedRing;
    // On a very small size the margins could cross; the area is then held at 1 unit wide or high
    // so that it never turns inside out.
    frame.Area = QRectF(QPointF(left, top), QPointF(std::max(right, left + 1), std::max(bottom, top + 1)));
    return frame;
}

QPointF TFrontPlot::Position(TFrontRef ref, QSizeF size, const QFont& font) const {
    return Frame(size, font).Map((*this)[ref].At);
}

std::optional<TFrontRef> TFrontPlot::PointAt(QPointF at, QSizeF size, const QFont& font) const {
    const TFrame frame = Frame(size, font);
    std::optional<TFrontRef> nearest;
    // Distances are compared squared, which saves the root: the limit is 81, and a point 3 across
    // and 4 down from the click scores 25. If no point is within the limit, the result stays
    // empty.
    double best = kPickRadius * kPickRadius;
    for (const TFrontRef& ref : Refs()) {
        const QPointF d = frame.Map((*this)[ref].At) - at;
        const double distance = QPointF::dotProduct(d, d);
        // Of points drawn on one another, the one drawn last, on top.
        if (distance <= best) {
            best = distance;
            nearest = ref;
        }
    }
    return nearest;
}

void TFrontPlot::PaintHeader(QPainter& painter, QSizeF size, const QFont& font) const {
    const QFontMetricsF metrics(font);
    const double line = metrics.lineSpacing();
    painter.setFont(Bold(font));
    painter.setPen(Qt::black);
    // Without a line only attempts can be shown, and Describe also gives the independent sample as
    // theirs.
    const QString rows =
        QString::fromUtf8(LineOnTestRows || Line.empty() ? "на независимой выборке" : "на обучающей выборке");
    painter.drawText(QRectF(kMargin, kMargin, size.width() - 2 * kMargin, line),
                     Qt::AlignLeft | Qt::AlignVCenter, PlotTitle(Measure) + rows);

    // The legend: one sample of each kind of mark, then its name.
    painter.setFont(font);
    double x = kMargin;
    const double y = kMargin + line + kGap + line / 2;
    // Writes a label at x and moves x past it, ready for the next sample. It leaves the pen black,
    // so each sample sets its own pen before drawing.
    const auto name = [&](const char* text) {
        const QString label = QString::fromUtf8(text);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x, y + metrics.ascent() / 2 - 1), label);
        x += metrics.horizontalAdvance(label) + 18;
    };
    painter.setPen(QPen(kLineColour, 1.6));
    painter.drawLine(QPointF(x, y), QPointF(x + 22, y));
    painter.setBrush(kLineColour);
    painter.drawEllipse(QPointF(x + 11, y), kLineDot, kLineDot);
    x += 28;
    name("последовательность отсечения");
    painter.setPen(QPen(kAttemptColour.darker(140), 1));
    painter.setBrush(kAttemptColour);
    painter.drawEllipse(QPointF(x + kAttemptDot, y), kAttemptDot, kAttemptDot);
    x += 2 * kAttemptDot + 6;
    name("попытки фабрики");
    painter.setPen(QPen(kParetoColour, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(x + kParetoRing, y), kParetoRing, kParetoRing);
    x += 2 * kParetoRing + 6;
    name("Парето-фронт");
    painter.setPen(QPen(kSelectedColour, 2.2));
    painter.drawEllipse(QPointF(x + kParetoRing, y), kParetoRing, kParetoRing);
    x += 2 * kParetoRing + 6;
    name("выбрано");
}

void TFrontPlot::PaintAxes(QPainter& painter, const TFrame& frame, const QFont& font) const {
    const QFontMetricsF metrics(font);
    const QRectF& area = frame.Area;
    painter.setFont(font);
    const QPen grid(QColor(0xe4, 0xe4, 0xe4), 1);
    const QPen text(QColor(0x30, 0x30, 0x30));
    std::vector<double> costTicks = frame.CostTicks;
    // Map puts the cost 0 at the left edge.
    if (frame.ZeroCost) costTicks.insert(costTicks.begin(), 0);
    for (const double tick : costTicks) {
        // Only x is used here, so the accuracy passed to Map has no effect; the loop over accuracy
        // ticks likewise uses only y, and its cost of 1 is arbitrary.
        const double x = frame.Map({tick, frame.AccuracyMin}).x();
        painter.setPen(grid);
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        painter.setPen(text);
        const QString label = CostText(tick);
        const double width = metrics.horizontalAdvance(label);
        painter.drawText(QPointF(x - width / 2, area.bottom() + kGap + metrics.ascent()), label);
    }
    for (const double tick : frame.AccuracyTicks) {
        const double y = frame.Map({1, tick}).y();
        painter.setPen(grid);
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setPen(text);
        const QString label = QString::number(tick, 'f', frame.AccuracyDecimals);
        const double width = metrics.horizontalAdvance(label);
        painter.drawText(QPointF(area.left() - kGap - width, y + metrics.ascent() / 2 - 1), label);
    }
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area);

    painter.setPen(Qt::black);
    const double line = metrics.lineSpacing();
    painter.drawText(QRectF(area.left(), area.bottom() + kGap + line + kGap, area.width(), line),
                     Qt::AlignCenter,
                     QString::fromUtf8("Средняя стоимость вычисления на строку (логарифмическая шкала)"));
    painter.save();
    painter.translate(kMargin, area.center().y());
    // After the turn, local x runs up the screen and local y to the right. A rectangle from minus
    // half the height to plus half is therefore centred on the area, and its depth of one line
    // fills the strip Frame reserved at the left.
    painter.rotate(-90);
    painter.drawText(QRectF(-area.height() / 2, 0, area.height(), line), Qt::AlignCenter, AxisTitle(Measure));
    painter.restore();
}

void TFrontPlot::Paint(QPainter& painter, QSizeF size, const QFont& font) const {
    // The matching restore is needed on both ways out: it gives the caller back its painter
    // without the hints, fonts, pens and clip set here.
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    if (Empty()) {
        PaintEmptyNote(painter, size, font);
        painter.restore();
        return;
    }
    PaintHeader(painter, size, font);
    const TFrame frame = Frame(size, font);
    PaintAxes(painter, frame, font);
    // Set after the header and axes, whose text lies outside this rectangle. It extends 12 beyond
    // the area because a selection ring on the edge reaches 10 plus half its pen.
    painter.setClipRect(
        frame.Area.adjusted(-kSelectedRing - 2, -kSelectedRing - 2, kSelectedRing + 2, kSelectedRing + 2));
    const std::vector<TFrontRef> pareto = Pareto();
    // The wide band goes underneath, the dots over it, and the rings last so that no dot covers
    // them.
    PaintParetoStairs(painter, frame, pareto);
    PaintLine(painter, frame);
    PaintAttempts(painter, frame);
    PaintRings(painter, frame, pareto);
    painter.restore();
}

void TFrontPlot::PaintEmptyNote(QPainter& painter, QSizeF size, const QFont& font) {
    painter.setFont(font);
    painter.setPen(QColor(0x60, 0x60, 0x60));
    painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter,
                     QString::fromUtf8("Точки появятся после построения дерева."));
}

void TFrontPlot::PaintParetoStairs(QPainter& painter, const TFrame& frame,
                                   const std::vector<TFrontRef>& pareto) const {
    QPainterPath stairs;
    for (std::size_t i = 0; i < pareto.size(); ++i) {
        const QPointF at = frame.Map((*this)[pareto[i]].At);
        if (i == 0) {
            stairs.moveTo(at);
        } else {
            // Goes across at the old height first, then up or down at the new cost: the earlier
            // tree's figure holds until the cost reaches the next tree. From cost 10 at 0.8 to
            // cost 20 at 0.9, the corner is at cost 20 and 0.8.
            stairs.lineTo(at.x(), stairs.currentPosition().y());
            stairs.lineTo(at);
        }
    }
    QColor band = kParetoColour;
    // The band is partly transparent, so the grid lines beneath remain visible.
    band.setAlpha(70);
    painter.setPen(QPen(band, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(stairs);
}

void TFrontPlot::PaintLine(QPainter& painter, const TFrame& frame) const {
    // front() below must not be called on an empty vector, which is the case when only attempts
    // are shown.
    if (Line.empty()) return;
    QPainterPath path(frame.Map(Line.front().At));
    for (const TPlotPoint& point : Line) path.lineTo(frame.Map(point.At));
    painter.setPen(QPen(kLineColour, 1.6));
    // drawPath also fills with the current brush. The path stays a bare line because
    // PaintParetoStairs, called just before, left the painter without a brush; a step placed
    // between them must not set one.
    painter.drawPath(path);
    painter.setBrush(kLineColour);
    // Without an outline the dots keep their exact radius; the pen would otherwise widen them.
    painter.setPen(Qt::NoPen);
    for (const TPlotPoint& point : Line) painter.drawEllipse(frame.Map(point.At), kLineDot, kLineDot);
}

void TFrontPlot::PaintAttempts(QPainter& painter, const TFrame& frame) const {
    painter.setPen(QPen(kAttemptColour.darker(140), 1));
    painter.setBrush(kAttemptColour);
    for (const TPlotPoint& point : Attempts)
        painter.drawEllipse(frame.Map(point.At), kAttemptDot, kAttemptDot);
}

void TFrontPlot::PaintRings(QPainter& painter, const TFrame& frame,
                            const std::vector<TFrontRef>& pareto) const {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kParetoColour, 2));
    for (const TFrontRef& ref : pareto)
        painter.drawEllipse(frame.Map((*this)[ref].At), kParetoRing, kParetoRing);
    // Drawn after the green rings and with a larger radius, so a selected tree on the front shows
    // both. The selection must refer to an existing point, as the lookup does not check it.
    if (Selected) {
        painter.setPen(QPen(kSelectedColour, 2.2));
        painter.drawEllipse(frame.Map((*this)[*Selected].At), kSelectedRing, kSelectedRing);
    }
}

}  // namespace zelvan
