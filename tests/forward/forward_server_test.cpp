// talisk-forward against a real PostgreSQL server of the test's own: the exit statuses, a
// week of backlog, damaged files, a refused login, a second machine with the same site name,
// a resend that meets rows already on the server, the day roll-over while following.

#include "forward_test_support.h"

#include <protocol_fixture.h>

#include <dbengine/database.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <fstream>

namespace forward::test {
namespace {

using talisk::test::PostgresServer;

// Runs talisk-forward as a separate process on the day files of folder() and judges it by its exit
// status, its output and the rows in PostgreSQL. The helpers keep nothing of their own: they work
// on the server, database and folder that ServerTest provides, so a test first writes files, then
// runs the program, then compares.
class ForwardServerTest : public ServerTest {
protected:
    // A single pass as site line1 into the test's database. Extra options go before the folder,
    // which stays the last argument.
    QStringList once(const QStringList& extra = {}) const {
        return QStringList{"--once", "--site", "line1", "--db", conninfo()} + extra +
               QStringList{folder()};
    }
    // The condition is pasted into the SQL as it stands, and the default counts the whole table.
    // The number comes back as text, so tests compare it with strings such as "44".
    std::string count(const std::string& where = "true") const {
        return pg.value(db, "SELECT count(*) FROM talisk.events WHERE " + where);
    }
    // Every day file of the folder equals the server's rows of its day.
    void expectFilesOnServer(const std::string& site = "line1") const {
        // Takes in whatever ends in .ksl, so a test that put damaged or foreign files in the
        // folder removes them before calling this.
        const QDir protocols(folder());
        const QStringList names = protocols.entryList({"*.ksl"}, QDir::Files);
        // With no files the loop would check nothing and the test would pass. A failed ASSERT
        // leaves this helper only; the calling test goes on.
        ASSERT_FALSE(names.isEmpty());
        for (const QString& name : names) {
            // File names are month, day, year: 02032027.ksl gives year 2027, month 02, day 03,
            // which is 2027-02-03 on the server.
            const QDate day(name.mid(4, 4).toInt(), name.mid(0, 2).toInt(), name.mid(2, 2).toInt());
            const auto expected = fileRows(protocols.filePath(name));
            // Without this, a file that yields no rows would equal a day missing on the server.
            EXPECT_FALSE(expected.empty()) << name.toStdString();
            EXPECT_EQ(serverRows(pg, db, site, day.toString(Qt::ISODate).toStdString()), expected)
                << name.toStdString();
        }
    }
};

// A week's files across a month's end, as the protocol writer makes them.
void writeWeek(const QString& dir, int valuesPerDay) {
    // Seven days from 28 January end on 3 February, so the files span two months and the last one
    // is 02032027.ksl.
    talisk::test::ProtocolFixture p(dir, QDateTime({2027, 1, 28}, {8, 0}));
    p.addReference(QStringLiteral("Температура котла"));
    p.addReference(QStringLiteral("Давление 'пара'\t\"итог\""));
    p.start();
    // The clock is set to the new day before checkDayChange, so the values that follow belong to
    // that day's file. Values are 7 seconds apart: even 300 of them take 35 minutes from 08:00 and
    // never reach midnight.
    for (int day = 0; day < 7; ++day) {
        p.setTime(QDateTime(QDate(2027, 1, 28).addDays(day), QTime(8, 0)));
        p.checkDayChange();
        for (int i = 0; i < valuesPerDay; ++i) {
            p.advance(7);
            // References 1 and 2 take turns. Dividing by three gives mostly fractions that a float
            // cannot hold exactly, so a loss of digits on the way to the server would show in the
            // comparison.
            p.value(1 + i % 2, static_cast<float>(day * 100 + i) / 3.0F);
        }
    }
    // The stop comes once, after the last day, so that day's file has one row more than the days
    // in the middle of the week.
    p.stop();
}

// One database goes through the whole sequence: first send, resend, status, one added row, status
// again, last send. Each step relies on the state the step before it left, so their order matters.
TEST_F(ForwardServerTest, AWeekOfBacklogArrivesOnceAndAResendAddsNothing) {
    writeWeek(dir.path(), 300);
    ProgramRun run = runForward(once(), env);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    // One report line for each day file, hence seven.
    EXPECT_EQ(run.out.count(QStringLiteral("отправлено записей")), 7) << run.out.toStdString();
    expectFilesOnServer();
    // A partition per month, made as the rows of the month arrived.
    EXPECT_EQ(pg.value(db,
                       "SELECT string_agg(c.relname, ',' ORDER BY c.relname) FROM pg_inherits i "
                       "JOIN pg_class c ON c.oid = i.inhrelid "
                       "WHERE i.inhparent = 'talisk.events'::regclass"),
              "events_2027_01,events_2027_02");
    EXPECT_EQ(pg.value(db, "SELECT count(*) FROM talisk.reference_names WHERE site = 'line1' "
                           "AND day = '2027-02-03'"),
              "2");
    // Position 2 is the second reference added. Its tab and quotes mean something to SQL or to
    // COPY's text format, so this shows that they arrive as plain characters.
    EXPECT_EQ(pg.value(db, "SELECT description FROM talisk.reference_names WHERE pos = 2 "
                           "AND day = '2027-01-30'"),
              "Давление 'пара'\t\"итог\"");
    EXPECT_EQ(pg.value(db, "SELECT count(*) FROM talisk.events_ts WHERE ts IS NULL"), "0");
    EXPECT_EQ(pg.value(db, "SELECT machine_id FROM talisk.sites WHERE site = 'line1'"),
              "machine-a");
    EXPECT_EQ(pg.value(db, "SELECT value FROM talisk.meta WHERE key = 'schema_version'"), "1");

    // The count is taken before the second run, which must leave it unchanged and report no day as
    // sent.
    const std::string before = count();
    run = runForward(once(), env);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("отправлено"))) << run.out.toStdString();
    EXPECT_EQ(count(), before);

    // --status: no day behind; then one more row in the last day's file is one behind.
    const QStringList status{
        "--status", "--site", "line1", "--db", QString::fromStdString(pg.conninfo(db)), folder()};
    run = runForward(status, env);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    // The columns are site, day, rows in the file, rows on the server and the difference. The file
    // has 302 rows: the day's opening row, 300 values and the stop.
    EXPECT_TRUE(run.out.contains(QStringLiteral("line1\t2027-02-03\t302\t302\t0")))
        << run.out.toStdString();
    {
        // The row is added behind the forwarder's back in a block of its own, so the database
        // object is gone before the program reads the file again.
        auto file = dbengine::Database::open(QDir(folder()).filePath("02032027.ksl"));
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file->execute(u"INSERT INTO Protocol (EventDate, EventTime, Event) VALUES "
                                  u"('2027-02-03', '23:00:00', 'Запуск процесса')")
                        .ok());
    }
    run = runForward(status, env);
    // Status 1 says that a day is behind: 303 rows in the file against 302 on the server leaves 1.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("line1\t2027-02-03\t303\t302\t1")))
        << run.out.toStdString();
    run = runForward(once(), env);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Only the missing row is sent; the 302 already there are not counted again.
    EXPECT_TRUE(run.out.contains(QStringLiteral("line1 2027-02-03: отправлено записей: 1")))
        << run.out.toStdString();
    expectFilesOnServer();
}

// The file is built by hand, with a Value field in Protocol and no References table. The row must
// arrive with its value and reference number, and the missing table must neither fail the run nor
// produce names.
TEST_F(ForwardServerTest, AnOldFileLayoutsValueFieldLandsInValue) {
    // No fixture writes into the folder in this test, so it has to be made first.
    QDir().mkpath(folder());
    {
        auto file = dbengine::Database::create(QDir(folder()).filePath("03012027.ksl"));
        ASSERT_TRUE(file.ok());
        using dbengine::FieldDef;
        ASSERT_TRUE(
            file->createTable({"Protocol",
                               {FieldDef::dateTime("EventDate"), FieldDef::dateTime("EventTime"),
                                FieldDef::text("Event", 200, true), FieldDef::integer("Reference"),
                                FieldDef::single("Value")}})
                .ok());
        ASSERT_TRUE(file->execute(u"INSERT INTO Protocol (EventDate, EventTime, Event, Reference, "
                                  u"Value) VALUES ('2027-03-01', '10:00:00', "
                                  u"'Сохранение значения', 3, 12.25)")
                        .ok());
    }
    const ProgramRun run = runForward(once(), env);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // 12.25 is exact in binary, so its text form can be compared without rounding.
    EXPECT_EQ(pg.value(db, "SELECT value::text || '/' || reference FROM talisk.events"), "12.25/3");
    EXPECT_EQ(pg.value(db, "SELECT count(*) FROM talisk.reference_names"), "0");
}

// Three kinds of unusable file lie beside a good week: bytes that are no database, a name that is
// no day, and a database without a Protocol table. They make the exit status 1 but must not keep
// the seven good days from being sent.
TEST_F(ForwardServerTest, DamagedAndForeignFilesAreReportedOnceAndTheOthersSent) {
    writeWeek(dir.path(), 5);
    QDir protocols(folder());
    {
        // The streams close at the end of the block, which puts their bytes on disk before the
        // forwarder runs. The day in this name lies outside the week, so no good file is
        // overwritten.
        std::ofstream garbage(protocols.filePath("02102027.ksl").toStdString(), std::ios::binary);
        garbage << std::string(5000, 'x');
        std::ofstream foreign(protocols.filePath("notes.ksl").toStdString());
        foreign << "not a day";
    }
    // A database of another kind under a day's name.
    {
        auto other = dbengine::Database::create(protocols.filePath("02112027.ksl"));
        ASSERT_TRUE(other.ok());
        ASSERT_TRUE(other->createTable({"Ports", {dbengine::FieldDef::integer("Pos")}}).ok());
    }
    const ProgramRun run = runForward(once(), env);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
    // Exactly one line for each bad file, and nothing about the good ones.
    EXPECT_EQ(lines.size(), 3) << run.err.toStdString();
    for (const char* name : {"02102027.ksl", "notes.ksl", "02112027.ksl"})
        EXPECT_EQ(run.err.count(QString::fromLatin1(name)), 1) << name << run.err.toStdString();
    // Worked out: 7 times 5 is 35 values, the start writes two rows, each of the six later days
    // opens with one, and the stop adds one: 35 + 2 + 6 + 1 = 44.
    EXPECT_EQ(count(), "44"); // the week: 5 values a day, the files' first rows, the stop
    // The comparison below reads a day and rows out of each .ksl file, which these three cannot
    // give.
    protocols.remove("02102027.ksl");
    protocols.remove("notes.ksl");
    protocols.remove("02112027.ksl");
    expectFilesOnServer();
}

// The process manager sets a damaged day file aside and starts the day in a fresh file: its
// first rows have the keys of rows already sent. They are not sent, and that is said.
TEST_F(ForwardServerTest, AReplacedShorterDayFileIsReported) {
    writeWeek(dir.path(), 3);
    ASSERT_EQ(runForward(once(), env).exitCode, 0);
    const QString last = QDir(folder()).filePath("02032027.ksl");
    // The day's opening row, three values and the stop make five.
    ASSERT_EQ(serverRows(pg, db, "line1", "2027-02-03").size(), 5U);
    {
        // Written under a folder of its own, so the week's files stay untouched until the swap. It
        // holds three rows, two from the start and one from the stop, fewer than the five already
        // sent.
        talisk::test::ProtocolFixture fresh(dir.filePath("fresh"),
                                            QDateTime({2027, 2, 3}, {12, 0}));
        fresh.addReference(QStringLiteral("Уровень"));
        fresh.start();
        fresh.stop();
        // QFile::copy does not overwrite an existing file, so the old one has to go first.
        ASSERT_TRUE(QFile::remove(last));
        ASSERT_TRUE(QFile::copy(fresh.protocolPath(), last));
    }
    const ProgramRun run = runForward(once(), env);
    EXPECT_EQ(run.exitCode, 1);
    // The message names the file and gives the number of rows the server has for that day.
    EXPECT_TRUE(run.err.contains("02032027.ksl") && run.err.contains("(5)"))
        << run.err.toStdString();
    // The rows sent earlier stay: the shorter file neither deletes nor replaces them.
    EXPECT_EQ(serverRows(pg, db, "line1", "2027-02-03").size(), 5U);
}

TEST_F(ForwardServerTest, ExitStatusesNameTheirCause) {
    writeWeek(dir.path(), 2);
    // A database whose schema says it is of a newer version, and one the role "reader" may
    // connect to but not create the schema in.
    const std::string newer = newerSchemaDatabase();
    // Roles belong to the whole server, not to one database, so the role may already exist. CREATE
    // ROLE has no IF NOT EXISTS, hence the check in a DO block.
    pg.query("postgres",
             "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'reader') "
             "THEN CREATE ROLE reader LOGIN; END IF; END $$");

    const QString good = QString::fromStdString(pg.conninfo(db));
    // Each case is a full command line, the exit status it must give and a piece of the message on
    // stderr. The case without a server names a socket directory that does not exist, since libpq
    // takes a host starting with a slash as a directory. The case without rights needs a new
    // database: in the test's own one the first case has already made the schema.
    const struct Case {
        const char* name;
        QStringList args;
        int status;
        const char* says;
    } cases[] = {
        {"done", once(), 0, ""},
        {"unknown option", {"--once", "--fast", folder()}, 2, "неизвестный параметр --fast"},
        {"no folder", {"--once", "--db", good}, 2, "не задана папка"},
        {"site with two folders",
         {"--site", "x", folder(), dir.path()},
         2,
         "только с одной папкой"},
        {"once and status", {"--once", "--status", folder()}, 2, "исключают"},
        {"no server",
         {"--once", "--db", QStringLiteral("host=%1/none port=5432 dbname=x").arg(dir.path()),
          folder()},
         3,
         "сервер недоступен"},
        {"wrong password",
         {"--once", "--db", QString::fromStdString(pg.conninfo(db, "pw_user")), folder()},
         4,
         "вход на сервер отклонён"},
        {"no database",
         {"--once", "--db", QString::fromStdString(pg.conninfo("no_such_db")), folder()},
         5,
         "нет такой базы данных"},
        {"no rights",
         {"--once", "--db", QString::fromStdString(pg.conninfo(pg.createDatabase(), "reader")),
          folder()},
         6,
         "недостаточно прав"},
        {"newer schema",
         {"--once", "--db", QString::fromStdString(pg.conninfo(newer)), folder()},
         7,
         "схема на сервере новее"},
        {"newer schema, status",
         {"--status", "--db", QString::fromStdString(pg.conninfo(newer)), folder()},
         7,
         "версия схемы talisk 2"},
    };
    for (const Case& c : cases) {
        // A copy for each case, so the change below does not reach the environment shared by the
        // test.
        QProcessEnvironment caseEnv = env;
        // No password to be found: the scram login is refused.
        caseEnv.insert("PGPASSFILE", dir.filePath("none"));
        const ProgramRun run = runForward(c.args, caseEnv);
        EXPECT_EQ(run.exitCode, c.status) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says)))
            << c.name << ": " << run.err.toStdString();
        // Causes on the server's side, statuses 3 to 7, must be told in a single line. Wrong
        // command lines, status 2, are not held to that.
        if (c.status > 2) {
            EXPECT_EQ(run.err.count('\n'), 1) << c.name << ": " << run.err.toStdString();
        }
    }
}

// Three logins as the same role: a wrong password file, the right one, then the password inside
// the connection string. After each, the output is searched for the password.
TEST_F(ForwardServerTest, APasswordLoginThroughAPasswordFileAndNeverShown) {
    writeWeek(dir.path(), 2);
    const std::string password = "Kx7-secret-pw";
    setPasswordRole(password);
    // The first successful run creates the talisk schema as this role, which needs the CREATE
    // right on the database.
    pg.query(db, "GRANT CREATE ON DATABASE " + db + " TO pw_user");
    const QStringList args{
        "--once", "--site", "line1", "--db", QString::fromStdString(pg.conninfo(db, "pw_user")),
        folder()};
    QProcessEnvironment withFile = env;
    // The wrong password is the right one with a prefix, so the search for the right one below
    // would also find the wrong one if it were printed.
    withFile.insert("PGPASSFILE", writePasswordFile("wrong-" + password));

    ProgramRun run = runForward(args, withFile);
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("pw_user")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QString::fromStdString(password)));

    // The environment still points to the file written before, so the second run sees the new
    // contents without any other change.
    writePasswordFile(password);
    run = runForward(args, withFile);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    expectFilesOnServer();

    // A password on the command line is hidden from the process list once the program runs,
    // and the user is told to use a password file.
    QProcess follower;
    follower.setProcessEnvironment(env);
    follower.start(QStringLiteral(FORWARD_BINARY),
                   {"--db",
                    QString::fromStdString(pg.conninfo(db, "pw_user") + " password=" + password),
                    "--site", "line1", folder()});
    ASSERT_TRUE(follower.waitForStarted(10000));
    // The command line is read only after the hint about password files has appeared. Reading it
    // right after the start could catch the program before it has hidden the password.
    QByteArray err = readErrorsUntil(follower, "PGPASSFILE");
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(follower.processId()));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    const QByteArray shown = cmdline.readAll();
    EXPECT_FALSE(shown.contains(QByteArray::fromStdString(password)));
    // Shows that the command line was really read and that its other arguments are still visible;
    // an empty read would pass the check above.
    EXPECT_TRUE(shown.contains("line1"));
    follower.terminate();
    ASSERT_TRUE(follower.waitForFinished(10000));
    EXPECT_EQ(follower.exitCode(), 0);
    // Adds what was written after the hint, so the last check covers the output up to the exit.
    err += follower.readAllStandardError();
    EXPECT_FALSE(err.contains(QByteArray::fromStdString(password))) << err.toStdString();
}

// The first run ties the site to machine-a in talisk.sites. Another machine gets status 6 until it
// passes --take-over, which moves the site instead of sharing it: afterwards machine-a is the one
// refused.
TEST_F(ForwardServerTest, ASecondMachineWithTheSameSiteIsRefusedUnlessItTakesOver) {
    writeWeek(dir.path(), 2);
    ASSERT_EQ(runForward(once(), env).exitCode, 0);
    const QProcessEnvironment other = forwardEnvironment(writeMachineId(dir.path(), "machine-b"));
    ProgramRun run = runForward(once(), other);
    EXPECT_EQ(run.exitCode, 6);
    // The refusal has to name the site, the machine that holds it and the option that gets past
    // it.
    EXPECT_TRUE(run.err.contains("line1") && run.err.contains("machine-a") &&
                run.err.contains("--take-over"))
        << run.err.toStdString();
    run = runForward(once({"--take-over"}), other);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("передана этому компьютеру")))
        << run.err.toStdString();
    EXPECT_EQ(pg.value(db, "SELECT machine_id FROM talisk.sites WHERE site = 'line1'"),
              "machine-b");
    EXPECT_EQ(runForward(once(), env).exitCode, 6);
    expectFilesOnServer();
}

// Rows another writer put on the server under the same keys while the forwarder sent: the
// forwarder's COPY meets them, and the day is sent again skipping them.
TEST_F(ForwardServerTest, RowsAlreadyOnTheServerAreSkippedOnTheKey) {
    writeWeek(dir.path(), 3);
    const QDir protocols(folder());
    const QString last = protocols.filePath("02032027.ksl");
    const QString aside = dir.filePath("02032027.ksl");
    // With the last day set aside, the first run creates the schema and sends the other six days.
    // It also creates the February partition, which the writer's insert below needs.
    ASSERT_TRUE(QFile::rename(last, aside));
    ASSERT_EQ(runForward(once(), env).exitCode, 0);
    ASSERT_TRUE(QFile::rename(aside, last));

    // A connection of its own, because its transaction must stay open while the test queries the
    // server through pg.
    PGconn* writer = PQconnectdb(pg.conninfo(db).c_str());
    ASSERT_EQ(PQstatus(writer), CONNECTION_OK);
    PQclear(PQexec(writer, "BEGIN"));
    // Takes the key of the day's second row without committing. PostgreSQL makes another insert of
    // the same key wait until this transaction ends, which holds the forwarder in the middle of
    // its COPY.
    PGresult* inserted = PQexec(writer, "INSERT INTO talisk.events (site, day, seq, event) VALUES "
                                        "('line1', '2027-02-03', 2, 'already there')");
    EXPECT_EQ(PQresultStatus(inserted), PGRES_COMMAND_OK) << PQresultErrorMessage(inserted);
    PQclear(inserted);
    QProcess forwarder;
    forwarder.setProcessEnvironment(env);
    forwarder.start(QStringLiteral(FORWARD_BINARY), once());
    ASSERT_TRUE(forwarder.waitForStarted(10000));
    // The forwarder's COPY waits on the uncommitted key; once it does, the key is committed
    // and the COPY meets it.
    QElapsedTimer waited;
    waited.start();
    // The time limit keeps the test from hanging if the forwarder never waits on the lock; the
    // checks after the commit then decide.
    while (pg.value(db, "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                        "AND application_name = 'talisk-forward'") != "1" &&
           waited.elapsed() < 30000)
        QThread::msleep(20);
    PQclear(PQexec(writer, "COMMIT"));
    PQfinish(writer);
    ASSERT_TRUE(forwarder.waitForFinished(30000));
    EXPECT_EQ(forwarder.exitCode(), 0) << forwarder.readAllStandardError().toStdString();

    // The row with seq 2 is at index 1. The other writer's row must survive as it was, so it takes
    // the place of the file's row in the expectation, and the remaining rows must match the file.
    // The sizes are asserted first because the lines below index into both lists.
    auto expected = fileRows(last);
    ASSERT_GE(expected.size(), 3U);
    const auto server = serverRows(pg, db, "line1", "2027-02-03");
    ASSERT_EQ(server.size(), expected.size());
    EXPECT_EQ(server[1][3], "already there");
    expected[1] = server[1];
    EXPECT_EQ(server, expected);
}

// A stop while following waits for the day being sent, not for the rest of a backlog, which
// the next run sends.
TEST_F(ForwardServerTest, FollowingStopsBetweenTwoDaysOfABacklog) {
    // Eighty days from 1 March reach 19 May. The backlog has to be long enough that the stop
    // arrives while days are still unsent.
    constexpr int kDays = 80;
    const QDate first(2027, 3, 1);
    {
        // Rows enough for a day to be reported as sent.
        talisk::test::ProtocolFixture p(dir.path(), QDateTime(first, {8, 0}));
        p.addReference(QStringLiteral("Уровень"));
        p.start();
        for (int i = 0; i < 1000; ++i) {
            p.advance(1);
            p.value(1, static_cast<float>(i));
        }
        p.stop();
        // Starts at 1 because the original file is day 0. The copies are identical inside, so only
        // the file name tells the forwarder which day each one is.
        for (int i = 1; i < kDays; ++i)
            ASSERT_TRUE(QFile::copy(
                p.protocolPath(),
                QDir(folder()).filePath(first.addDays(i).toString("MMddyyyy") + ".ksl")));
    }
    QProcess follower;
    follower.setProcessEnvironment(env);
    follower.start(QStringLiteral(FORWARD_BINARY),
                   {"--site", "line1", "--db", conninfo(), folder()});
    ASSERT_TRUE(follower.waitForStarted(10000));
    // The stop is sent once the first day is reported, when at least one day is complete and most
    // of the backlog should still lie ahead.
    const QByteArray err = readErrorsUntil(follower, "отправлено записей");
    ASSERT_TRUE(err.contains("отправлено записей")) << err.toStdString();
    follower.terminate();
    ASSERT_TRUE(follower.waitForFinished(10000));
    EXPECT_EQ(follower.exitCode(), 0);
    // Fewer days than files shows that the stop did not wait for the backlog; the single pass
    // after it must bring the number to 80.
    EXPECT_LT(std::stoi(pg.value(db, "SELECT count(DISTINCT day) FROM talisk.events")), kDays);
    ASSERT_EQ(runForward(once(), env).exitCode, 0);
    EXPECT_EQ(pg.value(db, "SELECT count(DISTINCT day) FROM talisk.events"), std::to_string(kDays));
    expectFilesOnServer();
}

// One follower runs through the whole test while the folder changes under it: new rows, a new day,
// and an empty file that gets its contents later. Each change is made only after the rows of the
// one before have been waited for.
TEST_F(ForwardServerTest, FollowingPicksUpRowsAnEmptyFileAndTheNextDaysFile) {
    talisk::test::ProtocolFixture p(dir.path(), QDateTime({2027, 1, 4}, {23, 59, 0}));
    p.addReference(QStringLiteral("Уровень"));
    p.start();
    p.value(1, 1.5F);
    // A file of a later day that is still being made: empty for now.
    const QString later = QDir(folder()).filePath("01102027.ksl");
    // The temporary object creates the file with no bytes in it and closes it at once.
    QFile(later).open(QIODevice::WriteOnly);
    // And a damaged one: reported once, the others go on.
    const QString damaged = QDir(folder()).filePath("01092027.ksl");
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }

    QProcess follower;
    follower.setProcessEnvironment(env);
    follower.start(QStringLiteral(FORWARD_BINARY),
                   {"--site", "line1", "--db", QString::fromStdString(pg.conninfo(db)), folder()});
    ASSERT_TRUE(follower.waitForStarted(10000));
    // Polls every 50 ms for up to 15 seconds until the row count equals the given text, and
    // returns false when time runs out. An exact match is needed, so rows sent twice would fail
    // here too.
    const auto waitFor = [&](const std::string& where, const std::string& rows) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 15000) {
            try {
                if (count(where) == rows)
                    return true;
            } catch (const std::exception&) {
                // the schema is not there before the forwarder's first connection
            }
            QThread::msleep(50);
        }
        return false;
    };
    // Two rows from the start and one value; the next value makes four.
    EXPECT_TRUE(waitFor("day = '2027-01-04'", "3"));
    p.advance(20);
    p.value(1, 2.5F);
    EXPECT_TRUE(waitFor("day = '2027-01-04'", "4"));
    // Midnight: the writer goes on in the new day's file.
    p.advance(40);
    // The clock began at 23:59:00 and has moved 20 and then 40 seconds, so it now stands at
    // 00:00:00 on 5 January. The change of day comes before the value, which puts the value in the
    // new file: opening row, value and stop make three.
    p.checkDayChange();
    p.value(1, 3.5F);
    p.stop();
    EXPECT_TRUE(waitFor("day = '2027-01-05'", "3"));
    // The empty file becomes a day file.
    {
        // Built in another folder so the follower does not see it early. Its bytes are then
        // written into the empty file the follower already knows, under the same name.
        talisk::test::ProtocolFixture q(dir.filePath("made"), QDateTime({2027, 1, 10}, {9, 0}));
        q.addReference(QStringLiteral("Уровень"));
        q.start();
        q.stop();
        QFile made(q.protocolPath());
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        QFile target(later);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        target.write(made.readAll());
    }
    EXPECT_TRUE(waitFor("day = '2027-01-10'", "3"));
    follower.terminate();
    ASSERT_TRUE(follower.waitForFinished(10000));
    EXPECT_EQ(follower.exitCode(), 0);
    // Read after the exit, so it holds everything the follower reported from start to stop.
    const QString err = QString::fromUtf8(follower.readAllStandardError());
    EXPECT_FALSE(err.contains("01102027")) << err.toStdString(); // waited for, not reported
    EXPECT_EQ(err.count("01092027.ksl"), 1) << err.toStdString();
    // It would fail the comparison, which expects rows from each .ksl file. The files for 4, 5 and
    // 10 January remain.
    QFile::remove(damaged);
    expectFilesOnServer();
}

} // namespace
} // namespace forward::test
