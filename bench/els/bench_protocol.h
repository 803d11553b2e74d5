#pragma once

// Protocol files for the viewer's benchmarks, made by the engine in one statement.

#include <QDate>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace els::bench {

// A protocol of `events` events on `date`: 16 references logging in turn over the day, with
// a start, a pause and a restart of the process among them. Returns an error text or empty;
// a file already at `path` is kept.
QString writeProtocol(const QString& path, const QDate& date, int events);

// The benchmark's scratch folder, removed at its end.
QTemporaryDir& workDir();

// A protocol of `events` events on 15 January 2024 in the scratch folder, made at the first
// call for that count (the file name is the date, as a day's protocol is named).
const QString& protocolOf(int events);

// Day files of a plant, `days` days from `first` with `events` events each, named by their
// dates in the scratch folder's `folder` (a file already there is kept).
QStringList writeDays(const QString& folder, const QDate& first, int days, int events);

// A month of a plant's day files, 31 days of 30,000 events each (March 2024), in the
// scratch folder, made at the first call.
const QStringList& monthOfDays();

// Seconds since the timer started.
double seconds(const QElapsedTimer& timer);

} // namespace els::bench
