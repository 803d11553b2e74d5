#pragma once

// One row of a protocol's table Protocol, read and checked the same way for every use: the
// window's table and graph, `els --graph` and every export. A row the viewer cannot show
// faithfully is refused here, with the record and the field named, so that no output takes
// a row that another refuses.
//
//   auto columns = ProtocolColumns::of(*cursor, valueField, query);
//   ProtocolRowDecoder decoder(*cursor, *columns, path);
//   while (*cursor->next()) { ProtocolRow row; if (auto st = decoder.decode(n, row); !st) ... }

#include <dbengine/result.h>
#include <dbengine/rowcursor.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace els {

// Longest texts of the protocol's fields, in characters.
inline constexpr qsizetype kEventTextSize = 200;
inline constexpr qsizetype kDescriptionSize = 255;

// Whether a UTF-8 text has more characters than `size`.
bool longerThan(QByteArrayView utf8, qsizetype size);

// The fields of one row. Texts are UTF-8 and valid until the cursor moves on.
struct ProtocolRow {
    qint32 julianDay = 0;                // EventDate: always a date
    std::optional<qint32> secondOfDay;   // EventTime: a time of day, none when null
    QByteArrayView dateText;             // the two as stored
    QByteArrayView timeText;             // empty when null
    std::optional<QByteArrayView> event; // null: none
    std::optional<qint16> frame;
    std::optional<qint16> device;
    std::optional<qint16> reference;
    std::optional<QByteArrayView> description; // none also when the table has no such field
    std::optional<double> value;               // within the range of a single-precision number
};

// Where the fields lie in a cursor; description -1 when the table has none.
struct ProtocolColumns {
    int date = -1;
    int time = -1;
    int event = -1;
    int frame = -1;
    int device = -1;
    int reference = -1;
    int description = -1;
    int value = -1;

    // The columns of a cursor over table Protocol; an error (QuerySyntax) when `query` does
    // not read every field the viewer needs.
    static dbengine::Result<ProtocolColumns> of(const dbengine::RowCursor& cursor,
                                                const QString& valueField, const QString& query);
    // The same, -1 for each field the cursor does not read.
    static ProtocolColumns find(const dbengine::RowCursor& cursor, const QString& valueField);
};

// The fields of a cursor's present row read one by one and checked, an error naming the
// file, the table (other than Protocol), the record and the field.
class FieldReader {
public:
    FieldReader(const dbengine::RowCursor& cursor, QString path, QString table = {})
        : cursor_(cursor), path_(std::move(path)), table_(std::move(table)) {}

    // The record number (from 1) that errors name.
    void setRecord(qint64 recordNumber) { record_ = recordNumber; }
    // A text of at most `size` characters, or null; column -1 (no such field) gives null.
    dbengine::Status text(int column, qsizetype size, std::optional<QByteArrayView>& out) const;
    // A 16-bit integer, or null.
    dbengine::Status whole(int column, std::optional<qint16>& out) const;
    // `fault` says what is wrong: "содержит не дату".
    dbengine::Error bad(int column, const QString& fault) const;

private:
    const dbengine::RowCursor& cursor_;
    QString path_;
    QString table_;
    qint64 record_ = 0;
};

class ProtocolRowDecoder {
public:
    // `path` names the file in errors.
    ProtocolRowDecoder(const dbengine::RowCursor& cursor, const ProtocolColumns& columns,
                       QString path)
        : cursor_(cursor), columns_(columns), fields_(cursor, std::move(path)) {}

    // The present row of the cursor, record number `recordNumber` (from 1) of the result.
    dbengine::Status decode(qint64 recordNumber, ProtocolRow& row);

private:
    const dbengine::RowCursor& cursor_;
    ProtocolColumns columns_;
    FieldReader fields_;
    // The rows of a day share their date: it is parsed once.
    QByteArray lastDate_;
    bool hasLastDate_ = false;
    qint32 lastJulianDay_ = 0;
};

} // namespace els
