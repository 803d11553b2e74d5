/*
 * Lays out and draws the time grid: dotted time lines, solid day lines and their texts. Seconds
 * from the axis begin become x by one linear scale over the box. The texts are placed first and
 * kept in a list, and drawing finds each line's text there by its day flag and line index. Both
 * steps compute the lines anew, so they must get the same axis, box, style and font metrics, or
 * the indexes no longer match.
 */
#include "graph/time_grid.h"

#include <reader/event_set.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace els::graph {

namespace {

const QColor kGridGrey(128, 128, 128);
const QColor kDayGrey(192, 192, 192);

QString timeText(const QDateTime& t, double step) {
    return t.time().toString(step < 60 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

} // namespace

TimeAxis TimeAxis::of(const EventSet& set) {
    return {set.beginStamp(), set.totalSeconds()};
}

// Takes the first step that is large enough, in seconds, then minutes, then hours. The fitting
// count limits only the steps in seconds; minutes and hours aim at 15 lines. For 3600 seconds and
// 8 fitting texts, 8 * 30 is too little, and of the minutes 15 * 5 is the first above 60, so the
// step is 300. The result is at least 1, as timeGridLines divides by it.
qint64 chooseTimeStep(qint64 totalSeconds, int fitting) {
    static constexpr qint64 kCandidates[] = {1, 2, 5, 10, 30};
    const qint64 f = std::max(fitting, 1);
    for (const qint64 c : kCandidates) {
        if (f * c > totalSeconds)
            return c;
    }
    const qint64 minutes = std::llround(double(totalSeconds) / 60.0);
    for (const qint64 c : kCandidates) {
        if (15 * c > minutes)
            return c * 60;
    }
    const qint64 hours = std::llround(double(totalSeconds) / 3600.0);
    for (const qint64 c : kCandidates) {
        if (15 * c > hours)
            return c * 3600;
    }
    return std::max<qint64>(1, std::llround(double(totalSeconds) / double(f)));
}

QList<GridLine> timeGridLines(const TimeAxis& axis, const GridBox& box, int lines, int fitting) {
    QList<GridLine> result;
    if (axis.isEmpty())
        return result;
    const double g = (box.right - box.left) / double(axis.totalSeconds);
    const double right = std::max(box.left, box.right);
    if (lines > 0) {
        if (lines < 2)
            return result;
        // The count includes the left side, which gets no entry: 5 lines over 3600 seconds give
        // 900, 1800, 2700 and 3600. A count of 1 would divide by zero here.
        const double h = double(axis.totalSeconds) / double(lines - 1);
        for (int k = 1; k <= lines - 1; ++k) {
            const QDateTime label = axis.begin.addSecs(std::llround(k * h));
            result.append({box.left + k * h * g, timeText(label, h)});
        }
        return result;
    }
    const qint64 h = chooseTimeStep(axis.totalSeconds, fitting);
    const qint64 s = axis.begin.time().msecsSinceStartOfDay() / 1000;
    // Starts at the next multiple of the step since midnight, so the texts show round times: from
    // 10:07:20 with a step of 300, s % h is 140 and the first line is 160 seconds on, at 10:10:00.
    // A begin already on a multiple gets its first line a full step later.
    for (qint64 offset = h - s % h; offset <= axis.totalSeconds + h; offset += h) {
        const double x = box.left + double(offset) * g;
        // The small allowance keeps a line that rounding puts just past the right side.
        if (x > right + 1e-9)
            break;
        result.append({x, timeText(axis.begin.addSecs(offset), double(h))});
    }
    return result;
}

QList<GridLine> dayLines(const TimeAxis& axis, const GridBox& box) {
    QList<GridLine> result;
    if (axis.isEmpty())
        return result;
    const double g = (box.right - box.left) / double(axis.totalSeconds);
    // Begins with the midnight after the first day, so a set starting exactly at midnight has no
    // line at its left side.
    for (QDate day = axis.begin.date().addDays(1);; day = day.addDays(1)) {
        const qint64 seconds = axis.begin.secsTo(QDateTime(day, QTime(0, 0)));
        if (seconds >= axis.totalSeconds)
            break;
        result.append({box.left + double(seconds) * g,
                       QStringLiteral("%1/%2").arg(day.day()).arg(day.month())});
    }
    return result;
}

namespace {

// The number of time texts that fit the box's width.
int fittingTexts(const GridBox& box, const QFontMetricsF& metrics) {
    // The spaces in the sample keep neighbouring texts apart. A narrow box can give 0, which
    // chooseTimeStep raises to 1.
    return int(std::floor(std::fabs(box.right - box.left) /
                          metrics.horizontalAdvance(QStringLiteral(" 00:00:00 "))));
}

} // namespace

QList<GridText> timeGridTexts(const TimeAxis& axis, const GridBox& box, const TimeGridStyle& style,
                              const QFontMetricsF& metrics) {
    QList<GridText> texts;
    if (axis.isEmpty())
        return texts;
    const double height = metrics.height();
    // Texts that touch read as one: outside texts keep an eighth of a line from the others.
    const double margin = height / 8;
    auto place = [&](const GridLine& line, double top, bool day, qsizetype index) {
        const double width = metrics.horizontalAdvance(line.text);
        QRectF rect(line.x - width / 2, top, width, height);
        if (style.outside) {
            // The left side is checked last, so it wins when a text is too wide for both limits.
            if (style.pageRight > 0 && rect.right() > style.pageRight)
                rect.moveRight(style.pageRight);
            if (rect.left() < box.left)
                rect.moveLeft(box.left);
            const QRectF wide = rect.adjusted(-margin, -margin, margin, margin);
            for (const QRectF& other : style.keepClear) {
                if (wide.intersects(other))
                    return;
            }
            for (const GridText& other : std::as_const(texts)) {
                if (wide.intersects(other.rect))
                    return;
            }
        }
        texts.append({rect, line.text, day, index});
    };
    const double below = std::max(height / 2, style.clearance);
    const QList<GridLine> days = dayLines(axis, box);
    // Days are placed before times, so of two outside texts that collide the time is the one
    // dropped.
    for (qsizetype i = 0; i < days.size(); ++i)
        place(days[i], style.outside ? box.top - style.clearance - height : box.top, true, i);
    if (style.times) {
        const QList<GridLine> lines =
            timeGridLines(axis, box, style.lines, fittingTexts(box, metrics));
        for (qsizetype i = 0; i < lines.size(); ++i)
            place(lines[i], style.outside ? box.bottom + below : box.bottom - height, false, i);
    }
    return texts;
}

QColor drawTimeGrid(QPainter& painter, const TimeAxis& axis, const GridBox& box,
                    const TimeGridStyle& style) {
    // Measuring with the painter's own device keeps the text boxes right at a printer's
    // resolution.
    return drawTimeGrid(
        painter, axis, box, style,
        timeGridTexts(axis, box, style, QFontMetricsF(painter.font(), painter.device())));
}

QColor drawTimeGrid(QPainter& painter, const TimeAxis& axis, const GridBox& box,
                    const TimeGridStyle& style, const QList<GridText>& texts) {
    if (axis.isEmpty())
        return painter.pen().color();
    painter.save();
    const QFontMetricsF metrics(painter.font(), painter.device());
    // Null means the text was dropped for lack of room; its line is still drawn.
    auto textOf = [&texts](bool day, qsizetype line) -> const GridText* {
        for (const GridText& t : texts) {
            if (t.day == day && t.line == line)
                return &t;
        }
        return nullptr;
    };
    // The day texts take the pen colour current after the time texts: black when some were
    // written, else the surface's own.
    QColor textColour = painter.pen().color();
    QPen dotted(kGridGrey, style.lineWidth, Qt::DotLine);
    const QList<GridLine> lines = timeGridLines(axis, box, style.lines, fittingTexts(box, metrics));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        painter.setPen(dotted);
        painter.drawLine(QPointF(lines[i].x, box.bottom), QPointF(lines[i].x, box.top));
        if (!style.times)
            continue;
        painter.setPen(Qt::black);
        textColour = Qt::black;
        if (const GridText* t = textOf(false, i))
            painter.drawText(t->rect, Qt::AlignCenter, t->text);
    }
    const QList<GridLine> days = dayLines(axis, box);
    for (qsizetype i = 0; i < days.size(); ++i) {
        painter.setPen(QPen(kDayGrey, style.lineWidth, Qt::SolidLine));
        painter.drawLine(QPointF(days[i].x, box.bottom), QPointF(days[i].x, box.top));
        painter.setPen(textColour);
        if (const GridText* t = textOf(true, i))
            painter.drawText(t->rect, Qt::AlignCenter, t->text);
    }
    // This also restores the caller's pen, so the last text colour is handed back as the result.
    painter.restore();
    return textColour;
}

} // namespace els::graph
