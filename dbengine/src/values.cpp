#include "values.h"

#include "dbengine/valuekinds.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cfloat>
#include <cmath>
#include <limits>

namespace dbengine {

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

const QDate kZeroDay(1899, 12, 30);

bool isNullValue(const QVariant& value) {
    return !value.isValid() || value.isNull();
}

Error mismatch(const FieldDef& field, const QVariant& value, const char* expected) {
    return makeError(
        ErrorCode::TypeMismatch,
        QStringLiteral("Поле \"%1\": значение типа %2 не подходит, нужно %3")
            .arg(field.name, QString::fromLatin1(value.typeName()), QString::fromUtf8(expected)));
}

Error outOfRange(const FieldDef& field, const QString& shown) {
    return makeError(ErrorCode::OutOfRange,
                     QStringLiteral("Поле \"%1\": значение %2 вне допустимого диапазона")
                         .arg(field.name, shown));
}

Error unreadable(const FieldDef& field, const QVariant& stored) {
    return makeError(ErrorCode::TypeMismatch,
                     QStringLiteral("Поле \"%1\": хранимое значение \"%2\" не читается как %3")
                         .arg(field.name, stored.toString().left(40),
                              QString::number(fieldTypeCode(field.type))));
}

// Whole numbers for Integer and Long fields; fractions round half to even as the
// engine does.
Result<QVariant> wholeNumber(const FieldDef& field, const QVariant& value, qint64 low,
                             qint64 high) {
    const int id = value.metaType().id();
    qint64 number = 0;
    if (id == QMetaType::Bool) {
        number = value.toBool() ? 1 : 0;
    } else if (id == QMetaType::ULongLong || id == QMetaType::ULong) {
        const quint64 u = value.toULongLong();
        if (u > static_cast<quint64>(high))
            return outOfRange(field, QString::number(u));
        number = static_cast<qint64>(u);
    } else if (isIntegerKind(id)) {
        number = value.toLongLong();
    } else if (isFloatingKind(id)) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return outOfRange(field, QString::number(d));
        const double rounded = std::nearbyint(d);
        if (rounded < static_cast<double>(low) || rounded > static_cast<double>(high))
            return outOfRange(field, QString::number(d));
        number = static_cast<qint64>(rounded);
    } else {
        return mismatch(field, value, "целое число");
    }
    if (number < low || number > high)
        return outOfRange(field, QString::number(number));
    return QVariant(number);
}

Result<QVariant> realNumber(const FieldDef& field, const QVariant& value) {
    const int id = value.metaType().id();
    if (!isFloatingKind(id) && !isIntegerKind(id))
        return mismatch(field, value, "число");
    const double d = value.toDouble();
    if (!std::isfinite(d))
        return outOfRange(field, QString::number(d));
    if (field.type == FieldType::Single) {
        if (std::fabs(d) > static_cast<double>(FLT_MAX))
            return outOfRange(field, QString::number(d));
        return QVariant(static_cast<double>(static_cast<float>(d)));
    }
    return QVariant(d);
}

Status checkZeroLength(const FieldDef& field, qsizetype length) {
    if (length == 0 && !field.allowZeroLength)
        return makeError(ErrorCode::ZeroLength,
                         QStringLiteral("Поле \"%1\" не допускает пустую строку").arg(field.name));
    return {};
}

bool yearInRange(const QDate& date) {
    return date.year() >= 100 && date.year() <= 9999;
}

} // namespace

QString dateText(const QDate& date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString timeText(const QTime& time) {
    return time.toString(QStringLiteral("HH:mm:ss"));
}

QString dateTimeText(const QDateTime& dateTime) {
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    if (date == kZeroDay)
        return timeText(time);
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return dateText(date);
    return dateText(date) + QLatin1Char(' ') + timeText(time);
}

qsizetype characterCount(QStringView text) {
    qsizetype count = 0;
    for (QChar c : text) {
        if (!c.isLowSurrogate())
            ++count;
    }
    return count;
}

QVariant bindableValue(const QVariant& value) {
    if (isNullValue(value))
        return QVariant();
    const int id = value.metaType().id();
    if (id == QMetaType::Bool)
        return QVariant(static_cast<qint64>(value.toBool() ? 1 : 0));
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

Result<QVariant> toStorage(const FieldDef& field, const QVariant& value) {
    if (isNullValue(value))
        return QVariant();
    const int id = value.metaType().id();
    switch (field.type) {
    case FieldType::Boolean:
        if (id == QMetaType::Bool)
            return QVariant(static_cast<qint64>(value.toBool() ? 1 : 0));
        if (isIntegerKind(id) || isFloatingKind(id))
            return QVariant(static_cast<qint64>(value.toDouble() != 0.0 ? 1 : 0));
        return mismatch(field, value, "логическое значение");
    case FieldType::Integer:
        return wholeNumber(field, value, -32768, 32767);
    case FieldType::Long:
        return wholeNumber(field, value, std::numeric_limits<qint32>::min(),
                           std::numeric_limits<qint32>::max());
    case FieldType::Single:
    case FieldType::Double:
        return realNumber(field, value);
    case FieldType::DateTime:
        if (id == QMetaType::QDate) {
            const QDate date = value.toDate();
            if (!date.isValid() || !yearInRange(date))
                return outOfRange(field, date.toString(Qt::ISODate));
            return QVariant(dateText(date));
        }
        if (id == QMetaType::QTime) {
            const QTime time = value.toTime();
            if (!time.isValid())
                return outOfRange(field, QStringLiteral("(неверное время)"));
            return QVariant(timeText(time));
        }
        if (id == QMetaType::QDateTime) {
            const QDateTime dateTime = value.toDateTime();
            if (!dateTime.isValid() ||
                (dateTime.date() != kZeroDay && !yearInRange(dateTime.date())))
                return outOfRange(field, dateTime.toString(Qt::ISODate));
            return QVariant(dateTimeText(dateTime));
        }
        return mismatch(field, value, "дата или время");
    case FieldType::Text: {
        if (id != QMetaType::QString)
            return mismatch(field, value, "текст");
        const QString text = value.toString();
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
        return QVariant(text);
    }
    case FieldType::Memo:
        if (id == QMetaType::QString) {
            const QString text = value.toString();
            if (auto st = checkZeroLength(field, text.size()); !st)
                return st.error();
            return QVariant(text);
        }
        if (id == QMetaType::QByteArray) {
            const QByteArray bytes = value.toByteArray();
            if (auto st = checkZeroLength(field, bytes.size()); !st)
                return st.error();
            return QVariant(bytes);
        }
        return mismatch(field, value, "текст или байты");
    }
    return mismatch(field, value, "значение известного типа");
}

Result<QVariant> fromStorage(const FieldDef& field, const QVariant& stored) {
    if (!stored.isValid())
        return QVariant();
    const int id = stored.metaType().id();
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
        const qint64 whole = id == QMetaType::LongLong
                                 ? stored.toLongLong()
                                 : static_cast<qint64>(std::nearbyint(stored.toDouble()));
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
        if (id == QMetaType::QString || id == QMetaType::QByteArray)
            return stored;
        return QVariant(stored.toString());
    }
    return unreadable(field, stored);
}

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
