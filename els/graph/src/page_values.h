#pragma once

// The value lines, their squares and the pauses of a printed or copied page, painted at the
// pixels of the surface's own device (a picture's pixels; a printer's dots, at most
// kMaxMarkDpi a inch) so that a million events cost what the page's pixels cost. A picture
// takes them as pixels; a printer or a PDF as filled areas, one path a colour.

#include "graph/screen_graph.h"

#include <QColor>

#include <array>
#include <vector>

class QPainter;

namespace els::graph::detail {

inline constexpr double kMaxMarkDpi = 300.0;

// One drawing step, in the grid's pixels.
struct PageMark {
    enum Kind : quint8 { Value, ValueWithLine, Pause };
    qint32 x;
    qint32 y;
    qint32 x2; // the last point, or the pause's right side
    qint32 y2; // the last point, or the pause's bottom
    quint8 kind;
    quint8 colour; // palette entry 0..11, 12 for the pause colour
};

// Where the page's units fall on the device's pixels.
class MarkGrid {
public:
    // `penWidth` and `thin` in page units: the value pen and the pause outline.
    MarkGrid(const QPainter& painter, QSizeF page, double penWidth, double thin);

    qint32 x(double pageX) const { return toPixel(pageX * scaleX_ + offsetX_); }
    qint32 y(double pageY) const { return toPixel(pageY * scaleY_ + offsetY_); }

    // Paints the marks over the page: every mark in order, or with `once` each pixel once.
    void paint(QPainter& painter, const std::vector<PageMark>& marks,
               const std::array<QColor, 13>& colours, bool once) const;

private:
    static qint32 toPixel(double v);
    // The colours (palette entry + 1, 0 where none) of columns s0 .. s0 + sw - 1.
    void paintStrip(const std::vector<PageMark>& marks, bool once, int s0, int sw,
                    std::vector<quint8>& cells) const;

    bool aligned_ = true;
    bool raster_ = true;
    double cell_ = 1;    // device pixels a grid pixel
    double originX_ = 0; // device pixel of the grid's first column
    double originY_ = 0;
    double scaleX_ = 1; // grid pixels a page unit
    double scaleY_ = 1;
    double offsetX_ = 0;
    double offsetY_ = 0;
    int width_ = 0;
    int height_ = 0;
    int square_ = 1;    // half the side of a value's square, less its centre
    int halfLine_ = 0;  // half the width of a value line, less its centre
    int halfPause_ = 0; // the same for the pause outline
};

} // namespace els::graph::detail
