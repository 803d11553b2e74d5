/*
 * Opens forward-only cursors over a table or a translated SELECT and reads the current row's
 * columns straight from the SQLite statement. The open functions at the end translate the source,
 * build the SQL and leave the prepared statement in a RowCursorState, which RowCursor then owns
 * and its accessors read. next() has to return true before a column is read, and views of text or
 * blobs point into SQLite's memory, so they last only until the next step. Dates and times are
 * expected as fixed-width texts, which parseStoredDateTime() tells apart by length.
 */
#include "dbengine/rowcursor.h"

#include "rowcursorstate.h"
#include "source.h"

#include <QDate>

#include <cmath>

namespace dbengine {

namespace detail {

namespace {

// The kind of an SQLite fundamental datatype.
StoredKind kindOf(int type) {
    switch (type) {
    case SQLITE_INTEGER:
        return StoredKind::Integer;
    case SQLITE_FLOAT:
        return StoredKind::Real;
    case SQLITE_TEXT:
        return StoredKind::Text;
    case SQLITE_BLOB:
        return StoredKind::Blob;
    default:
        return StoredKind::Null;
    }
}

// Two or four ASCII digits at `p` as a number, or -1.
int digits(const char* p, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

// "YYYY-MM-DD" as a Julian day.
std::optional<qint64> parseDate(const char* p) {
    // Reads p[0] to p[9] with no length check of its own; parseStoredDateTime() calls it only when
    // that many characters are there.
    if (p[4] != '-' || p[7] != '-')
        return std::nullopt;
    const QDate date(digits(p, 4), digits(p + 5, 2), digits(p + 8, 2));
    // QDate knows month lengths and leap years: 2023-02-29 has the right shape but is refused
    // here, while 2024-02-29 passes.
    if (!date.isValid())
        return std::nullopt;
    return date.toJulianDay();
}

// "HH:MM:SS" as seconds since midnight.
std::optional<int> parseTime(const char* p) {
    if (p[2] != ':' || p[5] != ':')
        return std::nullopt;
    const int h = digits(p, 2);
    const int m = digits(p + 3, 2);
    const int s = digits(p + 6, 2);
    // digits() gives -1 for a non-digit, which the lower bounds catch. A leap second such as
    // 23:59:60 is refused as well.
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return std::nullopt;
    return h * 3600 + m * 60 + s;
}

} // namespace

} // namespace detail

using detail::RowCursorState;

RowCursor::RowCursor(std::unique_ptr<RowCursorState> state) : state_(std::move(state)) {}
// A moved-from cursor has a null state_, which the accessors dereference unchecked, so it may only
// be assigned to or destroyed.
RowCursor::RowCursor(RowCursor&&) noexcept = default;
RowCursor& RowCursor::operator=(RowCursor&&) noexcept = default;
RowCursor::~RowCursor() = default;

const QString& RowCursor::tableName() const {
    return state_->tableName;
}

const QList<FieldDef>& RowCursor::fields() const {
    return state_->fields;
}

int RowCursor::indexOf(QStringView field) const {
    for (qsizetype i = 0; i < state_->fields.size(); ++i) {
        // The first match wins. The index also serves as the statement's column number, because
        // columnList() writes the fields in this same order.
        if (QStringView(state_->fields[i].name).compare(field, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

const QList<OrderKey>& RowCursor::orderKeys() const {
    return state_->orderKeys;
}

// A failed step ends the cursor too: its error is returned once, and later calls on an open
// connection return false.
Result<bool> RowCursor::next() {
    auto& s = *state_;
    if (auto st = s.connection->checkOpen(); !st)
        return st.error();
    // Stepping a reset SQLite statement would run the query again from its first row.
    if (s.finished)
        return false;
    auto row = s.statement.step(s.doing);
    if (!row || !*row) {
        // The end (or a failure) releases the read snapshot at once.
        s.finished = true;
        s.statement.reset();
    }
    return row;
}

StoredKind RowCursor::kind(int column) const {
    return detail::kindOf(sqlite3_column_type(state_->statement.handle(), column));
}

qint64 RowCursor::integer(int column) const {
    sqlite3_stmt* h = state_->statement.handle();
    // sqlite3_column_int64() would cut the fraction, reading 2.7 as 2, where nearbyint() gives 3.
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    if (sqlite3_column_type(h, column) == SQLITE_FLOAT)
        return static_cast<qint64>(std::nearbyint(sqlite3_column_double(h, column)));
    return sqlite3_column_int64(h, column);
}

double RowCursor::real(int column) const {
    return sqlite3_column_double(state_->statement.handle(), column);
}

// A null gives an empty view, and a number is given as its text. Ask kind() before this call:
// SQLite leaves a column's type undefined once the value has been converted.
QByteArrayView RowCursor::bytes(int column) const {
    sqlite3_stmt* h = state_->statement.handle();
    // The pointer first, then its size: SQLite may convert the value in between.
    const void* data = sqlite3_column_type(h, column) == SQLITE_BLOB
                           ? sqlite3_column_blob(h, column)
                           : static_cast<const void*>(sqlite3_column_text(h, column));
    return QByteArrayView(static_cast<const char*>(data), sqlite3_column_bytes(h, column));
}

StoredColumn RowCursor::value(int column) const {
    // One call into the statement, the rest on its value: a connection is opened without
    // SQLite's mutexes (it belongs to one thread), where the statement's value may be read
    // as any other.
    sqlite3_value* stored = sqlite3_column_value(state_->statement.handle(), column);
    StoredColumn v;
    v.kind = detail::kindOf(sqlite3_value_type(stored));
    switch (v.kind) {
    case StoredKind::Integer:
        v.integer = sqlite3_value_int64(stored);
        break;
    case StoredKind::Real:
        v.real = sqlite3_value_double(stored);
        break;
    case StoredKind::Text: {
        // The pointer first, then its size, as bytes() takes them.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(stored));
        v.bytes = QByteArrayView(text, sqlite3_value_bytes(stored));
        break;
    }
    case StoredKind::Blob: {
        const auto* blob = static_cast<const char*>(sqlite3_value_blob(stored));
        v.bytes = QByteArrayView(blob, sqlite3_value_bytes(stored));
        break;
    }
    case StoredKind::Null:
        break;
    }
    return v;
}

std::optional<StoredDateTime> RowCursor::dateTime(int column) const {
    sqlite3_stmt* h = state_->statement.handle();
    if (sqlite3_column_type(h, column) != SQLITE_TEXT)
        return std::nullopt;
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(h, column));
    return parseStoredDateTime(QByteArrayView(p, sqlite3_column_bytes(h, column)));
}

// Needs a cursor from openKeyedRowCursor(), which adds the key column; openRowCursor() leaves
// rowKeyColumn at -1.
qint64 RowCursor::rowKey() const {
    return sqlite3_column_int64(state_->statement.handle(), state_->rowKeyColumn);
}

std::optional<StoredDateTime> parseStoredDateTime(QByteArrayView text) {
    const char* p = text.data();
    StoredDateTime result;
    // The length picks the form and also guards the fixed offsets the parsers read. A part that is
    // absent stays unset: "08:15:00" gives secondOfDay 29700 and no julianDay.
    if (text.size() == 10) {
        result.julianDay = detail::parseDate(p);
        if (!result.julianDay)
            return std::nullopt;
    } else if (text.size() == 8) {
        result.secondOfDay = detail::parseTime(p);
        if (!result.secondOfDay)
            return std::nullopt;
    } else if (text.size() == 19 && p[10] == ' ') {
        result.julianDay = detail::parseDate(p);
        result.secondOfDay = detail::parseTime(p + 11);
        if (!result.julianDay || !result.secondOfDay)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return result;
}

namespace detail {

namespace {

// A cursor's state over the translated source, before its statement.
std::unique_ptr<RowCursorState> stateOf(const std::shared_ptr<Connection>& connection,
                                        const TranslatedSource& translated) {
    auto state = std::make_unique<RowCursorState>();
    // Shared ownership keeps the connection alive as long as the cursor. RowCursorState declares
    // the statement after it, so the statement is destroyed first.
    state->connection = connection;
    state->tableName = translated.table.name;
    state->fields = translated.fields;
    state->doing = QStringLiteral("Чтение таблицы \"%1\"").arg(state->tableName);
    return state;
}

} // namespace

Result<std::unique_ptr<RowCursorState>> openRowCursor(const std::shared_ptr<Connection>& connection,
                                                      QStringView source, CursorOrder order) {
    auto translated = translateKeyedSource(*connection, source);
    if (!translated)
        return translated.error();
    auto state = stateOf(connection, *translated);
    state->orderKeys = translated->orderKeys;
    // The row key last keeps equal sort keys in the order rows were written.
    QString orderBy = translated->rowKey;
    // A query sorted by "Name" over the key rowid ends in ORDER BY "Name", rowid; in the other
    // cases the key alone sorts the rows.
    if (order == CursorOrder::AsQueried && !translated->orderBy.isEmpty())
        orderBy = translated->orderBy + QStringLiteral(", ") + orderBy;
    auto statement =
        prepareSelect(*connection, *translated, columnList(state->fields), orderBy, state->doing);
    if (!statement)
        return statement.error();
    state->statement = std::move(statement).value();
    return state;
}

Result<std::unique_ptr<RowCursorState>>
openKeyedRowCursor(const std::shared_ptr<Connection>& connection, QStringView table,
                   qint64 afterKey, qint64 limit) {
    // The key condition below replaces `where` and `params`. A bare table name has neither, but a
    // SELECT would lose its own condition.
    if (looksLikeSelect(table))
        return makeError(ErrorCode::QuerySyntax,
                         QStringLiteral("Ожидалось имя таблицы: \"%1\"").arg(table));
    auto translated = translateKeyedSource(*connection, table);
    if (!translated)
        return translated.error();
    const QString& rowKey = translated->rowKey;
    auto state = stateOf(connection, *translated);
    // With three fields, columns 0 to 2 are theirs and column 3 is the key, which fields() does
    // not list.
    state->rowKeyColumn = static_cast<int>(state->fields.size());
    // The comparison is strict, so passing the last rowKey() read as the next afterKey goes on
    // with the following row and repeats none.
    translated->where = rowKey + QStringLiteral(" > ?1");
    translated->params = {afterKey};
    // LIMIT travels inside the ORDER BY text, which prepareSelect() puts last: "ORDER BY rowid
    // LIMIT 100". SQLite takes a negative limit as no limit.
    auto statement = prepareSelect(
        *connection, *translated, columnList(state->fields) + QStringLiteral(", ") + rowKey,
        rowKey + QStringLiteral(" LIMIT ") + QString::number(limit), state->doing);
    if (!statement)
        return statement.error();
    state->statement = std::move(statement).value();
    return state;
}

} // namespace detail

} // namespace dbengine
