/*
 * Reads one day's protocol file through the database engine and encodes its events and references
 * as COPY rows. A DayFile comes from open, which first checks that the file has the protocol table
 * and its required fields. appendRow encodes the row a caller's cursor stands on, while
 * appendReferences walks its table itself. Engine errors come back as a DayFileProblem that names
 * the file.
 */
#include "day_file.h"

#include <historian/schema.h>
#include <reader/protocol_schema.h>

#include <QFileInfo>

#include <limits>
#include <map>

namespace forward {

namespace {

using dbengine::RowCursor;
using dbengine::StoredKind;

// Guards the numeric reads, so that a null or a text in a column becomes a null field and not a
// made-up number.
bool isNumber(const RowCursor& cursor, int column) {
    const StoredKind kind = cursor.kind(column);
    return kind == StoredKind::Integer || kind == StoredKind::Real;
}

// A 16-bit field; a number that does not fit, or no number, is none.
std::optional<std::int16_t> smallint(const RowCursor& cursor, int column) {
    // A negative column means the table has no such field. It is tested first, because the cursor
    // must not be asked about a column that does not exist.
    if (column < 0 || !isNumber(cursor, column))
        return std::nullopt;
    const qint64 value = cursor.integer(column);
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    // The cast loses nothing after the range check: 32767 passes, 32768 has already become none.
    return static_cast<std::int16_t>(value);
}

void addSmallint(CopyBuffer& out, const RowCursor& cursor, int column) {
    if (const auto value = smallint(cursor, column))
        out.addInt16(*value);
    else
        out.addNull();
}

void addText(CopyBuffer& out, const RowCursor& cursor, int column) {
    if (column < 0 || cursor.isNull(column))
        out.addNull();
    else
        out.addText(cursor.bytes(column));
}

// The engine's message, with the file's path in front unless it names it already.
QString aboutFile(const QString& path, const QString& message) {
    return message.contains(path) ? message : path + QStringLiteral(": ") + message;
}

} // namespace

DayFile::DayFile(dbengine::Database db, QString path)
    : db_(std::move(db)), path_(std::move(path)) {}

DayFileProblem DayFile::problem(const dbengine::Error& error) const {
    return {DayFileProblem::Kind::Unreadable, aboutFile(path_, error.message)};
}

std::variant<DayFile, DayFileProblem> DayFile::open(const QString& path) {
    const QFileInfo info(path);
    // Told apart before the engine opens the file, so that a file of zero bytes is reported as
    // Empty and not as Unreadable.
    if (info.isFile() && info.size() == 0)
        return DayFileProblem{DayFileProblem::Kind::Empty, path + QStringLiteral(": файл пуст")};
    auto db = dbengine::Database::openForReading(path);
    if (!db)
        return DayFileProblem{DayFileProblem::Kind::Unreadable,
                              aboutFile(path, db.error().message)};
    auto table = db->tableDef(els::schema::kProtocol);
    if (!table)
        return DayFileProblem{DayFileProblem::Kind::Unreadable,
                              path + QStringLiteral(": не файл протокола (") +
                                  table.error().message + QStringLiteral(")")};
    // Only these three fields are demanded. Other columns may be missing, and appendRow writes
    // nulls for those it finds absent.
    for (const QString& field :
         {els::schema::kEventDate, els::schema::kEventTime, els::schema::kEvent}) {
        if (!table->hasField(field))
            return DayFileProblem{
                DayFileProblem::Kind::Unreadable,
                path + QStringLiteral(": не файл протокола (нет поля \"%1\")").arg(field)};
    }
    DayFile file(std::move(db).value(), path);
    // The old value field is preferred when the table has it; otherwise the event value field is
    // used, without a check that it exists.
    file.valueField_ =
        table->hasField(els::schema::kOldValue) ? els::schema::kOldValue : els::schema::kEventValue;
    return file;
}

void DayFile::appendRow(CopyBuffer& out, QByteArrayView site, qint64 julianDay,
                        const RowCursor& cursor, const els::ProtocolColumns& c, qint64 seq) {
    // The announced count must equal the fields added below, eleven on every path. That is why
    // each missing value adds a null: leaving it out would shift the fields after it. The order
    // must follow the table's columns too.
    out.beginRow(historian::names::kEventColumnCount);
    out.addText(site);
    out.addDate(julianDay);
    out.addInt64(seq);
    // The day passed in and the date stored in the row are separate fields. The stored one may
    // lack a date part, and then only that field is null.
    const auto date = cursor.dateTime(c.date);
    if (date && date->julianDay)
        out.addDate(*date->julianDay);
    else
        out.addNull();
    const auto time = cursor.dateTime(c.time);
    if (time && time->secondOfDay)
        out.addTimeOfDay(*time->secondOfDay);
    else
        out.addNull();
    addText(out, cursor, c.event);
    addSmallint(out, cursor, c.frame);
    addSmallint(out, cursor, c.device);
    addSmallint(out, cursor, c.reference);
    addText(out, cursor, c.description);
    // The value is narrowed to single precision, so it keeps about seven significant digits.
    if (c.value >= 0 && isNumber(cursor, c.value))
        out.addFloat(static_cast<float>(cursor.real(c.value)));
    else
        out.addNull();
}

// Takes a single step of the cursor, enough to learn whether a row exists without reading the
// rest. False means the cursor ended at once.
std::variant<bool, DayFileProblem> DayFile::hasRowAfter(qint64 afterSeq) {
    auto cursor = db_.openCursorAfterKey(els::schema::kProtocol, afterSeq, 1);
    if (!cursor)
        return problem(cursor.error());
    auto row = cursor->next();
    if (!row)
        return problem(row.error());
    return *row;
}

std::variant<int, DayFileProblem> DayFile::appendReferences(CopyBuffer& out, QByteArrayView site,
                                                            const QDate& day) {
    auto has = db_.hasTable(els::schema::kReferences);
    if (!has)
        return problem(has.error());
    // A file without the references table is no error: nothing is appended and the count is 0. A
    // missing position column is treated the same way.
    if (!*has)
        return 0;
    // Written order matters, because a later row replaces an earlier one of the same position.
    auto cursor = db_.openCursor(els::schema::kReferences, dbengine::CursorOrder::Written);
    if (!cursor)
        return problem(cursor.error());
    const int pos = cursor->indexOf(els::schema::kPos);
    const int description = cursor->indexOf(els::schema::kDescription);
    const int visible = cursor->indexOf(els::schema::kVisible);
    if (pos < 0)
        return 0;
    // By position, the last row of a position winning, as the viewer takes them.
    struct Reference {
        std::optional<QByteArray> description;
        std::optional<bool> visible;
    };
    // All rows are collected before the first is encoded, so an error halfway leaves out
    // untouched. The map also sorts them, and they go out by ascending position.
    std::map<std::int16_t, Reference> references;
    for (;;) {
        auto row = cursor->next();
        if (!row)
            return problem(row.error());
        if (!*row)
            break;
        // A row without a usable position names nothing: the viewer cannot show it either.
        const auto p = smallint(*cursor, pos);
        if (!p)
            continue;
        Reference& r = references[*p];
        // Clears what an earlier row of this position left. Without it, a later row with a null
        // description would keep the old text.
        r = {};
        if (description >= 0 && !cursor->isNull(description))
            r.description = cursor->bytes(description).toByteArray();
        // Any number other than zero counts as visible, -1 as well as 1; a value that is no number
        // stays unknown and is sent as null.
        if (visible >= 0 && isNumber(*cursor, visible))
            r.visible = cursor->integer(visible) != 0;
    }
    for (const auto& [p, r] : references) {
        out.beginRow(historian::names::kReferenceColumnCount);
        out.addText(site);
        out.addDate(day.toJulianDay());
        out.addInt16(p);
        if (r.description)
            out.addText(*r.description);
        else
            out.addNull();
        if (r.visible)
            out.addBool(*r.visible);
        else
            out.addNull();
    }
    // Counts the rows appended, not those read: positions 1, 2, 2 give 2.
    return static_cast<int>(references.size());
}

std::variant<qint64, DayFileProblem> DayFile::rowCount() {
    auto count = db_.rowCount(els::schema::kProtocol);
    if (!count)
        return problem(count.error());
    return *count;
}

} // namespace forward
