/*
 * Lays out a graph page and then draws it, so that every text is measured before a line is
 * painted. The layout takes room from the page's edges inwards: title from the top, caption from
 * the bottom, then the first and last times, and last the value texts on the left, which fix the
 * plot's left edge. Drawing repeats the layout on the painter's own device and uses its finished
 * positions, so both work with the same font metrics. The events are turned into marks in one
 * ordered pass over the set and painted together, after which the time grid and the value grid go
 * over them.
 */
#include "graph/page_drawing.h"

#include "page_values.h"

#include "graph/screen_graph.h"
#include "graph/time_grid.h"

#include <reader/value_text.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace els::graph {

namespace {

const QColor kGrey(128, 128, 128);
// Ten twips are 10 * 96 / 1440 = 0.67 pixels on a 96 dpi picture and 10 * 600 / 1440 = 4.17 units
// on a 600 dpi printer.
constexpr double kTwipsPerInch = 1440.0;
constexpr double kScreenDpi = 96.0;

// The size of the device's own font: what a printer starts with.
constexpr float kDeviceFontSize = 10.0F;

double widthOf(const QFontMetricsF& m, const QString& text) {
    return m.horizontalAdvance(text);
}

// A time and date text split at its space; an empty part counts as " ".
std::pair<QString, QString> partsOf(const QString& stamp) {
    const qsizetype space = stamp.indexOf(QLatin1Char(' '));
    // Without a space the whole text is the first part and the second is empty; the caller tells
    // this case by looking for the space itself.
    if (space < 0)
        return {stamp, QString()};
    auto part = [](QString p) { return p.isEmpty() ? QStringLiteral(" ") : p; };
    return {part(stamp.left(space)), part(stamp.mid(space + 1))};
}

} // namespace

QRectF textRect(const PlacedText& text, const QPaintDevice* device) {
    const QFontMetricsF m(text.font, device);
    return {text.topLeft, QSizeF(m.horizontalAdvance(text.text), m.height())};
}

// `i` indexes valueTexts and valueRows alike, so the two must stay in step. valueTexts is empty
// when the grid shows no values: loops over these rectangles must be bounded by its size, not by
// that of valueRows.
QRectF valueTextRect(const PageLayout& layout, qsizetype i, const QFontMetricsF& metrics) {
    const QString& text = layout.valueTexts[i].text;
    const double width = metrics.horizontalAdvance(text);
    return {layout.labelEdge - width, layout.valueRows[i] - metrics.height() / 2, width,
            metrics.height()};
}

PageSurface pictureSurface(QSizeF size) {
    return {size, 1.0, size.width() - 10.0 * kScreenDpi / kTwipsPerInch};
}

// A printer of 600 dpi gives a pixel of 6.25 units, which keeps a one-pixel pen as thick on paper
// as on a 96 dpi screen.
PageSurface printSurface(QSizeF size, double dpi) {
    return {size, dpi / kScreenDpi, size.width() - 10.0 * dpi / kTwipsPerInch};
}

FontLook usableFont(const FontLook& look) {
    // A family the system lacks still counts as known when Qt has substitutes registered for it.
    const bool known = !look.name.isEmpty() && (QFontDatabase::hasFamily(look.name) ||
                                                !QFont::substitutes(look.name).isEmpty());
    if (known && look.size > 0)
        return look;
    // Only name and size are set: colour and style keep the defaults of FontLook, so nothing of
    // the refused record is mixed in.
    FontLook own;
    own.name = QGuiApplication::font().family();
    own.size = kDeviceFontSize;
    return own;
}

QFont pageFont(const FontLook& look) {
    const FontLook f = usableFont(look);
    QFont font(f.name);
    font.setPointSizeF(double(f.size));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikethrough);
    return font;
}

// The order of steps matters: titleY and captionY are running edges that each block moves towards
// the middle, and the rows of the value grid can be computed only when plotTop and plotBottom are
// final.
PageLayout layoutGraphPage(const EventSet& set, const PageSettings& page,
                           const PlaceholderValues& values, const PageSurface& surface,
                           const QPaintDevice* device) {
    const double w = surface.size.width();
    const double h = surface.size.height();
    PageLayout l;
    l.plotLeft = 0;
    l.right = w;
    l.plotTop = 0.1 * h;
    l.plotBottom = 0.9 * h;
    l.titleY = 0.05 * h;
    l.captionY = 0.95 * h;
    // Placeholders are expanded before wrapping, so the lines are broken by the length of the real
    // dates and times.
    auto lines = [&](const TextBlockSpec& block, const QFontMetricsF& m) {
        return wrapText(expandPlaceholders(block.text, values), surface.wrapWidth,
                        [&m](const QString& s) { return m.horizontalAdvance(s); });
    };

    double titleGap = 0; // the blank room under the title's last line
    if (page.title.visible) {
        const QFont font = pageFont(page.title.font);
        const QColor colour = toColor(usableFont(page.title.font).color);
        const QFontMetricsF m(font, device);
        QStringList titleLines = lines(page.title, m);
        titleGap = m.height();
        if (titleLines.isEmpty()) {
            l.titleY += m.height();
        } else {
            // The blank line adds one line height under the title: two lines of text move titleY
            // down by three heights. It is trimmed to an empty text when placed, but its room
            // stays.
            titleLines.append(QStringLiteral(" "));
            for (const QString& line : std::as_const(titleLines)) {
                const QString text = trimSpaces(line);
                const double tw = widthOf(m, text);
                const double x = page.title.alignment == kAlignLeft    ? l.plotLeft
                                 : page.title.alignment == kAlignRight ? l.right - tw
                                                                       : (l.right - tw) / 2;
                l.texts.append({{x, l.titleY}, text, font, colour});
                l.titleY += m.height();
            }
        }
        // A visible title replaces the default top at a tenth of the height, even when its text is
        // empty.
        l.plotTop = l.titleY;
    }

    if (page.caption.visible) {
        const QFont font = pageFont(page.caption.font);
        const QColor colour = toColor(usableFont(page.caption.font).color);
        const QFontMetricsF m(font, device);
        const double sp = widthOf(m, QStringLiteral(" "));
        QStringList captionLines = lines(page.caption, m);
        if (captionLines.isEmpty()) {
            l.captionY -= m.height();
        } else {
            captionLines.prepend(QStringLiteral(" "));
            // The caption grows upwards from captionY, so its last line is placed first and
            // captionY ends at the top of the blank line put before the text.
            for (qsizetype i = captionLines.size() - 1; i >= 0; --i) {
                const QString text = trimSpaces(captionLines[i]);
                const double tw = widthOf(m, text);
                // Unlike the title, a right-aligned caption stays one space away from the right
                // edge.
                const double x = page.caption.alignment == kAlignLeft    ? l.plotLeft
                                 : page.caption.alignment == kAlignRight ? l.right - sp - tw
                                                                         : (l.right - tw) / 2;
                l.texts.append({{x, l.captionY - m.height()}, text, font, colour});
                l.captionY -= m.height();
            }
        }
        l.plotBottom = l.captionY;
    }

    // The grid font: value texts left of the plot, the first and last times below it.
    l.gridFont = pageFont(page.font);
    l.gridColour = toColor(usableFont(page.font).color);
    const QFontMetricsF m(l.gridFont, device);
    const double sp = widthOf(m, QStringLiteral(" "));
    const double eight = m.height();
    auto place = [&](double x, double top, const QString& text) {
        l.texts.append({{x, top}, text, l.gridFont, l.gridColour});
    };
    // `edge` collects the right edge of the value texts as a running maximum; it becomes labelEdge
    // only after the grid's own value texts are measured.
    double edge = 0;
    if (!set.maxText.isEmpty() && !set.minText.isEmpty())
        edge = std::max(widthOf(m, set.maxText), widthOf(m, set.minText));
    const QString begin = set.hasData() ? set.beginTimeText() : QString();
    const QString end = set.hasData() ? set.endTimeText() : QString();
    const bool twoParts = begin.contains(QLatin1Char(' '));
    const auto [beginTime, beginDate] = partsOf(begin);
    const auto [endTime, endDate] = partsOf(end);
    if (twoParts) {
        // The begin texts are centred on `edge`, so half their width must fit to its left. A text
        // 60 wide with a space of 4 needs an edge of 32 and then starts at 2.
        edge = std::max({edge, (sp + widthOf(m, beginTime)) / 2, (sp + widthOf(m, beginDate)) / 2});
    } else if (!begin.isEmpty()) {
        edge = std::max(edge, (sp + widthOf(m, begin)) / 2);
    }

    if (!begin.isEmpty()) {
        if (twoParts) {
            const double c = std::max(widthOf(m, endTime), widthOf(m, endDate));
            auto centred = [&](double x, double top, const QString& text) {
                place(x - widthOf(m, text) / 2, top, text);
            };
            // The times go at captionY and the dates one line above them. With captionY 500 and a
            // text height of 10, times start at 500, dates at 490, and the plot ends at 475.
            centred(edge, l.captionY, beginTime);
            centred(l.right - c / 2, l.captionY, endTime);
            l.captionY -= eight;
            centred(edge, l.captionY, beginDate);
            centred(l.right - c / 2, l.captionY, endDate);
            l.captionY -= 1.5 * eight;
            l.plotBottom = l.captionY;
            // The right edge moves in by half the wider end text, so the end texts, already
            // placed, are centred under the plot's new right edge.
            l.right -= c / 2;
        } else {
            place(edge - widthOf(m, begin) / 2, l.captionY - eight, begin);
            place(l.right - widthOf(m, end), l.captionY - eight, end);
            // With captionY 500 and a text height of 10 the text starts at 490 and the plot ends
            // at 486.
            l.captionY = l.captionY - 1.5 * eight + 1;
            l.plotBottom = l.captionY;
            l.right -= widthOf(m, end) / 2;
        }
    }

    // The day texts stand above the plot and the time texts under it, clear of the squares
    // that stick out of the plot and of the title and dates: the plot gives them room.
    const double penWidth = double(page.pix) * surface.pixel;
    const double clearance = std::max(eight / 4, 1.5 * penWidth);
    if (page.grid.vVisible && set.hasData()) {
        // The title's blank last line may hold the day texts, so the room needed is counted from
        // the end of its last written line. If the title block ends at 100 with a gap of 20, a
        // text height of 16 and a clearance of 4 need 80 + 16 + 8 = 104, and the plot starts 4
        // lower.
        const double textAbove = page.title.visible ? l.plotTop - titleGap : 0.0;
        const double needTop = textAbove + eight + 2 * clearance;
        // titleY moves along with plotTop because the left axis is drawn from titleY.
        if (needTop > l.plotTop)
            l.plotTop = l.titleY = needTop;
        if (page.grid.time && !begin.isEmpty())
            l.plotBottom = l.captionY = l.captionY - 2 * clearance;
    }

    // `DrawValueGrid`'s rows and texts: the texts are known before the plot's box is.
    const int n = page.grid.hLin;
    const bool valueTexts =
        page.grid.hVisible && page.grid.value && !set.maxText.isEmpty() && !set.minText.isEmpty();
    const double max = readValue(set.maxText);
    const double min = readValue(set.minText);
    QStringList gridTexts;
    for (int i = 1; valueTexts && i <= n - 2; ++i) {
        gridTexts.append(gridValueText(max - i * (max - min) / (n - 1), set.maxText, set.minText));
        edge = std::max(edge, widthOf(m, gridTexts.back()));
    }

    // Measured again because the first check needs both limits, while here a single one is placed
    // too.
    edge = std::max({edge, widthOf(m, set.maxText), widthOf(m, set.minText)});
    l.labelEdge = edge;
    l.plotLeft = edge + sp;
    // Texts from this index on are the limits, the only placed texts the grid's value texts are
    // tested against below.
    const qsizetype limits = l.texts.size();
    if (!set.maxText.isEmpty())
        place(edge - widthOf(m, set.maxText), l.plotTop - eight / 2, set.maxText);
    if (!set.minText.isEmpty())
        place(edge - widthOf(m, set.minText), l.plotBottom - eight / 2, set.minText);
    // On a low plot the value texts would crowd: one that would touch the limits or the
    // text above it is left out (empty), its line stays.
    QList<QRectF> taken;
    for (qsizetype i = limits; i < l.texts.size(); ++i)
        taken.append(textRect(l.texts[i], device));
    const double margin = eight / 8;
    for (int i = 1; page.grid.hVisible && i <= n - 2; ++i) {
        const double y = l.plotTop + (l.plotBottom - l.plotTop) / (n - 1) * i;
        l.valueRows.append(y);
        if (!valueTexts)
            continue;
        // The text is appended before its rectangle is asked for, since valueTextRect() reads it
        // from the layout. A text that does not fit is emptied rather than removed, so that the
        // indexes still match valueRows.
        l.valueTexts.append({int(std::lround(y)), gridTexts[i - 1]});
        const QRectF rect = valueTextRect(l, i - 1, m).adjusted(-margin, -margin, margin, margin);
        if (std::any_of(taken.begin(), taken.end(),
                        [&rect](const QRectF& r) { return r.intersects(rect); }))
            l.valueTexts.back().text.clear();
        else
            taken.append(valueTextRect(l, i - 1, m));
    }

    // Where the time grid's texts go, clear of every text placed so far.
    l.timeStyle = {page.grid.vLin, page.grid.time, true, surface.pixel, clearance, w, {}};
    for (const PlacedText& t : std::as_const(l.texts)) {
        // Blank lines are skipped: the title's last one would otherwise bar the day texts from the
        // room meant for them.
        if (!trimSpaces(t.text).isEmpty())
            l.timeStyle.keepClear.append(textRect(t, device));
    }
    for (qsizetype i = 0; i < l.valueTexts.size(); ++i) {
        if (!l.valueTexts[i].text.isEmpty())
            l.timeStyle.keepClear.append(valueTextRect(l, i, m));
    }
    if (page.grid.vVisible)
        l.gridTexts = timeGridTexts(TimeAxis::of(set), l.plotBox(), l.timeStyle, m);
    return l;
}

void drawGraphPage(QPainter& painter, const EventSet& set, const PageSettings& page,
                   const PlaceholderValues& values, const PageSurface& surface,
                   RepeatedPoints repeated) {
    const PageLayout l = layoutGraphPage(set, page, values, surface, painter.device());
    painter.save();
    for (const PlacedText& t : l.texts) {
        painter.setFont(t.font);
        painter.setPen(t.colour);
        const QFontMetricsF m(t.font, painter.device());
        // drawText() takes the baseline, while the layout keeps the top of the line, hence the
        // ascent.
        painter.drawText(QPointF(t.topLeft.x(), t.topLeft.y() + m.ascent()), t.text);
    }

    // The frame: the left axis from the title to the caption, the time axis, and in grey the
    // top and right of the plot.
    const double thin = surface.pixel;
    painter.setPen(QPen(Qt::black, thin));
    painter.drawLine(QPointF(l.plotLeft, l.titleY), QPointF(l.plotLeft, l.captionY));
    painter.drawLine(QPointF(l.plotLeft, l.plotBottom), QPointF(l.right, l.plotBottom));
    painter.setPen(QPen(kGrey, thin));
    painter.drawLine(QPointF(l.plotLeft, l.plotTop), QPointF(l.right, l.plotTop));
    painter.drawLine(QPointF(l.right, l.plotTop), QPointF(l.right, l.plotBottom));

    // The events: a square at each value with a line to the reference's last point; the
    // pauses outlined in grey; any other event but the closing of the message window breaks
    // every line. They are collected in order, then painted at the device's pixels.
    const qint64 total = set.totalSeconds();
    // A span of 3600 s over 720 units gives 0.2 units a second, so an event at 900 s stands 180
    // from the left axis. Without a span every event falls on the axis.
    const double f = total > 0 ? (l.right - l.plotLeft) / double(total) : 0.0;
    const bool hasValues = !set.maxText.isEmpty();
    const double max = readValue(set.maxText);
    const double min = readValue(set.minText);
    // When maximum and minimum are equal the factor only avoids a division by zero: a value equal
    // to the maximum is multiplied by a zero difference and lands on plotTop.
    const double e = hasValues && max != min ? (l.plotBottom - l.plotTop) / (max - min) : -999.0;
    const double penWidth = double(page.pix) * surface.pixel;
    const detail::MarkGrid grid(painter, surface.size, penWidth, thin);
    std::vector<detail::PageMark> marks;
    // An event adds at most one mark, so this room is enough.
    marks.reserve(size_t(set.size()));
    const size_t references = set.savedValueFlags.size();
    // The last point of each reference, indexed by its number; it counts only while hasLast is
    // set, and breaking the lines just clears the flags.
    std::vector<QPoint> last(references);
    std::vector<char> hasLast(references, 0);
    double pauseStart = -100;
    bool pausePending = false;
    const qint32 top = grid.y(l.plotTop);
    const qint32 bottom = grid.y(l.plotBottom);
    for (const EventRecord& event : set.events) {
        const double x = f * double(set.secondsFromBegin(event));
        switch (set.kind(event)) {
        case EventKind::ProcessStarted:
            // A pause becomes a mark only when a start ends it, since its right side is not known
            // earlier.
            if (pausePending) {
                marks.push_back({grid.x(pauseStart + l.plotLeft), top, grid.x(x + l.plotLeft),
                                 bottom, detail::PageMark::Pause, 12});
                pausePending = false;
            }
            std::fill(hasLast.begin(), hasLast.end(), 0);
            break;
        case EventKind::ProcessStopped:
        case EventKind::ProcessPaused:
            // The first stop or pause sets the beginning: stopped at 100 s, paused at 120 s and
            // started at 200 s gives one pause from 100 to 200.
            if (!pausePending) {
                pauseStart = x;
                pausePending = true;
            }
            std::fill(hasLast.begin(), hasLast.end(), 0);
            break;
        // An acknowledgement leaves the lines unbroken as well.
        case EventKind::MessagesClosed:
        case EventKind::Acknowledged:
            break;
        case EventKind::ValueSaved: {
            // The reference indexes `last` and `hasLast`, so a number outside them is skipped
            // before use; the lines of other references go on.
            if (!hasValues || event.reference < 0 || size_t(event.reference) >= references)
                break;
            const auto r = size_t(event.reference);
            const QPoint point(grid.x(x + l.plotLeft),
                               grid.y(l.plotTop + e * (max - double(event.value))));
            // The mark carries the previous point with it, so `last` must be updated only after
            // this. For a first value that point is unset, and the kind without a line says so.
            marks.push_back({point.x(), point.y(), last[r].x(), last[r].y(),
                             quint8(hasLast[r] != 0 ? detail::PageMark::ValueWithLine
                                                    : detail::PageMark::Value),
                             quint8(paletteEntry(event.reference))});
            last[r] = point;
            hasLast[r] = 1;
            break;
        }
        case EventKind::FileCreated:
        case EventKind::Other:
            std::fill(hasLast.begin(), hasLast.end(), 0);
            break;
        }
    }
    // Entries 0 to 11 are the palette as paletteEntry() numbers it; entry 12 is the grey that the
    // pause marks name.
    std::array<QColor, 13> colours;
    for (int i = 0; i < 12; ++i)
        colours[size_t(i)] = toColor(page.colors[size_t(i)]);
    colours[12] = kGrey;
    grid.paint(painter, marks, colours, repeated == RepeatedPoints::Skip);

    // The grid's texts were measured in this font, so it must be set before they are drawn; the
    // pen set here is the colour drawTimeGrid() hands back when it writes no time texts.
    painter.setFont(l.gridFont);
    painter.setPen(l.gridColour);
    QColor textColour = l.gridColour;
    if (page.grid.vVisible)
        textColour =
            drawTimeGrid(painter, TimeAxis::of(set), l.plotBox(), l.timeStyle, l.gridTexts);

    // `DrawValueGrid`: dotted lines between the maximum and the minimum, with their values.
    for (const double y : l.valueRows) {
        painter.setPen(QPen(kGrey, thin, Qt::DotLine));
        painter.drawLine(QPointF(l.plotLeft, y), QPointF(l.right, y));
    }
    const QFontMetricsF m(l.gridFont, painter.device());
    // The dotted lines have changed the pen, so the text colour is set again.
    painter.setPen(textColour);
    for (qsizetype i = 0; i < l.valueTexts.size(); ++i) {
        const QRectF rect = valueTextRect(l, i, m);
        painter.drawText(QPointF(rect.left(), rect.top() + m.ascent()), l.valueTexts[i].text);
    }
    painter.restore();
}

} // namespace els::graph
