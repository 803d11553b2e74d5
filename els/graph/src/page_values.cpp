#include "page_values.h"

#include "column_spans.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace els::graph::detail {

namespace {

// The memory of one strip's pixels (a colour and a taken bit each, and for a picture its
// colour as drawn); wider pages are painted strip by strip.
constexpr qint64 kStripBytes = 64LL * 1024 * 1024;
// Pages of this many marks are painted by several threads, up to kMaxThreads.
constexpr size_t kMarksForThreads = 100000;
constexpr int kMaxThreads = 4;
// Far beyond any page, near enough for exact sums in int.
constexpr double kFar = 1 << 24;

struct Span {
    int from;
    int to;
};

// The rows a mark's line of half-width `half` (both ends included) covers in a column: where
// its centre runs within half a pixel and `half` of the column, widened by `half`. The ends
// are put in order and the slope taken once a mark, not once a column.
class LineRows {
public:
    LineRows(const PageMark& m, int half) : x0_(m.x), y0_(m.y), x1_(m.x2), y1_(m.y2), half_(half) {
        if (x0_ == x1_)
            return;
        if (x0_ > x1_) {
            std::swap(x0_, x1_);
            std::swap(y0_, y1_);
        }
        slope_ = double(y1_ - y0_) / double(x1_ - x0_);
    }

    Span at(int c) const {
        if (x0_ == x1_)
            return {std::min(y0_, y1_) - half_, std::max(y0_, y1_) + half_};
        const double xa = std::max(double(x0_), c - half_ - 0.5);
        const double xb = std::min(double(x1_), c + half_ + 0.5);
        const double ya = y0_ + slope_ * (xa - x0_);
        const double yb = y0_ + slope_ * (xb - x0_);
        return {int(std::nearbyint(std::min(ya, yb))) - half_,
                int(std::nearbyint(std::max(ya, yb))) + half_};
    }

private:
    int x0_;
    int y0_;
    int x1_;
    int y1_;
    int half_;
    double slope_ = 0;
};

// The columns a mark covers.
Span columnsOf(const PageMark& m, int square, int halfLine, int halfPause) {
    if (m.kind == PageMark::Pause)
        return {std::min(m.x, m.x2) - halfPause, std::max(m.x, m.x2) + halfPause};
    if (m.kind == PageMark::Value)
        return {m.x - square, m.x + square};
    const int half = std::max(square, halfLine);
    return {std::min(m.x, m.x2) - half, std::max(m.x, m.x2) + half};
}

// Filled areas of one colour from columns of runs: a run that continues one of the column
// before, rows and colour alike, widens its rectangle instead of starting one.
class RectMerger {
public:
    RectMerger(std::array<QList<QRectF>, 13>& rects, double originX, double originY, double cell)
        : rects_(rects), originX_(originX), originY_(originY), cell_(cell) {}

    struct Run {
        int from;
        int to;
        quint8 colour;
        int start = 0;
    };

    // The runs of column `c`, top to bottom.
    void column(int c, std::vector<Run>& runs) {
        size_t o = 0;
        for (Run& run : runs) {
            while (o < open_.size() && open_[o].from < run.from)
                close(open_[o++], c);
            if (o < open_.size() && open_[o].from == run.from && open_[o].to == run.to &&
                open_[o].colour == run.colour)
                run.start = open_[o++].start;
            else
                run.start = c;
        }
        while (o < open_.size())
            close(open_[o++], c);
        open_.swap(runs);
        runs.clear();
    }

    void finish(int c) {
        for (const Run& run : open_)
            close(run, c);
        open_.clear();
    }

private:
    void close(const Run& run, int end) {
        rects_[run.colour].append(QRectF(originX_ + run.start * cell_, originY_ + run.from * cell_,
                                         (end - run.start) * cell_,
                                         (run.to - run.from + 1) * cell_));
    }

    std::array<QList<QRectF>, 13>& rects_;
    double originX_;
    double originY_;
    double cell_;
    std::vector<Run> open_;
};

// Rows from `y` on that hold no colour, skipped a word at a time.
int skipEmpty(const quint8* cell, int y, int height) {
    while (y + 8 <= height) {
        quint64 word = 0;
        std::memcpy(&word, cell + y, sizeof word);
        if (word != 0)
            break;
        y += 8;
    }
    while (y < height && cell[y] == 0)
        ++y;
    return y;
}

// A strip's cells (columns of `height` colours, palette entry + 1) as a picture, transparent
// where no colour is.
QImage stripImage(const std::vector<quint8>& cells, int width, int height,
                  const std::array<QRgb, 13>& rgb) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int c = 0; c < width; ++c) {
        const quint8* cell = cells.data() + size_t(c) * size_t(height);
        for (int y = skipEmpty(cell, 0, height); y < height; y = skipEmpty(cell, y + 1, height))
            reinterpret_cast<QRgb*>(image.scanLine(y))[c] = rgb[cell[y] - 1U];
    }
    return image;
}

// The same cells as runs of one colour, top to bottom, column after column.
void columnRuns(const std::vector<quint8>& cells, int width, int height,
                std::vector<RectMerger::Run>& runs, std::vector<size_t>& columnEnds) {
    runs.clear();
    columnEnds.clear();
    for (int c = 0; c < width; ++c) {
        const quint8* cell = cells.data() + size_t(c) * size_t(height);
        for (int y = skipEmpty(cell, 0, height); y < height;) {
            int to = y;
            while (to + 1 < height && cell[to + 1] == cell[y])
                ++to;
            runs.push_back({y, to, quint8(cell[y] - 1U)});
            y = skipEmpty(cell, to + 1, height);
        }
        columnEnds.push_back(runs.size());
    }
}

} // namespace

MarkGrid::MarkGrid(const QPainter& painter, QSizeF page, double penWidth, double thin) {
    const QTransform t = painter.deviceTransform();
    aligned_ = t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0;
    const QPaintEngine* engine = painter.paintEngine();
    raster_ = aligned_ && engine != nullptr && engine->type() == QPaintEngine::Raster;
    double sx = 1;
    double sy = 1;
    if (aligned_) {
        sx = t.m11();
        sy = t.m22();
        originX_ = std::floor(t.dx());
        originY_ = std::floor(t.dy());
        if (!raster_ && painter.device() != nullptr)
            cell_ = std::max(1.0, std::ceil(painter.device()->logicalDpiX() / kMaxMarkDpi));
        offsetX_ = (t.dx() - originX_) / cell_;
        offsetY_ = (t.dy() - originY_) / cell_;
    }
    scaleX_ = sx / cell_;
    scaleY_ = sy / cell_;
    width_ = int(std::clamp(std::ceil(page.width() * scaleX_ + offsetX_) + 1, 0.0, kFar));
    height_ = int(std::clamp(std::ceil(page.height() * scaleY_ + offsetY_) + 1, 0.0, kFar));
    const double pen = penWidth * scaleX_;
    square_ = std::max(1, int(std::lround(pen - 0.5)));
    halfLine_ = std::max(0, int(std::lround((pen - 1) / 2)));
    halfPause_ = std::max(0, int(std::lround((thin * scaleX_ - 1) / 2)));
}

qint32 MarkGrid::toPixel(double v) {
    if (!(v > -kFar)) // NaN too
        return qint32(-kFar);
    return qint32(std::nearbyint(std::min(v, kFar)));
}

void MarkGrid::paintStrip(const std::vector<PageMark>& marks, bool once, int s0, int sw,
                          std::vector<quint8>& cells) const {
    const int s1 = s0 + sw - 1;
    ColumnSpans spans(sw, height_, once);
    cells.assign(size_t(sw) * size_t(height_), 0);
    quint8 colour = 0;
    auto column = [&](int x, int from, int to) {
        if (x < s0 || x > s1)
            return;
        quint8* cell = cells.data() + size_t(x - s0) * size_t(height_);
        spans.span(x - s0, from, to, [cell, colour](int, int y) { cell[y] = colour + 1; });
    };
    const size_t n = marks.size();
    for (size_t i = 0; i < n; ++i) {
        const PageMark& m = marks[once ? n - 1 - i : i];
        const Span cols = columnsOf(m, square_, halfLine_, halfPause_);
        if (cols.to < s0 || cols.from > s1)
            continue;
        colour = m.colour;
        if (m.kind == PageMark::Pause) {
            const int left = std::min(m.x, m.x2);
            const int right = std::max(m.x, m.x2);
            const int h = halfPause_;
            for (int x = std::max(cols.from, s0); x <= std::min(cols.to, s1); ++x) {
                if (x <= left + h || x >= right - h) {
                    column(x, m.y - h, m.y2 + h);
                } else {
                    column(x, m.y - h, m.y + h);
                    column(x, m.y2 - h, m.y2 + h);
                }
            }
            continue;
        }
        // Column by column the square and the line, as one run where they meet (the
        // line leaves from the square's centre, so they meet in the square's columns).
        const LineRows lineRows(m, halfLine_);
        for (int x = std::max(cols.from, s0); x <= std::min(cols.to, s1); ++x) {
            const bool inSquare = x >= m.x - square_ && x <= m.x + square_;
            Span rows{m.y - square_, m.y + square_};
            if (m.kind == PageMark::ValueWithLine && x >= std::min(m.x, m.x2) - halfLine_ &&
                x <= std::max(m.x, m.x2) + halfLine_) {
                const Span line = lineRows.at(x);
                if (!inSquare || line.to < rows.from - 1 || line.from > rows.to + 1) {
                    column(x, line.from, line.to);
                } else {
                    rows = {std::min(rows.from, line.from), std::max(rows.to, line.to)};
                }
            }
            if (inSquare)
                column(x, rows.from, rows.to);
        }
    }
}

void MarkGrid::paint(QPainter& painter, const std::vector<PageMark>& marks,
                     const std::array<QColor, 13>& colours, bool once) const {
    if (marks.empty() || width_ <= 0 || height_ <= 0)
        return;
    std::array<QRgb, 13> rgb{};
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = colours[i].rgb();
    std::array<QList<QRectF>, 13> rects;
    RectMerger merger(rects, originX_, originY_, cell_);
    std::vector<RectMerger::Run> runs;

    const qint64 rows = qint64(height_) + 1;
    // Strips side by side are painted at the same time, each over all the marks.
    const int threads = marks.size() >= kMarksForThreads
                            ? std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxThreads)
                            : 1;
    const qint64 bytesAPixel = raster_ ? 6 : 2;
    const int strip = int(std::clamp<qint64>(kStripBytes / threads / (bytesAPixel * rows), 1,
                                             (width_ + threads - 1) / threads));
    painter.save();
    if (aligned_)
        painter.resetTransform();
    // Each thread also turns its strip's cells into what the painter takes: the strip's
    // picture, or the runs of each column.
    struct StripOutput {
        std::vector<quint8> cells;
        QImage image;
        std::vector<RectMerger::Run> runs;
        std::vector<size_t> columnEnds; // where each column's runs end
    };
    std::vector<StripOutput> outputs(static_cast<size_t>(threads));
    for (int b0 = 0; b0 < width_; b0 += strip * threads) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads && b0 + t * strip < width_; ++t) {
            const int s0 = b0 + t * strip;
            const int sw = std::min(strip, width_ - s0);
            auto work = [this, &marks, &outputs, &rgb, once, t, s0, sw] {
                StripOutput& out = outputs[size_t(t)];
                paintStrip(marks, once, s0, sw, out.cells);
                if (raster_)
                    out.image = stripImage(out.cells, sw, height_, rgb);
                else
                    columnRuns(out.cells, sw, height_, out.runs, out.columnEnds);
            };
            if (threads == 1)
                work();
            else
                workers.emplace_back(work);
        }
        for (std::thread& w : workers)
            w.join();
        for (int t = 0; t < threads && b0 + t * strip < width_; ++t) {
            const int s0 = b0 + t * strip;
            const int sw = std::min(strip, width_ - s0);
            const StripOutput& out = outputs[size_t(t)];
            if (raster_) {
                painter.drawImage(QPointF(originX_ + s0, originY_), out.image);
                continue;
            }
            size_t begin = 0;
            for (int c = 0; c < sw; ++c) {
                const size_t end = out.columnEnds[size_t(c)];
                runs.assign(out.runs.begin() + qsizetype(begin), out.runs.begin() + qsizetype(end));
                begin = end;
                merger.column(s0 + c, runs);
            }
            merger.finish(s0 + sw);
        }
    }
    if (!raster_) {
        // One fill a colour: a PDF viewer smooths the area's outline, not each rectangle's.
        painter.setPen(Qt::NoPen);
        for (size_t i = 0; i < rects.size(); ++i) {
            if (rects[i].isEmpty())
                continue;
            painter.setBrush(colours[i]);
            painter.drawRects(rects[i]);
        }
    }
    painter.restore();
}

} // namespace els::graph::detail
