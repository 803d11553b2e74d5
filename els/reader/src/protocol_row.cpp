/*
 * Turns the stored fields of one Protocol record into a typed ProtocolRow, or into an error that
 * names the file, record and field. ProtocolColumns resolves field names to column positions;
 * decode() reads through them, leaving event, description and the small whole numbers to
 * FieldReader and judging date, time and value itself. The record number must reach FieldReader
 * before a field is read, because bad() puts it into its message. Texts come out as views on the
 * stored bytes, not as copies.
 */
#include "reader/protocol_row.h"

#include "reader/protocol_schema.h"

#include <QFileInfo>

#include <cmath>
#include <limits>

namespace els {

using dbengine::ErrorCode;
using dbengine::makeError;
using dbengine::Result;
using dbengine::Status;
using dbengine::StoredKind;

// Counts characters by skipping UTF-8 continuation bytes, those of the form 10xxxxxx. With a size
// of 2, the four bytes of "Да" go on to the count, which gives 2, so the text is not too long.
bool longerThan(QByteArrayView utf8, qsizetype size) {
    // A character takes at least one byte: only a longer text needs counting.
    if (utf8.size() <= size)
        return false;
    qsizetype count = 0;
    for (const char byte : utf8)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count > size;
}

// The initialisers are positional, so their order must follow that of the members.
ProtocolColumns ProtocolColumns::find(const dbengine::RowCursor& cursor,
                                      const QString& valueField) {
    return {cursor.indexOf(schema::kEventDate),   cursor.indexOf(schema::kEventTime),
            cursor.indexOf(schema::kEvent),       cursor.indexOf(schema::kFrame),
            cursor.indexOf(schema::kDevice),      cursor.indexOf(schema::kReference),
            cursor.indexOf(schema::kDescription), cursor.indexOf(valueField)};
}

// Refuses a query that lacks a needed field. The description is the exception: its position may
// stay negative, since FieldReader::text() then leaves the field empty, while whole() has no such
// test.
Result<ProtocolColumns> ProtocolColumns::of(const dbengine::RowCursor& cursor,
                                            const QString& valueField, const QString& query) {
    const ProtocolColumns c = find(cursor, valueField);
    if (c.date < 0 || c.time < 0 || c.event < 0 || c.frame < 0 || c.device < 0 || c.reference < 0 ||
        c.value < 0)
        return makeError(
            ErrorCode::QuerySyntax,
            QStringLiteral("Запрос должен читать все поля таблицы Protocol: %1").arg(query));
    return c;
}

// Stops at the first bad field. The row is then part new, part old, so a caller must drop it.
Status ProtocolRowDecoder::decode(qint64 recordNumber, ProtocolRow& row) {
    fields_.setRecord(recordNumber);
    const dbengine::RowCursor& c = cursor_;
    // Dates and times are judged by what they hold, whatever type the column was declared
    // with: a text that reads as a date is a date.
    const dbengine::StoredColumn date = c.value(columns_.date);
    if (date.kind != StoredKind::Text)
        return fields_.bad(columns_.date, QStringLiteral("содержит не дату"));
    row.dateText = date.bytes;
    // Equal date bytes reuse the day already worked out, so a run of records from one day is
    // parsed once. The cache is filled after a successful parse, so a bad date is refused again
    // when it recurs; hasLastDate_ tells an unfilled cache from an empty text.
    if (!hasLastDate_ || row.dateText != QByteArrayView(lastDate_)) {
        const auto parsed = dbengine::parseStoredDateTime(row.dateText);
        if (!parsed || !parsed->julianDay)
            return fields_.bad(columns_.date, QStringLiteral("содержит не дату"));
        lastJulianDay_ = static_cast<qint32>(*parsed->julianDay);
        // An owned copy, because dateText is a view and the comparison is made while decoding a
        // later record.
        lastDate_ = row.dateText.toByteArray();
        hasLastDate_ = true;
    }
    row.julianDay = lastJulianDay_;

    // A row without a time is kept: the exports leave its time empty, the viewer shows
    // midnight.
    row.timeText = {};
    row.secondOfDay.reset();
    const dbengine::StoredColumn time = c.value(columns_.time);
    if (time.kind != StoredKind::Null) {
        if (time.kind != StoredKind::Text)
            return fields_.bad(columns_.time, QStringLiteral("содержит не время"));
        row.timeText = time.bytes;
        const auto parsed = dbengine::parseStoredDateTime(row.timeText);
        if (!parsed || !parsed->secondOfDay)
            return fields_.bad(columns_.time, QStringLiteral("содержит не время"));
        row.secondOfDay = *parsed->secondOfDay;
    }

    if (auto st = fields_.text(columns_.event, kEventTextSize, row.event); !st)
        return st;
    if (auto st = fields_.whole(columns_.frame, row.frame); !st)
        return st;
    if (auto st = fields_.whole(columns_.device, row.device); !st)
        return st;
    if (auto st = fields_.whole(columns_.reference, row.reference); !st)
        return st;
    if (auto st = fields_.text(columns_.description, kDescriptionSize, row.description); !st)
        return st;

    const dbengine::StoredColumn value = c.value(columns_.value);
    switch (value.kind) {
    case StoredKind::Null:
        row.value.reset();
        break;
    case StoredKind::Integer:
    case StoredKind::Real: {
        // The viewer holds values in single precision: a larger one would be shown wrong.
        const double v =
            value.kind == StoredKind::Integer ? static_cast<double>(value.integer) : value.real;
        // NaN compares false with everything, so the magnitude test alone would let it through.
        if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
            return fields_.bad(columns_.value,
                               QStringLiteral("содержит число вне пределов одинарной точности"));
        row.value = v;
        break;
    }
    default:
        return fields_.bad(columns_.value, QStringLiteral("содержит не число"));
    }
    return {};
}

// A negative column position and a stored Null both leave the field empty and succeed. On a length
// error `out` already holds the text, so the status has to be checked first.
Status FieldReader::text(int column, qsizetype size, std::optional<QByteArrayView>& out) const {
    out.reset();
    if (column < 0)
        return {};
    const dbengine::StoredColumn stored = cursor_.value(column);
    switch (stored.kind) {
    case StoredKind::Null:
        return {};
    case StoredKind::Text:
        out = stored.bytes;
        if (longerThan(*out, size))
            return bad(column, QStringLiteral("длиннее %1 знаков").arg(size));
        return {};
    default:
        return bad(column, QStringLiteral("содержит не текст"));
    }
}

Status FieldReader::whole(int column, std::optional<qint16>& out) const {
    out.reset();
    const dbengine::StoredColumn stored = cursor_.value(column);
    switch (stored.kind) {
    case StoredKind::Null:
        return {};
    case StoredKind::Integer:
    case StoredKind::Real: {
        // A stored real is rounded half to even, as RowCursor::integer() rounds it.
        const qint64 v = stored.kind == StoredKind::Integer
                             ? stored.integer
                             : static_cast<qint64>(std::nearbyint(stored.real));
        // The range is checked after rounding: 32767.4 becomes 32767 and passes, 32767.5 becomes
        // 32768 and is refused.
        if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
            return bad(column, QStringLiteral("содержит не целое число от -32768 до 32767"));
        out = static_cast<qint16>(v);
        return {};
    }
    default:
        return bad(column, QStringLiteral("содержит не целое число"));
    }
}

// The position must be a real one, as it picks the field name. `where` carries its own trailing
// space, so the message stays well formed without a table name.
dbengine::Error FieldReader::bad(int column, const QString& fault) const {
    const QString where =
        table_.isEmpty() ? QString() : QStringLiteral("в таблице %1 ").arg(table_);
    return makeError(ErrorCode::TypeMismatch,
                     QStringLiteral("Файл \"%1\" повреждён: %2в записи № %3 поле %4 %5.")
                         .arg(QFileInfo(path_).fileName(), where)
                         .arg(record_)
                         .arg(cursor_.fields()[column].name, fault));
}

} // namespace els
