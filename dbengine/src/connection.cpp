/*
 * Opens one SQLite connection, sets it up and runs statements on it, turning SQLite result codes
 * into Error values with a message for the operator. open() passes the new handle to configure(),
 * which registers the Like function and the case-insensitive collation that translated SQL relies
 * on. Writes start with beginWrite() and end with commit() or rollback(), whose three statements
 * are prepared on first use and kept in steps_. Statements handed out by prepareHeld() are tracked
 * through weak pointers, so close() can finalize them before it closes the handle.
 */
#include "connection.h"

#include "likepattern.h"
#include "values.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>

#include <utility>

namespace dbengine::detail {

// Inner quotes are doubled so that they cannot end the identifier early: the name a"b becomes
// "a""b".
QString quoteIdentifier(QStringView name) {
    QString quoted = name.toString();
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

Error closedError() {
    return makeError(ErrorCode::Closed, QStringLiteral("База данных закрыта"));
}

Error engineError(sqlite3* db, int rc, const QString& doing) {
    // Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517 (0x205),
    // and 0x205 & 0xff is 5, SQLITE_BUSY. Without the mask such codes would fall to the default
    // case.
    const int primary = rc & 0xff;
    ErrorCode code = ErrorCode::Engine;
    QString what;
    switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        code = ErrorCode::Busy;
        what = QStringLiteral("файл занят другой программой");
        break;
    case SQLITE_NOTADB:
        code = ErrorCode::NotADatabase;
        what = QStringLiteral("файл не является базой данных");
        break;
    case SQLITE_CORRUPT:
        code = ErrorCode::Corrupt;
        what = QStringLiteral("файл базы данных повреждён");
        break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        code = ErrorCode::ReadOnly;
        what = QStringLiteral("запись в файл невозможна");
        break;
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
        code = ErrorCode::Io;
        what = QStringLiteral("ошибка чтения или записи файла");
        break;
    case SQLITE_CONSTRAINT:
        code = ErrorCode::Constraint;
        what = QStringLiteral("запись отвергнута");
        break;
    default:
        what = QStringLiteral("ошибка базы данных");
        break;
    }
    // sqlite3_errmsg() describes the latest call on the connection, so this must run before
    // anything else uses `db`. A caller whose failure is older passes nullptr and gets the general
    // text for the code.
    const QString detail = db != nullptr ? QString::fromUtf8(sqlite3_errmsg(db))
                                         : QString::fromUtf8(sqlite3_errstr(rc));
    return makeError(code, QStringLiteral("%1: %2 (%3)").arg(doing, what, detail));
}

// Finalizes the statement held so far, then takes over the other's handle and leaves it null, so
// each handle has one owner. Without the self check, the object would finalize its handle and then
// keep the dead pointer.
Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(handle_);
}

// SQLite numbers parameters from 1, so values[0] goes to ?1. The first failure stops the loop and
// leaves the earlier values bound.
Status Statement::bindAll(const QVariantList& values, const QString& doing) {
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (auto st = bind(static_cast<int>(i + 1), values[i], doing); !st)
            return st;
    }
    return {};
}

// After bindableValue() only an invalid value, qint64, double, QString or QByteArray can be bound.
// Another kind is a TypeMismatch that names the type the caller passed, not the converted one.
Status Statement::bind(int index, const QVariant& value, const QString& doing) {
    const QVariant stored = bindableValue(value);
    int rc = SQLITE_OK;
    if (!stored.isValid()) {
        rc = sqlite3_bind_null(handle_, index);
    } else {
        switch (stored.metaType().id()) {
        case QMetaType::LongLong:
            rc = sqlite3_bind_int64(handle_, index, stored.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(handle_, index, stored.toDouble());
            break;
        case QMetaType::QString: {
            const QByteArray utf8 = stored.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes now: `utf8` is gone at the end of this
            // case, long before the statement is stepped.
            rc = sqlite3_bind_text64(handle_, index, utf8.constData(),
                                     static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = stored.toByteArray();
            rc = sqlite3_bind_blob64(handle_, index, bindableData(bytes.constData(), bytes.size()),
                                     static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            return makeError(ErrorCode::TypeMismatch,
                             QStringLiteral("%1: значение типа %2 не может быть записано")
                                 .arg(doing, QString::fromLatin1(value.typeName())));
        }
    }
    if (rc != SQLITE_OK)
        return engineError(database(), rc, doing);
    return {};
}

// Binds without copying: text and blobs are passed as SQLITE_STATIC, so `value` must outlive the
// execution and stay unchanged until the statement is reset and its bindings cleared, or the
// parameter is bound again. The QVariant overload has no such condition.
Status Statement::bind(int index, const StoredValue& value, const QString& doing) {
    int rc = SQLITE_OK;
    if (const auto* number = std::get_if<qint64>(&value)) {
        rc = sqlite3_bind_int64(handle_, index, *number);
    } else if (const auto* real = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(handle_, index, *real);
    } else if (const auto* text = std::get_if<QString>(&value)) {
        // UTF-16 as Qt holds it; SQLite turns it into the file's UTF-8 itself.
        const void* data = bindableData(text->constData(), text->size());
        // The length is in bytes, not characters: a text of 3 UTF-16 units is passed as 6.
        rc = sqlite3_bind_text64(handle_, index, static_cast<const char*>(data),
                                 static_cast<sqlite3_uint64>(text->size()) * sizeof(char16_t),
                                 SQLITE_STATIC, SQLITE_UTF16);
    } else if (const auto* bytes = std::get_if<QByteArray>(&value)) {
        rc = sqlite3_bind_blob64(handle_, index, bindableData(bytes->constData(), bytes->size()),
                                 static_cast<sqlite3_uint64>(bytes->size()), SQLITE_STATIC);
    } else {
        rc = sqlite3_bind_null(handle_, index);
    }
    if (rc != SQLITE_OK)
        return engineError(database(), rc, doing);
    return {};
}

// True means a row is ready for column(), false that the statement has finished. The row's values
// are gone after the next step or reset.
Result<bool> Statement::step(const QString& doing) {
    const int rc = sqlite3_step(handle_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    return engineError(database(), rc, doing);
}

// Copies the value out, so the result outlives the next step. The kind follows what is stored in
// this row, not the declared type of the column, and NULL becomes an invalid QVariant.
QVariant Statement::column(int index) const {
    switch (sqlite3_column_type(handle_, index)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_column_int64(handle_, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(handle_, index));
    case SQLITE_TEXT: {
        // The text is fetched before its length: sqlite3_column_text() may convert the value to
        // UTF-8, and sqlite3_column_bytes() then counts the bytes of that form.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle_, index));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(handle_, index)));
    }
    case SQLITE_BLOB: {
        // SQLite returns a null pointer for a blob of no bytes. The result is then an empty
        // QByteArray, still distinct from the invalid QVariant given for NULL.
        const auto* data = static_cast<const char*>(sqlite3_column_blob(handle_, index));
        return QVariant(QByteArray(data, sqlite3_column_bytes(handle_, index)));
    }
    default:
        return QVariant();
    }
}

// sqlite3_reset() keeps the bound values, so they are cleared separately, which also drops
// pointers bound as SQLITE_STATIC. The handle may be null here, because Connection::close()
// finalizes statements that others still hold, and sqlite3_clear_bindings() does not accept null.
void Statement::reset() {
    if (handle_ != nullptr) {
        sqlite3_reset(handle_);
        sqlite3_clear_bindings(handle_);
    }
}

// Leaves the handle null, so the destructor of a statement already finalized by
// Connection::close() does nothing: SQLite ignores a null handle.
void Statement::finalize() {
    sqlite3_finalize(std::exchange(handle_, nullptr));
}

namespace {

// SQLite converts a number to text here, so the value 12 is matched as "12". The length is asked
// after the conversion, as it depends on it.
QString argumentText(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return QString::fromUtf8(text, sqlite3_value_bytes(value));
}

// SQLite calls this when it drops the cached pattern, so likeFunction() must not delete a pattern
// once it has been passed to sqlite3_set_auxdata().
void deletePattern(void* pattern) {
    delete static_cast<LikePattern*>(pattern);
}

// talisk_like(pattern, value): the dialect's Like; NULL when either side is NULL.
void likeFunction(sqlite3_context* context, int, sqlite3_value** args) {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The compiled pattern is cached on argument 0. SQLite can keep it while that argument is
    // constant in the statement, so a scan of many rows need not compile it for each row.
    auto* pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(context, 0));
    if (pattern == nullptr) {
        auto compiled = LikePattern::compile(argumentText(args[0]));
        if (!compiled) {
            sqlite3_result_error(context, "malformed Like pattern", -1);
            return;
        }
        pattern = new LikePattern(std::move(*compiled));
        sqlite3_set_auxdata(context, 0, pattern, &deletePattern);
        // SQLite may have freed it already when it cannot keep the cache.
        pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(context, 0));
        if (pattern == nullptr) {
            auto again = LikePattern::compile(argumentText(args[0]));
            // The result is used without a check because the same text compiled successfully just
            // above. This copy lives only for the current row.
            sqlite3_result_int(context, again->matches(argumentText(args[1])) ? 1 : 0);
            return;
        }
    }
    sqlite3_result_int(context, pattern->matches(argumentText(args[1])) ? 1 : 0);
}

// Text comparisons of the dialect ignore case, Cyrillic included.
int nocaseCollation(void*, int lengthA, const void* a, int lengthB, const void* b) {
    // SQLite passes lengths in bytes and does not promise a terminating zero, so both lengths must
    // be given to fromUtf8().
    const QString left = QString::fromUtf8(static_cast<const char*>(a), lengthA);
    const QString right = QString::fromUtf8(static_cast<const char*>(b), lengthB);
    const int c = QString::compare(left, right, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

// An SQLite URI for `path` with one query parameter: every byte outside the unreserved set is
// escaped, so "?", "#" and "%" in a name stay part of it.
QByteArray uriOf(const QString& path, const char* parameter) {
    // "/" is left unescaped so the path keeps its folders: /data/a?b.db with "immutable=1" becomes
    // file:/data/a%3Fb.db?immutable=1.
    return QByteArrayLiteral("file:") +
           QFile::encodeName(path).toPercentEncoding(QByteArrayLiteral("/")) + '?' + parameter;
}

Result<std::shared_ptr<Connection>> Connection::open(const QString& path,
                                                     const Settings& settings) {
    std::shared_ptr<Connection> connection(new Connection());
    connection->path_ = path;
    connection->readOnly_ = settings.readOnly || settings.immutable;
    // Only noted here; beginWrite() makes the switch. A reader never asks for it, since changing
    // the journal mode writes to the file.
    connection->walPending_ = settings.walOnFirstWrite && !connection->readOnly_;
    // Never SQLITE_OPEN_CREATE: Database::create makes the file itself, exclusively. A reader
    // opens read-write too and refuses writes itself (query_only): a read-only connection to
    // a WAL file would leave its "-wal" and "-shm" files behind, as the last writable
    // connection to close removes them. URI names serve also ATTACH of a source only read
    // (copyRows); a plain path opened here is always absolute. A connection belongs to one
    // thread, so SQLite need not lock it at every call.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    QByteArray name = QFile::encodeName(path);
    if (settings.immutable) {
        flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
        name = uriOf(path, "immutable=1");
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    // SQLite usually gives a handle even when opening fails. It is stored before the check so that
    // close() releases it, and the error is built before close() because its text comes from that
    // handle.
    connection->db_ = db;
    const QString doing = QStringLiteral("Открытие файла \"%1\"").arg(path);
    if (rc != SQLITE_OK) {
        Error error = engineError(db, rc, doing);
        connection->close();
        return error;
    }
    // From here on result codes carry details above the low byte, which is why engineError() and
    // beginWrite() mask them with 0xff.
    sqlite3_extended_result_codes(db, 1);
    if (auto st = connection->configure(settings); !st) {
        connection->close();
        return st.error();
    }
    return connection;
}

// sqlite3_open_v2() does not yet read the file, so a damaged or foreign file first shows itself at
// the schema query below. The busy time-out is set before that query, so a brief lock held by
// another connection is waited for instead of failing the opening.
Status Connection::configure(const Settings& settings) {
    const QString doing = QStringLiteral("Открытие файла \"%1\"").arg(path_);
    sqlite3_busy_timeout(db_, settings.busyTimeoutMs);
    // The function and the collation belong to this connection and are not stored in the file, so
    // they are registered at each opening. SQL that names talisk_like or talisk_nocase fails to
    // prepare on a connection without them.
    int rc = sqlite3_create_function_v2(db_, "talisk_like", 2,
                                        SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                        nullptr, &likeFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation_v2(db_, "talisk_nocase", SQLITE_UTF8, nullptr,
                                         &nocaseCollation, nullptr);
    if (rc != SQLITE_OK)
        return engineError(db_, rc, doing);
    // The first read of the schema tells a database from any other file.
    if (auto st = exec("SELECT count(*) FROM sqlite_master", doing); !st)
        return st;
    // Per connection, nothing is written to the file.
    if (readOnly_) {
        if (auto st = exec("PRAGMA query_only=ON", doing); !st)
            return st;
    }
    // FULL syncs the log at each commit. In WAL mode NORMAL syncs mainly at checkpoints: a power
    // failure may lose the latest commits but does not damage the database.
    return exec(settings.fullSync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", doing);
}

// BEGIN IMMEDIATE takes the write lock at once, so a competing writer shows up here as Busy, after
// the busy time-out, and not halfway through the changes. After success the caller must end the
// transaction with commit() or rollback().
Status Connection::beginWrite(const QString& doing) {
    if (auto st = checkOpen(); !st)
        return st;
    // This has to come before BEGIN: SQLite cannot switch to or from WAL inside a transaction.
    if (walPending_) {
        // WAL lets the viewer read while the manager writes. While another connection reads,
        // the switch waits for a later write; a file system without shared memory keeps the
        // rollback journal, which is just as safe. A failing disk fails the write.
        const int rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        const int primary = rc & 0xff;
        if (rc == SQLITE_OK)
            walPending_ = false;
        else if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED)
            return engineError(db_, rc, doing);
    }
    return runStep(TransactionStep::Begin, doing);
}

Status Connection::commit(const QString& doing) {
    return runStep(TransactionStep::Commit, doing);
}

Status Connection::rollback(const QString& doing) {
    return runStep(TransactionStep::Rollback, doing);
}

Status Connection::runStep(TransactionStep step, const QString& doing) {
    if (auto st = checkOpen(); !st)
        return st;
    Statement& statement = steps_[static_cast<std::size_t>(step)];
    if (statement.handle() == nullptr) {
        // Indexed by TransactionStep, so the texts must stay in the order of its values.
        static const char16_t* const kSql[] = {u"BEGIN IMMEDIATE", u"COMMIT", u"ROLLBACK"};
        auto prepared = prepare(QStringView(kSql[static_cast<std::size_t>(step)]), doing);
        if (!prepared)
            return prepared.error();
        statement = std::move(prepared).value();
    }
    StatementUse use(statement);
    return use->runToEnd(doing);
}

// Returns the number of rows the statement changed. The count is read inside the callback,
// directly after the statement succeeds, before other work on the connection can replace it.
Result<qint64> Connection::runWriting(Statement& statement, const QString& doing) {
    qint64 changes = 0;
    const Status st = writeAtomically(
        [&]() -> Status {
            Status done = statement.runToEnd(doing);
            if (done)
                changes = sqlite3_changes64(db_);
            return done;
        },
        doing);
    if (!st)
        return st.error();
    return changes;
}

Connection::~Connection() {
    close();
}

// May be called more than once: open() calls it after a failure and the destructor calls it again,
// when held_ is empty and db_ is null, so nothing happens.
void Connection::close() {
    // Statements still held by recordsets go now, so the file really closes here.
    for (const std::weak_ptr<Statement>& held : held_) {
        // An expired pointer means the owner has already destroyed the statement. An owner that
        // still holds one keeps a Statement with a null handle, so it must call checkOpen() before
        // using it.
        if (const std::shared_ptr<Statement> statement = held.lock())
            statement->finalize();
    }
    held_.clear();
    if (db_ != nullptr) {
        // The rollback comes before steps_ is finalized, because it runs the ROLLBACK statement
        // kept there and may have to prepare it on the open handle.
        if (inTransaction())
            rollbackQuietly();
        for (Statement& statement : steps_)
            statement.finalize();
        // With statements still alive, sqlite3_close_v2() would succeed but keep the file open
        // until the last one is finalized, hence the finalizing above.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

Status Connection::checkOpen() const {
    if (db_ == nullptr)
        return closedError();
    return {};
}

// Accepts exactly one SQL statement. Empty text, text holding only a comment and a second
// statement are all QuerySyntax errors.
Result<Statement> Connection::prepare(QStringView sql, const QString& doing) {
    if (auto st = checkOpen(); !st)
        return st.error();
    // Kept in a local variable because `tail` points into these bytes.
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* handle = nullptr;
    const char* tail = nullptr;
    const int rc =
        sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &handle, &tail);
    // Wrapped before any check, so the handle is finalized on each early return below.
    Statement statement(handle);
    if (rc != SQLITE_OK)
        return engineError(db_, rc, doing);
    // SQLite reports success with a null handle when the text holds no statement.
    if (handle == nullptr)
        return makeError(ErrorCode::QuerySyntax, QStringLiteral("%1: пустой запрос").arg(doing));
    // `tail` points just past the first statement. "SELECT 1;" leaves nothing and passes, while
    // "SELECT 1; DROP TABLE t" leaves "DROP TABLE t" and is refused. A comment after the statement
    // is refused too.
    const QByteArray rest =
        QByteArray(tail, static_cast<qsizetype>(utf8.constData() + utf8.size() - tail)).trimmed();
    if (!rest.isEmpty() && rest != ";")
        return makeError(ErrorCode::QuerySyntax,
                         QStringLiteral("%1: допускается только одна команда, лишнее: \"%2\"")
                             .arg(doing, QString::fromUtf8(rest.left(60))));
    return statement;
}

// For statements kept between calls. The caller owns the statement; held_ has only a weak pointer,
// which does not prolong its life but lets close() finalize it.
Result<std::shared_ptr<Statement>> Connection::prepareHeld(QStringView sql, const QString& doing) {
    auto statement = prepare(sql, doing);
    if (!statement)
        return statement.error();
    // Pointers to destroyed statements are dropped at each call, so the list does not grow with
    // every statement ever prepared.
    std::erase_if(held_, [](const std::weak_ptr<Statement>& held) { return held.expired(); });
    auto shared = std::make_shared<Statement>(std::move(statement).value());
    held_.push_back(shared);
    return shared;
}

// For fixed SQL without parameters. The statement is local and so is finalized on return, on
// failure as well.
Status Connection::exec(const char* sql, const QString& doing) {
    auto statement = prepare(QString::fromUtf8(sql), doing);
    if (!statement)
        return statement.error();
    return statement->runToEnd(doing);
}

// Starts no transaction: outside one, SQLite commits the statement by itself.
Result<qint64> Connection::run(QStringView sql, const QVariantList& params, const QString& doing) {
    auto statement = prepare(sql, doing);
    if (!statement)
        return statement.error();
    if (auto st = statement->bindAll(params, doing); !st)
        return st.error();
    if (auto st = statement->runToEnd(doing); !st)
        return st.error();
    // SQLite counts only INSERT, UPDATE and DELETE. After any other statement this number is left
    // over from an earlier one and means nothing.
    return static_cast<qint64>(sqlite3_changes64(db_));
}

void Connection::rollbackQuietly() {
    // ROLLBACK fails only when SQLite already ended the transaction itself.
    (void)rollback(QString());
}

Result<QStringList> Connection::tableNames() {
    const QString doing = QStringLiteral("Чтение списка таблиц");
    // The escaped underscore stands for itself. Unescaped it would match any character, and a
    // table named "sqlitex" would be hidden along with SQLite's own "sqlite_..." tables. The two
    // bound names leave out the engine's own tables.
    auto statement = prepare(u"SELECT name FROM sqlite_master WHERE type = 'table' AND "
                             u"name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name NOT IN (?1, ?2) "
                             u"ORDER BY rowid",
                             doing);
    if (!statement)
        return statement.error();
    if (auto st = statement->bindAll(
            {QString::fromLatin1(kFieldsTable), QString::fromLatin1(kDatabaseTable)}, doing);
        !st)
        return st.error();
    QStringList names;
    if (auto st =
            statement->forEachRow(doing, [&] { names.append(statement->column(0).toString()); });
        !st)
        return st.error();
    return names;
}

// Names are compared here and not in SQL because SQLite by default folds the case of ASCII letters
// only, which would miss Cyrillic names. The result has the spelling of the schema, whatever the
// caller typed.
Result<QString> Connection::canonicalTableName(QStringView name) {
    auto names = tableNames();
    if (!names)
        return names.error();
    for (const QString& existing : *names) {
        if (QStringView(existing).compare(name, Qt::CaseInsensitive) == 0)
            return existing;
    }
    return makeError(ErrorCode::UnknownTable,
                     QStringLiteral("Таблица \"%1\" не найдена").arg(name.toString()));
}

// Combines two sources. The table's real columns decide which fields there are and in what order;
// the rows of talisk_fields add the exact type, text size and zero-length rule. A recorded field
// without a column is left out, and a column without a record is described from its declared type.
Result<TableDef> Connection::tableDef(QStringView name) {
    auto canonical = canonicalTableName(name);
    if (!canonical)
        return canonical.error();
    const QString doing = QStringLiteral("Чтение описания таблицы \"%1\"").arg(*canonical);
    TableDef table;
    // The spelling matters: the query on talisk_fields compares table_name exactly, so the name as
    // the caller typed it could find no rows.
    table.name = *canonical;

    QList<FieldDef> recorded;
    // Preparing the query fails when talisk_fields does not exist, so it is skipped for a file
    // without it and `recorded` stays empty.
    if (hasMetadata_) {
        auto meta = prepare(u"SELECT field_name, type_code, size, allow_zero_length "
                            u"FROM talisk_fields WHERE table_name = ?1 ORDER BY position",
                            doing);
        if (!meta)
            return meta.error();
        if (auto st = meta->bindAll({table.name}, doing); !st)
            return st.error();
        auto readRecorded = [&] {
            const auto type = fieldTypeFromCode(static_cast<int>(meta->column(1).toLongLong()));
            if (!type)
                return; // an unknown code: the declared type below describes the field
            recorded.append({meta->column(0).toString(), *type,
                             static_cast<int>(meta->column(2).toLongLong()),
                             meta->column(3).toLongLong() != 0});
        };
        if (auto st = meta->forEachRow(doing, readRecorded); !st)
            return st.error();
    }

    auto columns = prepare(u"SELECT name, type FROM pragma_table_info(?1)", doing);
    if (!columns)
        return columns.error();
    if (auto st = columns->bindAll({table.name}, doing); !st)
        return st.error();
    auto readColumn = [&] {
        const QString fieldName = columns->column(0).toString();
        const FieldDef* known = nullptr;
        for (const FieldDef& f : recorded) {
            if (f.name.compare(fieldName, Qt::CaseInsensitive) == 0) {
                known = &f;
                break;
            }
        }
        if (known != nullptr) {
            // A copy, so that the name can follow the column: a record "pos" for a column "Pos"
            // gives a field "Pos" with the recorded type and size.
            FieldDef field = *known;
            field.name = fieldName;
            table.fields.append(field);
        } else {
            table.fields.append(fieldFromDeclaredType(fieldName, columns->column(1).toString()));
        }
    };
    if (auto st = columns->forEachRow(doing, readColumn); !st)
        return st.error();
    return table;
}

} // namespace dbengine::detail
