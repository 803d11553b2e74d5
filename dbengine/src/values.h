#pragma once

// Private: how field values are kept in SQLite and turned back into QVariants.

#include "dbengine/result.h"
#include "dbengine/schema.h"

#include <QString>
#include <QStringView>
#include <QVariant>

namespace dbengine::detail {

// Storage forms: null QVariant(), qint64, double, QString, QByteArray.

// Any QVariant a caller may bind through Database::execute() in storage form
// (bool -> 0/1, integers -> qint64, floats -> double, dates and times -> texts).
// Kinds without a storage form come back unchanged and fail at binding.
QVariant bindableValue(const QVariant& value);

// Checks `value` against the field and gives its storage form.
Result<QVariant> toStorage(const FieldDef& field, const QVariant& value);
// The caller's form of a stored value (kinds listed at FieldType).
Result<QVariant> fromStorage(const FieldDef& field, const QVariant& stored);

// Characters (Unicode code points) of a text, as Text(n) sizes count them.
qsizetype characterCount(QStringView text);

// SQLite column type written for each field type (readable in `.schema`).
QString declaredType(const FieldDef& field);
// A field of a table the engine did not create, described by its declared type.
FieldDef fieldFromDeclaredType(const QString& name, const QString& declared);

// Storage texts of dates and times.
QString dateText(const QDate& date);
QString timeText(const QTime& time);
// Dates and times as the engine keeps them: a date with time 00:00:00 is a date, a
// time on the engine's zero day 12/30/1899 is a time.
QString dateTimeText(const QDateTime& dateTime);

} // namespace dbengine::detail
