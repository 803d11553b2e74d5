/*
 * Builds the table definitions of a protocol database, so that a test can create a file whose
 * layout is valid or differs in one chosen place.
 */
#pragma once

// Protocol tables made by hand, for files the process manager would never write.

#include <dbengine/database.h>

namespace els::test {

// Both parameters replace a single column: valueField renames the number column, date swaps the
// first column for one of another name or type.
inline dbengine::TableDef
protocolTable(const QString& valueField = QStringLiteral("EventValue"),
              dbengine::FieldDef date = dbengine::FieldDef::dateTime(QStringLiteral("EventDate"))) {
    using dbengine::FieldDef;
    return {QStringLiteral("Protocol"),
            {std::move(date), FieldDef::dateTime("EventTime"), FieldDef::text("Event", 200, true),
             FieldDef::integer("Frame"), FieldDef::integer("Device"),
             FieldDef::integer("Reference"), FieldDef::text("Description", 255, false),
             FieldDef::single(valueField)}};
}

inline dbengine::TableDef referencesTable() {
    using dbengine::FieldDef;
    return {QStringLiteral("References"),
            {FieldDef::text("Description", 255, true), FieldDef::boolean("Visible"),
             FieldDef::integer("Pos")}};
}

} // namespace els::test
