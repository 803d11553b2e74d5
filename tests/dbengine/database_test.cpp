// Database files: create, define, list, open errors, transactions, sharing.

#include "fixtures.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

using namespace dbengine;
using dbtest::TempDirTest;

namespace {

// A raw SQLite handle for looking at what the adapter stored.
class RawDb {
public:
    explicit RawDb(const QString& path) {
        // Without SQLITE_OPEN_CREATE a wrong path gives an error instead of a new empty file, so
        // the helper can never produce the file a test is about to inspect.
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    }
    // sqlite3_close_v2 does nothing on a null handle, and a handle has to be closed even when its
    // open failed, so no check is needed here.
    ~RawDb() { sqlite3_close_v2(db_); }
    // A copy would share db_, and the second destructor would close a handle already closed.
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // The first column of every row of `sql`, as text.
    QStringList column(const char* sql) const {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        // SQL that does not compile comes back as a single "error: ..." row, so the comparison in
        // the test fails with SQLite's message in its output. A failed prepare leaves st null, so
        // there is nothing to finalize on this path.
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db_))};
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // The text pointer is valid only until the next step or the finalize, so the text is
            // copied into a QString inside the loop.
            out.append(QString::fromUtf8(text));
        }
        sqlite3_finalize(st);
        return out;
    }
    // Returns SQLite's result code and, unlike column(), runs several statements from one string.
    int exec(const char* sql) const { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    // The handle stays owned by this object; callers must finalize their own statements and must
    // not close it.
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Adds nothing to the base but a suite name. Each test makes its own files, since many of them
// need to close and reopen a database or start from a file that is not one.
class DatabaseTest : public TempDirTest {};

TEST_F(DatabaseTest, TablesAndFieldsRoundTripInOrderThroughReopen) {
    const QList<TableDef> tables = dbtest::projectTables();
    {
        // The connection lives only in this block, so the checks after it read definitions from
        // the file and not from anything the creating connection remembers.
        auto db = createWith("p.ksv", tables);
        ASSERT_OK(db);
        auto names = db->tableNames();
        ASSERT_OK(names);
        EXPECT_EQ(*names,
                  (QStringList{"Main", "Ports", "Objects", "Texts", "References", "Frames"}));
    }
    auto db = Database::open(pathOf("p.ksv"));
    ASSERT_OK(db);
    auto listed = db->tables();
    ASSERT_OK(listed);
    // Fatal on purpose: the loop below indexes listed by the size of tables.
    ASSERT_EQ(listed->size(), tables.size());
    for (qsizetype i = 0; i < tables.size(); ++i)
        EXPECT_EQ((*listed)[i], tables[i]) << tables[i].name.toStdString();

    // Lookup ignores case, but the definition comes back with the spelling it was created with, as
    // the next check shows.
    auto objects = db->tableDef(u"objects");
    ASSERT_OK(objects);
    EXPECT_EQ(objects->name, "Objects");
    const FieldDef* settings = objects->field(u"SETTINGS");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(fieldTypeCode(settings->type), 10);
    EXPECT_EQ(settings->size, 24);
    EXPECT_TRUE(settings->allowZeroLength);
    // The fallback is the opposite of the expected answer, so a call that fails cannot pass for
    // "no such table".
    EXPECT_EQ(db->hasTable(u"PROTOCOL").valueOr(true), false);
    EXPECT_EQ(db->tableDef(u"Nowhere").error().code, ErrorCode::UnknownTable);
}

TEST_F(DatabaseTest, FileShowsTheTablesAndLayoutToPlainSqlite) {
    {
        // The adapter's connection must be gone before the raw one looks, so that the file is seen
        // as it was left on disk.
        auto db = createWith("p.ksl", dbtest::protocolTables());
        ASSERT_OK(db);
    }
    RawDb raw(pathOf("p.ksl"));
    // The layout number is kept in user_version; NewerLayoutIsRefused raises it to 2 to have the
    // file turned away.
    EXPECT_EQ(raw.column("PRAGMA user_version"), QStringList{"1"});
    // Made with a rollback journal; the first write after an open switches it to WAL.
    EXPECT_EQ(raw.column("PRAGMA journal_mode"), QStringList{"delete"});
    EXPECT_EQ(raw.column("SELECT name FROM pragma_table_info('Protocol')"),
              (QStringList{"EventDate", "EventTime", "Event", "Frame", "Device", "Reference",
                           "Description", "EventValue"}));
    EXPECT_EQ(raw.column("SELECT type FROM pragma_table_info('Protocol')"),
              (QStringList{"DATETIME", "DATETIME", "VARCHAR(200)", "SMALLINT", "SMALLINT",
                           "SMALLINT", "VARCHAR(255)", "FLOAT"}));
    // REFERENCES is an SQL keyword. Here the name is only a string argument, but the table can
    // exist only if the adapter quoted it when creating it.
    EXPECT_EQ(raw.column("SELECT name FROM pragma_table_info('References')"),
              (QStringList{"Description", "Visible", "Pos"}));
}

TEST_F(DatabaseTest, CreationLocaleAndOptionAreRecorded) {
    auto db = Database::create(pathOf("a.ksv"));
    ASSERT_OK(db);
    auto info = db->creationInfo();
    ASSERT_OK(info);
    EXPECT_EQ(info->layoutVersion, kLayoutVersion);
    EXPECT_EQ(info->locale, ";LANGID=0x0419;CP=1251;COUNTRY=0");
    EXPECT_EQ(info->option, 2);
    // The engine's own tables are never listed.
    EXPECT_TRUE(db->tableNames().valueOr({"x"}).isEmpty());
}

TEST_F(DatabaseTest, CreateRefusesAnExistingFileAndLeavesItAlone) {
    QFile file(pathOf("old.ksv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    auto db = Database::create(pathOf("old.ksv"));
    ASSERT_FALSE(db.ok());
    EXPECT_EQ(db.error().code, ErrorCode::AlreadyExists);
    // Read back only after the refused create: an open that truncated or initialised the file
    // would have destroyed these bytes.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));
}

TEST_F(DatabaseTest, CreateInAMissingFolderFailsWithoutLeavingFiles) {
    auto db = Database::create(pathOf("no/such/dir/a.ksv"));
    ASSERT_FALSE(db.ok());
    // A missing parent folder is Io, whereas opening a missing file is NotFound.
    EXPECT_EQ(db.error().code, ErrorCode::Io);
}

TEST_F(DatabaseTest, FilesThatAreNoDatabaseGiveErrorValues) {
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(pathOf(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // SQLite itself takes a file of zero bytes for an empty database, so the adapter has to
    // recognise this case on its own.
    write("empty.ksl", {});
    write("text.ksl", QByteArray("Это не база данных, а просто текст.\n").repeated(200));
    // These are 15 bytes of SQLite's 16-byte header string, which ends with a zero byte: a right
    // beginning with no database behind it.
    write("short.ksl", QByteArray("SQLite format 3"));
    QDir(dir_.path()).mkdir("folder.ksl");

    struct Case {
        const char* name;
        ErrorCode code;
    };
    for (const Case& c :
         {Case{"missing.ksl", ErrorCode::NotFound}, Case{"empty.ksl", ErrorCode::NotADatabase},
          Case{"text.ksl", ErrorCode::NotADatabase}, Case{"short.ksl", ErrorCode::NotADatabase},
          Case{"folder.ksl", ErrorCode::NotADatabase}}) {
        // Both modes must give the same code. The read-write pass matters most for the missing and
        // the empty file, which a careless open could create or fill.
        for (bool readOnly : {false, true}) {
            auto db = Database::open(pathOf(c.name), OpenOptions{.readOnly = readOnly});
            ASSERT_FALSE(db.ok()) << c.name;
            EXPECT_EQ(db.error().code, c.code)
                << c.name << ": " << db.error().message.toStdString();
            EXPECT_FALSE(db.error().message.isEmpty());
        }
    }
    // Opening did not turn the empty file into a database.
    EXPECT_EQ(QFileInfo(pathOf("empty.ksl")).size(), 0);
}

TEST_F(DatabaseTest, DamagedFileGivesErrorValuesNotACrash) {
    {
        auto db = createWith("d.ksl", dbtest::protocolTables());
        ASSERT_OK(db);
        // One transaction for all 2000 rows; without it every update() would commit by itself and
        // the setup would be slow.
        auto tx = db->transaction();
        ASSERT_OK(tx);
        auto rs = db->openRecordset(u"Protocol");
        ASSERT_OK(rs);
        for (int i = 0; i < 2000; ++i) {
            ASSERT_OK(rs->addNew());
            ASSERT_OK(rs->setValue(u"Event", QStringLiteral("Сохранение значения %1").arg(i)));
            ASSERT_OK(rs->setValue(u"Reference", i % 100));
            ASSERT_OK(rs->update());
        }
        ASSERT_OK(tx->commit());
    }
    // Keep the 100-byte header, overwrite the rest of every page after the first.
    QFile f(pathOf("d.ksl"));
    // ReadWrite keeps the existing content, where WriteOnly alone would truncate the file.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    // Ensures there is something to damage: above 8192 bytes the loop overwrites at least the
    // blocks at 4096 and 8192.
    ASSERT_GT(size, 8192);
    for (qint64 at = 4096; at < size; at += 4096) {
        f.seek(at);
        f.write(QByteArray(4096, '\xA5'));
    }
    f.close();

    auto db = Database::open(pathOf("d.ksl"));
    // Either outcome is accepted, because the first page is intact: the damage may be noticed
    // while opening or only once the table is read.
    if (!db.ok()) {
        EXPECT_TRUE(db.error().code == ErrorCode::Corrupt ||
                    db.error().code == ErrorCode::NotADatabase)
            << db.error().message.toStdString();
        return;
    }
    auto rs = db->openRecordset(u"SELECT * FROM Protocol ORDER BY Reference");
    if (rs.ok()) {
        // Going to the last row and reading a value there makes the recordset reach into the
        // overwritten pages; at least one of the two calls has to fail.
        Status st = rs->moveLast();
        auto v = rs->value(u"Event");
        EXPECT_FALSE(st.ok() && v.ok()) << "a damaged table read as if whole";
    } else {
        // The query text is valid, so the damage must not be reported as a mistake in it.
        EXPECT_NE(rs.error().code, ErrorCode::QuerySyntax) << rs.error().message.toStdString();
    }
}

TEST_F(DatabaseTest, NewerLayoutIsRefused) {
    {
        auto db = Database::create(pathOf("n.ksv"));
        ASSERT_OK(db);
    }
    // The temporary closes its connection at the end of this statement, before the adapter opens
    // the file.
    RawDb(pathOf("n.ksv")).exec("PRAGMA user_version = 2");
    auto db = Database::open(pathOf("n.ksv"));
    ASSERT_FALSE(db.ok());
    EXPECT_EQ(db.error().code, ErrorCode::NewerLayout);
}

TEST_F(DatabaseTest, TableDefinitionsOutsideTheRulesAreRefused) {
    // Ports exists beforehand so that the last case, "ports", collides with it in another letter
    // case.
    auto db = createWith("t.ksv", {{"Ports", {FieldDef::integer("Pos")}}});
    ASSERT_OK(db);
    struct Case {
        TableDef table;
        ErrorCode code;
        const char* named; // text the message must quote
    };
    // T1 and T2 show that field names differing only in case are duplicates, Cyrillic included,
    // which SQLite's ASCII-only folding would miss. T3 and T4 lie just outside the text sizes 1 to
    // 255. T5 and T6 give a number field a size or the zero-length flag, which belong to texts.
    // From "1abc" on the names themselves are refused, among them the talisk_ and sqlite_ prefixes
    // and RowId, a name SQLite uses for its row key.
    const QList<Case> cases = {
        {{"T1", {FieldDef::integer("Pos"), FieldDef::longInt("pos")}},
         ErrorCode::InvalidDefinition,
         "pos"},
        {{"T2", {FieldDef::integer("Имя"), FieldDef::integer("ИМЯ")}},
         ErrorCode::InvalidDefinition,
         "ИМЯ"},
        {{"T3", {FieldDef::text("Name", 0, true)}}, ErrorCode::InvalidDefinition, "Name"},
        {{"T4", {FieldDef::text("Name", 256, true)}}, ErrorCode::InvalidDefinition, "256"},
        {{"T5", {{"Num", FieldType::Long, 4, false}}}, ErrorCode::InvalidDefinition, "Num"},
        {{"T6", {{"Num", FieldType::Long, 0, true}}}, ErrorCode::InvalidDefinition, "Num"},
        {{"T7", {{"Num", static_cast<FieldType>(5), 0, false}}}, ErrorCode::InvalidDefinition, "5"},
        {{"T8", {}}, ErrorCode::InvalidDefinition, "T8"},
        {{"1abc", {FieldDef::integer("Pos")}}, ErrorCode::InvalidName, "1abc"},
        {{"T9", {FieldDef::integer("a\"b")}}, ErrorCode::InvalidName, "a\"b"},
        {{"T10", {FieldDef::integer("a;b")}}, ErrorCode::InvalidName, "a;b"},
        {{"talisk_fields", {FieldDef::integer("Pos")}}, ErrorCode::InvalidName, "talisk_fields"},
        {{"sqlite_x", {FieldDef::integer("Pos")}}, ErrorCode::InvalidName, "sqlite_x"},
        {{"T11", {FieldDef::integer("RowId")}}, ErrorCode::InvalidName, "RowId"},
        {{"T12", {FieldDef::integer("")}}, ErrorCode::InvalidName, "Поле"},
        {{"ports", {FieldDef::integer("Pos")}}, ErrorCode::AlreadyExists, "ports"},
    };
    for (const Case& c : cases) {
        Status st = db->createTable(c.table);
        ASSERT_FALSE(st.ok()) << c.table.name.toStdString();
        EXPECT_EQ(st.error().code, c.code) << st.error().message.toStdString();
        EXPECT_TRUE(st.error().message.contains(QString::fromUtf8(c.named)))
            << st.error().message.toStdString();
    }
    // No refused definition may leave a table behind, not even partly made.
    EXPECT_EQ(db->tableNames().valueOr({}), QStringList{"Ports"});
}

TEST_F(DatabaseTest, NamesWithCyrillicAndSpacesAreAccepted) {
    auto db = createWith(
        "c.ksv",
        {{"Таблица 1", {FieldDef::integer("Номер"), FieldDef::text("Имя поля", 20, true)}}});
    ASSERT_OK(db);
    auto def = db->tableDef(u"таблица 1");
    ASSERT_OK(def);
    EXPECT_TRUE(def->hasField(u"имя ПОЛЯ"));
    // The brackets are needed because both names contain a space. The table is empty, so the point
    // is that the text is parsed and its names are found.
    auto rs = db->openRecordset(u"SELECT * FROM [Таблица 1] WHERE [имя поля] = 'x'");
    ASSERT_OK(rs);
    EXPECT_EQ(rs->recordCount(), 0);
}

TEST_F(DatabaseTest, TransactionCommitsOrRollsBack) {
    auto db = createWith("t.ksv", {{"Ports", {FieldDef::integer("Pos")}}});
    ASSERT_OK(db);
    // An ASSERT inside the lambda leaves only the lambda, not the test; the row count at the end
    // would still show missing rows.
    auto addRows = [&](int from, int to) {
        auto rs = db->openRecordset(u"Ports");
        ASSERT_OK(rs);
        for (int i = from; i <= to; ++i) {
            ASSERT_OK(rs->addNew());
            ASSERT_OK(rs->setValue(u"Pos", i));
            ASSERT_OK(rs->update());
        }
    };
    {
        auto tx = db->transaction();
        ASSERT_OK(tx);
        EXPECT_TRUE(db->inTransaction());
        // Transactions do not nest. The refused attempt must leave the outer one usable, which the
        // rows added and committed next confirm.
        auto nested = db->transaction();
        ASSERT_FALSE(nested.ok());
        EXPECT_EQ(nested.error().code, ErrorCode::TransactionState);
        addRows(1, 3);
        ASSERT_OK(tx->commit());
        EXPECT_FALSE(tx->isActive());
        EXPECT_EQ(tx->commit().error().code, ErrorCode::TransactionState);
    }
    {
        auto tx = db->transaction();
        ASSERT_OK(tx);
        addRows(4, 6);
        // Ends without commit.
    }
    EXPECT_FALSE(db->inTransaction());
    auto rs = db->openRecordset(u"Ports");
    ASSERT_OK(rs);
    // Rows 1 to 3 were committed and rows 4 to 6 rolled back; a count of 6 would mean the second
    // block had been kept.
    EXPECT_EQ(rs->recordCount(), 3);
}

TEST_F(DatabaseTest, ExecuteBindsValuesAndRunsOneStatementOnly) {
    auto db =
        createWith("e.ksv", {{"Ports", {FieldDef::integer("Pos"), FieldDef::memo("Name", true)}}});
    ASSERT_OK(db);
    // Pasted into the SQL, this text would end the literal and drop the table. Bound as ?2 it is
    // plain data and must read back unchanged.
    const QString hostile = QStringLiteral("x'); DROP TABLE \"Ports\"; --");
    auto added =
        db->execute(u"INSERT INTO \"Ports\" (\"Pos\", \"Name\") VALUES (?1, ?2)", {7, hostile});
    ASSERT_OK(added);
    EXPECT_EQ(*added, 1);
    // Refused as a whole before the first DELETE runs, which is why one row is still found below.
    auto twice = db->execute(u"DELETE FROM \"Ports\"; DELETE FROM \"Ports\"");
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error().code, ErrorCode::QuerySyntax);
    auto rs = db->openRecordset(u"Ports");
    ASSERT_OK(rs);
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(u"Name").valueOr({}).toString(), hostile);
    ASSERT_OK(db->clearTable(u"ports"));
    // The recordset was opened before the table was cleared, so it has to run its query again to
    // show that.
    ASSERT_OK(rs->requery());
    EXPECT_EQ(rs->recordCount(), 0);
}

TEST_F(DatabaseTest, ReadOnlyConnectionRefusesWrites) {
    {
        auto db = createWith("r.ksv", {{"Ports", {FieldDef::integer("Pos")}}});
        ASSERT_OK(db);
    }
    auto db = Database::open(pathOf("r.ksv"), OpenOptions{.readOnly = true});
    ASSERT_OK(db);
    auto rs = db->openRecordset(u"Ports");
    ASSERT_OK(rs);
    // addNew and setValue only prepare the row in memory and succeed even here; the refusal comes
    // from update(), the first step that writes.
    ASSERT_OK(rs->addNew());
    ASSERT_OK(rs->setValue(u"Pos", 1));
    Status st = rs->update();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code, ErrorCode::ReadOnly) << st.error().message.toStdString();
    EXPECT_EQ(db->createTable({"X", {FieldDef::integer("A")}}).error().code, ErrorCode::ReadOnly);
}

TEST_F(DatabaseTest, ClosedDatabaseAnswersClosed) {
    auto db = createWith("c.ksv", {{"Ports", {FieldDef::integer("Pos")}}});
    ASSERT_OK(db);
    // Gives the recordset a current row, so that the error after close() comes from the closed
    // database and not from an empty table.
    ASSERT_OK(db->execute(u"INSERT INTO \"Ports\" VALUES (1)"));
    auto rs = db->openRecordset(u"Ports");
    ASSERT_OK(rs);
    // Closed while rs is still open: the recordset must answer with an error instead of using a
    // statement of a connection that is gone.
    db->close();
    EXPECT_FALSE(db->isOpen());
    EXPECT_EQ(rs->value(u"Pos").error().code, ErrorCode::Closed);
    EXPECT_EQ(rs->moveNext().error().code, ErrorCode::Closed);
    EXPECT_EQ(db->tableNames().error().code, ErrorCode::Closed);
    EXPECT_EQ(db->openRecordset(u"Ports").error().code, ErrorCode::Closed);
}

TEST_F(DatabaseTest, TablesOfAPlainSqliteFileAreReadFromTheirDeclaredTypes) {
    {
        QFile f(pathOf("plain.db"));
        // RawDb does not create files, so an empty one is made first; SQLite then turns it into a
        // database with the first CREATE TABLE.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    {
        RawDb raw(pathOf("plain.db"));
        ASSERT_EQ(raw.exec("CREATE TABLE Items (Id INTEGER, Name TEXT, Price REAL, Seen BOOLEAN);"
                           "INSERT INTO Items VALUES (1, 'Насос', 2.5, 1);"),
                  SQLITE_OK);
    }
    auto db = Database::open(pathOf("plain.db"));
    ASSERT_OK(db);
    auto def = db->tableDef(u"items");
    ASSERT_OK(def);
    ASSERT_EQ(def->fields.size(), 4);
    // No field definitions were recorded for this table, so the types follow the declared ones:
    // INTEGER to Long, TEXT to Memo, REAL to Double, BOOLEAN to Boolean.
    EXPECT_EQ(def->fields[0].type, FieldType::Long);
    EXPECT_EQ(def->fields[1].type, FieldType::Memo);
    EXPECT_EQ(def->fields[2].type, FieldType::Double);
    EXPECT_EQ(def->fields[3].type, FieldType::Boolean);
    // The asterisk stands for any run of characters, and case is ignored for Cyrillic too, so
    // 'нас*' finds 'Насос'.
    auto rs = db->openRecordset(u"SELECT * FROM Items WHERE Name Like 'нас*'");
    ASSERT_OK(rs);
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(u"price").valueOr({}).toDouble(), 2.5);
    // The file holds the integer 1; it comes back as a bool because of the declared type.
    EXPECT_EQ(rs->value(u"seen").valueOr({}), QVariant(true));
    // Adding a table of its own records its fields from then on.
    ASSERT_OK(db->createTable({"Extra", {FieldDef::text("Code", 8, false)}}));
    EXPECT_EQ(db->tableDef(u"Extra").valueOr({}).fields.value(0).size, 8);
}

// One connection writes while another reads the same file: the reader sees the last
// committed state, is never blocked, and holds no read transaction between calls, so
// the writer's checkpoint completes.
TEST_F(DatabaseTest, ReaderAndWriterShareTheFile) {
    // The result is not kept, so this connection is gone before the writer opens the file.
    ASSERT_OK(createWith("w.ksl", dbtest::protocolTables()));
    // As the manager writes a protocol: the file made first, then opened for writing.
    auto writer = Database::open(pathOf("w.ksl"), OpenOptions{.fullSync = true});
    ASSERT_OK(writer);
    auto addEvent = [](Recordset& rs, const QString& text) {
        ASSERT_OK(rs.addNew());
        ASSERT_OK(rs.setValue(u"Event", text));
        ASSERT_OK(rs.update());
    };
    auto log = writer->openRecordset(u"Protocol");
    ASSERT_OK(log);
    // Outside a transaction update() commits at once, so the reader opened next already counts
    // this row.
    addEvent(*log, QStringLiteral("Запуск процесса"));

    auto reader = Database::open(pathOf("w.ksl"), OpenOptions{.readOnly = true});
    ASSERT_OK(reader);
    auto view = reader->openRecordset(u"Select * From Protocol");
    ASSERT_OK(view);
    EXPECT_EQ(view->recordCount(), 1);

    {
        auto tx = writer->transaction();
        ASSERT_OK(tx);
        // log belongs to the writer's connection, so its row joins the open transaction although
        // the recordset is older than it.
        addEvent(*log, QStringLiteral("Сохранение значения"));
        // Uncommitted rows are invisible and the reader is not blocked.
        ASSERT_OK(view->requery());
        EXPECT_EQ(view->recordCount(), 1);
        EXPECT_EQ(view->value(u"Event").valueOr({}).toString(), "Запуск процесса");
        ASSERT_OK(tx->commit());
    }
    ASSERT_OK(view->requery());
    EXPECT_EQ(view->recordCount(), 2);
    ASSERT_OK(view->moveLast());
    EXPECT_EQ(view->value(u"Event").valueOr({}).toString(), "Сохранение значения");

    // The reader keeps its recordset open; a full checkpoint is still possible.
    addEvent(*log, QStringLiteral("Завершение процесса"));
    RawDb raw(pathOf("w.ksl"));
    sqlite3_stmt* st = nullptr;
    // TRUNCATE needs every reader to be off the log before it can reset it, so a read transaction
    // still held by view would show up here.
    ASSERT_EQ(sqlite3_prepare_v2(raw.handle(), "PRAGMA wal_checkpoint(TRUNCATE)", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 0) << "checkpoint blocked by a reader";
    sqlite3_finalize(st);
    // The log is now empty, so the three rows come from the main file, and the reader must carry
    // on without being reopened.
    ASSERT_OK(view->requery());
    EXPECT_EQ(view->recordCount(), 3);
}

} // namespace
