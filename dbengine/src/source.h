#pragma once

// Private: what a recordset or a cursor reads, from a table name or a SELECT text.

#include "connection.h"
#include "dbengine/querytranslator.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace dbengine::detail {

struct TranslatedSource {
    TableDef table;         // the whole table
    QList<FieldDef> fields; // the fields read, in result order
    QString where;          // SQL condition with ?1..?n, empty when none
    QString orderBy;        // SQL ORDER BY list, empty when none
    QList<OrderKey> orderKeys;
    QVariantList params;
    QString rowKey; // SQLite's row key of the table; set by translateKeyedSource() only
};

// `source` is a table name or a SELECT text of the query dialect.
Result<TranslatedSource> translateSource(Connection& connection, QStringView source);

// The name of SQLite's row key that no field of the table hides.
std::optional<QString> usableRowKey(const TableDef& table);

// translateSource() with the table's row key, or an error when every name of it is a field
// of the table.
Result<TranslatedSource> translateKeyedSource(Connection& connection, QStringView source);

// The quoted field names joined by ", ".
QString columnList(const QList<FieldDef>& fields);

// SELECT `columns` FROM the source's table WHERE its condition [ORDER BY `orderBy`], prepared
// with the condition's values bound.
Result<Statement> prepareSelect(Connection& connection, const TranslatedSource& source,
                                const QString& columns, const QString& orderBy,
                                const QString& doing);

} // namespace dbengine::detail
