#pragma once

// The screen graph (`PaintGraph`): the plot picture of the loaded events with the value grid,
// the time grid, one polyline per reference with a square at each value, and the pauses;
// plus the value texts of the grid lines, which the page prints left of the plot.

#include "graph/time_grid.h"

#include <reader/event_set.h>
#include <reader/protocol_reader.h>
#include <reader/settings_file.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QSize>

#include <vector>

namespace els::graph {

QColor toColor(ColorValue value);

// The palette entry of reference `reference`, 0..11: ((N - 1) mod 12), also for N <= 0.
int paletteEntry(int reference);

// The colour of reference `reference` in a palette: entry ((N - 1) mod 12) + 1.
QColor referenceColor(const std::array<ColorValue, 12>& palette, int reference);

// x and y of the plot in pixels.
class ScreenScales {
public:
    // `maxLineY` and `minLineY` are the rows of the maximum and minimum lines.
    ScreenScales(const EventSet& set, QSize plot, int maxLineY, int minLineY);

    // Pixels from the first event, rounded halves to even; 0 without a time span.
    int x(const EventRecord& e) const;
    // The row of a value, rounded halves to even.
    int y(double value) const;
    bool hasValues() const { return hasValues_; }
    int maxLineY() const { return maxLineY_; }
    int minLineY() const { return minLineY_; }
    QSize plotSize() const { return plot_; }

private:
    const EventSet* set_;
    QSize plot_;
    int maxLineY_;
    int minLineY_;
    double xFactor_ = 0;
    double yFactor_ = -999;
    double max_ = 0;
    bool hasValues_ = false;
};

// A value text of a horizontal grid line: printed on the page, centred on plot row `y`.
struct ValueLabel {
    int y = 0;
    QString text;
};

struct ScreenGraph {
    QImage plot;
    QList<ValueLabel> valueLabels;
};

struct ScreenGraphStyle {
    ScreenSettings settings;
    QFont font;            // of the time and day texts
    QColor plotBackground; // the plot's window background
    QColor pageBackground; // the page's; pauses are outlined in it
};

// How the value marks reach the pixels. Skip paints every pixel once, from the last mark
// back, so a million events cost little more than the pixels they cover; Draw paints every
// mark in event order. Both give the same picture, pixel for pixel.
enum class RepeatedPoints { Skip, Draw };

// `PaintGraph` on a new picture of the scales' plot size: the value grid, the time grid,
// then per event a square outline of 3 x 3 pixels at each value with a line (both ends
// included) to the reference's last point, and the outline of each pause. Progress runs
// 0..100 over the values.
ScreenGraph paintScreenGraph(const EventSet& set, const ScreenScales& scales,
                             const ScreenGraphStyle& style, const ProgressFn& progress = {},
                             RepeatedPoints repeated = RepeatedPoints::Skip);

// The two halves of `PaintGraph`. The grids need fonts and take a moment: they are drawn
// where the window lives. The values take the time and draw no text, so they may be drawn
// on another thread onto the grid's picture.
ScreenGraph paintScreenGrid(const EventSet& set, const ScreenScales& scales,
                            const ScreenGraphStyle& style);
void paintScreenValues(QImage& plot, const EventSet& set, const ScreenScales& scales,
                       const ScreenGraphStyle& style, const ProgressFn& progress = {},
                       RepeatedPoints repeated = RepeatedPoints::Skip);

} // namespace els::graph
