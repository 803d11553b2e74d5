#pragma once

// Private: what a RowCursor holds.

#include "connection.h"
#include "dbengine/rowcursor.h"

#include <QList>
#include <QString>

#include <memory>

namespace dbengine::detail {

struct RowCursorState {
    std::shared_ptr<Connection> connection;
    QString tableName;
    QList<FieldDef> fields;
    QList<OrderKey> orderKeys;
    Statement statement;
    QString doing;
    bool finished = false;
    int rowKeyColumn = -1; // the row key's column, when the cursor reads it
};

Result<std::unique_ptr<RowCursorState>> openRowCursor(const std::shared_ptr<Connection>& connection,
                                                      QStringView source, CursorOrder order);
Result<std::unique_ptr<RowCursorState>>
openKeyedRowCursor(const std::shared_ptr<Connection>& connection, QStringView table,
                   qint64 afterKey, qint64 limit);

} // namespace dbengine::detail
