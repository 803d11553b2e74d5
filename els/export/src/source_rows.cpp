/*
 * Runs the viewer's query over one protocol file, or over several day files one after another, and
 * hands the rows out one at a time. Counting and collecting references are separate passes over
 * the same files, made through the one database slot that the row cursor also depends on, so they
 * belong before a run and not inside it. A run begins with start(), which opens a cursor on the
 * first file; next() then reads and decodes a row, moving to the following file when one is
 * exhausted. In written order each row is also compared with the keys kept from the row before.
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

// A double that came from a float carries the float's binary error; printing the float and parsing
// that text again drops it. 21.299999237060547 narrows to a float whose shortest text is "21.3",
// and 21.3 is returned.
double shownValue(double value) {
    // Narrowing a finite value beyond the float range is undefined behaviour, so such values leave
    // before the cast, along with NaN and the infinities.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return value;
    const auto single = static_cast<float>(value);
    // Only a double that survives the round trip can be a widened float. 21.3 stored in full
    // double precision fails this test and is returned untouched.
    if (static_cast<double>(single) != value)
        return value;
    char text[32];
    // Without a precision argument, to_chars gives the shortest text that reads back as the same
    // float, so the argument must stay a float: the double would print all its digits.
    const auto written = std::to_chars(text, text + sizeof text, single);
    double shown = value;
    std::from_chars(text, written.ptr, shown);
    return shown;
}

// The first file stays open and becomes part 0, which agrees with the initial openPart_. The other
// files are closed again as the loop moves on. The path list has at least one entry in both cases,
// so `first` is set when it is dereferenced.
Result<SourceRows> SourceRows::open(const ExportSource& source) {
    const QStringList paths =
        source.days.isEmpty() ? QStringList{source.databasePath} : source.days;
    // Every file is checked now; of several, one is open at a time (a year of days would
    // take more descriptors than a process has).
    std::optional<dbengine::Database> first;
    for (const QString& path : paths) {
        auto db = openProtocol(path);
        if (!db)
            return db.error();
        if (!first)
            first.emplace(std::move(db).value());
    }
    return SourceRows(source, paths, std::move(*first));
}

Result<dbengine::Database*> SourceRows::database(qsizetype part) {
    if (part != openPart_) {
        // The old file is closed before the new one is opened, which keeps a single database open
        // at a time.
        db_.reset();
        auto db = openProtocol(paths_[part]);
        if (!db)
            return db.error();
        db_.emplace(std::move(db).value());
        openPart_ = part;
    }
    return &*db_;
}

Error SourceRows::readFailed(const QString& path, const dbengine::Error& error) const {
    return makeError(error.code, QStringLiteral("Файл \"%1\" не прочитан. %2")
                                     .arg(QFileInfo(path).fileName(), error.message));
}

Status SourceRows::openCursor() {
    // The decoder reads through the cursor, and the cursor runs on the database that database()
    // may close below, so they are dropped in that order first.
    decoder_.reset();
    cursor_.reset();
    record_ = 0;
    const QString& path = paths_[part_];
    auto db = database(part_);
    if (!db)
        return db.error();
    auto cursor = (*db)->openCursor(source_.query, order_ == RunOrder::Written
                                                       ? dbengine::CursorOrder::Written
                                                       : dbengine::CursorOrder::AsQueried);
    if (!cursor)
        return readFailed(path, cursor.error());
    if (cursor->tableName().compare(schema::kProtocol, Qt::CaseInsensitive) != 0)
        return makeError(
            ErrorCode::QuerySyntax,
            QStringLiteral("Запрос читает не таблицу событий Protocol: %1").arg(source_.query));
    auto def = (*db)->tableDef(schema::kProtocol);
    if (!def)
        return readFailed(path, def.error());
    auto columns = ProtocolColumns::of(*cursor, valueFieldOf(*def), source_.query);
    if (!columns)
        return columns.error();
    columns_ = *columns;
    // The keys of the query's order; a later day goes on from the last row's values.
    const QList<Key> before = keys_;
    // start() empties the keys before the first file, so only a change of file within a run finds
    // earlier values to carry over.
    keys_.clear();
    for (const dbengine::OrderKey& key : cursor->orderKeys()) {
        const int column = cursor->indexOf(key.field);
        const dbengine::FieldDef* field = def->field(key.field);
        // Texts sort without regard to case: such keys are left to the engine.
        const bool comparable = field != nullptr && field->type != dbengine::FieldType::Text &&
                                field->type != dbengine::FieldType::Memo;
        // Keys are matched by position: the present size of keys_ is the index of the key about to
        // be appended.
        Key k = keys_.size() < before.size() ? before[keys_.size()] : Key();
        // A column of -1 makes followsInOrder() reject the first row it sees, which ends the
        // written-order run at once.
        k.column = comparable ? column : -1;
        k.descending = key.descending;
        keys_.append(k);
    }
    cursor_.emplace(std::move(cursor).value());
    decoder_.emplace(*cursor_, columns_, path);
    return {};
}

// Keys are compared from the first to the last, and the first difference decides. Equal rows count
// as in order, and so do all rows of a query without order keys.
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
        // read() has already counted the present row, so a count of 1 means there is no earlier
        // row to compare with.
        if (order == 0 && rowsRead_ > 1) {
            int cmp = rank(kind) - rank(key.kind);
            if (cmp == 0 && rank(kind) == 1)
                cmp = number < key.number ? -1 : number > key.number ? 1 : 0;
            else if (cmp == 0 && rank(kind) >= 2)
                cmp = -std::clamp(key.text.compare(text), -1, 1);
            // With a last text of "a" and a present one of "b", cmp is 1: in order when ascending,
            // -1 and out of order when descending.
            order = key.descending ? -cmp : cmp;
        }
        // Stored even when an earlier key has settled the order, because the next row may need
        // this key.
        key.kind = kind;
        key.number = number;
        // Kept in the same buffer row after row.
        key.text.resize(text.size());
        // The bytes are copied because the row's views end with the next read.
        std::copy(text.begin(), text.end(), key.text.begin());
    }
    return order >= 0;
}

Result<qint64> SourceRows::count() {
    qint64 rows = 0;
    for (qsizetype part = 0; part < paths_.size(); ++part) {
        auto db = database(part);
        if (!db)
            return db.error();
        auto counted = (*db)->rowCount(source_.query);
        if (!counted)
            return readFailed(paths_[part], counted.error());
        rows += *counted;
    }
    return rows;
}

Result<QList<int>> SourceRows::valueReferences() {
    QList<QVariantList> pairs;
    for (qsizetype part = 0; part < paths_.size(); ++part) {
        auto db = database(part);
        if (!db)
            return db.error();
        auto found = (*db)->distinctValues(source_.query, {schema::kEvent, schema::kReference});
        if (!found)
            return readFailed(paths_[part], found.error());
        pairs.append(*found);
    }
    // The set merges references repeated across files or kinds, such as an integer 7 and a real
    // 7.0, and yields them ascending.
    std::set<int> references;
    for (const QVariantList& pair : pairs) {
        // Other kinds of values fail the run that writes the rows, row by row.
        const int kind = pair[1].typeId();
        if (pair[0].typeId() != QMetaType::QString ||
            (kind != QMetaType::LongLong && kind != QMetaType::Double))
            continue;
        // A stored real is rounded as the rows' reading rounds it.
        const qint64 reference = kind == QMetaType::Double
                                     ? static_cast<qint64>(std::nearbyint(pair[1].toDouble()))
                                     : pair[1].toLongLong();
        if (reference >= 0 && reference <= std::numeric_limits<qint16>::max() &&
            classifyEvent(pair[0].toString()) == EventKind::ValueSaved)
            references.insert(static_cast<int>(reference));
    }
    return QList<int>(references.begin(), references.end());
}

Status SourceRows::start(RunOrder order) {
    // Each file gets its own cursor, so the engine would sort within each day but not across them.
    if (order == RunOrder::Sorted && paths_.size() > 1)
        return makeError(ErrorCode::Engine,
                         QStringLiteral("Файлы нескольких дней сортируются только слитыми."));
    order_ = order;
    checkingOrder_ = order == RunOrder::Written;
    outOfOrder_ = false;
    part_ = 0;
    rowsRead_ = 0;
    keys_.clear();
    return openCursor();
}

Result<bool> SourceRows::next(SourceRow& row) {
    auto more = read(row);
    if (more && *more && checkingOrder_ && !followsInOrder(row)) {
        // The offending row ends the run with the same false as a real end, so a caller has to ask
        // wentOutOfOrder() before taking the rows as complete.
        outOfOrder_ = true;
        return false;
    }
    return more;
}

Result<bool> SourceRows::read(SourceRow& row) {
    // Loops rather than branches, so that files without matching rows are passed over.
    for (;;) {
        auto more = cursor_->next();
        if (!more)
            return readFailed(paths_[part_], more.error());
        if (*more)
            break;
        if (part_ + 1 == paths_.size())
            return false;
        ++part_;
        if (auto st = openCursor(); !st)
            return st.error();
    }
    // record_ restarts with each file while rowsRead_ does not. After a day of 3 rows, the next
    // day's first row has record_ 1 and rowsRead_ 4, and so is still checked against the previous
    // day's last row.
    ++record_;
    ++rowsRead_;
    // The rows are checked as the viewer checks them for its table and graph.
    ProtocolRow fields;
    if (auto st = decoder_->decode(record_, fields); !st)
        return st.error();
    row.julianDay = fields.julianDay;
    row.secondOfDay = fields.secondOfDay;
    row.dateText = fields.dateText;
    row.timeText = fields.timeText;
    row.event = fields.event;
    row.description = fields.description;
    row.reference = fields.reference;
    row.value = fields.value ? std::optional(shownValue(*fields.value)) : std::nullopt;
    return true;
}

} // namespace els::exports
