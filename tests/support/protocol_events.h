#pragma once

// The events a protocol file holds, as the process manager's writer wrote them. Header only:
// its users link the runtime and dbengine.

#include <runtime/protocol_writer.h>

#include <dbengine/database.h>

#include <QStringList>
#include <QVariant>

namespace talisk::test {

// The "Event" texts of a protocol file, in row order; one "<cannot open: ...>" line when the
// file cannot be read.
inline QStringList ProtocolEvents(const QString& path) {
    namespace schema = ksv::runtime::protocol_schema;
    QStringList events;
    auto db = dbengine::Database::open(path, dbengine::OpenOptions{.readOnly = true});
    if (!db) {
        return {QStringLiteral("<cannot open: %1>").arg(db.error().message)};
    }
    auto rs = db->openRecordset(schema::kProtocolTable);
    for (; rs && !rs->eof(); (void)rs->moveNext()) {
        events << rs->value(schema::kEvent).valueOr(QVariant()).toString();
    }
    return events;
}

} // namespace talisk::test
