#pragma once

// Private: what a Recordset holds.

#include "connection.h"
#include "dbengine/recordset.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace dbengine::detail {

struct RecordsetState {
    static Result<std::unique_ptr<RecordsetState>>
    open(const std::shared_ptr<Connection>& connection, QStringView source,
         bool appendOnly = false);

    // Where the rows come from.
    std::shared_ptr<Connection> connection;
    TableDef table;         // the whole table
    QList<FieldDef> fields; // the recordset's fields
    QString rowKey;         // the SQLite row key name usable on this table
    QString keysSql;        // SELECT of the keys in recordset order
    QVariantList keysParams;

    // Adds rows only: no keys are read or kept, the recordset stays empty.
    bool appendOnly = false;
    // Rows and position: -1 is BOF, keys.size() is EOF.
    QList<qint64> keys;
    qsizetype position = 0;
    bool currentDeleted = false;
    bool noMatch = false;

    // One page of fetched rows; nullopt marks a row another connection deleted.
    qsizetype pageStart = -1;
    QList<std::optional<QVariantList>> page;

    // Pending addNew()/edit(): per field, its checked value when one was set.
    Recordset::EditMode mode = Recordset::EditMode::None;
    std::vector<std::optional<StoredValue>> pending;

    // What the adapter is doing, for its messages; made once.
    QString readingText;
    QString addingText;
    QString changingText;
    QString deletingText;

    // Statements prepared once and kept: an INSERT and an UPDATE per set of fields written
    // (one or two sets in practice), the DELETE and the read of a page.
    struct HeldStatement {
        std::vector<bool> written; // which fields the statement writes
        std::shared_ptr<Statement> statement;
    };
    std::vector<HeldStatement> inserts;
    std::vector<HeldStatement> updates;
    std::shared_ptr<Statement> deleteStatement;
    std::shared_ptr<Statement> pageStatement;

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
    // A pending value for the field at `index`, made by `store(field)` from the caller's value.
    template <typename Store> Status setField(int index, Store&& store);
    // The kept INSERT or UPDATE for the fields now pending.
    Result<Statement*> heldWrite(bool insert);
    // Binds the pending values in field order from ?1 on; returns the next free number.
    Result<int> bindPending(Statement& statement, const QString& doing) const;
};

} // namespace dbengine::detail
