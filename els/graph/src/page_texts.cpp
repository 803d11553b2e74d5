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

namespace {

bool isBreak(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('.') || c == QLatin1Char(',');
}

// The rest of the text from `from` to `to` (spaces trimmed at both ends).
QStringView trimmedPart(QStringView text, qsizetype from, qsizetype to) {
    while (from < to && text[from] == QLatin1Char(' '))
        ++from;
    while (to > from && text[to - 1] == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

} // namespace

// A longer text is wider: each line costs the characters that fit the width, never the
// whole rest of the text, so a title of any length wraps in time proportional to its length.
QStringList wrapText(const QString& text, double maxWidth,
                     const std::function<double(const QString&)>& width) {
    QString whole = trimSpaces(text);
    while (whole.endsWith(kCrLf))
        whole = trimSpaces(whole.chopped(2));
    const QStringView all(whole);
    const qsizetype end = all.size();
    auto fits = [&](qsizetype from, qsizetype to) {
        return width(trimmedPart(all, from, to).toString()) <= maxWidth;
    };
    // Whether the text from `from` to `to` fits: a prefix that is already too wide settles it
    // without measuring the rest.
    auto restFits = [&](qsizetype from, qsizetype to) {
        for (qsizetype probe = 64; from + probe < to; probe *= 2) {
            qsizetype part = from + probe;
            if (all[part - 1].isHighSurrogate())
                ++part; // a character is measured whole
            if (!fits(from, part))
                return false;
        }
        return fits(from, to);
    };
    QStringList lines;
    qsizetype nextCrLf = all.indexOf(kCrLf);
    qsizetype at = 0;
    auto skipSpaces = [&] {
        while (at < end && all[at] == QLatin1Char(' '))
            ++at;
    };
    for (skipSpaces(); at < end; skipSpaces()) {
        if (nextCrLf >= 0 && nextCrLf < at)
            nextCrLf = all.indexOf(kCrLf, at);
        if (nextCrLf == at) {
            lines.append(QString());
            at += 2;
            continue;
        }
        if (nextCrLf > at) {
            lines.append(trimmedPart(all, at, nextCrLf).toString());
            at = nextCrLf + 2;
            continue;
        }
        // The rest ends at the text's end: its trailing spaces are gone already.
        if (restFits(at, end)) {
            lines.append(all.mid(at).toString());
            break;
        }
        // The last break, short of the last character, up to which the line fits: the
        // breaks are tried from the first on, and a wider line never fits where a shorter
        // one did not.
        qsizetype cut = -1;
        for (qsizetype i = at; i <= end - 2; ++i) {
            if (!isBreak(all[i]))
                continue;
            if (!fits(at, i + 1))
                break;
            cut = i + 1;
        }
        if (cut < 0) {
            const qsizetype space = all.indexOf(QLatin1Char(' '), at);
            if (space < 0) {
                lines.append(all.mid(at).toString());
                break;
            }
            cut = space + 1;
        }
        lines.append(trimmedPart(all, at, cut).toString());
        at = cut;
    }
    return lines;
}

} // namespace els::graph
