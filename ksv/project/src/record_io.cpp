/*
 * Turns the loosely typed columns of one record into typed C++ fields. Each read overload takes
 * the same path: fetch gets the value, a null ends the call quietly, a conversion helper checks
 * kind and range, and only then is the target assigned or misfit called. Apart from the target,
 * the sole output is the report_ callback, so a bad column costs a message while the rest of the
 * record still loads.
 */
#include "record_io.h"

#include "dbengine/valuekinds.h"

#include <cmath>
#include <limits>

namespace ksv {

namespace {

bool IsBytes(const QVariant& value) {
    return value.typeId() == QMetaType::QByteArray;
}

// Whole numbers arrive as integers; a text or a fraction is not one.
std::optional<long long> WholeNumber(const QVariant& value) {
    // Tested ahead of the integer kinds, so a flag counts as 1 or 0 however isIntegerKind classes
    // Bool.
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool() ? 1 : 0;
    }
    if (dbengine::isIntegerKind(value.typeId())) {
        bool ok = false;
        const long long number = value.toLongLong(&ok);
        return ok ? std::optional<long long>(number) : std::nullopt;
    }
    if (dbengine::isFloatingKind(value.typeId())) {
        const double number = value.toDouble();
        // The bound stays below 2^63 (about 9.22e18), which keeps the cast defined. 3.0 gives 3;
        // 3.5, NaN and infinities give no number.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e18) {
            return static_cast<long long>(number);
        }
    }
    return std::nullopt;
}

std::optional<double> RealNumber(const QVariant& value) {
    if (dbengine::isIntegerKind(value.typeId()) || dbengine::isFloatingKind(value.typeId())) {
        return value.toDouble();
    }
    return std::nullopt;
}

// Compares in long long before the caller narrows: 40000 is refused for int16 rather than wrapping
// to -25536.
template <typename Int> bool FitsIn(long long number) {
    return number >= std::numeric_limits<Int>::min() && number <= std::numeric_limits<Int>::max();
}

} // namespace

QVariant RowReader::fetch(const QString& field) {
    // An absent column is no error: it yields an invalid QVariant without a report.
    if (!recordset_.hasField(field)) {
        return {};
    }
    const dbengine::Result<QVariant> value = recordset_.value(field);
    if (!value) {
        // The failure is reported here; the invalid QVariant then stops the caller at its null
        // check, so no misfit is added for the same field.
        report_(QStringLiteral("%1, %2: %3").arg(context_, field, value.error().message));
        return {};
    }
    return value.value();
}

// The message says the default was kept, so callers must not touch the target before calling this.
void RowReader::misfit(const QString& field, const QVariant& value) {
    report_(QStringLiteral("%1, %2: значение типа %3 не подходит, оставлено значение по умолчанию")
                .arg(context_, field, QString::fromLatin1(value.typeName())));
}

void RowReader::read(const QString& field, std::int16_t& target) {
    const QVariant value = fetch(field);
    if (value.isNull()) {
        return;
    }
    const std::optional<long long> number = WholeNumber(value);
    if (number && FitsIn<std::int16_t>(*number)) {
        target = static_cast<std::int16_t>(*number);
    } else {
        misfit(field, value);
    }
}

void RowReader::read(const QString& field, std::int32_t& target) {
    const QVariant value = fetch(field);
    if (value.isNull()) {
        return;
    }
    const std::optional<long long> number = WholeNumber(value);
    if (number && FitsIn<std::int32_t>(*number)) {
        target = static_cast<std::int32_t>(*number);
    } else {
        misfit(field, value);
    }
}

void RowReader::read(const QString& field, bool& target) {
    const QVariant value = fetch(field);
    if (value.isNull()) {
        return;
    }
    if (const std::optional<long long> number = WholeNumber(value)) {
        // Nonzero means true, so -1 and 1 both count, while 0.5 is a misfit because it is not
        // whole.
        target = *number != 0;
    } else {
        misfit(field, value);
    }
}

void RowReader::read(const QString& field, float& target) {
    const QVariant value = fetch(field);
    if (value.isNull()) {
        return;
    }
    const std::optional<double> number = RealNumber(value);
    // Range is checked before the cast: 1e39 is a valid double but exceeds the float maximum of
    // about 3.4e38.
    if (number && std::isfinite(*number) &&
        std::fabs(*number) <= std::numeric_limits<float>::max()) {
        target = static_cast<float>(*number);
    } else {
        misfit(field, value);
    }
}

void RowReader::read(const QString& field, double& target) {
    const QVariant value = fetch(field);
    if (value.isNull()) {
        return;
    }
    if (const std::optional<double> number = RealNumber(value)) {
        target = *number;
    } else {
        misfit(field, value);
    }
}

void RowReader::read(const QString& field, QString& target) {
    const QVariant value = fetch(field);
    if (value.isNull()) {
        return;
    }
    // Bytes get their own branch ahead of the general conversion, which fixes their decoding as
    // UTF-8. Other convertible kinds follow, so the integer 12 becomes "12".
    if (value.typeId() == QMetaType::QString) {
        target = value.toString();
    } else if (IsBytes(value)) {
        target = QString::fromUtf8(value.toByteArray());
    } else if (value.canConvert<QString>()) {
        target = value.toString();
    } else {
        misfit(field, value);
    }
}

void RowReader::readBitmap(const QString& field, QByteArray& target) {
    const QVariant value = fetch(field);
    if (value.isNull()) {
        return;
    }
    // Collected in a local first, so an empty or unsuitable value leaves the target as it was.
    QByteArray bytes;
    if (IsBytes(value)) {
        bytes = value.toByteArray();
    } else if (value.typeId() == QMetaType::QString) {
        bytes = value.toString().toUtf8();
    } else {
        misfit(field, value);
        return;
    }
    if (bytes.isEmpty()) {
        return; // zero-length: no picture
    }
    // Kept as stored, whatever it holds: the scheme shows what it can decode and
    // says what it cannot, and saving writes the bytes back unchanged.
    target = bytes;
}

} // namespace ksv
