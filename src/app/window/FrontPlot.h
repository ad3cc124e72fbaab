#pragma once

// The picture of the page "&5 Фронт": accuracy against the mean evaluation
// cost per row, on a logarithmic cost scale, for the pruning sequence of the
// last build (a line), the factory's attempts (points) and the Pareto front
// of them all. It paints on any painter, so the page, the PNG file and the
// SVG file all draw through one routine.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/ParetoFront.h"
#include "tree/TreeMeasure.h"

namespace zelvan {

// A point of the picture: a tree of the pruning sequence, or an attempt.
struct TFrontRef {
    enum class TKind { Line, Attempt };
    TKind Kind = TKind::Line;
    std::size_t Index = 0;
    bool operator==(const TFrontRef&) const = default;
};

struct TPlotPoint {
    TCostAccuracy At;
    std::int32_t Splits = 0;
};

class TFrontPlot {
public:
    // The pruning sequence, grown tree first, and the rows it was measured on.
    std::vector<TPlotPoint> Line;
    bool LineOnTestRows = true;
    // The figure of the accuracy axis, named in the title and on the axis.
    TMeasure Measure = TMeasure::WorstTwice;
    // The factory's attempts, measured on the test rows, in their order.
    std::vector<TPlotPoint> Attempts;
    std::optional<TFrontRef> Selected;

    bool Empty() const { return Line.empty() && Attempts.empty(); }
    const TPlotPoint& operator[](TFrontRef ref) const;
    // The Pareto front of the line and the attempts together, by rising cost.
    std::vector<TFrontRef> Pareto() const;

    // Draws the picture into the rectangle of `size` at the origin.
    void Paint(QPainter& painter, QSizeF size, const QFont& font) const;
    // Where a point is drawn.
    QPointF Position(TFrontRef ref, QSizeF size, const QFont& font) const;
    // The point drawn nearest to `at`, if one is within a few pixels.
    std::optional<TFrontRef> PointAt(QPointF at, QSizeF size, const QFont& font) const;

    static const QColor kLineColour;
    static const QColor kAttemptColour;
    static const QColor kParetoColour;
    static const QColor kSelectedColour;

private:
    // The plot area, the axes' ranges and ticks for a picture of one size.
    struct TFrame {
        QRectF Area;
        double LogCostMin = 0, LogCostMax = 1;
        double AccuracyMin = 0, AccuracyMax = 1;
        std::vector<double> CostTicks;
        std::vector<double> AccuracyTicks;
        int AccuracyDecimals = 2;
        // A tree that costs nothing is drawn: it stands at the left edge,
        // labelled 0, before the logarithmic scale begins.
        bool ZeroCost = false;
        QPointF Map(TCostAccuracy point) const;
    };
    TFrame Frame(QSizeF size, const QFont& font) const;
    std::vector<TFrontRef> Refs() const;
    void PaintAxes(QPainter& painter, const TFrame& frame, const QFont& font) const;
    void PaintHeader(QPainter& painter, QSizeF size, const QFont& font) const;
    // What the picture says while it has no point.
    static void PaintEmptyNote(QPainter& painter, QSizeF size, const QFont& font);
    // The Pareto front as the staircase of what the best tree up to each
    // cost reaches, under its points' rings.
    void PaintParetoStairs(QPainter& painter, const TFrame& frame,
                           const std::vector<TFrontRef>& pareto) const;
    // The pruning sequence: its line and its points.
    void PaintLine(QPainter& painter, const TFrame& frame) const;
    void PaintAttempts(QPainter& painter, const TFrame& frame) const;
    // Rings round the Pareto front's points and round the selected one.
    void PaintRings(QPainter& painter, const TFrame& frame, const std::vector<TFrontRef>& pareto) const;
};

}  // namespace zelvan
