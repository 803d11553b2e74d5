/*
 * Links records and plot columns both ways: a record gives its cursor point and readout line, and
 * a click's column gives a record index. Both ways take columns from `ScreenScales::x`, and
 * nothing is kept between calls. `cursorPosition` and `readoutText` use the index as given, so it
 * must be in range; `recordForClick` clamps its own.
 */
#include "graph/cursor.h"

#include <reader/value_text.h>

namespace els::graph {

QPoint cursorPosition(const EventSet& set, const ScreenScales& scales, qsizetype index) {
    const EventRecord& e = set.at(index);
    int y = -10;
    if (set.eventText(e).startsWith(QStringLiteral("Сох"))) {
        y = scales.y(e.value);
        if (y == 0)
            y = -10;
    }
    return {scales.x(e), y};
}

QString readoutText(const EventSet& set, qsizetype index) {
    const EventRecord& e = set.at(index);
    QString event = set.eventText(e);
    if (!event.isEmpty())
        event[0] = event[0].toLower();
    QString text = QStringLiteral("Время: %1, %2. Событие: %3")
                       .arg(e.time().toString(QStringLiteral("HH:mm:ss")),
                            e.date().toString(QStringLiteral("dd.MM.yyyy")), event);
    if (set.kind(e) == EventKind::ValueSaved)
        text += QLatin1Char(' ') + formatValue(e.value);
    return text;
}

qsizetype recordForClick(const EventSet& set, const ScreenScales& scales, qsizetype current,
                         int clickX) {
    const qsizetype last = set.size() - 1;
    if (last < 0)
        return -1;
    auto xAt = [&](qsizetype i) { return scales.x(set.at(i)); };
    const int width = scales.plotSize().width();
    qsizetype i = std::clamp<qsizetype>(current, 0, last);
    const int x = clickX;
    if (x > xAt(i)) {
        // A click nearer the right edge than the current record starts the walk at the last
        // record, which saves steps.
        if (x - xAt(i) > width - x)
            i = last;
    } else if (x < xAt(i)) {
        if (x < xAt(i) - x)
            i = 0;
    }
    // Step towards the click, then take the nearer of the two records around it.
    if (x > xAt(i)) {
        int d = 0;
        while (x > xAt(i) && i < last) {
            d = x - xAt(i);
            ++i;
        }
        // With columns 0, 10 and 30 and a click at 18, the walk stops at 30 with d = 8; 30 - 18 =
        // 12 is more, so it goes back to 10.
        if (xAt(i) > x && xAt(i) - x > d)
            --i;
    } else if (x < xAt(i)) {
        int d = 0;
        while (x < xAt(i) && i > 0) {
            d = xAt(i) - x;
            --i;
        }
        if (x > xAt(i) && x - xAt(i) > d)
            ++i;
    }
    return i;
}

} // namespace els::graph
