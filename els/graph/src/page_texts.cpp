/*
 * Fills date and time codes in a text and breaks a text into lines of limited width.
 * placeholderValues picks the four texts, and expandPlaceholders puts them in place of %d1, %t1,
 * %d2 and %t2. wrapText splits at line breaks first, then at spaces, dots and commas, measuring
 * through the caller's function, so it needs no font of its own.
 */
#include "graph/page_texts.h"

#include <reader/selection_query.h>

#include <QLocale>

namespace els::graph {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The locale's time with seconds, without the time zone some locales add.
QString timeText(const QTime& time, const QLocale& locale) {
    // A format such as "HH:mm:ss t" keeps a trailing space once the letter is gone, hence the
    // trim.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return time.toString(format.trimmed());
}

} // namespace

PlaceholderValues placeholderValues(const SelectionState& selection, const QDate& fromDate,
                                    const QTime& fromTime, const QDate& toDate, const QTime& toTime,
                                    const QLocale& locale) {
    if (selection.timeFilterOn)
        return {selection.fromDate, selection.fromTime, selection.toDate, selection.toTime};
    return {locale.toString(fromDate, QLocale::ShortFormat), timeText(fromTime, locale),
            locale.toString(toDate, QLocale::ShortFormat), timeText(toTime, locale)};
}

// Only the source text is scanned, in one pass: a "%" inside an inserted value is never expanded.
QString expandPlaceholders(const QString& text, const PlaceholderValues& values) {
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype percent = text.indexOf(QLatin1Char('%'), i);
        // A code takes three characters, so a "%" nearer the end is plain text: "50%" comes out
        // unchanged.
        if (percent < 0 || text.size() - percent < 3) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, percent - i);
        const QStringView code = QStringView(text).mid(percent + 1, 2);
        if (code == u"d1")
            out += values.d1;
        else if (code == u"t1")
            out += values.t1;
        else if (code == u"d2")
            out += values.d2;
        else if (code == u"t2")
            out += values.t2;
        else {
            // Not a code: the "%" stays and the scan goes on with the two characters after it.
            out += QLatin1Char('%');
            // In "%%d1" the first "%" is followed by "%d" and stays; stepping by one lets the
            // second "%" start the code d1.
            i = percent + 1;
            continue;
        }
        i = percent + 3;
    }
    return out;
}

// Strips plain spaces only, unlike QString::trimmed(), because wrapText still has to see line
// breaks at either end.
QString trimSpaces(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from] == QLatin1Char(' '))
        ++from;
    while (to > from && text[to - 1] == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

QStringList wrapText(const QString& text, double maxWidth,
                     const std::function<double(const QString&)>& width) {
    QString rest = trimSpaces(text);
    while (rest.endsWith(kCrLf))
        rest = trimSpaces(rest.chopped(2));
    QStringList lines;
    for (rest = trimSpaces(rest); !rest.isEmpty(); rest = trimSpaces(rest)) {
        const qsizetype crlf = rest.indexOf(kCrLf);
        // Breaks at the very end are gone by now, but leading and repeated ones count:
        // "a\r\n\r\nb" gives "a", an empty line and "b".
        if (crlf == 0) {
            lines.append(QString());
            rest = rest.mid(2);
            continue;
        }
        if (crlf > 0) {
            lines.append(trimSpaces(rest.left(crlf)));
            rest = rest.mid(crlf + 2);
            continue;
        }
        if (width(rest) <= maxWidth) {
            lines.append(rest);
            break;
        }
        qsizetype cut = -1;
        // Searches from the end for the longest piece that fits. The last character is left out,
        // since a cut after it would give the whole rest, which is too wide. A dot or comma stays
        // on the upper line.
        for (qsizetype i = rest.size() - 2; i >= 0; --i) {
            const QChar c = rest[i];
            if ((c == QLatin1Char(' ') || c == QLatin1Char('.') || c == QLatin1Char(',')) &&
                width(trimSpaces(rest.left(i + 1))) <= maxWidth) {
                cut = i + 1;
                break;
            }
        }
        // Nothing fits, so the first word gets a line of its own, too wide or not. The rest starts
        // with no space, so the cut is at least 2 and the loop moves on.
        if (cut < 0) {
            const qsizetype space = rest.indexOf(QLatin1Char(' '));
            if (space < 0) {
                lines.append(rest);
                break;
            }
            cut = space + 1;
        }
        lines.append(trimSpaces(rest.left(cut)));
        rest = rest.mid(cut);
    }
    return lines;
}

} // namespace els::graph
