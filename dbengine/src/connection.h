#pragma once

// Private: the SQLite connection, statements and error mapping. Only dbengine's own
// sources include this header (and with it sqlite3.h).

#include "dbengine/result.h"
#include "dbengine/schema.h"
#include "values.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <sqlite3.h>

#include <array>
#include <memory>
#include <vector>

namespace dbengine::detail {

// The engine's own tables, never listed to callers.
inline constexpr const char* kFieldsTable = "talisk_fields";
inline constexpr const char* kDatabaseTable = "talisk_database";

QString quoteIdentifier(QStringView name);

// An SQLite URI for `path` with one query parameter: every byte outside the unreserved set is
// escaped, so "?", "#" and "%" in a name stay part of it.
QByteArray uriOf(const QString& path, const char* parameter);

// What every call on a closed database answers.
Error closedError();

// The error of the last failed call on `db`, with what the adapter was doing.
Error engineError(sqlite3* db, int rc, const QString& doing);

// The data of a text or BLOB to bind: a zero-length one needs a non-null pointer, or SQLite
// binds NULL.
inline const void* bindableData(const void* data, qsizetype size) {
    static const char16_t kEmpty[1] = {0};
    return size == 0 || data == nullptr ? static_cast<const void*>(kEmpty) : data;
}

// A prepared statement, finalised with its owner.
class Statement {
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* handle) : handle_(handle) {}
    Statement(Statement&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    sqlite3_stmt* handle() const { return handle_; }
    sqlite3* database() const { return sqlite3_db_handle(handle_); }

    // Binds ?1..?n in order. QVariant kinds: null, bool, integers, float/double,
    // QString, QByteArray, QDate, QTime, QDateTime (the last three as storage texts).
    Status bindAll(const QVariantList& values, const QString& doing);
    Status bind(int index, const QVariant& value, const QString& doing);
    // A checked value as it stands. Text and bytes are bound without a copy: `value` must stay
    // unchanged until the statement is reset.
    Status bind(int index, const StoredValue& value, const QString& doing);
    // true: a row is ready; false: done.
    Result<bool> step(const QString& doing);
    // Steps through every row, calling `onRow()` at each; stops at the first error.
    template <typename OnRow> Status forEachRow(const QString& doing, OnRow&& onRow) {
        for (;;) {
            auto row = step(doing);
            if (!row)
                return row.error();
            if (!*row)
                return {};
            onRow();
        }
    }
    // Steps to the end, ignoring any rows.
    Status runToEnd(const QString& doing) {
        return forEachRow(doing, [] {});
    }
    // Raw column value: null, qint64, double, QString or QByteArray.
    QVariant column(int index) const;
    // Ready for the next use: reset and bindings cleared.
    void reset();
    // Finalises now; the statement is empty afterwards.
    void finalize();

private:
    sqlite3_stmt* handle_ = nullptr;
};

// Resets a kept statement at the end of one use.
class StatementUse {
public:
    explicit StatementUse(Statement& statement) : statement_(statement) {}
    ~StatementUse() { statement_.reset(); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    Statement* operator->() { return &statement_; }
    Statement& operator*() { return statement_; }

private:
    Statement& statement_;
};

class Connection {
public:
    struct Settings {
        bool readOnly = false;
        bool fullSync = false;
        int busyTimeoutMs = 0;
        // The first write switches the file to WAL (readers go on while it writes). Opening
        // itself never changes the file.
        bool walOnFirstWrite = false;
        // The file cannot change while it is open (a read-only place nobody can write to):
        // read without locks and without the shared-memory file SQLite would have to create.
        bool immutable = false;
    };

    static Result<std::shared_ptr<Connection>> open(const QString& path, const Settings& settings);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void close();
    bool isOpen() const { return db_ != nullptr; }
    Status checkOpen() const;
    sqlite3* handle() const { return db_; }
    const QString& path() const { return path_; }

    Result<Statement> prepare(QStringView sql, const QString& doing);
    // A statement its holder keeps for as long as it needs it (a recordset's INSERT), without
    // looking it up by its text at every use; reset it after each use (StatementUse). Closing
    // the connection finalises it, so check that the connection is open before each use.
    Result<std::shared_ptr<Statement>> prepareHeld(QStringView sql, const QString& doing);
    // Runs one statement of fixed SQL without parameters, ignoring any rows.
    Status exec(const char* sql, const QString& doing);
    // Runs one statement with parameters; returns rows changed.
    Result<qint64> run(QStringView sql, const QVariantList& params, const QString& doing);
    // Runs a prepared, bound statement that writes, inside the active transaction or its own;
    // returns rows changed.
    Result<qint64> runWriting(Statement& statement, const QString& doing);

    bool inTransaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }
    bool readOnly() const { return readOnly_; }

    // BEGIN IMMEDIATE, after switching the file to WAL when this is the connection's first
    // write and it asked for that.
    Status beginWrite(const QString& doing);
    // COMMIT of the open transaction. After a failure the transaction may still be open (the
    // file was busy), to be committed again or rolled back.
    Status commit(const QString& doing);
    // ROLLBACK of the open transaction.
    Status rollback(const QString& doing);

    // Runs `body` atomically: inside the active transaction, else in its own
    // BEGIN IMMEDIATE ... COMMIT, rolled back when `body` fails.
    template <typename Body> Status writeAtomically(Body&& body, const QString& doing) {
        if (auto st = checkOpen(); !st)
            return st;
        if (inTransaction())
            return body();
        if (auto st = beginWrite(doing); !st)
            return st;
        Status st = body();
        if (st)
            st = commit(doing);
        if (!st && inTransaction())
            rollbackQuietly();
        return st;
    }
    // Rolls back the open transaction; a failure here leaves nothing more to undo.
    void rollbackQuietly();

    // Schema. Table names compare without regard to case.
    bool hasMetadata() const { return hasMetadata_; }
    void setHasMetadata(bool on) { hasMetadata_ = on; }
    Result<QStringList> tableNames();
    // The stored spelling of a table name, or UnknownTable.
    Result<QString> canonicalTableName(QStringView name);
    Result<TableDef> tableDef(QStringView name);

private:
    // The statements every write runs, prepared once per connection.
    enum class TransactionStep { Begin, Commit, Rollback };

    Connection() = default;
    Status configure(const Settings& settings);
    Status runStep(TransactionStep step, const QString& doing);

    sqlite3* db_ = nullptr;
    QString path_;
    std::array<Statement, 3> steps_;
    std::vector<std::weak_ptr<Statement>> held_;
    bool hasMetadata_ = false;
    bool readOnly_ = false;
    bool walPending_ = false;
};

} // namespace dbengine::detail
