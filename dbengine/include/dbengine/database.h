#pragma once

// dbengine: the one place that speaks to database files (SQLite underneath).
//
// Usage:
//
//   using namespace dbengine;
//   // A new file (fails when one exists: delete an old file first).
//   auto db = Database::create(path, CreateOptions{});
//   if (!db) { report(db.error().message); return; }
//   Status st = db->createTable({"Ports", {FieldDef::integer("Pos"), FieldDef::integer("Num"),
//                                          FieldDef::boolean("Visible"),
//                                          FieldDef::text("Name", 255, true)}});
//
//   // An existing file, writable; protocol files ask for full sync.
//   auto db = Database::open(path, OpenOptions{.fullSync = true});
//   // Only reading (a project, a protocol in the viewer): changes nothing, works in
//   // read-only places; whether it could be saved there is dbengine::checkCanSave (files.h).
//   auto db = Database::openForReading(path);
//   QStringList names = db->tableNames().valueOr({});
//   auto def = db->tableDef(u"Protocol");            // fields in order, type, size
//   bool old = def && def->hasField(u"Value");       // names without regard to case
//
//   // Rows: a table name or a SELECT text of the query dialect (see querytranslator.h).
//   // Names and texts are QStringView: pass a QString or a u"..." literal.
//   auto rs = db->openRecordset(u"SELECT * FROM Ports ORDER BY Pos");
//   for (; rs && !rs->eof(); (void)rs->moveNext()) {
//       int num = rs->value(u"num").valueOr(QVariant(0)).toInt();
//   }
//   auto refs = db->openRecordset(u"References");
//   if (refs && refs->findFirst(u"Pos = 3").valueOr(false)) refs->edit(); else refs->addNew();
//   refs->setValue(u"Description", QStringLiteral("Температура"));
//   Status saved = refs->update();   // one BEGIN IMMEDIATE transaction per update
//
//   // The same INSERT many times: prepared once, values bound by position (command.h).
//   auto insert = db->prepareCommand(u"INSERT INTO Events (Event) VALUES (?)");
//
//   // Many writes at once: one transaction, rolled back unless committed.
//   auto tx = db->transaction();
//   ... adds and updates ...
//   Status done = tx->commit();
//
// Every failure comes back as an Error value (code + Russian message); nothing throws.
// Opening never changes a file. A file opened for writing is switched to WAL by its first
// write, so one program reads while another writes; a file being created keeps a rollback
// journal while its creator has it open, so each commit is complete in the file itself
// (build it under a scratch name and put it in place with installDatabaseFile, files.h).
// Every write runs in a BEGIN IMMEDIATE transaction; no read transaction stays open beyond
// one call. A Database and its recordsets belong to one thread.
//
// Storage: Integer/Long/Boolean -> INTEGER, Single/Double -> REAL, Text/Memo/date ->
// TEXT (date "YYYY-MM-DD", time "HH:MM:SS"), bytes in Memo -> BLOB. Each file carries
// PRAGMA user_version = kLayoutVersion and two tables of its own, never listed:
// "talisk_fields" (type code, size and zero-length rule of every field) and
// "talisk_database" (the creation locale and option).

#include "dbengine/command.h"
#include "dbengine/querytranslator.h"
#include "dbengine/recordset.h"
#include "dbengine/result.h"
#include "dbengine/rowcursor.h"
#include "dbengine/schema.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <functional>
#include <memory>

namespace dbengine {

inline constexpr int kLayoutVersion = 1;
inline constexpr int kDefaultBusyTimeoutMs = 2000;

// The engine's Cyrillic locale and encryption option are recorded in the file, not
// emulated: SQLite keeps texts in UTF-8 and the file is not encrypted.
inline const QString kCyrillicLocale = QStringLiteral(";LANGID=0x0419;CP=1251;COUNTRY=0");
inline constexpr int kEncryptOption = 2;

struct OpenOptions {
    bool readOnly = false;
    bool fullSync = false; // synchronous=FULL: a committed row survives a power cut
    int busyTimeoutMs = kDefaultBusyTimeoutMs;
};

struct CreateOptions {
    QString locale = kCyrillicLocale;
    int option = kEncryptOption;
    bool fullSync = false;
    int busyTimeoutMs = kDefaultBusyTimeoutMs;
};

// What create() recorded in the file.
// One field of a row copy: the target field and the source field it takes (empty: null).
struct CopyField {
    QString target;
    QString source;
};

struct CreationInfo {
    int layoutVersion = 0; // 0 for a SQLite file not made by this engine
    QString locale;
    int option = 0;
};

class Transaction;

class Database {
public:
    // Creates a new file (AlreadyExists when anything is at the path) and returns it open. A
    // failure leaves nothing at the path.
    static Result<Database> create(const QString& path, const CreateOptions& options = {});
    // Opens an existing file. Several connections, also from other processes, may have
    // the same file open; one writes at a time. An empty file or one that is not a
    // database gives NotADatabase; a file of a newer layout gives NewerLayout.
    static Result<Database> open(const QString& path, const OpenOptions& options = {});
    // open() read-only: nothing in the file changes, and a file in a place nobody can write to
    // (a read-only mount, a folder without write permission) is read as it stands.
    static Result<Database> openForReading(const QString& path);

    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Closes the file; recordsets still alive then answer Closed.
    void close();
    // close(), after folding a WAL back into the file: an error says that could not be done
    // (a failing disk). What was committed stays safe in the WAL either way, and the next
    // program to open the file folds it back.
    Status closeChecked();
    bool isOpen() const;
    bool isReadOnly() const;
    QString path() const;

    Result<CreationInfo> creationInfo() const;

    // Tables of the user, in creation order (the engine's own are never listed).
    Result<QStringList> tableNames() const;
    // The table (name without regard to case) with its fields in order.
    Result<TableDef> tableDef(QStringView table) const;
    Result<QList<TableDef>> tables() const;
    Result<bool> hasTable(QStringView table) const;

    // Creates the table with its fields in the given order.
    Status createTable(const TableDef& table);
    // Deletes every row of the table.
    Status clearTable(QStringView table);

    // `source` is a table name or a SELECT text of the query dialect.
    Result<Recordset> openRecordset(QStringView source);
    // A table's recordset that only adds rows (the engine's append-only option): it reads
    // none of the rows there and keeps none it adds, so a writer that runs for months holds
    // no memory per row; it stays empty (BOF and EOF) however many rows it adds.
    Result<Recordset> openForAppending(QStringView table);
    // The same sources read forward only, fast, for loading many rows (see rowcursor.h).
    Result<RowCursor> openCursor(QStringView source, CursorOrder order = CursorOrder::AsQueried);
    // The rows of a table in the order written, by the engine's row key (SQLite's rowid), from
    // the first whose key is above `afterKey`, at most `limit` of them; RowCursor::rowKey()
    // gives each row's key. For a reader that takes a growing table in short pieces and goes
    // on where it left off, holding no read snapshot between the pieces.
    Result<RowCursor> openCursorAfterKey(QStringView table, qint64 afterKey, qint64 limit);
    // Number of rows of a table, or of a SELECT text of the query dialect.
    Result<qint64> rowCount(QStringView source);
    // At least the number of rows of a table, found without reading them (rowCount() reads
    // the whole table): the span of its row keys, within what its file's pages could hold.
    // Exact for a table whose rows were only ever added; for reserving room ahead of a read.
    Result<qint64> rowCountBound(QStringView table);
    // The different combinations of the fields' values among those rows, as stored (null,
    // qint64, double, QString, QByteArray), in no particular order; found by the engine.
    Result<QList<QVariantList>> distinctValues(QStringView source, const QStringList& fields);

    // Appends the rows of `sourceTable` in the database file `sourcePath` to `targetTable`
    // of this database, in the order they were written; the engine copies the stored values
    // itself, no row passes through the caller. The source is only read, as openForReading
    // reads it, and never locked for writing, so another program goes on writing it; rows
    // written there after the copy began are not taken. The rows are read once: they go over
    // in steps of `stepRows` row keys, and `progress(rowsCopied, share)` runs after each step,
    // `share` (0..1) being the part of the source's row keys done. One transaction: a failure
    // leaves no row of the source behind. Not inside a transaction of the caller. Returns the
    // number of rows copied.
    Result<qint64> copyRows(const QString& sourcePath, QStringView sourceTable,
                            QStringView targetTable, const QList<CopyField>& fields,
                            const std::function<void(qint64, double)>& progress = {},
                            qint64 stepRows = 10000);

    // BEGIN IMMEDIATE; the transaction rolls back when it ends without commit().
    Result<Transaction> transaction();
    bool inTransaction() const;

    // One statement of the program's own SQL with bound values (never text from
    // outside): returns the number of rows changed. Writes run in a BEGIN IMMEDIATE
    // transaction unless one is active.
    Result<qint64> execute(QStringView sql, const QVariantList& params = {});
    // The same statement prepared once, for running many times (command.h).
    Result<Command> prepareCommand(QStringView sql);

private:
    explicit Database(std::shared_ptr<detail::Connection> connection);
    std::shared_ptr<detail::Connection> connection_;
};

class [[nodiscard]] Transaction {
public:
    Transaction(Transaction&&) noexcept;
    Transaction& operator=(Transaction&&) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Rolls back unless committed.
    ~Transaction();

    Status commit();
    Status rollback();
    bool isActive() const { return active_; }

private:
    friend class Database;
    explicit Transaction(std::shared_ptr<detail::Connection> connection);
    std::shared_ptr<detail::Connection> connection_;
    bool active_ = false;
};

} // namespace dbengine
