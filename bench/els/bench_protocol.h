#pragma once

// Protocol files for the viewer's benchmarks, made by the engine in one statement.

#include <QDate>
#include <QString>

namespace els::bench {

// A protocol of `events` events on `date`: 16 references logging in turn over the day, with
// a start, a pause and a restart of the process among them. Returns an error text or empty;
// a file already at `path` is kept.
QString writeProtocol(const QString& path, const QDate& date, int events);

} // namespace els::bench
