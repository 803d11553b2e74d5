#pragma once

// Private: what a Recordset holds.

#include "connection.h"
#include "dbengine/recordset.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace dbengine::detail {

struct RecordsetState {
    static Result<std::unique_ptr<RecordsetState>>
    open(const std::shared_ptr<Connection>& connection, QStringView source);

    // Where the rows come from.
    std::shared_ptr<Connection> connection;
    TableDef table;         // the whole table
    QList<FieldDef> fields; // the recordset's fields
    QString rowKey;         // the SQLite row key name usable on this table
    QString keysSql;        // SELECT of the keys in recordset order
    QVariantList keysParams;

    // Rows and position: -1 is BOF, keys.size() is EOF.
    QList<qint64> keys;
    qsizetype position = 0;
    bool currentDeleted = false;
    bool noMatch = false;

    // One page of fetched rows; nullopt marks a row another connection deleted.
    qsizetype pageStart = -1;
    QList<std::optional<QVariantList>> page;

    // Pending addNew()/edit().
    Recordset::EditMode mode = Recordset::EditMode::None;
    QList<std::optional<QVariant>> pending; // storage forms, per field

    Status loadKeys();
    Status checkOpen() const;
    bool hasCurrent() const;
    Status requireCurrent() const;
    Result<const QVariantList*> currentRow();
    void dropPage() {
        pageStart = -1;
        page.clear();
    }
    void dropPending();
    // The start of every move: the recordset is open and a pending edit is dropped.
    Status beginMove();
    // moveFirst()/moveLast(): to one end of a recordset that has rows.
    Status moveToEnd(bool last);
    Result<int> fieldIndex(QStringView name) const;
};

} // namespace dbengine::detail
