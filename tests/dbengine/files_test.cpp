// Database files on disk: opening changes nothing, files in read-only places, putting a
// finished file in place, setting a damaged one aside, and what faults on the way to the disk
// leave behind.

#include "dbengine/files.h"
#include "fault_injection.h"
#include "fixtures.h"

#include <tmpfs_mount.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

using namespace dbengine;
using dbtest::Fault;
using dbtest::FaultInjection;
using dbtest::TempDirTest;

namespace {

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Runs SQL on a file with SQLite directly; the first column of each row, or the error.
QStringList Raw(const QString& path, const char* sql, int flags = SQLITE_OPEN_READWRITE) {
    sqlite3* db = nullptr;
    QStringList out;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
        out.append(QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db)));
    } else {
        const char* rest = sql;
        while (rest != nullptr && *rest != '\0') {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, rest, -1, &st, &rest) != SQLITE_OK) {
                out.append(QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db)));
                break;
            }
            while (st != nullptr && sqlite3_step(st) == SQLITE_ROW)
                out.append(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
            sqlite3_finalize(st);
        }
    }
    sqlite3_close_v2(db);
    return out;
}

QString JournalMode(const QString& path) {
    return Raw(path, "PRAGMA journal_mode").value(0);
}

int RowCount(const QString& path, QStringView table) {
    auto db = Database::openForReading(path);
    if (!db)
        return -1;
    auto rs = db->openRecordset(table);
    return rs ? rs->recordCount() : -1;
}

// A finished database with `rows` events in "Protocol".
Status BuildProtocol(const QString& path, int rows) {
    auto db = Database::create(path, CreateOptions{.fullSync = true});
    if (!db)
        return db.error();
    for (const TableDef& table : dbtest::protocolTables()) {
        if (Status st = db->createTable(table); !st)
            return st;
    }
    auto tx = db->transaction();
    if (!tx)
        return tx.error();
    auto rs = db->openRecordset(u"Protocol");
    if (!rs)
        return rs.error();
    for (int i = 0; i < rows; ++i) {
        if (Status st = rs->addNew(); !st)
            return st;
        if (Status st = rs->setValue(u"Event", QStringLiteral("Событие %1").arg(i)); !st)
            return st;
        if (Status st = rs->update(); !st)
            return st;
    }
    return tx->commit();
}

class FilesTest : public TempDirTest {};

TEST_F(FilesTest, OpeningAndReadingChangeNothingUntilSomethingIsWritten) {
    // A foreign file with a rollback journal, and one already in WAL mode.
    const QString foreign = pathOf("foreign.db");
    const QString wal = pathOf("wal.db");
    for (const QString& path : {foreign, wal}) {
        const char* mode = path == wal ? "PRAGMA journal_mode=WAL;" : "PRAGMA journal_mode=DELETE;";
        ASSERT_TRUE(Raw(path, mode, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).size() == 1);
        Raw(path, "CREATE TABLE Items (Id INTEGER, Name TEXT); INSERT INTO Items VALUES (1, 'a');");
    }
    ASSERT_EQ(JournalMode(foreign), "delete");
    ASSERT_EQ(JournalMode(wal), "wal");
    const QByteArray foreignBytes = Bytes(foreign);
    const QByteArray walBytes = Bytes(wal);

    for (const QString& path : {foreign, wal}) {
        for (bool forReading : {false, true}) {
            auto db = forReading ? Database::openForReading(path) : Database::open(path);
            ASSERT_OK(db);
            EXPECT_EQ(db->isReadOnly(), forReading);
            auto rs = db->openRecordset(u"SELECT * FROM Items ORDER BY Id");
            ASSERT_OK(rs);
            EXPECT_EQ(rs->value(u"Name").valueOr({}).toString(), "a");
            ASSERT_OK(db->tables());
        }
    }
    EXPECT_EQ(Bytes(foreign), foreignBytes);
    EXPECT_EQ(Bytes(wal), walBytes);
    EXPECT_EQ(JournalMode(foreign), "delete");

    // The first write of a connection that opened the file for writing switches it to WAL.
    auto db = Database::open(foreign);
    ASSERT_OK(db);
    ASSERT_OK(db->execute(u"INSERT INTO Items VALUES (2, 'b')"));
    db->close();
    EXPECT_EQ(JournalMode(foreign), "wal");
    EXPECT_EQ(Raw(foreign, "SELECT count(*) FROM Items"), QStringList{"2"});
}

TEST_F(FilesTest, ANewFileKeepsItsWorkInTheFileItselfWhileItsCreatorHasItOpen) {
    const QString path = pathOf("new.ksl");
    auto db = Database::create(path);
    ASSERT_OK(db);
    for (const TableDef& table : dbtest::protocolTables())
        ASSERT_OK(db->createTable(table));
    ASSERT_OK(db->execute(u"INSERT INTO Protocol (Event) VALUES ('x')"));
    // Still open: nothing waits in a WAL, so the file alone holds every commit.
    EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
    EXPECT_EQ(JournalMode(path), "delete");
    const QString copy = pathOf("copy.ksl");
    ASSERT_TRUE(QFile::copy(path, copy));
    EXPECT_EQ(RowCount(copy, u"Protocol"), 1);
}

TEST_F(FilesTest, InstallPutsAFinishedFileInPlaceOnce) {
    const QString scratch = pathOf("day.ksl.new");
    const QString target = pathOf("day.ksl");
    ASSERT_OK(BuildProtocol(scratch, 3));
    ASSERT_OK(installDatabaseFile(scratch, target, InstallMode::New));
    EXPECT_FALSE(hasDatabaseFiles(scratch));
    EXPECT_EQ(RowCount(target, u"Protocol"), 3);

    // New never takes the place of a file, nor of a journal whose file is gone.
    ASSERT_OK(BuildProtocol(scratch, 1));
    Status again = installDatabaseFile(scratch, target, InstallMode::New);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code, ErrorCode::AlreadyExists);
    EXPECT_EQ(RowCount(target, u"Protocol"), 3);
    const QString orphan = pathOf("gone.ksl");
    QFile journal(orphan + "-wal");
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write("frames of a lost file");
    journal.close();
    EXPECT_EQ(installDatabaseFile(scratch, orphan, InstallMode::New).error().code,
              ErrorCode::AlreadyExists);

    // Replace takes the old file's place and drops the journals it left.
    QFile stale(target + "-journal");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(512, 'j'));
    stale.close();
    ASSERT_OK(installDatabaseFile(scratch, target, InstallMode::Replace));
    EXPECT_FALSE(QFileInfo::exists(target + "-journal"));
    EXPECT_EQ(RowCount(target, u"Protocol"), 1);
    EXPECT_EQ(dbtest::IntegrityCheck(target), "ok");
}

TEST_F(FilesTest, AFileWithWorkStillInItsJournalIsNotInstalled) {
    const QString scratch = pathOf("half.ksl.new");
    ASSERT_OK(BuildProtocol(scratch, 1));
    QFile journal(scratch + "-journal");
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write(QByteArray(512, 'j'));
    journal.close();
    Status st = installDatabaseFile(scratch, pathOf("half.ksl"), InstallMode::New);
    ASSERT_FALSE(st.ok());
    EXPECT_FALSE(QFileInfo::exists(pathOf("half.ksl")));
}

TEST_F(FilesTest, SetAsideKeepsTheFileWithItsJournalsUnderAFreeName) {
    // A file whose last commits are still in its WAL, as a killed writer leaves it: copied
    // while the writer has it open.
    const QString live = pathOf("live.ksl");
    ASSERT_OK(BuildProtocol(live, 2));
    auto writer = Database::open(live);
    ASSERT_OK(writer);
    ASSERT_OK(writer->execute(u"PRAGMA wal_autocheckpoint=0"));
    ASSERT_OK(writer->execute(u"INSERT INTO Protocol (Event) VALUES ('в журнале')"));
    const QString path = pathOf("day.ksl");
    for (const QString& suffix : {QString(), QStringLiteral("-wal")})
        ASSERT_TRUE(QFile::copy(live + suffix, path + suffix));
    writer->close();
    ASSERT_GT(QFileInfo(path + "-wal").size(), 0);

    auto first = setAsideDatabaseFiles(path, pathOf("day.ksl.damaged"));
    ASSERT_OK(first);
    EXPECT_EQ(*first, pathOf("day.ksl.damaged"));
    EXPECT_FALSE(hasDatabaseFiles(path));
    EXPECT_EQ(RowCount(*first, u"Protocol"), 3); // the WAL moved with its file

    ASSERT_OK(BuildProtocol(path, 1));
    auto second = setAsideDatabaseFiles(path, pathOf("day.ksl.damaged"));
    ASSERT_OK(second);
    EXPECT_EQ(*second, pathOf("day.ksl.damaged-2"));
    EXPECT_EQ(RowCount(*second, u"Protocol"), 1);
    EXPECT_EQ(RowCount(*first, u"Protocol"), 3);
}

TEST_F(FilesTest, CheckCanSaveSaysWhyAFileCannotBeWritten) {
    EXPECT_OK(checkCanSave(pathOf("new.ksv")));
    ASSERT_OK(BuildProtocol(pathOf("there.ksv"), 0));
    EXPECT_OK(checkCanSave(pathOf("there.ksv")));
    Status missing = checkCanSave(pathOf("no/such/folder/p.ksv"));
    EXPECT_FALSE(missing.ok());
}

// A WAL file in a read-only place: SQLite cannot make its shared-memory file there.
TEST(ReadOnlyPlaceTest, AWalFileThereIsReadAndSavingIsRefused) {
    talisk::test::ReadOnlyPlace place;
    if (!place.usable())
        GTEST_SKIP() << place.skipReason();
    const QString path = QString::fromStdString(place.filePath("Котельная.ksv"));
    ASSERT_OK(BuildProtocol(path, 2));
    {
        auto db = Database::open(path);
        ASSERT_OK(db);
        ASSERT_OK(db->execute(u"INSERT INTO Protocol (Event) VALUES ('x')"));
    }
    ASSERT_EQ(JournalMode(path), "wal");
    ASSERT_FALSE(QFileInfo::exists(path + "-wal"));
    if (!place.makeReadOnly())
        GTEST_SKIP() << place.skipReason();
    const QByteArray before = Bytes(path);

    auto db = Database::openForReading(path);
    ASSERT_OK(db);
    auto rs = db->openRecordset(u"SELECT * FROM Protocol ORDER BY Event");
    ASSERT_OK(rs);
    EXPECT_EQ(rs->recordCount(), 3);
    db->close();
    EXPECT_EQ(Bytes(path), before);

    Status save = checkCanSave(path);
    ASSERT_FALSE(save.ok());
    EXPECT_EQ(save.error().code, ErrorCode::ReadOnly);
    EXPECT_TRUE(save.error().message.startsWith("Сохранение невозможно"))
        << save.error().message.toStdString();
}

// ---- faults on the way to the disk ----

class FaultTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FaultInjection::Install(); }
    QString pathOf(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_{dbtest::FaultLoopDirTemplate()};
};

// A file built under a scratch name and put in place is complete or absent, whatever write,
// sync, rename or removal fails, and a full disk too.
TEST_F(FaultTest, AnInstalledFileIsCompleteOrAbsent) {
    for (Fault fault : {Fault::IoOnce, Fault::IoPersistent, Fault::DiskFull}) {
        SCOPED_TRACE(dbtest::FaultName(fault));
        const int faulted = dbtest::ForEveryFaultPoint(fault, [&](int at) {
            SCOPED_TRACE(at);
            const QString name = QStringLiteral("f%1-%2.ksl").arg(int(fault)).arg(at);
            const QString scratch = pathOf(name + ".new");
            const QString target = pathOf(name);
            Status st = BuildProtocol(scratch, 20);
            if (st)
                st = installDatabaseFile(scratch, target, InstallMode::New);
            if (!st)
                (void)removeDatabaseFiles(scratch);
            FaultInjection::Disarm();
            if (st) {
                EXPECT_EQ(RowCount(target, u"Protocol"), 20);
                return;
            }
            EXPECT_FALSE(st.error().message.isEmpty());
            if (QFileInfo::exists(target)) {
                // Only the folder sync after the rename failed: the file is whole.
                EXPECT_EQ(dbtest::IntegrityCheck(target), "ok");
                EXPECT_EQ(RowCount(target, u"Protocol"), 20);
            }
            EXPECT_FALSE(QFileInfo::exists(target + "-journal"));
            EXPECT_FALSE(QFileInfo::exists(target + "-wal"));
        });
        EXPECT_GT(faulted, 10);
    }
}

// Rows appended to an open file in WAL mode: a fault loses at most the transaction it hit.
TEST_F(FaultTest, CommittedRowsSurviveAFaultInALaterTransaction) {
    for (Fault fault : {Fault::IoOnce, Fault::IoPersistent, Fault::DiskFull}) {
        SCOPED_TRACE(dbtest::FaultName(fault));
        dbtest::ForEveryFaultPoint(fault, [&](int at) {
            SCOPED_TRACE(at);
            const QString path = pathOf(QStringLiteral("a%1-%2.ksl").arg(int(fault)).arg(at));
            FaultInjection::Disarm();
            ASSERT_OK(BuildProtocol(path, 0));
            FaultInjection::Arm(fault, at);
            QStringList committed;
            {
                auto db = Database::open(path, OpenOptions{.fullSync = true});
                ASSERT_OK(db);
                auto rs = db->openRecordset(u"Protocol");
                ASSERT_OK(rs);
                for (int i = 0; i < 6; ++i) {
                    const QString text = QStringLiteral("Событие %1").arg(i);
                    if (rs->addNew() && rs->setValue(u"Event", text) && rs->update())
                        committed.append(text);
                }
            }
            FaultInjection::Disarm();
            EXPECT_EQ(dbtest::IntegrityCheck(path), "ok");
            const QStringList stored = Raw(path, "SELECT Event FROM Protocol ORDER BY rowid");
            for (const QString& text : committed)
                EXPECT_TRUE(stored.contains(text)) << text.toStdString();
            // The file takes writes again.
            auto db = Database::open(path);
            ASSERT_OK(db);
            EXPECT_OK(db->execute(u"INSERT INTO Protocol (Event) VALUES ('снова')"));
        });
    }
}

} // namespace
