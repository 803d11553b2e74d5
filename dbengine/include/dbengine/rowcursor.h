#pragma once

#include "dbengine/querytranslator.h"
#include "dbengine/result.h"
#include "dbengine/schema.h"

#include <QByteArrayView>
#include <QList>
#include <QStringView>

#include <memory>
#include <optional>

namespace dbengine {

namespace detail {
struct RowCursorState;
} // namespace detail

// How a cursor orders its rows.
enum class CursorOrder {
    AsQueried, // the ORDER BY of the text (rows with equal keys in the order written)
    Written,   // the order the rows were written; the text's ORDER BY is checked but not
               // applied, orderKeys() lists it for a caller that sorts the rows itself
};

// Stored form of one column of the current row.
enum class StoredKind { Null, Integer, Real, Text, Blob };

// One column of the current row as stored: its kind and the one value that kind holds.
struct StoredColumn {
    StoredKind kind = StoredKind::Null;
    qint64 integer = 0;   // Integer
    double real = 0;      // Real
    QByteArrayView bytes; // Text (UTF-8) and Blob, valid until the cursor moves on
};

// A date/time field as stored: the date as a Julian day number when the value has a date
// part, the time of day in seconds when it has a time part.
struct StoredDateTime {
    std::optional<qint64> julianDay;
    std::optional<int> secondOfDay;
};

// The stored text of a date/time field ("YYYY-MM-DD", "HH:MM:SS" or both, a space between);
// nothing for any other text.
std::optional<StoredDateTime> parseStoredDateTime(QByteArrayView text);

// Forward-only reading of a table or a SELECT text of the query dialect, for loading many
// rows at once: one statement runs from the first next() to the end, and the columns are
// read in their stored forms without building a QVariant per value. The statement holds a
// read snapshot until the cursor reaches its end or is destroyed, so a writer in another
// process goes on writing, and the cursor sees the rows committed before its first next().
//
//   auto cursor = db->openCursor(u"SELECT * FROM Protocol ORDER BY EventDate, EventTime");
//   const int event = cursor->indexOf(u"Event");
//   for (;;) {
//       auto row = cursor->next();
//       if (!row) { report(row.error().message); break; }
//       if (!*row) break;
//       QByteArrayView text = cursor->text(event); // UTF-8, valid until next()
//   }
class RowCursor {
public:
    RowCursor(RowCursor&&) noexcept;
    RowCursor& operator=(RowCursor&&) noexcept;
    RowCursor(const RowCursor&) = delete;
    RowCursor& operator=(const RowCursor&) = delete;
    ~RowCursor();

    const QString& tableName() const;
    // The fields read, in column order.
    const QList<FieldDef>& fields() const;
    // Column of a field (name without regard to case), or -1.
    int indexOf(QStringView field) const;
    // The keys of the text's ORDER BY, empty for a table name.
    const QList<OrderKey>& orderKeys() const;

    // To the next row: true when there is one, false at the end.
    Result<bool> next();

    // Columns of the current row (0 <= column < fields().size()).
    StoredKind kind(int column) const;
    bool isNull(int column) const { return kind(column) == StoredKind::Null; }
    // The value as a whole number (a stored real is rounded half to even).
    qint64 integer(int column) const;
    double real(int column) const;
    // Text and blob bytes; text is UTF-8. Valid until the next call of next().
    QByteArrayView bytes(int column) const;
    // The column's kind and value in one look, for a reader that takes every column of
    // many rows: kind() and then a getter ask the engine for the kind twice.
    StoredColumn value(int column) const;
    // A DateTime field; nothing when the value is null or no date/time text.
    std::optional<StoredDateTime> dateTime(int column) const;
    // The row key of the current row; only for a cursor of Database::openCursorAfterKey.
    qint64 rowKey() const;

private:
    friend class Database;
    explicit RowCursor(std::unique_ptr<detail::RowCursorState> state);

    std::unique_ptr<detail::RowCursorState> state_;
};

} // namespace dbengine
