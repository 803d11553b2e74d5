#pragma once

// Protocol files to export: a day of a plant written by the process manager's own protocol
// writer, and big files made in one transaction for the tests that need many rows.

#include <QList>
#include <QString>
#include <QStringList>

namespace els::exports::test {

// 14 February 2009 from 10:00: references 1 "Температура котла, °C", 2 (no description),
// 3 "Уровень", 4 "Давление пара"; values are logged for 1 and 4 only.
QString writePlantDay(const QString& folder);

// The day's events in time order: date, time, event, reference, description, value ("" for
// none), as the exports must hold them.
QList<QStringList> plantDayRows();

// A protocol file of `rows` value events (reference 1 + i % 3, value i / 4), one second apart
// from 14 February 2009 00:00, with the value field named `valueField`.
void writeBigProtocol(const QString& path, int rows,
                      const QString& valueField = QStringLiteral("EventValue"));

} // namespace els::exports::test
