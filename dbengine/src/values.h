#pragma once

// Private: how field values are kept in SQLite and turned back into QVariants.

#include "dbengine/result.h"
#include "dbengine/schema.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <variant>

class QDate;
class QDateTime;
class QTime;

namespace dbengine::detail {

// A value in the form SQLite keeps it: null, integer, real, text or bytes. Rows being written
// hold their values in this form, checked, and bind them as they stand.
using StoredValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

// The same value as a QVariant (null, qint64, double, QString, QByteArray).
QVariant toVariant(const StoredValue& value);

// Storage forms as QVariants: null QVariant(), qint64, double, QString, QByteArray.

// Any QVariant a caller may bind through Database::execute() in storage form
// (bool -> 0/1, integers -> qint64, floats -> double, dates and times -> texts).
// Kinds without a storage form come back unchanged and fail at binding.
QVariant bindableValue(const QVariant& value);

// Checks `value` against the field and gives its storage form.
Result<StoredValue> toStorage(const FieldDef& field, const QVariant& value);
// The same checks for values of one kind, without a QVariant: the rules a QVariant of that kind
// (qlonglong, double, QString, QDate, QTime) meets.
Result<StoredValue> storeInteger(const FieldDef& field, qint64 value);
Result<StoredValue> storeReal(const FieldDef& field, double value);
Result<StoredValue> storeText(const FieldDef& field, const QString& text);
Result<StoredValue> storeDate(const FieldDef& field, const QDate& date);
Result<StoredValue> storeTime(const FieldDef& field, const QTime& time);

// The caller's form of a stored value (kinds listed at FieldType).
Result<QVariant> fromStorage(const FieldDef& field, const QVariant& stored);

// Characters (Unicode code points) of a text, as Text(n) sizes count them.
qsizetype characterCount(QStringView text);

// SQLite column type written for each field type (readable in `.schema`).
QString declaredType(const FieldDef& field);
// A field of a table the engine did not create, described by its declared type.
FieldDef fieldFromDeclaredType(const QString& name, const QString& declared);

// Storage texts of dates and times: "YYYY-MM-DD" and "HH:MM:SS" (milliseconds dropped); an
// invalid date or time gives a null text.
QString dateText(const QDate& date);
QString timeText(const QTime& time);
// Dates and times as the engine keeps them: a date with time 00:00:00 is a date, a
// time on the engine's zero day 12/30/1899 is a time.
QString dateTimeText(const QDateTime& dateTime);

} // namespace dbengine::detail
