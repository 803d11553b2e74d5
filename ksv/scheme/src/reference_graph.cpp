/*
 * Plans and draws the small trend graph of a reference from the ring of values and times kept in
 * its record. PlanReferenceGraph picks the newest points, derives a value scale from them and the
 * limits, then places colour bands, time marks, the curve and the minimum and maximum lines, all
 * in scheme pixels. DrawReferenceGraph only paints that plan and computes no scale of its own. The
 * metrics given to the planner must be those of GraphLabelFont on the same paint device, or the
 * labels will not sit where they were planned.
 */
#include "scheme/reference_graph.h"

#include "scheme/scheme_fonts.h"

#include <runtime/alarm_message.h>

#include <QTime>

#include <algorithm>
#include <cmath>

namespace ksv::scheme {

namespace {

constexpr double kUnset = 9999.0;
const QColor kGraphGreen(128, 255, 128);
const QColor kGraphRed(255, 128, 128);
const QColor kGraphYellow(255, 255, 128);

bool IsSet(double value) {
    return value != kLowerLimitUnset && value != kUpperLimitUnset;
}

// At least 3, which also keeps the divisor points - 1 above zero in PointX and PlanTimeMarks.
int PointsSetting(const ReferenceRecord& reference) {
    return std::clamp<int>(reference.GraphPoint, 3, kGraphRingSize);
}

// Head and tail are positions from 1; anything out of range counts as an empty ring. Head 1 and
// tail 5 give 5 points, equal positions give one, and a tail before the head means the ring has
// wrapped and is full.
int RingCount(const ReferenceRecord& r) {
    if (r.GraphHead < 1 || r.GraphTail < 1 || r.GraphHead > kGraphRingSize ||
        r.GraphTail > kGraphRingSize) {
        return 0;
    }
    return r.GraphTail >= r.GraphHead ? r.GraphTail - r.GraphHead + 1 : kGraphRingSize;
}

// x of point i (from 1) of a graph showing `points` points in box.
int PointX(const SchemeBox& box, int i, int points) {
    // Width - 2 leaves a column for the dot's right side. With a width of 102 and 11 points, point
    // 2 lies at Left + 10 and point 11 at Left + 100.
    return box.Left + static_cast<int>(
                          std::floor(static_cast<double>(i - 1) * (box.Width - 2) / (points - 1)));
}

// Round half to even, as the time-scale spacing is specified.
int RoundHalfEven(double value) {
    // Relies on the default rounding mode of the floating-point environment: 2.5 gives 2 and 3.5
    // gives 4.
    return static_cast<int>(std::nearbyint(value));
}

QString TimeLabel(double dayNumber, double offsetSeconds, bool withSeconds) {
    const double fraction = dayNumber - std::floor(dayNumber);
    // The whole part of dayNumber is the day, its fraction the time: 0.75 is 18:00. Rounding comes
    // before the wrap at midnight, so 23:59:50 plus 20 seconds becomes 86410, then 10, shown as
    // 00:00:10.
    double seconds = std::fmod(std::round(fraction * 86400.0 + offsetSeconds), 86400.0);
    if (seconds < 0) {
        seconds += 86400.0;
    }
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(seconds));
    return time.toString(withSeconds ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm"));
}

// The order of the list matters, since bands are painted one over the other: green everywhere, red
// beyond Value1 and Value2, then yellow over part of the red. A flat scale stops early because the
// heights below divide by its span.
std::vector<GraphBand> PlanBands(const ReferenceRecord& r, const GraphScale& scale,
                                 const SchemeBox& box) {
    const QRect whole(box.Left, box.Top, box.Width, box.Height);
    std::vector<GraphBand> bands{{whole, kGraphGreen}};
    if (!r.Diapason1 || scale.flat()) {
        return bands;
    }
    const int bottom = box.Top + box.Height;
    const auto band = [&](int y0, int y1, const QColor& colour) {
        // A QRect made from two corners includes both, hence the - 1: edges 10 and 30 cover rows
        // 10 to 29. Equal edges give an empty band, which is dropped.
        const QRect rect = QRect(QPoint(box.Left, std::min(y0, y1)),
                                 QPoint(box.Left + box.Width - 1, std::max(y0, y1) - 1))
                               .intersected(whole);
        if (!rect.isEmpty()) {
            bands.push_back({rect, colour});
        }
    };
    if (r.Value2 != kUpperLimitUnset) {
        band(box.Top, GraphY(scale, box, r.Value2), kGraphRed);
    }
    if (r.Value1 != kLowerLimitUnset) {
        band(GraphY(scale, box, r.Value1), bottom, kGraphRed);
    }
    // On a scale of 0 to 100 in a box 200 high, Value1 = 20 and Value3 = 10 put yellow on rows 160
    // to 179 from the box top; the red painted earlier stays visible below it.
    if (r.Diapason3 && IsSet(r.Value3)) {
        const int y1 = GraphY(scale, box, r.Value1);
        const double height = box.Height * (r.Value1 - r.Value3) / (scale.top - scale.bottom);
        band(y1, y1 + static_cast<int>(std::lround(height)), kGraphYellow);
    }
    if (r.Diapason3 && IsSet(r.Value4)) {
        band(GraphY(scale, box, r.Value4), GraphY(scale, box, r.Value2), kGraphYellow);
    }
    return bands;
}

QRect LabelRect(QPoint at, const QString& text, const QFontMetrics& metrics) {
    return {at, QSize(metrics.horizontalAdvance(text), metrics.height())};
}

std::vector<TimeMark> PlanTimeMarks(const ReferenceRecord& r, const ShownPoints& shown,
                                    const SchemeBox& box, int deviceInterval,
                                    const QFontMetrics& metrics) {
    std::vector<TimeMark> marks;
    const int n = static_cast<int>(shown.values.size());
    if (!r.DrawTimeGrid || n == 0) {
        return marks;
    }
    const int points = PointsSetting(r);
    double step = deviceInterval;
    if (deviceInterval < 1) {
        step = std::fabs(shown.times.back() - shown.times.front()) * 86400.0 / n;
    }
    // Measured with seconds and a blank on each side even when the labels turn out as hh:mm, so
    // neighbours keep a gap.
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral(" 00:00:00 "));
    const double pitch = static_cast<double>(box.Width) / (points - 1);
    if (pitch <= 0.0) {
        return marks;
    }
    // Every k-th point gets a mark, starting at h. A label 50 wide at a pitch of 10 gives k = 5
    // and h = 3; with 20 points the marks fall on 3, 8, 13 and 18, as far from the right end as
    // from the left.
    const int k = std::max(1, static_cast<int>(std::ceil(labelWidth / pitch)));
    int h = RoundHalfEven(k / 2.0 + 0.5);
    if (h == 1) {
        h = 2;
    }
    // Seconds are dropped once marks are a minute or more apart: k = 5 with an interval of 10
    // keeps them, with 12 it does not. The product is widened so that a long interval cannot
    // overflow.
    const bool withSeconds = !(static_cast<long long>(k) * deviceInterval > 59);
    const int zeroHeight = metrics.height();
    for (int i = 1; i <= points; ++i) {
        if (i < h || i > points - h + 1 || (i - h) % k != 0) {
            continue;
        }
        TimeMark mark;
        mark.x = PointX(box, i, points);
        mark.lineBottom = box.Top + box.Height - zeroHeight;
        // Times are counted on from the oldest shown point, so marks also appear to the right of
        // the curve where no value has been recorded yet.
        mark.text = TimeLabel(shown.times.front(), step * (i - 1), withSeconds);
        mark.textAt = QPoint(mark.x - metrics.horizontalAdvance(mark.text) / 2,
                             box.Top + box.Height - metrics.height());
        mark.textRect = LabelRect(mark.textAt, mark.text, metrics);
        marks.push_back(mark);
    }
    return marks;
}

} // namespace

ShownPoints ShownGraphPoints(const ReferenceRecord& r) {
    ShownPoints shown;
    const int n = std::min(RingCount(r), PointsSetting(r));
    // The n newest points end at the tail. Tail 2 with n = 5 gives -2, which wraps to
    // kGraphRingSize - 2, and the loop then reads up to kGraphRingSize and goes on with 1 and 2.
    int index = r.GraphTail - n + 1;
    if (index < 1) {
        index += kGraphRingSize;
    }
    for (int i = 0; i < n; ++i) {
        shown.values.push_back(r.GraphValues[static_cast<std::size_t>(index)]);
        shown.times.push_back(r.GraphTimes[static_cast<std::size_t>(index)]);
        index = index >= kGraphRingSize ? 1 : index + 1;
    }
    return shown;
}

GraphScale ComputeGraphScale(const ReferenceRecord& r, const std::vector<double>& shown) {
    double bottom = 0.0;
    double top = 0.0;
    if (r.Diapason1) {
        bottom = r.Value1;
        top = r.Value2;
        if (r.Diapason3 && IsSet(r.Value3)) {
            bottom = r.Value3;
        }
        if (r.Diapason3 && IsSet(r.Value4)) {
            top = r.Value4;
        }
        // Values outside the limits widen the scale so the curve stays inside; an end that is
        // still kUnset takes the first value instead.
        for (double v : shown) {
            if (bottom == kUnset || bottom > v) {
                bottom = v;
            }
            if (top == kUnset || top < v) {
                top = v;
            }
        }
    } else if (!shown.empty()) {
        bottom = top = shown.front();
        for (double v : shown) {
            bottom = std::min(bottom, v);
            top = std::max(top, v);
        }
    }
    GraphScale scale;
    scale.minLabel = bottom;
    scale.maxLabel = top;
    if (bottom != kUnset && top != kUnset) {
        // The labels keep the true ends; only the drawing scale gets a margin. The bottom margin
        // uses the already raised top: 0 to 80 becomes -11.25 to 90, so swapping these two lines
        // moves the curve.
        top = top + (top - bottom) / 8.0;
        bottom = bottom - (top - bottom) / 8.0;
    }
    scale.bottom = bottom;
    scale.top = top;
    return scale;
}

int GraphY(const GraphScale& scale, const SchemeBox& box, double value) {
    if (scale.flat()) {
        return box.Top + box.Height / 2;
    }
    const double y = box.Top + box.Height * (scale.top - value) / (scale.top - scale.bottom);
    // Clamped first because converting a double beyond the range of int is undefined. Results may
    // still lie outside the box; PlanBands cuts its bands to it.
    return static_cast<int>(std::floor(std::clamp(y, -1.0e6, 1.0e6) + 0.5));
}

QFont GraphLabelFont() {
    QFont font(QString::fromLatin1(kSchemeFontName));
    font.setPointSizeF(6.0);
    font.setBold(false);
    font.setUnderline(false);
    return font;
}

GraphPlan PlanReferenceGraph(const ReferenceRecord& r, const SchemeBox& box, int deviceInterval,
                             const QFontMetrics& metrics) {
    GraphPlan plan;
    plan.box = box;
    const ShownPoints shown = ShownGraphPoints(r);
    plan.scale = ComputeGraphScale(r, shown.values);
    plan.bands = PlanBands(r, plan.scale, box);
    plan.timeMarks = PlanTimeMarks(r, shown, box, deviceInterval, metrics);
    const int points = PointsSetting(r);
    // Points are spaced by the setting, not by how many exist, so a graph with few values fills
    // from the left.
    for (std::size_t i = 0; i < shown.values.size(); ++i) {
        plan.points.emplace_back(PointX(box, static_cast<int>(i) + 1, points),
                                 GraphY(plan.scale, box, shown.values[i]));
    }
    if (plan.scale.minLabel != kUnset && plan.scale.maxLabel != kUnset) {
        if (r.MinVisible) {
            LevelLine line;
            line.y = GraphY(plan.scale, box, plan.scale.minLabel);
            line.text = runtime::FormatMessageNumber(plan.scale.minLabel);
            // The minimum's text stands above its line at the left, the maximum's below its line
            // at the right, so both point into the graph.
            line.textAt = QPoint(box.Left + 1, line.y - metrics.height());
            line.textRect = LabelRect(line.textAt, line.text, metrics);
            plan.minLine = line;
        }
        if (r.MaxVisible) {
            LevelLine line;
            line.y = GraphY(plan.scale, box, plan.scale.maxLabel);
            line.text = runtime::FormatMessageNumber(plan.scale.maxLabel);
            line.textAt =
                QPoint(box.Left + box.Width - 1 - metrics.horizontalAdvance(line.text), line.y);
            line.textRect = LabelRect(line.textAt, line.text, metrics);
            plan.maxLine = line;
        }
    }
    // The minimum and maximum are what the graph is read by: a time on one of them, or so
    // close that the two read as one, goes.
    constexpr int kLabelGap = 2;
    for (TimeMark& mark : plan.timeMarks) {
        for (const std::optional<LevelLine>* level : {&plan.minLine, &plan.maxLine}) {
            if (level->has_value() && mark.textRect.intersects((*level)->textRect.adjusted(
                                          -kLabelGap, 0, kLabelGap, 0))) {
                // Only the label goes; the dotted time line is still drawn.
                mark.text.clear();
                mark.textRect = QRect();
            }
        }
    }
    return plan;
}

void DrawReferenceGraph(QPainter& painter, const GraphPlan& plan, const ReferenceRecord& r) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const GraphBand& band : plan.bands) {
        painter.fillRect(band.rect, band.colour);
    }
    const QFont labelFont = GraphLabelFont();
    const QFontMetrics metrics(labelFont, painter.device());
    painter.setFont(labelFont);
    const QColor valueColour = ToQColor(r.ValColor);
    for (const TimeMark& mark : plan.timeMarks) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawLine(mark.x, plan.box.Top, mark.x, mark.lineBottom);
        if (!mark.text.isEmpty()) {
            painter.setPen(valueColour);
            // drawText takes the baseline, while the plan stores the top of the text cell.
            painter.drawText(mark.textAt + QPoint(0, metrics.ascent()), mark.text);
        }
    }

    const QColor pointColour = ToQColor(r.GraphColor);
    painter.setPen(QPen(pointColour, 1));
    for (std::size_t i = 0; i < plan.points.size(); ++i) {
        const QPoint p = plan.points[i];
        // Later points get a full 3 x 3 dot. The first has no left column, since it lies on the
        // box's left edge and the dot would spill out.
        if (i > 0) {
            painter.drawLine(plan.points[i - 1], p);
            painter.drawPoint(p + QPoint(-1, 0));
            painter.drawPoint(p + QPoint(-1, -1));
            painter.drawPoint(p + QPoint(-1, 1));
        }
        for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1),
                               QPoint(1, -1), QPoint(1, 1)}) {
            painter.drawPoint(p + d);
        }
    }

    const int right = plan.box.Left + plan.box.Width - 1;
    for (const std::optional<LevelLine>* line : {&plan.minLine, &plan.maxLine}) {
        if (!line->has_value()) {
            continue;
        }
        painter.setPen(QPen(valueColour, 1, Qt::DotLine));
        painter.drawLine(plan.box.Left, (*line)->y, right, (*line)->y);
        painter.setPen(valueColour);
        painter.drawText((*line)->textAt + QPoint(0, metrics.ascent()), (*line)->text);
    }
    painter.restore();
}

} // namespace ksv::scheme
