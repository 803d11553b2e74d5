/*
 * Turns a table name or a SELECT text into a TranslatedSource, and such a source into a prepared
 * SQLite statement. translateSource() finds the table, fields and condition,
 * translateKeyedSource() adds the row key's name, and prepareSelect() writes the SQL and binds the
 * values.
 */
#include "source.h"

namespace dbengine::detail {

Result<TranslatedSource> translateSource(Connection& connection, QStringView source) {
    TranslatedSource result;
    if (!looksLikeSelect(source)) {
        auto def = connection.tableDef(source.trimmed());
        if (!def)
            return def.error();
        result.table = std::move(def).value();
        result.fields = result.table.fields;
        return result;
    }
    QList<TableDef> tables;
    auto names = connection.tableNames();
    if (!names)
        return names.error();
    // The translator is given the definitions of all tables, so one that cannot be read fails the
    // query even if the query does not use it.
    for (const QString& name : *names) {
        auto def = connection.tableDef(name);
        if (!def)
            return def.error();
        tables.append(std::move(def).value());
    }
    auto query = translateQuery(source, tables);
    if (!query)
        return query.error();
    for (const TableDef& t : tables) {
        if (t.name == query->table)
            result.table = t;
    }
    // The lookup is dereferenced unchecked: it relies on translateQuery() naming only fields of
    // the matched table.
    for (const QString& name : query->fields)
        result.fields.append(*result.table.field(name));
    result.where = query->where;
    result.orderBy = query->orderBy;
    result.orderKeys = query->orderKeys;
    result.params = query->params;
    return result;
}

std::optional<QString> usableRowKey(const TableDef& table) {
    // SQLite lets a column hide a row key name, so the next one is tried: a table with a field
    // rowid gives _rowid_.
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        if (!table.hasField(QString::fromLatin1(candidate)))
            return QString::fromLatin1(candidate);
    }
    return std::nullopt;
}

Result<TranslatedSource> translateKeyedSource(Connection& connection, QStringView source) {
    auto translated = translateSource(connection, source);
    if (!translated)
        return translated.error();
    auto rowKey = usableRowKey(translated->table);
    if (!rowKey)
        return makeError(
            ErrorCode::Engine,
            QStringLiteral("Таблица \"%1\": нет ключа записей").arg(translated->table.name));
    translated->rowKey = *std::move(rowKey);
    return translated;
}

QString columnList(const QList<FieldDef>& fields) {
    QStringList quoted;
    for (const FieldDef& field : fields)
        quoted.append(quoteIdentifier(field.name));
    return quoted.join(u", ");
}

Result<Statement> prepareSelect(Connection& connection, const TranslatedSource& source,
                                const QString& columns, const QString& orderBy,
                                const QString& doing) {
    // Both texts go in with one arg() call. Chained calls would scan the inserted columns again
    // and replace a "%2" inside a field name.
    QString sql =
        QStringLiteral("SELECT %1 FROM %2").arg(columns, quoteIdentifier(source.table.name));
    if (!source.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + source.where;
    // source.orderBy is not looked at here; the caller decides how it combines with the row key.
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    auto statement = connection.prepare(sql, doing);
    if (!statement)
        return statement.error();
    if (auto st = statement->bindAll(source.params, doing); !st)
        return st.error();
    return statement;
}

} // namespace dbengine::detail
