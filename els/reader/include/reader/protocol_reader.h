#pragma once

// Loading a query result of a protocol database into an EventSet (`ReadData`, `ReadData1`,
// `ReadRefs`). Runs on any thread; the database is opened read-only for the load and closed
// afterwards, so the process manager may go on writing the same file meanwhile.

#include "reader/event_set.h"

#include <dbengine/database.h>
#include <dbengine/result.h>

#include <QString>

#include <functional>
#include <memory>

namespace els {

// Progress of a long operation in percent (0..100) of its own work.
using ProgressFn = std::function<void(int percent)>;

// The value field of a protocol file: "Value" in files of an older layout, else "EventValue".
QString valueFieldOf(const dbengine::TableDef& protocol);

// Checks that the table "Protocol" of an open file holds the fields the viewer reads, with
// types it can read; the error names the file and the field.
dbengine::Status checkProtocolTable(dbengine::Database& db, const QString& path);

// Opens a protocol file read-only and checks its table Protocol; the error names the file and
// says in words what is wrong (not found, no database, no protocol).
dbengine::Result<dbengine::Database> openProtocol(const QString& path);

// `ReadRefs`: the rows of the References table; empty when the table is absent or empty.
dbengine::Result<QList<ReferenceInfo>> readReferences(dbengine::Database& db, const QString& path);

// LoggedReferences, SavedValueFlags and the value texts from the events in their order.
void summariseEvents(EventSet& set);

// `ReadData`: the events of `query` (a SELECT text of the query dialect on table Protocol)
// on the protocol file at `path`, with the file's references, sorted as the query says.
dbengine::Result<std::unique_ptr<EventSet>> readEvents(const QString& path, const QString& query,
                                                       const ProgressFn& progress = {});

} // namespace els
