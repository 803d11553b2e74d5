/*
 * Converts values between the caller's types, the StoredValue written to a field, and what is read
 * back from SQLite. toStorage() looks at the QVariant's type and hands the value to a helper that
 * checks it against the field's type, range and length; the typed functions such as storeInteger()
 * enter the same helpers directly. fromStorage() goes the other way, and bindableValue() prepares
 * a value that has no field to check against. Dates and times travel as text, in the layouts made
 * by dateText(), timeText() and dateTimeText(). Two more functions map field types to declared
 * column types and back.
 */
#include "values.h"

#include "dbengine/valuekinds.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cfloat>
#include <cmath>
#include <limits>
#include <type_traits>

namespace dbengine {

// Bool is not listed, so code that accepts it has to test for it separately. The 64-bit unsigned
// kinds are listed, and the users below handle them before asking here, because toLongLong()
// cannot hold their upper half.
bool isIntegerKind(int typeId) {
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
        return true;
    default:
        return false;
    }
}

bool isFloatingKind(int typeId) {
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

} // namespace dbengine

namespace dbengine::detail {

namespace {

// A QDateTime on this day stands for a time alone: dateTimeText() writes 1899-12-30 08:30:00 as
// "08:30:00". A plain QDate of the same day is still written as "1899-12-30".
const QDate kZeroDay(1899, 12, 30);

// An empty QString is a value, not a null, and goes on to the zero-length check.
bool isNullValue(const QVariant& value) {
    return !value.isValid() || value.isNull();
}

// What a field of each type takes, for the message of a mismatch.
const char* expectedKind(FieldType type) {
    switch (type) {
    case FieldType::Boolean:
        return "логическое значение";
    case FieldType::Integer:
    case FieldType::Long:
        return "целое число";
    case FieldType::Single:
    case FieldType::Double:
        return "число";
    case FieldType::DateTime:
        return "дата или время";
    case FieldType::Text:
        return "текст";
    case FieldType::Memo:
        return "текст или байты";
    }
    return "значение известного типа";
}

// `kind` is the name of the caller's value type, as QVariant::typeName() gives it.
Error mismatch(const FieldDef& field, const char* kind) {
    return makeError(ErrorCode::TypeMismatch,
                     QStringLiteral("Поле \"%1\": значение типа %2 не подходит, нужно %3")
                         .arg(field.name, QString::fromLatin1(kind),
                              QString::fromUtf8(expectedKind(field.type))));
}

Error outOfRange(const FieldDef& field, const QString& shown) {
    return makeError(ErrorCode::OutOfRange,
                     QStringLiteral("Поле \"%1\": значение %2 вне допустимого диапазона")
                         .arg(field.name, shown));
}

// The stored value is cut to 40 UTF-16 units so that a long memo does not fill the message, and
// the type is shown as its numeric code.
Error unreadable(const FieldDef& field, const QVariant& stored) {
    return makeError(ErrorCode::TypeMismatch,
                     QStringLiteral("Поле \"%1\": хранимое значение \"%2\" не читается как %3")
                         .arg(field.name, stored.toString().left(40),
                              QString::number(fieldTypeCode(field.type))));
}

// The range of an Integer or Long field.
bool wholeRange(FieldType type, qint64& low, qint64& high) {
    // False means the field is neither Integer nor Long; `low` and `high` are then left as they
    // were, and the callers go on to storeOtherNumber().
    if (type == FieldType::Integer) {
        low = -32768;
        high = 32767;
        return true;
    }
    if (type == FieldType::Long) {
        low = std::numeric_limits<qint32>::min();
        high = std::numeric_limits<qint32>::max();
        return true;
    }
    return false;
}

// A number within the range of a 32-bit float, for Single fields.
Result<StoredValue> realNumber(const FieldDef& field, double d) {
    // NaN has to be caught here, since every comparison with it is false and the range test below
    // would let it through.
    if (!std::isfinite(d))
        return outOfRange(field, QString::number(d));
    if (field.type == FieldType::Single) {
        // The range is tested before narrowing, because converting a double beyond the float range
        // is undefined.
        if (std::fabs(d) > static_cast<double>(FLT_MAX))
            return outOfRange(field, QString::number(d));
        // Narrowing and widening again stores exactly what a float can hold: 0.1 becomes
        // 0.10000000149011612. Reading it back as a float then gives the same float.
        return StoredValue(static_cast<double>(static_cast<float>(d)));
    }
    return StoredValue(d);
}

// A number in a field other than Integer and Long: any but zero is true in a Boolean field.
Result<StoredValue> storeOtherNumber(const FieldDef& field, double d, const char* kind) {
    // The test is made on the unrounded number, so 0.5 is true in a Boolean field although it
    // would round to 0 in an Integer field.
    if (field.type == FieldType::Boolean)
        return StoredValue(qint64(d != 0.0 ? 1 : 0));
    if (field.type == FieldType::Single || field.type == FieldType::Double)
        return realNumber(field, d);
    // Numbers are not turned into text or dates; Text, Memo and DateTime fields end here.
    return mismatch(field, kind);
}

// Whole numbers (bool as 0/1 included) for every field type that takes numbers.
Result<StoredValue> storeWhole(const FieldDef& field, qint64 number, const char* kind) {
    qint64 low = 0;
    qint64 high = 0;
    if (wholeRange(field.type, low, high)) {
        if (number < low || number > high)
            return outOfRange(field, QString::number(number));
        return StoredValue(number);
    }
    // A double holds whole numbers exactly up to 2^53, so in a Double field 9007199254740993 is
    // stored as 9007199254740992.
    return storeOtherNumber(field, static_cast<double>(number), kind);
}

Result<StoredValue> storeUnsigned(const FieldDef& field, quint64 number, const char* kind) {
    qint64 low = 0;
    qint64 high = 0;
    if (wholeRange(field.type, low, high)) {
        // The comparison is made unsigned. Cast to qint64 first, 18446744073709551615 would become
        // -1 and pass as in range. The lower bound needs no test, since the number cannot be
        // negative.
        if (number > static_cast<quint64>(high))
            return outOfRange(field, QString::number(number));
        return StoredValue(static_cast<qint64>(number));
    }
    return storeOtherNumber(field, static_cast<double>(number), kind);
}

// Fractions round half to even into Integer and Long fields, as the engine does.
Result<StoredValue> storeFloating(const FieldDef& field, double d, const char* kind) {
    qint64 low = 0;
    qint64 high = 0;
    if (wholeRange(field.type, low, high)) {
        if (!std::isfinite(d))
            return outOfRange(field, QString::number(d));
        // Rounding comes before the range test, so the result is what must fit. In an Integer
        // field 2.5 becomes 2 and 3.5 becomes 4; 32767.5 rounds to 32768 and is refused, while
        // -32768.5 rounds to -32768 and is stored. Testing before the cast also matters, because
        // casting a double that does not fit is undefined.
        const double rounded = std::nearbyint(d);
        if (rounded < static_cast<double>(low) || rounded > static_cast<double>(high))
            return outOfRange(field, QString::number(d));
        return StoredValue(static_cast<qint64>(rounded));
    }
    return storeOtherNumber(field, d, kind);
}

Result<StoredValue> storeBool(const FieldDef& field, bool on, const char* kind) {
    if (field.type == FieldType::Single || field.type == FieldType::Double)
        return mismatch(field, kind); // bool is no number for a real field
    // Boolean, Integer and Long fields store 1 or 0; the remaining types are refused as a mismatch
    // further down.
    return storeWhole(field, on ? 1 : 0, kind);
}

Status checkZeroLength(const FieldDef& field, qsizetype length) {
    if (length == 0 && !field.allowZeroLength)
        return makeError(ErrorCode::ZeroLength,
                         QStringLiteral("Поле \"%1\" не допускает пустую строку").arg(field.name));
    return {};
}

Result<StoredValue> storeTextOf(const FieldDef& field, const QString& text, const char* kind) {
    if (field.type == FieldType::Text) {
        // Measured in characters, the unit of the number shown in the message: an emoji made of
        // two UTF-16 units counts as one towards field.size.
        const qsizetype length = characterCount(text);
        if (length > field.size)
            return makeError(ErrorCode::TextTooLong,
                             QStringLiteral("Поле \"%1\": текст длиной %2 символов длиннее "
                                            "допустимых %3")
                                 .arg(field.name)
                                 .arg(length)
                                 .arg(field.size));
        if (auto st = checkZeroLength(field, length); !st)
            return st.error();
        return StoredValue(text);
    }
    // Memo text has no upper limit, so the cheaper size() is enough to tell whether it is empty.
    if (field.type == FieldType::Memo) {
        if (auto st = checkZeroLength(field, text.size()); !st)
            return st.error();
        return StoredValue(text);
    }
    return mismatch(field, kind);
}

// Bytes are accepted by Memo fields alone and stay bytes, so they are written as a BLOB and not as
// text.
Result<StoredValue> storeBytes(const FieldDef& field, const QByteArray& bytes, const char* kind) {
    if (field.type != FieldType::Memo)
        return mismatch(field, kind);
    if (auto st = checkZeroLength(field, bytes.size()); !st)
        return st.error();
    return StoredValue(bytes);
}

// The upper bound keeps the year to the four digits of the stored layout. Years 1 to 99 are
// refused although dateText() could write them.
bool yearInRange(int year) {
    return year >= 100 && year <= 9999;
}

Result<StoredValue> storeDateOf(const FieldDef& field, const QDate& date, const char* kind) {
    if (field.type != FieldType::DateTime)
        return mismatch(field, kind);
    if (!date.isValid() || !yearInRange(date.year()))
        return outOfRange(field, date.toString(Qt::ISODate));
    return StoredValue(dateText(date));
}

Result<StoredValue> storeTimeOf(const FieldDef& field, const QTime& time, const char* kind) {
    if (field.type != FieldType::DateTime)
        return mismatch(field, kind);
    if (!time.isValid())
        return outOfRange(field, QStringLiteral("(неверное время)"));
    // Whole seconds are stored; milliseconds are dropped by timeText(), not rounded.
    return StoredValue(timeText(time));
}

Result<StoredValue> storeDateTimeOf(const FieldDef& field, const QDateTime& dateTime,
                                    const char* kind) {
    if (field.type != FieldType::DateTime)
        return mismatch(field, kind);
    if (!dateTime.isValid() ||
        (dateTime.date() != kZeroDay && !yearInRange(dateTime.date().year())))
        return outOfRange(field, dateTime.toString(Qt::ISODate));
    return StoredValue(dateTimeText(dateTime));
}

// `count` decimal digits of `value` (0 <= value < 10^count) at `out`.
void putDigits(char16_t* out, int value, int count) {
    // Filled from the right, so missing leading digits become zeros: 7 with a count of 2 gives '7'
    // at out[1], then '0' at out[0]. A value too large for `count` would lose its leading digits.
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    }
}

} // namespace

// By hand rather than through QDate::toString: the formatter's locale and calendar machinery
// cost more than the rest of a row. Years outside 1..9999, which no field stores, keep Qt's form.
QString dateText(const QDate& date) {
    if (!date.isValid())
        return QString();
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    if (year < 1 || year > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    // The separators are in place and the zeros are overwritten: for 5 March 2024, "2024" goes to
    // offset 0, "03" to 5 and "05" to 8.
    char16_t text[10] = {0, 0, 0, 0, u'-', 0, 0, u'-', 0, 0};
    putDigits(text, year, 4);
    putDigits(text + 5, month, 2);
    putDigits(text + 8, day, 2);
    // The QString copies the units, so returning it from a local array is sound; QChar has the
    // layout of one char16_t.
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

QString timeText(const QTime& time) {
    if (!time.isValid())
        return QString();
    char16_t text[8] = {0, 0, u':', 0, 0, u':', 0, 0};
    // The fraction of a second is ignored: 23:59:59.999 is written as "23:59:59".
    putDigits(text, time.hour(), 2);
    putDigits(text + 3, time.minute(), 2);
    putDigits(text + 6, time.second(), 2);
    return QString(reinterpret_cast<const QChar*>(text), 8);
}

QString dateTimeText(const QDateTime& dateTime) {
    // Date and time are taken as the QDateTime shows them. Its time zone is not converted and not
    // written.
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    // This test must come before the one for midnight: 1899-12-30 00:00:00 has to become
    // "00:00:00", not a date.
    if (date == kZeroDay)
        return timeText(time);
    // Midnight is left out, so a QDateTime at 00:00:00 is stored like a plain date and reads back
    // as a QDate. A time of 00:00:00.500 counts as midnight too, since the text has no place for
    // the fraction.
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return dateText(date);
    return dateText(date) + QLatin1Char(' ') + timeText(time);
}

qsizetype characterCount(QStringView text) {
    qsizetype count = 0;
    for (QChar c : text) {
        // In a surrogate pair the high half is counted and the low half skipped, so the two units
        // of U+1F600 give 1.
        if (!c.isLowSurrogate())
            ++count;
    }
    return count;
}

QVariant toVariant(const StoredValue& value) {
    return std::visit(
        [](const auto& v) -> QVariant {
            // std::monostate is the null of StoredValue and becomes an invalid QVariant, the same
            // form fromStorage() takes for a null.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
                return QVariant();
            else
                return QVariant(v);
        },
        value);
}

// Gives values the same shapes toStorage() gives them, so that a bound date compares as text with
// a stored one. With no field there is no range or length to check, and nothing is refused.
QVariant bindableValue(const QVariant& value) {
    if (isNullValue(value))
        return QVariant();
    const int id = value.metaType().id();
    if (id == QMetaType::Bool)
        return QVariant(static_cast<qint64>(value.toBool() ? 1 : 0));
    // Above 9223372036854775807 the number is bound as a double. It loses precision but keeps its
    // size and sign, where a cast to qint64 would turn it negative.
    if (id == QMetaType::ULongLong || id == QMetaType::ULong)
        return value.toULongLong() > static_cast<quint64>(std::numeric_limits<qint64>::max())
                   ? QVariant(value.toDouble())
                   : QVariant(static_cast<qint64>(value.toULongLong()));
    if (isIntegerKind(id))
        return QVariant(static_cast<qint64>(value.toLongLong()));
    if (isFloatingKind(id))
        return QVariant(value.toDouble());
    if (id == QMetaType::QDate)
        return QVariant(dateText(value.toDate()));
    if (id == QMetaType::QTime)
        return QVariant(timeText(value.toTime()));
    if (id == QMetaType::QDateTime)
        return QVariant(dateTimeText(value.toDateTime()));
    return value;
}

// The value's type decides the helper, and the helper decides whether the field takes it. Text is
// not parsed: the string "12" is a mismatch for an Integer field. A null is accepted for any field
// and comes back as an empty StoredValue.
Result<StoredValue> toStorage(const FieldDef& field, const QVariant& value) {
    if (isNullValue(value))
        return StoredValue();
    const int id = value.metaType().id();
    const char* kind = value.typeName();
    if (id == QMetaType::Bool)
        return storeBool(field, value.toBool(), kind);
    // Must stay ahead of isIntegerKind(), which is true for these types as well.
    if (id == QMetaType::ULongLong || id == QMetaType::ULong)
        return storeUnsigned(field, value.toULongLong(), kind);
    if (isIntegerKind(id))
        return storeWhole(field, value.toLongLong(), kind);
    if (isFloatingKind(id))
        return storeFloating(field, value.toDouble(), kind);
    switch (id) {
    case QMetaType::QDate:
        return storeDateOf(field, value.toDate(), kind);
    case QMetaType::QTime:
        return storeTimeOf(field, value.toTime(), kind);
    case QMetaType::QDateTime:
        return storeDateTimeOf(field, value.toDateTime(), kind);
    case QMetaType::QString:
        return storeTextOf(field, value.toString(), kind);
    case QMetaType::QByteArray:
        return storeBytes(field, value.toByteArray(), kind);
    default:
        return mismatch(field, kind);
    }
}

// This and the functions after it spare the caller a QVariant. The fixed type names are those
// QVariant::typeName() gives, so a mismatch reads the same by either route.
Result<StoredValue> storeInteger(const FieldDef& field, qint64 value) {
    return storeWhole(field, value, "qlonglong");
}

Result<StoredValue> storeReal(const FieldDef& field, double value) {
    return storeFloating(field, value, "double");
}

Result<StoredValue> storeText(const FieldDef& field, const QString& text) {
    return storeTextOf(field, text, "QString");
}

Result<StoredValue> storeDate(const FieldDef& field, const QDate& date) {
    return storeDateOf(field, date, "QDate");
}

Result<StoredValue> storeTime(const FieldDef& field, const QTime& time) {
    return storeTimeOf(field, time, "QTime");
}

Result<QVariant> fromStorage(const FieldDef& field, const QVariant& stored) {
    if (!stored.isValid())
        return QVariant();
    const int id = stored.metaType().id();
    // Whole and real numbers are both accepted for the numeric field types, since an SQLite column
    // may hold either whatever its declaration.
    const bool number = id == QMetaType::LongLong || id == QMetaType::Double;
    switch (field.type) {
    case FieldType::Boolean:
        if (!number)
            return unreadable(field, stored);
        return QVariant(stored.toDouble() != 0.0);
    case FieldType::Integer:
    case FieldType::Long: {
        if (!number)
            return unreadable(field, stored);
        // A real number found in a whole-number field is rounded the way storeFloating() rounds:
        // 2.5 reads as 2.
        const qint64 whole = id == QMetaType::LongLong
                                 ? stored.toLongLong()
                                 : static_cast<qint64>(std::nearbyint(stored.toDouble()));
        // The usual result is an int. A larger number, such as 3000000000, is returned as a qint64
        // rather than cut to 32 bits.
        if (whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max())
            return QVariant(static_cast<int>(whole));
        return QVariant(whole);
    }
    case FieldType::Single:
        if (!number)
            return unreadable(field, stored);
        return QVariant(static_cast<float>(stored.toDouble()));
    case FieldType::Double:
        if (!number)
            return unreadable(field, stored);
        return QVariant(stored.toDouble());
    case FieldType::DateTime: {
        if (id != QMetaType::QString)
            return unreadable(field, stored);
        const QString text = stored.toString();
        // As in parseStoredDateTime(), the length picks the layout, and the caller gets a QDate,
        // QTime or QDateTime accordingly. A text that has the right length but does not parse
        // drops out of the chain to the error below.
        if (text.size() == 10) {
            const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
            if (date.isValid())
                return QVariant(date);
        } else if (text.size() == 8) {
            const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
            if (time.isValid())
                return QVariant(time);
        } else if (text.size() == 19) {
            const QDateTime dateTime =
                QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (dateTime.isValid())
                return QVariant(dateTime);
        }
        return unreadable(field, stored);
    }
    case FieldType::Text:
    case FieldType::Memo:
        // Text and bytes are returned as they are; a number found in a text field is given as its
        // text, so 5 reads as "5".
        if (id == QMetaType::QString || id == QMetaType::QByteArray)
            return stored;
        return QVariant(stored.toString());
    }
    return unreadable(field, stored);
}

// SQLite stores FLOAT and DOUBLE alike, but the different words let fieldFromDeclaredType() tell
// Single from Double. Changing a word here means checking the patterns there.
QString declaredType(const FieldDef& field) {
    switch (field.type) {
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    case FieldType::Integer:
        return QStringLiteral("SMALLINT");
    case FieldType::Long:
        return QStringLiteral("INTEGER");
    case FieldType::Single:
        return QStringLiteral("FLOAT");
    case FieldType::Double:
        return QStringLiteral("DOUBLE");
    // SQLite gives a DATETIME column numeric affinity, yet "2024-03-05" or "08:30:00" stays text
    // because it is not a well-formed number.
    case FieldType::DateTime:
        return QStringLiteral("DATETIME");
    case FieldType::Text:
        return QStringLiteral("VARCHAR(%1)").arg(field.size);
    case FieldType::Memo:
        return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

FieldDef fieldFromDeclaredType(const QString& name, const QString& declared) {
    const QString type = declared.toUpper();
    FieldDef field{name, FieldType::Memo, 0, true};
    // The order of the tests matters: "SMALLINT" also contains "INT" and would otherwise become
    // Long. BIGINT does become Long, and its larger values are covered by the qint64 case in
    // fromStorage(). A type that matches nothing, such as VARCHAR(50) or TEXT, stays Memo.
    if (type.startsWith(QLatin1String("BOOL")))
        field.type = FieldType::Boolean;
    else if (type.contains(QLatin1String("SMALLINT")))
        field.type = FieldType::Integer;
    else if (type.contains(QLatin1String("INT")))
        field.type = FieldType::Long;
    else if (type.contains(QLatin1String("FLOAT")))
        field.type = FieldType::Single;
    else if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("DOUB")))
        field.type = FieldType::Double;
    else if (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME")))
        field.type = FieldType::DateTime;
    return field;
}

} // namespace dbengine::detail
