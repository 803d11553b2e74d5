/*
 * Implements a recordset over SQLite: a list of row keys fixes which rows exist and in what order,
 * while field values are read a page at a time. Opening translates the source and loads the keys;
 * moves then only change an index into that list. Writes are staged per field between addNew() or
 * edit() and update(), which runs one INSERT or UPDATE and then adjusts the keys or the cached
 * page to match. Keys, position, page and staged values share one RecordsetState, so a change to
 * the key list has to keep the position and page consistent with it.
 */
#include "dbengine/recordset.h"

#include "dbengine/querytranslator.h"
#include "recordsetstate.h"
#include "source.h"
#include "values.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QTime>

#include <algorithm>

namespace dbengine {

namespace detail {

namespace {

// Number of rows fetched at once, and also the number of placeholders in the page SELECT. It has
// to stay within SQLite's limit on bound parameters per statement.
constexpr qsizetype kPageSize = 256;

Error noCurrentRecord() {
    return makeError(ErrorCode::NoCurrentRecord, QStringLiteral("Нет текущей записи"));
}

Error notEditing(const QString& field) {
    return makeError(ErrorCode::NotEditing,
                     QStringLiteral("Поле \"%1\": запись не открыта для изменения (нет "
                                    "addNew или edit)")
                         .arg(field));
}

} // namespace

// Builds the state in dependency order: the translated source first, then the message texts and
// the key query, and loadKeys() last because it uses all of them. Any failure discards the
// half-built state and returns the error.
Result<std::unique_ptr<RecordsetState>>
RecordsetState::open(const std::shared_ptr<Connection>& connection, QStringView source,
                     bool appendOnly) {
    auto state = std::make_unique<RecordsetState>();
    state->connection = connection;
    state->appendOnly = appendOnly;
    auto translated = translateKeyedSource(*connection, source);
    if (!translated)
        return translated.error();
    state->table = std::move(translated->table);
    state->fields = std::move(translated->fields);
    state->keysParams = std::move(translated->params);
    const QString& where = translated->where;
    const QString& orderBy = translated->orderBy;
    const QString& rowKey = translated->rowKey;
    state->rowKey = rowKey;
    const QString& name = state->table.name;
    state->readingText = QStringLiteral("Чтение таблицы \"%1\"").arg(name);
    state->addingText = QStringLiteral("Добавление записи в \"%1\"").arg(name);
    state->changingText = QStringLiteral("Изменение записи в \"%1\"").arg(name);
    state->deletingText = QStringLiteral("Удаление записи из \"%1\"").arg(name);
    // Only keys are selected here; currentRow() fetches the field values later. With a condition
    // and a sort on Name the text reads SELECT key FROM table WHERE condition ORDER BY Name, key.
    state->keysSql =
        QStringLiteral("SELECT %1 FROM %2").arg(rowKey, quoteIdentifier(state->table.name));
    if (!where.isEmpty())
        state->keysSql += QStringLiteral(" WHERE ") + where;
    // The row key last keeps equal sort keys in the order rows were written.
    state->keysSql += QStringLiteral(" ORDER BY ") +
                      (orderBy.isEmpty() ? rowKey : orderBy + QStringLiteral(", ") + rowKey);
    if (auto st = state->loadKeys(); !st)
        return st.error();
    return state;
}

Status RecordsetState::checkOpen() const {
    return connection->checkOpen();
}

// Runs the key query and starts again at the first row, with no cached page and no staged values.
// An empty result leaves position at 0, which equals keys.size(), so bof() and eof() are both
// true.
Status RecordsetState::loadKeys() {
    if (appendOnly) {
        return {};
    }
    const QString& doing = readingText;
    auto statement = connection->prepare(keysSql, doing);
    if (!statement)
        return statement.error();
    if (auto st = statement->bindAll(keysParams, doing); !st)
        return st;
    // Collected in a local list so that a failed read leaves the old keys, position and page
    // untouched.
    QList<qint64> loaded;
    if (auto st =
            statement->forEachRow(doing, [&] { loaded.append(statement->column(0).toLongLong()); });
        !st)
        return st;
    keys = std::move(loaded);
    position = 0;
    currentDeleted = false;
    dropPage();
    dropPending();
    return {};
}

// The flag is needed because after a deletion position already indexes the following row, which
// must not count as current until a move is made.
bool RecordsetState::hasCurrent() const {
    return !currentDeleted && position >= 0 && position < keys.size();
}

Status RecordsetState::requireCurrent() const {
    if (auto st = checkOpen(); !st)
        return st;
    if (!hasCurrent())
        return noCurrentRecord();
    return {};
}

// Mode and values are cleared together: outside EditMode::None, pending has one slot per field,
// and in None it is empty and must not be indexed.
void RecordsetState::dropPending() {
    mode = Recordset::EditMode::None;
    pending.clear();
}

// Staged values are dropped before the target of the move is checked, so even a move that then
// fails discards an unfinished addNew() or edit().
Status RecordsetState::beginMove() {
    if (auto st = checkOpen(); !st)
        return st;
    dropPending();
    return {};
}

Status RecordsetState::moveToEnd(bool last) {
    if (auto st = beginMove(); !st)
        return st;
    if (keys.isEmpty())
        return noCurrentRecord();
    currentDeleted = false;
    position = last ? keys.size() - 1 : 0;
    return {};
}

// Linear, case-insensitive search that returns the first match. The result indexes fields, pending
// and a cached row alike, since all three follow the same field order.
Result<int> RecordsetState::fieldIndex(QStringView name) const {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (QStringView(fields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return makeError(
        ErrorCode::UnknownField,
        QStringLiteral("Поле \"%1\" не найдено в \"%2\"").arg(name.toString(), table.name));
}

// Shared by all the setters: checks the connection, the index and the edit mode, then lets store
// convert the value for this field. If the conversion fails, the value staged earlier for the
// field stays in place.
template <typename Store> Status RecordsetState::setField(int index, Store&& store) {
    if (auto st = checkOpen(); !st)
        return st;
    if (index < 0 || index >= fields.size())
        return makeError(
            ErrorCode::UnknownField,
            QStringLiteral("Поле номер %1 не найдено в \"%2\"").arg(index).arg(table.name));
    const FieldDef& field = fields[index];
    if (mode == Recordset::EditMode::None)
        return notEditing(field.name);
    auto stored = store(field);
    if (!stored)
        return stored.error();
    pending[static_cast<std::size_t>(index)] = std::move(stored).value();
    return {};
}

// Looks for a kept statement that writes exactly the fields staged now, and prepares one if there
// is none. The pointer returned is owned by the held list, so it is good only until a later call
// evicts that entry.
Result<Statement*> RecordsetState::heldWrite(bool insert) {
    std::vector<HeldStatement>& held = insert ? inserts : updates;
    for (const HeldStatement& entry : held) {
        // The two lengths agree because written was filled from a pending list of the same fields.
        // Only which fields are set matters, not their values.
        bool same = true;
        for (std::size_t i = 0; i < pending.size() && same; ++i)
            same = entry.written[i] == pending[i].has_value();
        if (same)
            return entry.statement.get();
    }
    HeldStatement entry;
    QStringList columns;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        entry.written.push_back(pending[i].has_value());
        if (pending[i])
            columns.append(quoteIdentifier(fields[static_cast<qsizetype>(i)].name));
    }
    const QString tableName = quoteIdentifier(table.name);
    QString sql;
    // An addNew() with no field set still inserts a row, and SQLite has no empty column list for
    // that, hence DEFAULT VALUES.
    if (insert && columns.isEmpty()) {
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(tableName);
    } else if (insert) {
        QStringList marks;
        for (qsizetype i = 1; i <= columns.size(); ++i)
            marks.append(QStringLiteral("?%1").arg(i));
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(tableName, columns.join(u", "), marks.join(u", "));
    } else {
        // The key takes the number after the last assignment. With fields a, b, c and only a and c
        // staged, this gives SET a = ?1, c = ?2 WHERE key = ?3.
        QStringList assignments;
        for (qsizetype i = 0; i < columns.size(); ++i)
            assignments.append(QStringLiteral("%1 = ?%2").arg(columns[i]).arg(i + 1));
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?%4")
                  .arg(tableName, assignments.join(u", "), rowKey)
                  .arg(columns.size() + 1);
    }
    auto prepared = connection->prepareHeld(sql, insert ? addingText : changingText);
    if (!prepared)
        return prepared.error();
    entry.statement = std::move(prepared).value();
    // Bounded: a caller that writes ever new sets of fields keeps only the latest few.
    constexpr std::size_t kHeldWrites = 8;
    // The front entry is the one prepared first, so eviction goes by age and not by how recently a
    // statement was used.
    if (held.size() >= kHeldWrites)
        held.erase(held.begin());
    held.push_back(std::move(entry));
    return held.back().statement.get();
}

// Skips unset fields without using up a number, walking pending in the same order as heldWrite()
// does when it builds the columns. The two loops must stay in step, or values would land in the
// wrong columns.
Result<int> RecordsetState::bindPending(Statement& statement, const QString& doing) const {
    int next = 1;
    for (const std::optional<StoredValue>& value : pending) {
        if (!value)
            continue;
        if (auto st = statement.bind(next, *value, doing); !st)
            return st.error();
        ++next;
    }
    return next;
}

// Returns the current row, reading its page first if it is not cached. The pointer goes into page
// and is invalid once another page is read or the page is dropped.
Result<const QVariantList*> RecordsetState::currentRow() {
    if (auto st = requireCurrent(); !st)
        return st.error();
    // The test uses the actual page size, so a short last page is read again after rows are
    // appended. With 300 keys that page starts at 256 and holds 44 rows; a new row at position 300
    // is outside it and triggers a read.
    if (pageStart < 0 || position < pageStart || position >= pageStart + page.size()) {
        const QString& doing = readingText;
        // One statement serves every page, as the table, fields and key name do not change after
        // opening and the number of placeholders is fixed.
        if (!pageStatement) {
            QStringList marks;
            for (qsizetype i = 1; i <= kPageSize; ++i)
                marks.append(QStringLiteral("?%1").arg(i));
            const QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 IN (%4)")
                                    .arg(rowKey, columnList(fields), quoteIdentifier(table.name),
                                         marks.join(u", "));
            auto prepared = connection->prepareHeld(sql, doing);
            if (!prepared)
                return prepared.error();
            pageStatement = std::move(prepared).value();
        }
        StatementUse use(*pageStatement);
        // Pages start at multiples of kPageSize. For position 299 of 300 keys, start is 299 - 43 =
        // 256 and count is min(256, 44) = 44.
        const qsizetype start = position - position % kPageSize;
        const qsizetype count = std::min(kPageSize, keys.size() - start);
        // Every placeholder is bound on each read. Those past count get a null, which matches no
        // row in an IN list and also replaces the key left from an earlier, fuller page.
        for (qsizetype i = 0; i < kPageSize; ++i) {
            const StoredValue key = i < count ? StoredValue(keys[start + i]) : StoredValue();
            if (auto st = use->bind(static_cast<int>(i + 1), key, doing); !st)
                return st.error();
        }
        // IN returns rows in no promised order, so they are gathered by key and then laid out in
        // the order of keys. Column 0 is the key, which is why field c is read from column c + 1.
        QHash<qint64, QVariantList> rows;
        auto readRow = [&] {
            QVariantList values;
            for (qsizetype c = 0; c < fields.size(); ++c)
                values.append(use->column(static_cast<int>(c + 1)));
            rows.insert(use->column(0).toLongLong(), std::move(values));
        };
        if (auto st = use->forEachRow(doing, readRow); !st)
            return st.error();
        // The old page is replaced only once the whole read has succeeded. A key with no row still
        // takes a slot, so that an offset in page always equals position - pageStart.
        page.clear();
        for (qsizetype i = 0; i < count; ++i) {
            auto found = rows.find(keys[start + i]);
            if (found == rows.end())
                page.append(std::nullopt);
            else
                page.append(std::move(found.value()));
        }
        pageStart = start;
    }
    const auto& row = page[position - pageStart];
    if (!row)
        return makeError(ErrorCode::NoCurrentRecord,
                         QStringLiteral("Запись удалена другой программой"));
    return &*row;
}

} // namespace detail

using detail::RecordsetState;

// Takes ownership of the state. The methods dereference it unchecked, so a moved-from Recordset
// may only be assigned to or destroyed.
Recordset::Recordset(std::unique_ptr<RecordsetState> state) : state_(std::move(state)) {}
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
// Defined here and not in the public header because unique_ptr needs the complete RecordsetState
// to delete it.
Recordset::~Recordset() = default;

const QString& Recordset::tableName() const {
    return state_->table.name;
}

const QList<FieldDef>& Recordset::fields() const {
    return state_->fields;
}

bool Recordset::hasField(QStringView name) const {
    return state_->fieldIndex(name).ok();
}

Status Recordset::moveFirst() {
    return state_->moveToEnd(false);
}

Status Recordset::moveLast() {
    return state_->moveToEnd(true);
}

// Stepping off the last row succeeds and lands on EOF; only a further call fails. From BOF it goes
// to the first row.
Status Recordset::moveNext() {
    auto& s = *state_;
    if (auto st = s.beginMove(); !st)
        return st;
    if (s.currentDeleted) {
        // The row after the deleted one already sits at this position.
        s.currentDeleted = false;
        return {};
    }
    if (s.keys.isEmpty() || s.position >= s.keys.size())
        return detail::noCurrentRecord();
    ++s.position;
    return {};
}

// Mirror of moveNext(): from the first row it succeeds and lands on BOF at -1, and from EOF it
// goes to the last row.
Status Recordset::movePrevious() {
    auto& s = *state_;
    if (auto st = s.beginMove(); !st)
        return st;
    // The deleted row's predecessor is one below position. With keys 10, 20, 30 and 20 deleted at
    // position 1, this goes to 0 (key 10), while moveNext() would stay at 1 (key 30).
    if (s.currentDeleted) {
        s.currentDeleted = false;
        s.position = std::max<qsizetype>(s.position - 1, -1);
        return {};
    }
    if (s.keys.isEmpty() || s.position < 0)
        return detail::noCurrentRecord();
    --s.position;
    return {};
}

// Takes a zero-based position. A number out of range leaves the position as it was.
Status Recordset::moveTo(int position) {
    auto& s = *state_;
    if (auto st = s.beginMove(); !st)
        return st;
    if (position < 0 || position >= s.keys.size())
        return makeError(
            ErrorCode::NoCurrentRecord,
            QStringLiteral("Нет записи с номером %1 (всего %2)").arg(position).arg(s.keys.size()));
    s.currentDeleted = false;
    s.position = position;
    return {};
}

bool Recordset::bof() const {
    return state_->keys.isEmpty() || state_->position < 0;
}

bool Recordset::eof() const {
    return state_->keys.isEmpty() || state_->position >= state_->keys.size();
}

int Recordset::recordCount() const {
    return static_cast<int>(state_->keys.size());
}

// Gives -1 not only at BOF but also at EOF and right after a deletion, so it cannot tell these
// apart.
int Recordset::position() const {
    return state_->hasCurrent() ? static_cast<int>(state_->position) : -1;
}

// Finds the first row in recordset order that meets the criterion, always searching from the
// start. Without a match the position stays where it was, though staged values are already gone.
Result<bool> Recordset::findFirst(QStringView criterion) {
    auto& s = *state_;
    if (auto st = s.beginMove(); !st)
        return st.error();
    auto condition = translateCriterion(criterion, s.table);
    if (!condition)
        return condition.error();
    const QString doing = QStringLiteral("Поиск в таблице \"%1\"").arg(s.table.name);
    // The query covers the whole table and ignores the recordset's own condition and sort. The
    // walk over keys below restores both, since only keys in the recordset can match and the
    // earliest one wins.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                            .arg(s.rowKey, detail::quoteIdentifier(s.table.name), condition->where);
    auto statement = s.connection->prepare(sql, doing);
    if (!statement)
        return statement.error();
    if (auto st = statement->bindAll(condition->params, doing); !st)
        return st.error();
    QSet<qint64> matching;
    if (auto st = statement->forEachRow(
            doing, [&] { matching.insert(statement->column(0).toLongLong()); });
        !st)
        return st.error();
    for (qsizetype i = 0; i < s.keys.size(); ++i) {
        if (matching.contains(s.keys[i])) {
            s.position = i;
            s.currentDeleted = false;
            s.noMatch = false;
            return true;
        }
    }
    s.noMatch = true;
    return false;
}

bool Recordset::noMatch() const {
    return state_->noMatch;
}

// Reads what the caller would see now: a staged value first, then the stored row. Both are kept in
// storage form, so both go through fromStorage().
Result<QVariant> Recordset::value(QStringView field) const {
    auto& s = *state_;
    auto index = s.fieldIndex(field);
    if (!index)
        return index.error();
    const FieldDef& def = s.fields[*index];
    if (s.mode != EditMode::None) {
        if (auto st = s.checkOpen(); !st)
            return st.error();
        const auto& pending = s.pending[static_cast<std::size_t>(*index)];
        if (pending)
            return detail::fromStorage(def, detail::toVariant(*pending));
        // A new record has no stored row behind it; without this return an unset field would show
        // the value of the row current before addNew().
        if (s.mode == EditMode::Adding)
            return QVariant();
    }
    auto row = s.currentRow();
    if (!row)
        return row.error();
    return detail::fromStorage(def, (**row)[*index]);
}

// An unset field of a record being added counts as null, because value() gives an invalid QVariant
// for it.
Result<bool> Recordset::isNull(QStringView field) const {
    auto v = value(field);
    if (!v)
        return v.error();
    return !v->isValid() || v->isNull();
}

Status Recordset::setValue(QStringView field, const QVariant& value) {
    auto& s = *state_;
    if (auto st = s.checkOpen(); !st)
        return st;
    auto index = s.fieldIndex(field);
    if (!index)
        return index.error();
    // Checked ahead of setField() so that the message carries the field name as the caller wrote
    // it. An unknown name is reported before a missing edit.
    if (s.mode == EditMode::None)
        return detail::notEditing(field.toString());
    return s.setField(*index, [&](const FieldDef& def) { return detail::toStorage(def, value); });
}

// Lets callers look a name up once and then use the setters by index. The -1 for an unknown name
// is rejected by setField().
int Recordset::fieldIndex(QStringView name) const {
    return state_->fieldIndex(name).valueOr(-1);
}

// Stages an explicit null, which is written to the row. This differs from an empty slot in
// pending, which leaves the field out of the statement.
Status Recordset::setNull(int field) {
    return state_->setField(field, [](const FieldDef&) -> Result<detail::StoredValue> {
        return detail::StoredValue();
    });
}

Status Recordset::setInteger(int field, qint64 value) {
    return state_->setField(field,
                            [&](const FieldDef& def) { return detail::storeInteger(def, value); });
}

Status Recordset::setReal(int field, double value) {
    return state_->setField(field,
                            [&](const FieldDef& def) { return detail::storeReal(def, value); });
}

Status Recordset::setText(int field, const QString& text) {
    return state_->setField(field,
                            [&](const FieldDef& def) { return detail::storeText(def, text); });
}

Status Recordset::setDate(int field, const QDate& date) {
    return state_->setField(field,
                            [&](const FieldDef& def) { return detail::storeDate(def, date); });
}

Status Recordset::setTime(int field, const QTime& time) {
    return state_->setField(field,
                            [&](const FieldDef& def) { return detail::storeTime(def, time); });
}

// Needs no current record and does not move the position. Calling it again discards values staged
// so far.
Status Recordset::addNew() {
    auto& s = *state_;
    if (auto st = s.checkOpen(); !st)
        return st;
    s.mode = EditMode::Adding;
    s.pending.assign(static_cast<std::size_t>(s.fields.size()), std::nullopt);
    return {};
}

// Earlier staged values are dropped first, so a failed edit() leaves the mode at None. Reading the
// row makes sure there is one to change before any value is accepted.
Status Recordset::edit() {
    auto& s = *state_;
    s.dropPending();
    auto row = s.currentRow();
    if (!row)
        return row.error();
    s.mode = EditMode::Editing;
    s.pending.assign(static_cast<std::size_t>(s.fields.size()), std::nullopt);
    return {};
}

// Writes the staged values and leaves edit mode. If the write fails, mode and values are kept, so
// the caller can correct a field and call it again or use cancelUpdate().
Status Recordset::update() {
    auto& s = *state_;
    if (auto st = s.checkOpen(); !st)
        return st;
    if (s.mode == EditMode::None)
        return makeError(ErrorCode::NotEditing, QStringLiteral("Сохранение без addNew или edit"));
    detail::Connection& c = *s.connection;

    if (s.mode == EditMode::Adding) {
        const QString& doing = s.addingText;
        auto statement = s.heldWrite(true);
        if (!statement)
            return statement.error();
        qint64 newKey = 0;
        Status st = c.writeAtomically(
            [&]() -> Status {
                detail::StatementUse use(**statement);
                if (auto bound = s.bindPending(*use, doing); !bound)
                    return bound.error();
                if (auto ran = use->runToEnd(doing); !ran)
                    return ran;
                // Read right after the INSERT and inside the same atomic write, before another
                // insert on this connection can replace the value.
                newKey = sqlite3_last_insert_rowid(c.handle());
                return {};
            },
            doing);
        if (!st)
            return st;
        // Like the engine: the record current before addNew() stays current.
        if (!s.appendOnly) {
            // Keeps EOF at EOF. In an empty recordset position is 0; once the key is appended, 0
            // would be the new row, so position moves to 1. The new key goes last whatever the
            // sort order, until requery() reads the keys again.
            const bool wasAtEnd = s.position >= s.keys.size();
            s.keys.append(newKey);
            if (wasAtEnd)
                s.position = s.keys.size();
        }
        s.dropPending();
        return {};
    }

    // Besides checking that a row is current, this guarantees that its page is loaded, which the
    // cache change after the write relies on.
    if (auto row = s.currentRow(); !row)
        return row.error();
    // An UPDATE needs at least one assignment, so an edit with no field set ends here as a success
    // without touching the database.
    if (std::none_of(s.pending.begin(), s.pending.end(),
                     [](const auto& value) { return value.has_value(); })) {
        s.dropPending();
        return {};
    }
    const QString& doing = s.changingText;
    auto statement = s.heldWrite(false);
    if (!statement)
        return statement.error();
    const qint64 key = s.keys[s.position];
    Status st = c.writeAtomically(
        [&]() -> Status {
            detail::StatementUse use(**statement);
            auto next = s.bindPending(*use, doing);
            if (!next)
                return next.error();
            // bindPending() returned the first free number, which is the one heldWrite() gave to
            // the key in WHERE.
            if (auto bound = use->bind(*next, detail::StoredValue(key), doing); !bound)
                return bound;
            if (auto ran = use->runToEnd(doing); !ran)
                return ran;
            // The row may come from the cached page, so its deletion by another connection can go
            // unnoticed until now. SQLite counts a matched row as changed even when the values are
            // the same, so 0 means the row is gone.
            if (sqlite3_changes(c.handle()) == 0)
                return makeError(ErrorCode::NoCurrentRecord,
                                 QStringLiteral("Запись удалена другой программой"));
            return {};
        },
        doing);
    if (!st)
        return st;
    // Puts the written values into the cached row so that value() shows them without another read.
    // Fields that were not staged keep what the page held.
    auto& row = s.page[s.position - s.pageStart];
    for (std::size_t i = 0; i < s.pending.size(); ++i) {
        if (s.pending[i])
            (*row)[static_cast<qsizetype>(i)] = detail::toVariant(*s.pending[i]);
    }
    s.dropPending();
    return {};
}

void Recordset::cancelUpdate() {
    state_->dropPending();
}

Recordset::EditMode Recordset::editMode() const {
    return state_->mode;
}

// Deletes the current row and leaves the recordset between rows: nothing is current until the next
// move. Staged values are dropped even if the deletion then fails.
Status Recordset::deleteCurrent() {
    auto& s = *state_;
    if (auto st = s.requireCurrent(); !st)
        return st;
    s.dropPending();
    const QString& doing = s.deletingText;
    detail::Connection& c = *s.connection;
    if (!s.deleteStatement) {
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = ?1")
                                .arg(detail::quoteIdentifier(s.table.name), s.rowKey);
        auto prepared = c.prepareHeld(sql, doing);
        if (!prepared)
            return prepared.error();
        s.deleteStatement = std::move(prepared).value();
    }
    const detail::StoredValue key(s.keys[s.position]);
    Status st = c.writeAtomically(
        [&]() -> Status {
            detail::StatementUse use(*s.deleteStatement);
            if (auto bound = use->bind(1, key, doing); !bound)
                return bound;
            return use->runToEnd(doing);
        },
        doing);
    if (!st)
        return st;
    // Later keys shift down by one, so the cached page no longer lines up with them and has to be
    // dropped. After deleting the last row position equals keys.size(), and eof() is true at once.
    s.keys.removeAt(s.position);
    s.currentDeleted = true;
    s.dropPage();
    return {};
}

// Runs the same key query with the same parameters again, which brings in rows added elsewhere and
// puts rows appended here into sort order.
Status Recordset::requery() {
    auto& s = *state_;
    if (auto st = s.checkOpen(); !st)
        return st;
    return s.loadKeys();
}

} // namespace dbengine
