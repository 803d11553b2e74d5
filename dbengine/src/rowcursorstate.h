/*
 * Keeps a running read together: the statement, the connection it runs on and the description of
 * its columns.
 */
#pragma once

// Private: what a RowCursor holds.

#include "connection.h"
#include "dbengine/rowcursor.h"

#include <QList>
#include <QString>

#include <memory>

namespace dbengine::detail {

struct RowCursorState {
    // Declared before the statement, so that destruction in reverse order ends the statement
    // first.
    std::shared_ptr<Connection> connection;
    QString tableName;
    QList<FieldDef> fields;
    QList<OrderKey> orderKeys;
    Statement statement;
    QString doing;
    bool finished = false;
};

Result<std::unique_ptr<RowCursorState>> openRowCursor(const std::shared_ptr<Connection>& connection,
                                                      QStringView source, CursorOrder order);

} // namespace dbengine::detail
