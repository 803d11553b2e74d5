/*
 * Turns an event set into the graph's picture in two layers: the background with value lines and
 * time grid, then the events over it. The second layer first walks the events once and collects
 * marks, since a value's line needs the last point of its reference and a pause needs the stop
 * before it; the marks then go into the image pixel by pixel. Both layers take their positions
 * from one ScreenScales, so an image must be painted with the scales it was made with.
 */
#include "graph/screen_graph.h"

#include "column_spans.h"

#include <reader/value_text.h>

#include <QPainter>

#include <cmath>

namespace els::graph {

namespace {

const QRgb kDashGrey = qRgb(192, 192, 192);
const QRgb kDashWhite = qRgb(255, 255, 255);

// What an event does to the screen graph, by the first three letters of its text.
enum class ScreenKind : quint8 { Value, Start, StopOrPause, Transparent, Break };

// Any text not matched here becomes Break and cuts the lines of every reference, so a new kind of
// event that should leave the lines alone needs its own case.
ScreenKind screenKind(const QString& text) {
    const QStringView head = QStringView(text).left(3);
    if (head == u"Сох")
        return ScreenKind::Value;
    if (head == u"Зап")
        return ScreenKind::Start;
    if (head == u"Зав" || head == u"При")
        return ScreenKind::StopOrPause;
    if (text == QStringLiteral("Закрытие окна сообщений") || text.startsWith(kAcknowledgementText))
        return ScreenKind::Transparent;
    return ScreenKind::Break;
}

int roundHalfEven(double v) {
    return int(std::nearbyint(v));
}

// The horizontal grid: dashed lines pixel by pixel, and their value texts.
void paintValueGrid(QImage& image, const EventSet& set, const ScreenScales& scales,
                    const GridSettings& grid, QList<ValueLabel>& labels) {
    const int n = grid.hLin;
    if (n < 3)
        return;
    const double max = readValue(set.maxText);
    const double min = readValue(set.minText);
    const int dash = std::max(grid.hPix, 1);
    for (int i = 2; i <= n - 1; ++i) {
        // With the limits at rows 10 and 110 and n = 5, i = 2, 3, 4 give rows 35, 60 and 85.
        const int y = roundHalfEven(
            scales.maxLineY() + (i - 1) * double(scales.minLineY() - scales.maxLineY()) / (n - 1));
        if (y >= 0 && y < image.height()) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0, counter = 1; x < image.width(); ++x, ++counter) {
                if (counter > 2 * dash)
                    counter = 1;
                row[x] = counter <= dash ? kDashGrey : kDashWhite;
            }
        }
        // minText is also empty when all values are equal, and then the lines stay without texts.
        if (grid.value && !set.maxText.isEmpty() && !set.minText.isEmpty())
            labels.append({y, gridValueText(max - (i - 1) * (max - min) / (n - 1), set.maxText,
                                            set.minText)});
    }
}

// One drawing step of the events: a value's square with the line to the reference's last
// point, or a pause's outline.
struct Mark {
    enum Kind : quint8 { Value, ValueWithLine, Pause };
    qint16 x;
    qint16 y;
    qint16 x2; // the last point, or the pause's other side
    qint16 y2;
    quint8 kind;
    quint8 colour; // palette entry 0..11, 12 for the pause colour
};

// A Mark holds 16-bit coordinates; without the limit 40000 would wrap to -25536 and land on the
// other side of the picture.
qint16 clampToPicture(int v) {
    return qint16(std::clamp(v, -30000, 30000));
}

// Paints marks pixel by pixel. The value square is the outline of the 3 x 3 pixels around
// the point; lines include both ends (Bresenham); a pause is the outline of its box.
class MarkPainter {
public:
    MarkPainter(QImage& image, const std::array<QRgb, 13>& colours, int maxLineY, int minLineY,
                bool once)
        : image_(image), colours_(colours), spans_(image.width(), image.height(), once),
          maxLineY_(maxLineY), minLineY_(minLineY) {}

    void paint(const Mark& m) {
        colour_ = colours_[m.colour];
        if (m.kind == Mark::Pause) {
            const int left = std::min(m.x, m.x2);
            const int right = std::max(m.x, m.x2);
            column(left, maxLineY_, minLineY_);
            column(right, maxLineY_, minLineY_);
            // The corners already belong to the two sides. A pause has no heights of its own: y
            // and y2 are not read here.
            for (int x = left + 1; x < right; ++x) {
                pixel(x, maxLineY_);
                pixel(x, minLineY_);
            }
            return;
        }
        column(m.x - 1, m.y - 1, m.y + 1);
        pixel(m.x, m.y - 1);
        pixel(m.x, m.y + 1);
        column(m.x + 1, m.y - 1, m.y + 1);
        if (m.kind == Mark::ValueWithLine)
            line(m.x, m.y, m.x2, m.y2);
    }

private:
    void column(int x, int from, int to) {
        spans_.span(x, from, to, [this](int px, int py) {
            reinterpret_cast<QRgb*>(image_.scanLine(py))[px] = colour_;
        });
    }

    void pixel(int x, int y) { column(x, y, y); }

    void line(int x0, int y0, int x1, int y1) {
        if (x0 == x1) {
            column(x0, std::min(y0, y1), std::max(y0, y1));
            return;
        }
        const int dx = std::abs(x1 - x0);
        const int dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1;
        const int sy = y0 < y1 ? 1 : -1;
        int error = dx + dy;
        for (;;) {
            pixel(x0, y0);
            if (x0 == x1 && y0 == y1)
                return;
            // Both tests use the error from before either step, so one pass can move diagonally.
            // From (0, 0) to (3, 1) the error starts at 2 and the pixels are (0, 0), (1, 0), (2,
            // 1), (3, 1).
            const int e2 = 2 * error;
            if (e2 >= dy) {
                error += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                error += dx;
                y0 += sy;
            }
        }
    }

    QImage& image_;
    const std::array<QRgb, 13>& colours_;
    detail::ColumnSpans spans_;
    int maxLineY_;
    int minLineY_;
    QRgb colour_ = 0;
};

} // namespace

// Red sits in the lowest byte, the reverse of QRgb: 0x0000FF is red and 0xFF0000 blue.
QColor toColor(ColorValue value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// Adding 12 lifts negative remainders, so the index stays within 0..11: reference 1 gives 0, 13
// gives 0 again and 0 gives 11.
int paletteEntry(int reference) {
    return ((reference - 1) % 12 + 12) % 12;
}

QColor referenceColor(const std::array<ColorValue, 12>& palette, int reference) {
    return toColor(palette[size_t(paletteEntry(reference))]);
}

ScreenScales::ScreenScales(const EventSet& set, QSize plot, int maxLineY, int minLineY)
    : set_(&set), plot_(plot), maxLineY_(maxLineY), minLineY_(minLineY) {
    const qint64 total = set.totalSeconds();
    // One less than the width puts the last event on the last column: 101 pixels and 100 seconds
    // give x = 100. With no time between the first and last event the factor is 0 and they share
    // column 0.
    xFactor_ = total > 0 ? double(plot.width() - 1) / double(total) : 0.0;
    hasValues_ = !set.maxText.isEmpty();
    max_ = readValue(set.maxText);
    const double min = readValue(set.minText);
    if (hasValues_ && max_ != min)
        yFactor_ = double(minLineY - maxLineY) / (max_ - min);
}

int ScreenScales::x(const EventRecord& e) const {
    return roundHalfEven(double(set_->secondsFromBegin(e)) * xFactor_);
}

// Rows grow downwards, so the largest value lands on maxLineY_. With rows 10 to 110 for values 50
// to 10 the factor is 2.5 and 40 falls on row 35. Values outside the range are not clamped.
int ScreenScales::y(double value) const {
    return roundHalfEven(maxLineY_ + yFactor_ * (max_ - value));
}

ScreenGraph paintScreenGrid(const EventSet& set, const ScreenScales& scales,
                            const ScreenGraphStyle& style) {
    ScreenGraph graph;
    // A QImage with a zero side is null and cannot be painted on.
    const QSize size = scales.plotSize().expandedTo(QSize(1, 1));
    graph.plot = QImage(size, QImage::Format_RGB32);
    graph.plot.fill(style.plotBackground);
    const GridSettings& grid = style.settings.grid;
    if (grid.hVisible)
        paintValueGrid(graph.plot, set, scales, grid, graph.valueLabels);
    if (grid.vVisible) {
        QPainter painter(&graph.plot);
        painter.setFont(style.font);
        painter.setPen(Qt::black);
        TimeGridStyle inside; // texts inside the box, one-pixel lines
        inside.lines = grid.vLin;
        inside.times = grid.time;
        drawTimeGrid(painter, TimeAxis::of(set),
                     {0, 0, double(size.width()), double(size.height())}, inside);
    }
    return graph;
}

void paintScreenValues(QImage& plot, const EventSet& set, const ScreenScales& scales,
                       const ScreenGraphStyle& style, const ProgressFn& progress,
                       RepeatedPoints repeated) {
    std::vector<ScreenKind> kinds;
    kinds.reserve(size_t(set.eventTexts.size()));
    for (const EventText& t : set.eventTexts)
        kinds.push_back(screenKind(t.text));
    std::array<QRgb, 13> colours{};
    for (int i = 0; i < 12; ++i)
        colours[size_t(i)] = toColor(style.settings.colors[size_t(i)]).rgb();
    colours[12] = style.pageBackground.rgb();

    // First the marks in event order: the lines' last points and the pauses follow it.
    std::vector<Mark> marks;
    marks.reserve(size_t(set.size()));
    std::vector<QPoint> last(set.savedValueFlags.size());
    std::vector<char> hasLast(set.savedValueFlags.size(), 0);
    // -100 means no pause is open; the tests against -99 tell it from a column.
    int pauseStart = -100;
    const qsizetype n = set.size();
    int shown = -1;
    auto report = [&](qsizetype done, int from) {
        // Lets through every 16384th step, and of those only a changed percent is reported. The
        // first pass counts from 0, the second from 50.
        if (!progress || (done & 0x3fff) != 0)
            return;
        const int percent = from + int(done * 50 / std::max<qsizetype>(n, 1));
        if (percent != shown)
            progress(shown = percent);
    };
    for (qsizetype i = 0; i < n; ++i) {
        report(i, 0);
        const EventRecord& e = set.at(i);
        switch (kinds[e.eventText]) {
        case ScreenKind::Value: {
            if (!scales.hasValues() || e.reference < 0 ||
                size_t(e.reference) >= set.savedValueFlags.size())
                break;
            const auto r = size_t(e.reference);
            const int x = scales.x(e);
            const int y = scales.y(e.value);
            // Without a last point x2 and y2 carry nothing useful, and the Value kind keeps them
            // from being read.
            marks.push_back({clampToPicture(x), clampToPicture(y), clampToPicture(last[r].x()),
                             clampToPicture(last[r].y()),
                             quint8(hasLast[r] != 0 ? Mark::ValueWithLine : Mark::Value),
                             quint8(paletteEntry(e.reference))});
            last[r] = QPoint(x, y);
            hasLast[r] = 1;
            break;
        }
        case ScreenKind::Start:
            // The pause joins the list at its start event, so it covers the lines before it and
            // later ones cover it. A start with no stop before it adds nothing.
            if (pauseStart >= -99) {
                marks.push_back({clampToPicture(pauseStart), 0, clampToPicture(scales.x(e)), 0,
                                 Mark::Pause, 12});
                pauseStart = -100;
            }
            break;
        case ScreenKind::StopOrPause:
            // Of several stops in a row the first counts; a pause still open at the end gets no
            // mark.
            if (pauseStart < -99)
                pauseStart = scales.x(e);
            break;
        case ScreenKind::Transparent:
            break;
        case ScreenKind::Break:
            std::fill(hasLast.begin(), hasLast.end(), 0);
            break;
        }
    }

    // Then the pixels: each once, from the last mark back, or every mark in order.
    const bool once = repeated == RepeatedPoints::Skip;
    MarkPainter marker(plot, colours, scales.maxLineY(), scales.minLineY(), once);
    const auto count = qsizetype(marks.size());
    for (qsizetype i = 0; i < count; ++i) {
        report(i, 50);
        // When a pixel is written only once, the first mark to reach it wins, so the list runs
        // backwards to leave the latest mark on top, as painting in order does.
        marker.paint(marks[size_t(once ? count - 1 - i : i)]);
    }
    // There can be fewer marks than events, so the second pass may end short of 100.
    if (progress)
        progress(100);
}

ScreenGraph paintScreenGraph(const EventSet& set, const ScreenScales& scales,
                             const ScreenGraphStyle& style, const ProgressFn& progress,
                             RepeatedPoints repeated) {
    ScreenGraph graph = paintScreenGrid(set, scales, style);
    paintScreenValues(graph.plot, set, scales, style, progress, repeated);
    return graph;
}

} // namespace els::graph
