#pragma once

// The time grid of a graph: vertical lines at round times with their time texts, and the
// day lines at each midnight. The lines are laid out as data first, then drawn on any
// surface (the screen plot, a printed page, a copied picture) in that surface's units.

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>

class QFontMetricsF;
class QPainter;

namespace els {
class EventSet;
}

namespace els::graph {

// The span of the events on the time axis.
struct TimeAxis {
    QDateTime begin; // `BeginStamp`
    qint64 totalSeconds = 0;

    static TimeAxis of(const EventSet& set);
    bool isEmpty() const { return !begin.isValid() || totalSeconds <= 0; }
};

// `TimeStepChoice`: a step of 1, 2, 5, 10 or 30 seconds, minutes or hours, the first that
// `fitting` texts cover the whole span with; else the span divided by `fitting`.
qint64 chooseTimeStep(qint64 totalSeconds, int fitting);

// The box the grid is drawn in, in the surface's units (y grows downwards).
struct GridBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

struct GridLine {
    double x = 0;
    QString text; // time text ("hh:mm:ss" or "hh:mm") or day text ("d/m")
};

// The vertical lines: `lines` fixed lines (the last on the right edge), or with 0 as many as
// `fitting` time texts allow, at round times from the first step after the first event.
// Only lines within the box are given.
QList<GridLine> timeGridLines(const TimeAxis& axis, const GridBox& box, int lines, int fitting);

// A solid line at every midnight within the span, with the new day as "d/m".
QList<GridLine> dayLines(const TimeAxis& axis, const GridBox& box);

struct TimeGridStyle {
    int lines = 0;        // VLin; 0 automatic
    bool times = false;   // time texts
    bool outside = false; // texts below the box (time) and above it (day), else inside
    double lineWidth = 0; // of the lines in the painter's units; 0 is one device pixel
    // Outside texts only: the room between the box and the texts (at least half a text
    // height under it), the page's right edge (0: none) and the page's texts they must keep
    // clear of. An outside text stays between the box's left and the page's right edge; one
    // that would touch a page text or an earlier grid text is left out, its line stays.
    double clearance = 0;
    double pageRight = 0;
    QList<QRectF> keepClear;
};

// A time or day text of the grid where it stands.
struct GridText {
    QRectF rect;
    QString text;
    bool day = false;
    qsizetype line = 0; // its line among the time lines or the day lines
};

// The texts of the grid measured with `metrics`: the day texts first, then the time texts.
QList<GridText> timeGridTexts(const TimeAxis& axis, const GridBox& box, const TimeGridStyle& style,
                              const QFontMetricsF& metrics);

// Draws the time grid and then the day lines with the painter's font; the painter's pen is
// as before afterwards. Nothing without data. Returns the colour texts drawn after the grid
// take: black when time texts were written, else the painter's pen colour.
QColor drawTimeGrid(QPainter& painter, const TimeAxis& axis, const GridBox& box,
                    const TimeGridStyle& style);
// The same with the texts placed already: timeGridTexts() in the painter's font on its device.
QColor drawTimeGrid(QPainter& painter, const TimeAxis& axis, const GridBox& box,
                    const TimeGridStyle& style, const QList<GridText>& texts);

} // namespace els::graph
