/*
 * Breaks text into lines for a box of given width, places them by alignment and draws them.
 * CutIntoLines does the breaking and LayoutTextInBox adds the coordinates, both relying on a
 * TextMeasurer for sizes. DrawTextInBox repeats this work at each call, while TextBoxCache::Draw
 * keeps the prepared lines and only shifts them to the requested corner. Both drawing paths
 * measure with the painter's current font, so the font must be set before the call.
 */
#include "scheme/text_layout.h"

#include "scheme/scheme_fonts.h"

#include <QFontMetrics>

#include <algorithm>

namespace ksv::scheme {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Texts typed on this system may hold bare LF line ends: they break as CR LF does.
QString WithCrLfBreaks(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Just a bare LF is expanded: one that follows CR already belongs to a pair and would
        // otherwise end up as CR CR LF.
        if (c == QLatin1Char('\n') && (i == 0 || text.at(i - 1) != QLatin1Char('\r'))) {
            result += kCrLf;
        } else {
            result += c;
        }
    }
    return result;
}

bool IsBreakCharacter(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('.') || c == QLatin1Char(',');
}

int Width(const TextMeasurer& measurer, const QString& text) {
    return measurer.lineExtent(text).Width;
}

// The longest head of `rest` that ends at a break character and fits the width
// after trimming: its length p (1-based position of the break), or 0. The heads
// grow with p, so the fitting ones form a run from the shortest: a binary search
// over the break positions finds the last one as the scan from the end would.
qsizetype LastFittingBreak(const QString& rest, int width, const TextMeasurer& measurer) {
    std::vector<qsizetype> breaks;
    // The last character is left out: a head ending there is the whole of rest, which the caller
    // has just found too wide.
    for (qsizetype p = 1; p <= rest.size() - 1; ++p) {
        if (IsBreakCharacter(rest.at(p - 1))) {
            breaks.push_back(p);
        }
    }
    const auto fits = [&](qsizetype p) {
        return Width(measurer, TrimBlanks(rest.left(p))) <= width;
    };
    // Breaks below index low are known to fit and those from high on are known not to. With breaks
    // at 3, 7 and 12, of which the first two fit, low ends at 2 and the result is 7.
    qsizetype low = 0;
    qsizetype high = static_cast<qsizetype>(breaks.size());
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (fits(breaks[static_cast<std::size_t>(middle)])) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low == 0 ? 0 : breaks[static_cast<std::size_t>(low - 1)];
}

QStringList CutIntoLines(const QString& text, int width, const TextMeasurer& measurer) {
    QString rest = TrimBlanks(WithCrLfBreaks(text));
    // Trailing breaks are removed in turn with the blanks before them, so "a\r\n \r\n" shrinks to
    // "a" and leaves no empty lines at the bottom.
    while (rest.endsWith(kCrLf)) {
        rest.chop(2);
        rest = TrimBlanks(rest);
    }
    QStringList lines;
    while (!TrimBlanks(rest).isEmpty()) {
        // Explicit breaks are consumed first, so the width test below is reached only when no CR
        // LF is left in rest. A break at the very start gives an empty line, which preserves blank
        // lines inside the text.
        const qsizetype crlf = rest.indexOf(kCrLf);
        if (crlf >= 0) {
            lines.append(crlf == 0 ? QString() : TrimBlanks(rest.left(crlf)));
            rest = rest.mid(crlf + 2);
            continue;
        }
        if (Width(measurer, rest) > width) {
            if (const qsizetype p = LastFittingBreak(rest, width, measurer); p > 0) {
                lines.append(TrimBlanks(rest.left(p)));
                rest = rest.mid(p);
                continue;
            }
            // No break fits, as when the first word alone is too wide. The cut then goes at the
            // first blank and that word overruns the width; with no blank at all, the whole of
            // rest becomes the last line.
            if (const qsizetype space = rest.indexOf(QLatin1Char(' ')); space >= 0) {
                lines.append(TrimBlanks(rest.left(space)));
                rest = rest.mid(space + 1);
                continue;
            }
        }
        lines.append(TrimBlanks(rest));
        break;
    }
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

} // namespace

QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' ')) {
        ++begin;
    }
    while (end > begin && text.at(end - 1) == QLatin1Char(' ')) {
        --end;
    }
    return text.mid(begin, end - begin);
}

std::vector<BoxLine> LayoutTextInBox(const QString& text, int left, int top, int width,
                                     int alignment, const TextMeasurer& measurer) {
    const QStringList lines = CutIntoLines(text, width, measurer);
    std::vector<BoxLine> placed;
    if (lines.isEmpty()) {
        return placed;
    }
    // The first line's height is the step for all lines: at height 16, the third line starts 32
    // below top.
    const int lineHeight = measurer.lineExtent(lines.first()).Height;
    placed.reserve(static_cast<std::size_t>(lines.size()));
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QString& line = lines.at(k);
        int x = left;
        if (alignment == 1) {
            x = left + width - Width(measurer, line);
        } else if (alignment == 2) {
            x = left + (width - Width(measurer, line)) / 2;
        }
        placed.push_back({line, x, top + static_cast<int>(k) * lineHeight});
    }
    return placed;
}

void DrawTextLine(QPainter& painter, int x, int y, const QString& line) {
    // drawText expects the baseline, while y is the top of the line, hence the added ascent.
    painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), line);
}

namespace {

// Beyond this many boxes the oldest layouts are not worth their memory: start again.
constexpr int kMaxCachedBoxes = 20000;

} // namespace

QRect TextBoxCache::Draw(QPainter& painter, const QString& text, int left, int top, int width,
                         int alignment) {
    // Font, width, alignment and text decide the layout, so they form the key. The position is
    // left out, which lets equal boxes at different places share one entry.
    const QString key =
        QStringLiteral("%1|%2|%3|").arg(painter.font().key()).arg(width).arg(alignment) + text;
    auto found = boxes_.constFind(key);
    if (found == boxes_.constEnd()) {
        // Emptied before the insertion, because clearing afterwards would invalidate the iterator
        // used for drawing below.
        if (boxes_.size() >= kMaxCachedBoxes) {
            boxes_.clear();
        }
        const QFontMetrics metrics = painter.fontMetrics();
        const FontTextMeasurer measurer(metrics);
        Prepared prepared;
        // Laid out from 0, 0 so that the stored points stay offsets, valid for whatever origin a
        // later call passes.
        for (const BoxLine& line : LayoutTextInBox(text, 0, 0, width, alignment, measurer)) {
            QStaticText staticText(line.text);
            staticText.setTextFormat(Qt::PlainText);
            staticText.setPerformanceHint(QStaticText::AggressiveCaching);
            staticText.prepare(QTransform(), painter.font());
            prepared.lines.emplace_back(QPoint(line.x, line.y), staticText);
            prepared.covered |=
                QRect(line.x, line.y, metrics.horizontalAdvance(line.text) + 2, metrics.height());
        }
        found = boxes_.insert(key, std::move(prepared));
    }
    const QPoint origin(left, top);
    for (const auto& [at, line] : found->lines) {
        painter.drawStaticText(origin + at, line);
    }
    return found->covered.translated(origin);
}

void DrawTextInBox(QPainter& painter, const QString& text, int left, int top, int width,
                   int alignment) {
    const FontTextMeasurer measurer(painter.fontMetrics());
    for (const BoxLine& line : LayoutTextInBox(text, left, top, width, alignment, measurer)) {
        DrawTextLine(painter, line.x, line.y, line.text);
    }
}

} // namespace ksv::scheme
