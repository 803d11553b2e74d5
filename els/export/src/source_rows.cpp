/*
 * Runs an export's query on its database and hands out the events one by one, decoded and checked
 * by kind. start() opens a cursor, finds the needed fields and notes the sort keys; next() then
 * has read() fill a row and, in a written-order run, compares its keys with those kept from the
 * row before. When next() returns false with wentOutOfOrder() set, the rows so far are incomplete
 * and the run has to be started again as sorted. count() and summarise() query the database
 * directly and leave a run's cursor alone. next() needs a start() that succeeded.
 */
#include "source_rows.h"

#include <reader/event_set.h>
#include <reader/protocol_schema.h>

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

namespace els::exports {

using dbengine::Error;
using dbengine::ErrorCode;
using dbengine::makeError;
using dbengine::Result;
using dbengine::Status;
using dbengine::StoredKind;

double shownValue(double value) {
    // A finite double beyond the range of float must not reach the cast below, whose result would
    // be undefined.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return value;
    const auto single = static_cast<float>(value);
    if (static_cast<double>(single) != value)
        return value;
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, single);
    double shown = value;
    std::from_chars(text, written.ptr, shown);
    return shown;
}

Result<SourceRows> SourceRows::open(const ExportSource& source) {
    auto db = openProtocol(source.databasePath);
    if (!db)
        return db.error();
    return SourceRows(source, std::move(db).value());
}

Error SourceRows::readFailed(const dbengine::Error& error) const {
    return makeError(error.code,
                     QStringLiteral("Файл \"%1\" не прочитан. %2")
                         .arg(QFileInfo(source_.databasePath).fileName(), error.message));
}

Error SourceRows::badField(int column, const QString& wanted) const {
    return makeError(ErrorCode::TypeMismatch,
                     QStringLiteral("Файл \"%1\" повреждён: в записи № %2 поле %3 содержит "
                                    "не %4.")
                         .arg(QFileInfo(source_.databasePath).fileName())
                         .arg(record_)
                         .arg(cursor_->fields()[column].name, wanted));
}

Status SourceRows::openCursor(dbengine::CursorOrder order) {
    // With the old cursor dropped first, a failure further down leaves none open, rather than one
    // that no longer matches columns_.
    cursor_.reset();
    record_ = 0;
    auto cursor = db_.openCursor(source_.query, order);
    if (!cursor)
        return readFailed(cursor.error());
    if (cursor->tableName().compare(schema::kProtocol, Qt::CaseInsensitive) != 0)
        return makeError(
            ErrorCode::QuerySyntax,
            QStringLiteral("Запрос читает не таблицу событий Protocol: %1").arg(source_.query));
    auto def = db_.tableDef(schema::kProtocol);
    if (!def)
        return readFailed(def.error());
    const QString valueField = valueFieldOf(*def);
    columns_ = {cursor->indexOf(schema::kEventDate),   cursor->indexOf(schema::kEventTime),
                cursor->indexOf(schema::kEvent),       cursor->indexOf(schema::kReference),
                cursor->indexOf(schema::kDescription), cursor->indexOf(valueField)};
    // The description is left out of this test: without it the index stays negative and read()
    // gives a null description.
    if (columns_.date < 0 || columns_.time < 0 || columns_.event < 0 || columns_.reference < 0 ||
        columns_.value < 0)
        return makeError(ErrorCode::QuerySyntax,
                         QStringLiteral("Запрос должен читать поля EventDate, EventTime, Event, "
                                        "Reference и %1 таблицы Protocol: %2")
                             .arg(valueField, source_.query));
    keys_.clear();
    for (const dbengine::OrderKey& key : cursor->orderKeys()) {
        const int column = cursor->indexOf(key.field);
        const dbengine::FieldDef* field = def->field(key.field);
        // Texts sort without regard to case: such keys are left to the engine.
        const bool comparable = field != nullptr && field->type != dbengine::FieldType::Text &&
                                field->type != dbengine::FieldType::Memo;
        // Column -1 marks a key that followsInOrder() cannot compare: a text field, a key that is
        // no field of the table, or one the query does not read, for which indexOf() is negative.
        Key k;
        k.column = comparable ? column : -1;
        k.descending = key.descending;
        keys_.append(k);
    }
    cursor_.emplace(std::move(cursor).value());
    return {};
}

// Looks for the first key that differs from the last row's and applies its direction; equal keys,
// or a query without keys, count as in order. Call it once per row, in sequence, since it
// overwrites the kept keys as it goes.
bool SourceRows::followsInOrder(const SourceRow& row) {
    const dbengine::RowCursor& c = *cursor_;
    // The engine's order of kinds: null, numbers, texts, blobs.
    auto rank = [](StoredKind k) {
        return k == StoredKind::Null   ? 0
               : k == StoredKind::Text ? 2
               : k == StoredKind::Blob ? 3
                                       : 1;
    };
    int order = 0; // of this row against the last: -1 before, 0 same keys, 1 after
    for (Key& key : keys_) {
        if (key.column < 0)
            return false;
        // The usual keys, the date and the time, were read with the row already.
        const bool dateOrTime = key.column == columns_.date || key.column == columns_.time;
        const QByteArrayView stamp = key.column == columns_.date ? row.dateText : row.timeText;
        const StoredKind kind = !dateOrTime       ? c.kind(key.column)
                                : stamp.isEmpty() ? StoredKind::Null
                                                  : StoredKind::Text;
        const double number =
            kind == StoredKind::Integer || kind == StoredKind::Real ? c.real(key.column) : 0;
        const QByteArrayView text = dateOrTime ? stamp
                                    : kind == StoredKind::Text || kind == StoredKind::Blob
                                        ? c.bytes(key.column)
                                        : QByteArrayView();
        // The first row has nothing to compare with. Once a key has decided the order the later
        // ones are not compared, but the loop goes on to store them for the next row.
        if (order == 0 && record_ > 1) {
            // With 7 in the last row and 5 in this one cmp is -1; a descending key turns it into
            // 1, so the row follows. Differing kinds are settled by rank alone: a null after a
            // text gives 0 - 2 = -2, out of order when ascending.
            int cmp = rank(kind) - rank(key.kind);
            if (cmp == 0 && rank(kind) == 1)
                cmp = number < key.number ? -1 : number > key.number ? 1 : 0;
            else if (cmp == 0 && rank(kind) >= 2)
                cmp = -std::clamp(key.text.compare(text), -1, 1);
            order = key.descending ? -cmp : cmp;
        }
        key.kind = kind;
        key.number = number;
        // Kept in the same buffer row after row.
        key.text.resize(text.size());
        std::copy(text.begin(), text.end(), key.text.begin());
    }
    return order >= 0;
}

Result<SourceSummary> SourceRows::count() {
    auto rows = db_.rowCount(source_.query);
    if (!rows)
        return readFailed(rows.error());
    return SourceSummary{*rows, {}};
}

Result<SourceSummary> SourceRows::summarise() {
    auto summary = count();
    if (!summary)
        return summary.error();
    auto pairs = db_.distinctValues(source_.query, {schema::kEvent, schema::kReference});
    if (!pairs)
        return readFailed(pairs.error());
    // The set both sorts and drops duplicates: one reference can turn up under several event
    // texts, or as 5 and 5.0.
    std::set<int> references;
    for (const QVariantList& pair : *pairs) {
        // Other kinds of values fail the run that writes the rows, row by row.
        const int kind = pair[1].typeId();
        if (pair[0].typeId() != QMetaType::QString ||
            (kind != QMetaType::LongLong && kind != QMetaType::Double))
            continue;
        // A stored real is rounded as the rows' reading rounds it.
        const qint64 reference = kind == QMetaType::Double
                                     ? static_cast<qint64>(std::nearbyint(pair[1].toDouble()))
                                     : pair[1].toLongLong();
        // The upper bound is the one read() sets. Negative references are left out here although
        // read() accepts them, so they get no value column of their own.
        if (reference >= 0 && reference <= std::numeric_limits<qint16>::max() &&
            classifyEvent(pair[0].toString()) == EventKind::ValueSaved)
            references.insert(static_cast<int>(reference));
    }
    summary->valueReferences = QList<int>(references.begin(), references.end());
    return summary;
}

Status SourceRows::start(RunOrder order) {
    checkingOrder_ = order == RunOrder::Written;
    outOfOrder_ = false;
    return openCursor(order == RunOrder::Written ? dbengine::CursorOrder::Written
                                                 : dbengine::CursorOrder::AsQueried);
}

Result<bool> SourceRows::next(SourceRow& row) {
    auto more = read(row);
    // The offending row is already in `row`, but false tells the caller not to use it. Errors and
    // the normal end skip the check and pass through unchanged.
    if (more && *more && checkingOrder_ && !followsInOrder(row)) {
        outOfOrder_ = true;
        return false;
    }
    return more;
}

Result<bool> SourceRows::read(SourceRow& row) {
    auto more = cursor_->next();
    if (!more)
        return readFailed(more.error());
    if (!*more)
        return false;
    // Counted before the fields are decoded, so that a badField() message names this record, the
    // first being 1.
    ++record_;
    const dbengine::RowCursor& c = *cursor_;

    // A date/time field: its stored text, and what it says.
    auto dateTime = [&](int column,
                        QByteArrayView& text) -> Result<std::optional<dbengine::StoredDateTime>> {
        // Cleared first, so that a row object used again does not keep a view into the row before.
        text = QByteArrayView();
        const StoredKind kind = c.kind(column);
        if (kind == StoredKind::Null)
            return std::optional<dbengine::StoredDateTime>();
        if (kind == StoredKind::Text) {
            text = c.bytes(column);
            if (auto stamp = dbengine::parseStoredDateTime(text))
                return stamp;
        }
        return badField(column, QStringLiteral("дату или время"));
    };
    auto date = dateTime(columns_.date, row.dateText);
    if (!date)
        return date.error();
    // Of the date field just the day is taken, and of the time field just the second of the day;
    // whatever else a stored stamp says stays in its text.
    row.julianDay = *date ? (*date)->julianDay : std::nullopt;
    auto time = dateTime(columns_.time, row.timeText);
    if (!time)
        return time.error();
    row.secondOfDay = *time ? (*time)->secondOfDay : std::nullopt;

    auto text = [&](int column, std::optional<QByteArrayView>& out) -> Status {
        out.reset();
        if (column < 0)
            return {};
        switch (c.kind(column)) {
        case StoredKind::Null:
            return {};
        case StoredKind::Text:
            out = c.bytes(column);
            return {};
        default:
            return badField(column, QStringLiteral("текст"));
        }
    };
    if (auto st = text(columns_.event, row.event); !st)
        return st.error();
    if (auto st = text(columns_.description, row.description); !st)
        return st.error();

    switch (c.kind(columns_.reference)) {
    case StoredKind::Null:
        row.reference.reset();
        break;
    case StoredKind::Integer:
    case StoredKind::Real: {
        const qint64 v = c.integer(columns_.reference);
        // Checked on the 64-bit number before it is narrowed: 40000 is reported as an error.
        if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
            return badField(columns_.reference, QStringLiteral("целое число от -32768 до 32767"));
        row.reference = static_cast<int>(v);
        break;
    }
    default:
        return badField(columns_.reference, QStringLiteral("целое число"));
    }

    switch (c.kind(columns_.value)) {
    case StoredKind::Null:
        row.value.reset();
        break;
    case StoredKind::Integer:
    case StoredKind::Real: {
        const double v = c.real(columns_.value);
        // Neither a workbook nor a dBASE number holds an infinity.
        if (!std::isfinite(v))
            return badField(columns_.value, QStringLiteral("число"));
        row.value = shownValue(v);
        break;
    }
    default:
        return badField(columns_.value, QStringLiteral("число"));
    }
    return true;
}

} // namespace els::exports
