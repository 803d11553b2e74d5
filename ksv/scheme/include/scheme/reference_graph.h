// The reference graph: the last readings of a reference's channel plotted over
// its allowed range and warning bands, with optional minimum and maximum lines
// and a time scale. Planned as plain geometry, then drawn.
#pragma once

#include <project/project_model.h>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace ksv::scheme {

// The points a graph shows: the newest min(ring size, GraphPoint), oldest first.
struct ShownPoints {
    std::vector<double> values;
    std::vector<double> times; // days since 30.12.1899
};
ShownPoints ShownGraphPoints(const ReferenceRecord& reference);

struct GraphScale {
    double bottom = 0.0; // padded
    double top = 0.0;
    double minLabel = 0.0; // unpadded
    double maxLabel = 0.0;
    bool flat() const { return top == bottom; }
};
GraphScale ComputeGraphScale(const ReferenceRecord& reference, const std::vector<double>& shown);

// Vertical pixel of a value in the graph box (half height on a flat scale).
int GraphY(const GraphScale& scale, const SchemeBox& box, double value);

// Labels of the time scale and of the minimum and maximum: "MS Sans Serif" 6.
QFont GraphLabelFont();

struct GraphBand {
    QRect rect;
    QColor colour;
};

struct TimeMark {
    int x = 0;
    int lineBottom = 0; // the dotted line runs from the box top down to here
    QString text;       // empty: the line without its time, which would cover a level label
    QPoint textAt;      // top-left of the label's text cell
    QRect textRect;     // the label's text cell
};

struct LevelLine {
    int y = 0;
    QString text;
    QPoint textAt;
    QRect textRect;
};

struct GraphPlan {
    SchemeBox box;
    GraphScale scale;
    std::vector<GraphBand> bands; // the light green background first
    std::vector<QPoint> points;   // oldest first
    std::vector<TimeMark> timeMarks;
    std::optional<LevelLine> minLine;
    std::optional<LevelLine> maxLine;
};

// The graph of a reference in box; deviceInterval is its device's polling
// interval. Measures labels with labelMetrics. The labels keep their places; a
// time that would cover the minimum's or the maximum's label is left out (its
// line stays), so no two labels overlap.
GraphPlan PlanReferenceGraph(const ReferenceRecord& reference, const SchemeBox& box,
                             int deviceInterval, const QFontMetrics& labelMetrics);

void DrawReferenceGraph(QPainter& painter, const GraphPlan& plan, const ReferenceRecord& reference);

} // namespace ksv::scheme
