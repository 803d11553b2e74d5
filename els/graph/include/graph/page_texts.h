#pragma once

// The texts of a printed or copied page: the placeholders of its title and caption, and
// their breaking into lines that fit the page.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>

class QLocale;

namespace els {
struct SelectionState;
}

namespace els::graph {

// What %d1, %t1, %d2 and %t2 stand for.
struct PlaceholderValues {
    QString d1;
    QString t1;
    QString d2;
    QString t2;
};

// With the selection's time window on: its dates as kept (month/day/year) and its times as
// typed; otherwise the range of the last open (first and last event) in the locale's short
// date and time forms.
PlaceholderValues placeholderValues(const SelectionState& selection, const QDate& fromDate,
                                    const QTime& fromTime, const QDate& toDate, const QTime& toTime,
                                    const QLocale& locale);

// `ExpandPlaceholders`: %d1, %t1, %d2, %t2 (case-sensitive) replaced; any other code, and a
// "%" with fewer than two characters after it, stays as written.
QString expandPlaceholders(const QString& text, const PlaceholderValues& values);

// Spaces only, as the title's lines are trimmed (a CR LF is a line break, not blank).
QString trimSpaces(const QString& text);

// `WrapText`: the lines of a title or caption. CR LF breaks a line (one at the start of the
// rest gives an empty line); a longer line breaks after the last space, "." or "," up to
// which it fits `maxWidth` as `width` measures it, or at its first space when none fits.
QStringList wrapText(const QString& text, double maxWidth,
                     const std::function<double(const QString&)>& width);

} // namespace els::graph
