#pragma once

// `DrawGraphPage`: the printed, previewed or copied graph page on any QPainter. The page is
// laid out first (title, caption, time and value texts, the plot's box), then drawn: the
// texts, the frame, the value lines with their squares, the pauses, the time grid and the
// value grid, in the look of a printer or copy setting set.

#include "graph/page_texts.h"
#include "graph/screen_graph.h"
#include "graph/time_grid.h"

#include <reader/event_set.h>
#include <reader/settings_file.h>

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QFontMetricsF;
class QPaintDevice;
class QPainter;

namespace els::graph {

// Where a page is drawn, in the painter's units.
struct PageSurface {
    QSizeF size;        // W x H
    double pixel = 1.0; // one screen pixel (1/96 inch): pens are as wide as on screen
    // The width title and caption lines must fit: the printable width less 10 twips.
    double wrapWidth = 0;
};

// The surface of a picture of `size` pixels: one pixel a pixel, lines fit its width.
PageSurface pictureSurface(QSizeF size);
// The surface of a printable area of `size` device units at `dpi`.
PageSurface printSurface(QSizeF size, double dpi);

// A text of the page with the top-left corner of its line.
struct PlacedText {
    QPointF topLeft;
    QString text;
    QFont font;
    QColor colour;
};

// The page's regions after its texts are placed. L stays clear of every value text, those
// of the grid lines too, so none is cut at the page's left edge.
struct PageLayout {
    double plotLeft = 0;
    double right = 0;
    double plotTop = 0;
    double plotBottom = 0;
    double titleY = 0;
    double captionY = 0;
    double labelEdge = 0; // L: the right edge of the value texts
    QFont gridFont;
    QColor gridColour;
    QList<PlacedText> texts; // title, caption, begin and end times, maximum and minimum
    // The dotted lines of the value grid, and the value texts at them (right-aligned at L).
    QList<double> valueRows;
    QList<ValueLabel> valueTexts;
    // The time grid's look, with the texts its own must keep clear of, and its texts.
    TimeGridStyle timeStyle;
    QList<GridText> gridTexts;

    GridBox plotBox() const { return {plotLeft, plotTop, right, plotBottom}; }
};

// Where a placed text and the i-th value text of the grid stand.
QRectF textRect(const PlacedText& text, const QPaintDevice* device);
QRectF valueTextRect(const PageLayout& layout, qsizetype i, const QFontMetricsF& metrics);

// The font of a record as the device draws it. A record the device cannot use (no name, no
// size, a family the system does not know) gives the device's own font, in black.
FontLook usableFont(const FontLook& look);
QFont pageFont(const FontLook& look);

PageLayout layoutGraphPage(const EventSet& set, const PageSettings& page,
                           const PlaceholderValues& values, const PageSurface& surface,
                           const QPaintDevice* device);

// Draws the whole page. Without values (an empty `MaxText`) the frame, the pauses and the
// grids are still drawn. The value marks and pauses are painted at the device's pixels (a
// printer's at most 300 a inch), each pixel once unless `repeated` asks for every mark in
// order: the same page either way.
void drawGraphPage(QPainter& painter, const EventSet& set, const PageSettings& page,
                   const PlaceholderValues& values, const PageSurface& surface,
                   RepeatedPoints repeated = RepeatedPoints::Skip);

} // namespace els::graph
