/*
 * Creates, opens and closes database files, reads and changes their table definitions, and copies,
 * counts and deletes rows in bulk. Database and Transaction share ownership of one Connection, so
 * a Transaction can outlive its Database; close() closes the connection itself, and the
 * Transaction finds that out by asking isOpen(). Whole operations run through writeAtomically(),
 * which joins a transaction already open or makes its own, while copyRows() manages its own
 * transaction and refuses to run inside another. Table and field names from callers are first
 * resolved to a definition or stored spelling and then quoted into SQL, and values are bound as
 * parameters. Failures travel back as Status or Result values, usually passed on unchanged from
 * the call that failed.
 */
#include "dbengine/database.h"

#include "dbengine/files.h"

#include "connection.h"
#include "files_private.h"
#include "recordsetstate.h"
#include "rowcursorstate.h"
#include "source.h"
#include "values.h"

#include <QFile>
#include <QFileInfo>

#include <QScopeGuard>

#include <algorithm>
#include <limits>
#include <utility>

namespace dbengine {

using detail::closedError;
using detail::Connection;

namespace {

// Type code, size and zero-length rule of every field of the user's tables.
constexpr const char* kCreateFieldsTable = "CREATE TABLE IF NOT EXISTS talisk_fields ("
                                           "table_name TEXT NOT NULL, "
                                           "position INTEGER NOT NULL, "
                                           "field_name TEXT NOT NULL, "
                                           "type_code INTEGER NOT NULL, "
                                           "size INTEGER NOT NULL, "
                                           "allow_zero_length INTEGER NOT NULL, "
                                           "PRIMARY KEY (table_name, position))";

// Writes the two engine tables, the creation settings and the layout version in one transaction,
// so a failure at any step leaves none of them in the file. create() then deletes the file as
// well.
Status createEngineTables(Connection& connection, const CreateOptions& options) {
    const QString doing = QStringLiteral("Создание файла \"%1\"").arg(connection.path());
    return connection.writeAtomically(
        [&]() -> Status {
            if (auto st = connection.exec(kCreateFieldsTable, doing); !st)
                return st;
            // There is no IF NOT EXISTS here, unlike for the fields table: this runs once, on a
            // file that create() has just made, so a table already present is an error.
            if (auto st = connection.exec("CREATE TABLE talisk_database ("
                                          "key TEXT PRIMARY KEY, value TEXT NOT NULL)",
                                          doing);
                !st)
                return st;
            // The list binds in order, ?1 the locale and ?2 the option. The value column is text,
            // so the number is stored as its digits and creationInfo() turns it back with toInt().
            auto added = connection.run(u"INSERT INTO talisk_database (key, value) VALUES "
                                        u"('locale', ?1), ('option', ?2)",
                                        {options.locale, QString::number(options.option)}, doing);
            if (!added)
                return added.error();
            // SQLite keeps user_version in the file header and changes it under the same
            // transaction, so the version and the tables become visible together.
            return connection.exec("PRAGMA user_version = 1", doing);
        },
        doing);
}

// A WAL file needs a shared-memory file and a WAL beside it. In a place nobody can write to
// SQLite cannot make them; beside a file this process may not write it would make them as its
// own and leave them behind (only a writer removes them), in the way of the file's owner.
// Neither can this process change the file, so a reader reads it as immutable. Not when a
// journal lies beside it: its work would be ignored.
bool readsAsImmutable(const QString& absolute) {
    return (!detail::placeIsWritable(absolute) || !detail::fileIsWritable(absolute)) &&
           !detail::hasJournal(absolute);
}

// Reads the layout number from the file header. SQLite reports 0 for a file where it was never
// set, so a database made elsewhere reads as version 0 and passes the check in open().
Result<int> readUserVersion(Connection& connection) {
    const QString doing = QStringLiteral("Чтение версии файла");
    auto statement = connection.prepare(u"PRAGMA user_version", doing);
    if (!statement)
        return statement.error();
    auto row = statement->step(doing);
    if (!row)
        return row.error();
    return *row ? static_cast<int>(statement->column(0).toLongLong()) : 0;
}

// Tells whether a table of exactly this name exists: the query selects a constant, so a row being
// there is the whole answer. The comparison in sqlite_master respects case, which suits the
// engine's own fixed lower-case names but not names given by callers; those go through
// canonicalTableName().
Result<bool> hasEngineTable(Connection& connection, const char* name) {
    const QString doing = QStringLiteral("Чтение списка таблиц");
    auto statement = connection.prepare(
        u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", doing);
    if (!statement)
        return statement.error();
    if (auto st = statement->bindAll({QString::fromLatin1(name)}, doing); !st)
        return st.error();
    auto row = statement->step(doing);
    if (!row)
        return row.error();
    return *row;
}

} // namespace

static_assert(kLayoutVersion == 1, "createEngineTables writes user_version 1");

// Claims the path with an empty file first, then lets SQLite fill it. Once the claim has succeeded
// the file belongs to this call, and the failure paths below remove it; before that nothing may be
// removed, since whatever is at the path is someone else's.
Result<Database> Database::create(const QString& path, const CreateOptions& options) {
    if (path.isEmpty())
        return makeError(ErrorCode::NotFound, QStringLiteral("Не задано имя файла базы данных"));
    // NewOnly fails when anything is at the path, so an existing file is never reused.
    QFile file(path);
    if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly)) {
        // Looked up only after the failure, to choose the error code. exists() follows links and
        // says false for a link whose target is missing, so isSymLink() is asked too: such a link
        // also occupies the name.
        const bool exists = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
        return makeError(
            exists ? ErrorCode::AlreadyExists : ErrorCode::Io,
            exists ? QStringLiteral("Файл \"%1\" уже существует").arg(path)
                   : QStringLiteral("Файл \"%1\" не создан: %2").arg(path, file.errorString()));
    }
    // The handle is given up before SQLite opens the file itself. A zero-length file is a valid
    // empty database to SQLite, so the claimed file can be filled as it is.
    file.close();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    auto removeCreated = [&] {
        // The file is ours and holds nothing yet; leave no half-made database behind.
        (void)removeDatabaseFiles(absolute);
    };
    // The new file keeps a rollback journal for as long as its creator has it open: every
    // commit is complete in the file itself, so a creator that builds it under a scratch name
    // and renames it when done never leaves committed work behind in a WAL.
    Connection::Settings settings;
    settings.fullSync = options.fullSync;
    settings.busyTimeoutMs = options.busyTimeoutMs;
    auto connection = Connection::open(absolute, settings);
    if (!connection) {
        removeCreated();
        return connection.error();
    }
    // The connection is closed before the files are removed, because some platforms, Windows among
    // them, do not delete a file that is still open.
    if (auto st = createEngineTables(**connection, options); !st) {
        (*connection)->close();
        removeCreated();
        return st.error();
    }
    (*connection)->setHasMetadata(true);
    return Database(std::move(connection).value());
}

// Checks the file from the outside, opens the connection, then checks the layout version and looks
// for the fields table. An early return after the connection is open drops the last reference to
// it, so no half-checked Database reaches the caller.
Result<Database> Database::open(const QString& path, const OpenOptions& options) {
    const QFileInfo info(path);
    if (!info.exists())
        return makeError(ErrorCode::NotFound, QStringLiteral("Файл \"%1\" не найден").arg(path));
    // SQLite would accept an empty file as a new database without tables, so it is refused here,
    // together with directories and other things that are not plain files.
    if (!info.isFile() || info.size() == 0)
        return makeError(ErrorCode::NotADatabase,
                         QStringLiteral("Файл \"%1\" не является базой данных").arg(path));
    Connection::Settings settings;
    settings.readOnly = options.readOnly;
    settings.fullSync = options.fullSync;
    settings.busyTimeoutMs = options.busyTimeoutMs;
    settings.walOnFirstWrite = !options.readOnly;
    const QString absolute = info.absoluteFilePath();
    // Only a caller that asked for read-only access can get immutable reading. A caller wanting to
    // write keeps the normal locks even where the file turns out not to be writable.
    settings.immutable = options.readOnly && readsAsImmutable(absolute);
    auto connection = Connection::open(absolute, settings);
    if (!connection)
        return connection.error();
    Connection& c = **connection;
    auto version = readUserVersion(c);
    if (!version)
        return version.error();
    // Only a higher number is refused. With a known layout of 1, a file marked 2 is turned away,
    // while 0, a file not made by create(), and 1 go on.
    if (*version > kLayoutVersion)
        return makeError(ErrorCode::NewerLayout,
                         QStringLiteral("Файл \"%1\" записан более новой версией программы "
                                        "(версия %2, известна %3)")
                             .arg(path)
                             .arg(*version)
                             .arg(kLayoutVersion));
    // The flag records whether the file has a stored description of its fields. A file without one
    // still opens, and createTable() adds the engine's table when it is first needed.
    auto metadata = hasEngineTable(c, detail::kFieldsTable);
    if (!metadata)
        return metadata.error();
    c.setHasMetadata(*metadata);
    return Database(std::move(connection).value());
}

Result<Database> Database::openForReading(const QString& path) {
    return open(path, OpenOptions{.readOnly = true});
}

Database::Database(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
Database::Database(Database&&) noexcept = default;
// The connection held so far is closed before the other one is taken over. The self-assignment
// test matters: without it, close() would drop the very connection about to be moved. The source
// is left without a connection and reports itself as not open.
Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        close();
        connection_ = std::move(other.connection_);
    }
    return *this;
}
Database::~Database() {
    close();
}

// Closes the connection explicitly instead of only dropping the reference, since a Transaction may
// hold another reference that would keep the file open. A second call finds no connection and does
// nothing, so the destructor may follow an earlier close().
void Database::close() {
    if (connection_) {
        connection_->close();
        connection_.reset();
    }
}

// Like close(), but reports whether the WAL could be carried over into the main file. The database
// is closed in either case; the status tells only how the checkpoint went. An already closed
// database counts as success.
Status Database::closeChecked() {
    if (!isOpen())
        return {};
    Status st;
    if (!connection_->readOnly() && !connection_->inTransaction()) {
        const QString doing = QStringLiteral("Запись файла \"%1\"").arg(connection_->path());
        // Passive: never waits for a reader; what a reader still needs stays in the WAL.
        st = connection_->exec("PRAGMA wal_checkpoint(PASSIVE)", doing);
    }
    close();
    return st;
}

// Both tests are needed: the pointer is null after close() or a move, and a Connection object can
// outlive its closed handle.
bool Database::isOpen() const {
    return connection_ && connection_->isOpen();
}

QString Database::path() const {
    return connection_ ? connection_->path() : QString();
}

bool Database::isReadOnly() const {
    return connection_ && connection_->readOnly();
}

// Collects the version from the header and the settings from the engine's table. A file without
// that table is no error: the version is filled in and the other members keep their defaults.
Result<CreationInfo> Database::creationInfo() const {
    if (!isOpen())
        return closedError();
    CreationInfo info;
    auto version = readUserVersion(*connection_);
    if (!version)
        return version.error();
    info.layoutVersion = *version;
    auto present = hasEngineTable(*connection_, detail::kDatabaseTable);
    if (!present)
        return present.error();
    if (!*present)
        return info;
    const QString doing = QStringLiteral("Чтение параметров файла");
    auto statement = connection_->prepare(u"SELECT key, value FROM talisk_database", doing);
    if (!statement)
        return statement.error();
    // Called at each row. Keys other than these two are passed over, so extra settings in the
    // table do no harm, and an option that is not a number reads as 0.
    auto readSetting = [&] {
        const QString key = statement->column(0).toString();
        if (key == QLatin1String("locale"))
            info.locale = statement->column(1).toString();
        else if (key == QLatin1String("option"))
            info.option = statement->column(1).toString().toInt();
    };
    if (auto st = statement->forEachRow(doing, readSetting); !st)
        return st.error();
    return info;
}

Result<QStringList> Database::tableNames() const {
    if (!isOpen())
        return closedError();
    return connection_->tableNames();
}

Result<TableDef> Database::tableDef(QStringView table) const {
    if (!isOpen())
        return closedError();
    return connection_->tableDef(table);
}

// Builds the list by asking for one definition per name; the first failure discards what was
// gathered. tableNames() has already answered for a closed database, so the connection can be used
// below without another check.
Result<QList<TableDef>> Database::tables() const {
    auto names = tableNames();
    if (!names)
        return names.error();
    QList<TableDef> result;
    for (const QString& name : *names) {
        auto def = connection_->tableDef(name);
        if (!def)
            return def.error();
        result.append(std::move(def).value());
    }
    return result;
}

// Turns the name lookup into a yes or no. UnknownTable is the one error that means "no"; others,
// such as a failed read, are passed on so that a caller does not mistake them for a missing table.
Result<bool> Database::hasTable(QStringView table) const {
    if (!isOpen())
        return closedError();
    auto name = connection_->canonicalTableName(table);
    if (name)
        return true;
    if (name.error().code == ErrorCode::UnknownTable)
        return false;
    return name.error();
}

// Validates the definition, makes sure the name is free without regard to case, then creates the
// SQL table together with one row in talisk_fields for each field.
Status Database::createTable(const TableDef& table) {
    if (!isOpen())
        return closedError();
    if (auto st = checkTableDef(table); !st)
        return st;
    auto exists = hasTable(table.name);
    if (!exists)
        return exists.error();
    if (*exists)
        return makeError(ErrorCode::AlreadyExists,
                         QStringLiteral("Таблица \"%1\" уже существует").arg(table.name));
    QStringList columns;
    for (const FieldDef& field : table.fields)
        columns.append(detail::quoteIdentifier(field.name) + QLatin1Char(' ') +
                       detail::declaredType(field));
    // Both placeholders are filled by one arg() call, which does not look for placeholders inside
    // the inserted text. With chained calls, a "%2" in the first text would be replaced too.
    const QString sql = QStringLiteral("CREATE TABLE %1 (%2)")
                            .arg(detail::quoteIdentifier(table.name), columns.join(u", "));
    const QString doing = QStringLiteral("Создание таблицы \"%1\"").arg(table.name);
    Connection& c = *connection_;
    // The SQL table and its description must appear together: a table without its rows would lose
    // the type codes, sizes and zero-length rules. Inside a caller's transaction the work becomes
    // part of that transaction.
    Status st = c.writeAtomically(
        [&]() -> Status {
            if (!c.hasMetadata()) {
                // A file made elsewhere gets the engine's table with its first own table.
                if (auto made = c.exec(kCreateFieldsTable, doing); !made)
                    return made;
            }
            auto created = c.run(sql, {}, doing);
            if (!created)
                return created.error();
            // The position is counted from 0 in the order of table.fields and forms the primary
            // key together with the table name, so a second description of the same table under
            // the same spelling is refused.
            for (qsizetype i = 0; i < table.fields.size(); ++i) {
                const FieldDef& field = table.fields[i];
                auto added = c.run(u"INSERT INTO talisk_fields (table_name, position, field_name, "
                                   u"type_code, size, allow_zero_length) "
                                   u"VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                                   {table.name, static_cast<qint64>(i), field.name,
                                    fieldTypeCode(field.type), field.size, field.allowZeroLength},
                                   doing);
                if (!added)
                    return added.error();
            }
            return {};
        },
        doing);
    if (st)
        c.setHasMetadata(true);
    return st;
}

// Deletes the rows and keeps the table and its field descriptions. The name is resolved first, so
// a different case is accepted and the SQL and messages use the stored spelling.
Status Database::clearTable(QStringView table) {
    if (!isOpen())
        return closedError();
    auto name = connection_->canonicalTableName(table);
    if (!name)
        return name.error();
    const QString doing = QStringLiteral("Очистка таблицы \"%1\"").arg(*name);
    return connection_->writeAtomically(
        [&]() -> Status {
            auto deleted = connection_->run(
                QStringLiteral("DELETE FROM %1").arg(detail::quoteIdentifier(*name)), {}, doing);
            return deleted ? Status() : Status(deleted.error());
        },
        doing);
}

Result<Recordset> Database::openRecordset(QStringView source) {
    if (!isOpen())
        return closedError();
    auto state = detail::RecordsetState::open(connection_, source);
    if (!state)
        return state.error();
    return Recordset(std::move(state).value());
}

Result<Recordset> Database::openForAppending(QStringView table) {
    if (!isOpen())
        return closedError();
    auto state = detail::RecordsetState::open(connection_, table, true);
    if (!state)
        return state.error();
    return Recordset(std::move(state).value());
}

Result<RowCursor> Database::openCursor(QStringView source, CursorOrder order) {
    if (!isOpen())
        return closedError();
    auto state = detail::openRowCursor(connection_, source, order);
    if (!state)
        return state.error();
    return RowCursor(std::move(state).value());
}

// Reads on from a row key, so that a caller can take a large table in portions. A negative limit
// is passed on as 0.
Result<RowCursor> Database::openCursorAfterKey(QStringView table, qint64 afterKey, qint64 limit) {
    if (!isOpen())
        return closedError();
    auto state =
        detail::openKeyedRowCursor(connection_, table, afterKey, std::max<qint64>(limit, 0));
    if (!state)
        return state.error();
    return RowCursor(std::move(state).value());
}

// Counts the rows of a table or query text. An aggregate without GROUP BY gives one row even when
// nothing matches, so column 0 is read without asking whether a row came.
Result<qint64> Database::rowCount(QStringView source) {
    if (!isOpen())
        return closedError();
    auto translated = detail::translateSource(*connection_, source);
    if (!translated)
        return translated.error();
    const QString doing =
        QStringLiteral("Подсчёт записей таблицы \"%1\"").arg(translated->table.name);
    // The engine counts without reading the rows out (a whole table from its tree alone).
    auto statement =
        detail::prepareSelect(*connection_, *translated, QStringLiteral("count(*)"), {}, doing);
    if (!statement)
        return statement.error();
    auto row = statement->step(doing);
    if (!row)
        return row.error();
    return statement->column(0).toLongLong();
}

// Gives an upper limit for the number of rows, not the count, at a cost that hardly depends on the
// table's size. It is the smaller of two limits: the span of the row keys, and how many rows the
// file could hold at 6 bytes each. Keys 10 to 14 in a file of 8192 bytes give a span of 5 and 8192
// / 6 = 1365, so the answer is 5.
Result<qint64> Database::rowCountBound(QStringView table) {
    if (!isOpen())
        return closedError();
    auto translated = detail::translateKeyedSource(*connection_, table);
    if (!translated)
        return translated.error();
    const QString doing =
        QStringLiteral("Подсчёт записей таблицы \"%1\"").arg(translated->table.name);
    // Each of min() and max() of the row key is one step down the table's tree. A row takes
    // at least 6 bytes of a page (its cell, the cell's pointer), whatever its keys.
    const QString name = detail::quoteIdentifier(translated->table.name);
    // min() and max() stand in separate subqueries because SQLite takes its shortcut to the end of
    // the tree only for a query with a single such aggregate; asked together they would scan the
    // table.
    auto statement = connection_->prepare(
        QStringLiteral("SELECT (SELECT min(%1) FROM %2), (SELECT max(%1) FROM %2), "
                       "(SELECT page_count * page_size FROM pragma_page_count(), "
                       "pragma_page_size())")
            .arg(translated->rowKey, name),
        doing);
    if (!statement)
        return statement.error();
    auto row = statement->step(doing);
    if (!row)
        return row.error();
    // min() over an empty table is NULL, which is told apart here from a real key of 0.
    if (!*row || statement->column(0).isNull())
        return qint64(0);
    const qint64 first = statement->column(0).toLongLong();
    const qint64 last = statement->column(1).toLongLong();
    const qint64 fileBytes = statement->column(2).toLongLong();
    // The keys' span in unsigned arithmetic: it may exceed what a signed number holds.
    const quint64 span = quint64(last) - quint64(first) + 1U;
    // Keys covering the whole 64-bit range make the span 2^64, which wraps to 0; it is then taken
    // as the largest unsigned number. The limit from the file size is far smaller, so the result
    // fits a signed number.
    return qint64(std::min<quint64>(span == 0 ? ~quint64(0) : span, quint64(fileBytes / 6)));
}

// Returns the distinct combinations of the given fields, each row holding its values in the order
// of `fields`. Values come in their raw stored forms: a Boolean is a whole number 0 or 1, and a
// date is its storage text.
Result<QList<QVariantList>> Database::distinctValues(QStringView source,
                                                     const QStringList& fields) {
    if (!isOpen())
        return closedError();
    auto translated = detail::translateSource(*connection_, source);
    if (!translated)
        return translated.error();
    const QString doing = QStringLiteral("Чтение таблицы \"%1\"").arg(translated->table.name);
    QStringList columns;
    for (const QString& name : fields) {
        // Resolving the name here gives an unknown field its own error code and message, and puts
        // the definition's spelling into the SQL.
        const FieldDef* field = translated->table.field(name);
        if (field == nullptr)
            return makeError(ErrorCode::UnknownField,
                             QStringLiteral("%1: поле \"%2\" не найдено").arg(doing, name));
        columns.append(detail::quoteIdentifier(field->name));
    }
    auto statement = detail::prepareSelect(
        *connection_, *translated, QStringLiteral("DISTINCT ") + columns.join(QStringLiteral(", ")),
        {}, doing);
    if (!statement)
        return statement.error();
    QList<QVariantList> rows;
    const Status read = statement->forEachRow(doing, [&] {
        QVariantList row;
        for (int i = 0; i < columns.size(); ++i)
            row.append(statement->column(i));
        rows.append(row);
    });
    if (!read)
        return read.error();
    return rows;
}

namespace {

// The name under which copyRows() attaches the source file. The table_info query and the DETACH
// statement spell it out in their own text, so a change must be made in all three places.
constexpr const char* kCopySchema = "talisk_source";

// The fields of a table of the attached source, as declared there.
Result<TableDef> attachedTableDef(Connection& c, QStringView table, const QString& doing) {
    auto statement =
        c.prepare(u"SELECT name, type FROM pragma_table_info(?1, 'talisk_source')", doing);
    if (!statement)
        return statement.error();
    if (auto st = statement->bindAll({table.toString()}, doing); !st)
        return st.error();
    // The definition keeps the caller's spelling of the table. SQLite compares table names without
    // regard to ASCII case, so this spelling still works in the later statements.
    TableDef def{table.toString(), {}};
    if (auto st = statement->forEachRow(doing,
                                        [&] {
                                            def.fields.append(detail::fieldFromDeclaredType(
                                                statement->column(0).toString(),
                                                statement->column(1).toString()));
                                        });
        !st)
        return st.error();
    if (def.fields.isEmpty())
        return makeError(ErrorCode::UnknownTable,
                         QStringLiteral("%1: таблица \"%2\" не найдена").arg(doing, def.name));
    return def;
}

Error unknownCopyField(const QString& doing, const QString& table, const QString& field) {
    return makeError(
        ErrorCode::UnknownField,
        QStringLiteral("%1: поле \"%2\" не найдено в \"%3\"").arg(doing, field, table));
}

} // namespace

// Attaches the source file to this connection and lets SQLite move the rows with INSERT ...
// SELECT, so the values never pass through QVariant. The work is cut into key ranges only so that
// progress can be reported between them: one transaction covers them all, and a failure in a late
// range undoes the earlier ones too. Returns the number of rows copied.
Result<qint64> Database::copyRows(const QString& sourcePath, QStringView sourceTable,
                                  QStringView targetTable, const QList<CopyField>& fields,
                                  const std::function<void(qint64, double)>& progress,
                                  qint64 stepRows) {
    if (!isOpen())
        return closedError();
    Connection& c = *connection_;
    // The copy issues its own BEGIN, and SQLite does not nest transactions. Joining the caller's
    // would also let the commit or rollback at the end decide over the caller's earlier work.
    if (c.inTransaction())
        return makeError(ErrorCode::TransactionState,
                         QStringLiteral("Копирование записей внутри транзакции невозможно"));
    const QString doing = QStringLiteral("Копирование записей из \"%1\"").arg(sourcePath);
    auto target = c.tableDef(targetTable);
    if (!target)
        return target.error();
    if (!QFileInfo(sourcePath).isFile())
        return makeError(ErrorCode::NotFound,
                         QStringLiteral("Файл \"%1\" не найден").arg(sourcePath));
    // The source is only read, as Database::openForReading reads it: writing nothing but
    // tidying its journal files away at the end, or as an immutable file where this process
    // may not write. "mode=rw" never creates a missing file.
    const QString absolute = QFileInfo(sourcePath).absoluteFilePath();
    const QByteArray uri =
        detail::uriOf(absolute, readsAsImmutable(absolute) ? "immutable=1" : "mode=rw");
    auto attached =
        c.run(QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(QLatin1String(kCopySchema)),
              {QString::fromUtf8(uri)}, doing);
    if (!attached)
        return attached.error();
    // Set up straight after the ATTACH, so the returns below detach the source and leave its name
    // free for the next copy. It runs after the transaction has been ended.
    auto detach = qScopeGuard([&] {
        // Detaching fails only while a statement still reads the source; none is left here.
        (void)c.exec("DETACH DATABASE talisk_source", doing);
    });

    auto source = attachedTableDef(c, sourceTable, doing);
    if (!source)
        return source.error();
    QStringList targetColumns;
    QStringList sourceColumns;
    // Builds two lists that match position by position. Pairs A from X and B from nothing become
    // the columns "A", "B" and the selection "X", NULL.
    for (const CopyField& field : fields) {
        const FieldDef* to = target->field(field.target);
        if (to == nullptr)
            return unknownCopyField(doing, target->name, field.target);
        targetColumns.append(detail::quoteIdentifier(to->name));
        // An empty source name means that the target field has no counterpart; NULL is selected in
        // its place to keep the lists the same length.
        if (field.source.isEmpty()) {
            sourceColumns.append(QStringLiteral("NULL"));
            continue;
        }
        const FieldDef* from = source->field(field.source);
        if (from == nullptr)
            return unknownCopyField(doing, source->name, field.source);
        sourceColumns.append(detail::quoteIdentifier(from->name));
    }
    // The ranges below need a key to compare and order by, so a source table without a usable one
    // cannot be copied.
    const auto rowKey = detail::usableRowKey(*source);
    if (!rowKey)
        return makeError(ErrorCode::Engine, QStringLiteral("%1: нет ключа записей").arg(doing));
    const QString sourceName =
        QLatin1String(kCopySchema) + QLatin1Char('.') + detail::quoteIdentifier(source->name);

    // The steps go over ranges of stepRows row keys, each from a key that is there, up to the
    // last key: the engine finds those keys by the table's tree without reading the rows, so
    // the rows are read once and a gap between keys costs one look, however wide.
    bool empty = true;
    qint64 firstKey = 0;
    qint64 lastKey = 0;
    {
        // The inner block finalises this statement before the transaction begins. An empty table
        // gives one row of NULLs, and `empty` then stays true, since 0 would be a possible key.
        auto range = c.prepare(
            QStringLiteral("SELECT min(%1), max(%1) FROM %2").arg(*rowKey, sourceName), doing);
        if (!range)
            return range.error();
        if (auto st = range->forEachRow(doing,
                                        [&] {
                                            if (range->column(0).isNull())
                                                return;
                                            empty = false;
                                            firstKey = range->column(0).toLongLong();
                                            lastKey = range->column(1).toLongLong();
                                        });
            !st)
            return st.error();
    }
    // A step below 1 would put the end of a range before its start, so 0 and negative values are
    // taken as 1.
    const qint64 step = std::max<qint64>(stepRows, 1);

    // Both ends of the range belong to it, so the next range must start above ?2, as the query for
    // the next key does. Reading in key order writes the rows to the target in the order of the
    // source keys.
    const QString insert =
        QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM %4 WHERE %5 >= ?1 AND %5 <= ?2 "
                       "ORDER BY %5")
            .arg(detail::quoteIdentifier(target->name), targetColumns.join(u", "),
                 sourceColumns.join(u", "), sourceName, *rowKey);
    const QString nextKey =
        QStringLiteral("SELECT min(%1) FROM %2 WHERE %1 > ?1").arg(*rowKey, sourceName);
    // A deferred transaction: the first insert locks the target for writing, the source is
    // only ever read (BEGIN IMMEDIATE would lock it for writing too and hold up its writer).
    if (auto begun = c.exec("BEGIN", doing); !begun)
        return begun.error();
    qint64 copied = 0;
    // A lambda, so that its statements are finalised on return, before the commit or rollback and
    // the DETACH. An empty source succeeds here without any call of `progress`.
    auto copyAll = [&]() -> Status {
        if (empty)
            return {};
        auto statement = c.prepare(insert, doing);
        if (!statement)
            return statement.error();
        auto next = c.prepare(nextKey, doing);
        if (!next)
            return next.error();
        // Keys may lie anywhere in their range: the differences are taken without a sign.
        const double span = double(quint64(lastKey) - quint64(firstKey)) + 1.0;
        // With keys 1 to 10 and 5000 and a step of 1000, the first range is 1 to 1000. The next
        // key found is 5000, so the second range starts and ends there, and the gap between costs
        // no empty inserts.
        for (qint64 from = firstKey;;) {
            // Comparing the remaining distance with the step avoids computing from + step near the
            // upper end of the number range, where it would overflow. When the distance is at
            // least the step, the end lies below lastKey; otherwise the range is cut off at
            // lastKey.
            const qint64 to =
                quint64(lastKey) - quint64(from) >= quint64(step) ? from + (step - 1) : lastKey;
            if (auto bound = statement->bindAll({from, to}, doing); !bound)
                return bound;
            if (auto ran = statement->runToEnd(doing); !ran)
                return ran;
            // Counts the rows of the INSERT just finished, so it has to be read before another
            // writing statement runs on the connection.
            copied += sqlite3_changes64(c.handle());
            // SQLite refuses new bindings while a statement has been stepped and not reset, so
            // this must come before the next bindAll().
            statement->reset();
            // The second argument is the share of the key span covered, not of the rows: for keys
            // 1 to 5000 a range ending at 1000 reports 0.2. Reaching 1.0 does not yet mean the
            // copy is kept, because the commit follows afterwards.
            if (progress)
                progress(copied, (double(quint64(to) - quint64(firstKey)) + 1.0) / span);
            // Ends the loop without searching for a key beyond the last one.
            if (to == lastKey)
                break;
            if (auto bound = next->bindAll({to}, doing); !bound)
                return bound;
            // Only a failure needs checking: min() without GROUP BY gives a row in any case, with
            // NULL when no greater key exists.
            auto found = next->step(doing);
            if (!found)
                return found.error();
            // The value is taken out before the reset, which ends the current row and its columns.
            const QVariant key = next->column(0);
            next->reset();
            // A key past the last is a row written since the copy began.
            if (key.isNull() || key.toLongLong() > lastKey)
                break;
            from = key.toLongLong();
        }
        return {};
    };
    Status st = copyAll();
    // Committed only when all ranges went through. A commit that fails, for instance on a busy
    // file, can leave the transaction open, so the rollback below covers that case as well as a
    // failed copy.
    if (st)
        st = c.commit(doing);
    if (!st && c.inTransaction())
        c.rollbackQuietly();
    if (!st)
        return st.error();
    return copied;
}

// Starts a write transaction at once, so a file locked by another writer is reported here and not
// at the first change. Only one can be open on a connection; a second request is refused instead
// of being nested.
Result<Transaction> Database::transaction() {
    if (!isOpen())
        return closedError();
    if (connection_->inTransaction())
        return makeError(ErrorCode::TransactionState, QStringLiteral("Транзакция уже открыта"));
    if (auto st = connection_->beginWrite(QStringLiteral("Начало транзакции")); !st)
        return st.error();
    return Transaction(connection_);
}

bool Database::inTransaction() const {
    return connection_ && connection_->inTransaction();
}

// Runs one statement given as text and returns the rows it changed. The statement is compiled
// first, because SQLite can then tell whether it writes, and the two kinds take different paths.
Result<qint64> Database::execute(QStringView sql, const QVariantList& params) {
    if (!isOpen())
        return closedError();
    const QString doing = QStringLiteral("Выполнение команды");
    auto statement = connection_->prepare(sql, doing);
    if (!statement)
        return statement.error();
    if (auto st = statement->bindAll(params, doing); !st)
        return st.error();
    // A statement that only reads runs without a write transaction; its rows are dropped and the
    // answer is 0. SQLite also counts COMMIT and a plain BEGIN as read-only, so they are not
    // wrapped in a transaction of their own.
    if (sqlite3_stmt_readonly(statement->handle()) != 0) {
        if (auto st = statement->runToEnd(doing); !st)
            return st.error();
        return qint64(0);
    }
    return connection_->runWriting(*statement, doing);
}

// Compiles the statement once for repeated use. The connection finalises held statements when it
// closes, so the Command is given the connection along with the statement.
Result<Command> Database::prepareCommand(QStringView sql) {
    if (!isOpen())
        return closedError();
    QString doing = QStringLiteral("Выполнение команды");
    auto statement = connection_->prepareHeld(sql, doing);
    if (!statement)
        return statement.error();
    return Command(connection_, std::move(statement).value(), std::move(doing));
}

// Starts out active because transaction() has already run BEGIN; constructing the object runs no
// SQL itself.
Transaction::Transaction(std::shared_ptr<Connection> connection)
    : connection_(std::move(connection)), active_(true) {}

// The source is made inactive as its connection is taken, so its destructor does not roll back the
// transaction that now belongs to this object.
Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::move(other.connection_)), active_(std::exchange(other.active_, false)) {}

// An unfinished transaction held by this object is rolled back before the new one is taken over,
// just as in the destructor; its status is dropped.
Transaction& Transaction::operator=(Transaction&& other) noexcept {
    if (this != &other) {
        (void)rollback();
        connection_ = std::move(other.connection_);
        active_ = std::exchange(other.active_, false);
    }
    return *this;
}

Transaction::~Transaction() {
    // Ending without commit() means the work is abandoned.
    (void)rollback();
}

// Only an active transaction can be committed, and the checks before the COMMIT tell apart the
// ways it may already be over: finished by the caller, ended by closing the database, or ended by
// SQLite.
Status Transaction::commit() {
    if (!active_)
        return makeError(ErrorCode::TransactionState, QStringLiteral("Транзакция уже завершена"));
    if (!connection_->isOpen()) {
        active_ = false;
        return closedError();
    }
    if (!connection_->inTransaction()) {
        // SQLite ended it after an error inside; its work is gone.
        active_ = false;
        return makeError(ErrorCode::TransactionState,
                         QStringLiteral("Транзакция прервана из-за ошибки, изменения отменены"));
    }
    // The object becomes inactive only on success. After a failure such as a busy file the caller
    // can call commit() again or roll back, and the destructor still rolls back if neither is
    // done.
    Status st = connection_->commit(QStringLiteral("Завершение транзакции"));
    if (st)
        active_ = false;
    return st;
}

// Ends the transaction without keeping its work. On a finished one it does nothing and succeeds,
// which lets the destructor and the move assignment call it without asking.
Status Transaction::rollback() {
    if (!active_)
        return {};
    // Cleared before the attempt, so a failed ROLLBACK is reported once and not tried again by the
    // destructor.
    active_ = false;
    if (!connection_->isOpen())
        return closedError();
    // After some errors SQLite has already rolled back by itself; a ROLLBACK would then fail for
    // want of a transaction, so this case simply counts as done.
    if (connection_->inTransaction())
        return connection_->rollback(QStringLiteral("Отмена транзакции"));
    return {};
}

} // namespace dbengine
