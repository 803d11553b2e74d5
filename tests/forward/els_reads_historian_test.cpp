// The viewer reading the central historian back: day files forwarded by the real
// talisk-forward to the tests' own PostgreSQL server, then `els --export` and the window on the
// server's rows against the same day files; the failures with their statuses and lines.

#include "forward_test_support.h"

#include <protocol_fixture.h>
#include <reader/historian_source.h>
#include <window/main_window.h>

#include <dbengine/database.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <libpq-fe.h>
#include <map>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace forward::test {
namespace {

using talisk::test::PostgresServer;

// A week across a month's end with two references (the second renamed on the last days), and
// a day of the older layout whose value field is "Value", after it.
void writeDays(const QString& dir) {
    {
        // The block ends the fixture's life before the last day's file is made by hand below.
        talisk::test::ProtocolFixture p(dir, QDateTime({2027, 1, 28}, {8, 0}));
        p.addReference(QStringLiteral("Температура котла"));
        // Quotes and a tab check that a description survives the way into the server and back
        // unchanged.
        p.addReference(QStringLiteral("Давление 'пара'\t\"итог\""));
        p.start();
        // Seven days, 28 January to 3 February 2027; the clock is moved first so that
        // checkDayChange sees the new date.
        for (int day = 0; day < 7; ++day) {
            p.setTime(QDateTime(QDate(2027, 1, 28).addDays(day), QTime(8, 0)));
            p.checkDayChange();
            // Day 5 is 2 February. The new name is not taken back, so 3 February has it too.
            if (day == 5)
                p.model().References[2].Description = QStringLiteral("Давление после ремонта");
            for (int i = 0; i < 40; ++i) {
                p.advance(i % 3 == 0 ? 0 : 7); // rows of one second stay in their file's order
                // References 1 and 2 take turns. On day 2 the second row is 201 / 3 = 67 and the
                // third 202 / 3, which has no exact binary form, so any loss of precision on the
                // way through the server would show.
                p.value(1 + i % 2, static_cast<float>(day * 100 + i) / 3.0F);
            }
            // Day 2 is 30 January, the day exported below as the one with a pause.
            if (day == 2)
                p.pause();
        }
        p.stop();
    }
    // File names are month, day, year: 02042027 is 4 February 2027, the day after the fixture's
    // last one.
    auto file = dbengine::Database::create(QDir(dir).filePath("plant/02042027.ksl"));
    ASSERT_TRUE(file.ok());
    using dbengine::FieldDef;
    ASSERT_TRUE(
        file->createTable({"Protocol",
                           {FieldDef::dateTime("EventDate"), FieldDef::dateTime("EventTime"),
                            FieldDef::text("Event", 200, true), FieldDef::integer("Frame"),
                            FieldDef::integer("Device"), FieldDef::integer("Reference"),
                            FieldDef::text("Description", 255, true), FieldDef::single("Value")}})
            .ok());
    // The first row leaves Frame, Device and Description null, the second has no Reference or
    // Value either, so nulls have to pass through the server as well.
    ASSERT_TRUE(file->execute(u"INSERT INTO Protocol (EventDate, EventTime, Event, Reference, "
                              u"Value) VALUES ('2027-02-04', '10:00:00', 'Сохранение значения', "
                              u"3, 12.25), ('2027-02-04', '10:00:01', 'Запуск процесса', NULL, "
                              u"NULL)")
                    .ok());
}

// Each test begins with the day files written and already forwarded as site line1. The viewer's
// temporary files go to a folder of their own, where the tests can look for leftovers by name.
class ElsHistorianTest : public ServerTest {
protected:
    ElsHistorianTest() {
        // Qt takes its temporary folder from TMPDIR on Unix, so the programs started with env put
        // their merge files into temp.
        env.insert("TMPDIR", temp.path());
        // No password to be found unless a test gives a file.
        env.insert("PGPASSFILE", dir.filePath("none"));
    }

    void SetUp() override {
        writeDays(dir.path());
        const ProgramRun run =
            runForward({"--once", "--site", "line1", "--db", conninfo(), folder()}, env);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // half-filled server.
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }

    // The role pw_user, logging in with `password` and reading the historian's tables.
    void addReader(const std::string& password) {
        setPasswordRole(password);
        // ALL TABLES covers just the tables that exist at this moment, so this has to run after
        // the forwarding in SetUp.
        pg.query(db, "GRANT USAGE ON SCHEMA talisk TO pw_user; "
                     "GRANT SELECT ON ALL TABLES IN SCHEMA talisk TO pw_user");
    }

    QString day(const char* name) const {
        return QDir(folder()).filePath(QString::fromLatin1(name));
    }
    QString out(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Without `to` the --to key is left out and the request is for the single day `from`.
    QStringList server(const QString& from, const QString& to = {}) const {
        QStringList args{"--db", conninfo(), "--site", "line1", "--from", from};
        if (!to.isEmpty())
            args << "--to" << to;
        return args;
    }

    static ProgramRun els(const QStringList& args, const QProcessEnvironment& runEnv) {
        return runProgram(QStringLiteral(ELS_BINARY), args, runEnv);
    }
    // The usual form, with the fixture's environment; the static one takes another, such as one
    // with a password file.
    ProgramRun els(const QStringList& args) const { return els(args, env); }

    // The parts of a workbook (a zip file) but its document properties, by name.
    static std::map<QString, QByteArray> workbookParts(const QString& path) {
        std::map<QString, QByteArray> parts;
        // -Z1 lists the names alone, one on each line. If the program cannot run, the map stays
        // empty, which the caller checks for.
        QProcess list;
        list.start(QStringLiteral(UNZIP_PROGRAM), {"-Z1", path});
        list.waitForFinished(30000);
        for (const QString& name :
             QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
            // This part holds the time of creation, which differs between two exports of the same
            // rows.
            if (name == QStringLiteral("docProps/core.xml"))
                continue;
            QProcess part;
            // -p writes the part's content to stdout with nothing added.
            part.start(QStringLiteral(UNZIP_PROGRAM), {"-p", path, name});
            part.waitForFinished(30000);
            parts[name] = part.readAllStandardOutput();
        }
        return parts;
    }

    // A file that cannot be read gives an empty array, so callers check that the expected bytes
    // are not empty before they trust a comparison.
    static QByteArray bytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir temp; // the viewer's temporary folder
};

TEST_F(ElsHistorianTest, ExportFromTheServerIsTheExportOfTheDayFiles) {
    // An empty `to` asks for one day; `files` are the day files that cover the same range.
    const struct Case {
        const char* name;
        QString from;
        QString to;
        QStringList files;
    } cases[] = {
        {"one day", "2027-01-31", {}, {day("01312027.ksl")}},
        {"a day with a pause, as a range of one",
         "2027-01-30",
         "2027-01-30",
         {day("01302027.ksl")}},
        {"across the month's end, references renamed, the older layout",
         "2027-01-30",
         "2027-02-04",
         {day("01302027.ksl"), day("01312027.ksl"), day("02012027.ksl"), day("02022027.ksl"),
          day("02032027.ksl"), day("02042027.ksl")}},
    };
    for (const Case& c : cases) {
        // Each range is exported twice in every format, once from the files and once from the
        // server, and the results are compared.
        for (const char* format : {"sqlite", "dbf", "xlsx"}) {
            // The same name in two folders: a workbook's sheet is named after its file.
            QDir(dir.path()).mkpath("files");
            QDir(dir.path()).mkpath("server");
            const QString fromFiles = out("files/week.") + format;
            const QString fromServer = out("server/week.") + format;
            // Both names are used again for the next range. Removing them keeps an export that
            // wrote nothing from being compared by an older result.
            QFile::remove(fromFiles);
            QFile::remove(fromServer);
            ProgramRun run = els(QStringList{"--export", format, fromFiles} + c.files);
            ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err.toStdString();
            run = els(QStringList{"--export", format, fromServer} + server(c.from, c.to));
            ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err.toStdString();
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
            const QByteArray expected = bytes(fromFiles);
            // Two missing files would compare equal, so the expected side must hold something.
            EXPECT_FALSE(expected.isEmpty()) << c.name;
            if (std::strcmp(format, "xlsx") == 0) {
                // A workbook carries the time it was made: every other part is the same.
                const auto parts = workbookParts(fromFiles);
                EXPECT_FALSE(parts.empty());
                const auto got = workbookParts(fromServer);
                for (const auto& [name, part] : parts) {
                    const auto found = got.find(name);
                    EXPECT_TRUE(found != got.end() && found->second == part)
                        << c.name << ": " << name.toStdString();
                }
                // The loop looks only for the parts of the files' workbook; equal counts rule out
                // extra ones in the server's.
                EXPECT_EQ(got.size(), parts.size());
            } else {
                // A plain truth check keeps a mismatch from printing whole binary files.
                EXPECT_TRUE(bytes(fromServer) == expected) << c.name << ", " << format;
            }
        }
    }
    // The condition and the graph take the same source.
    ProgramRun run =
        els(QStringList{"--export", "sqlite", out("chosen.sqlite"), "--select", "Reference = 2"} +
            server("2027-01-28", "2027-02-04"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    run = els(QStringList{"--graph", out("week.png"), "--size", "640x400"} +
              server("2027-01-28", "2027-02-03"));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(bytes(out("week.png")).isEmpty());
    // No merge file is left behind.
    EXPECT_TRUE(QDir(temp.path()).entryList({"ELS*"}, QDir::Files).isEmpty());
}

// A Unix socket that takes connections and never answers: a server that hangs.
class SilentSocket {
public:
    explicit SilentSocket(const QString& folder) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // libpq takes a host that begins with a slash as a folder and connects to the socket of
        // this name in it, 5432 being its default port.
        const QByteArray path = QFile::encodeName(folder + "/.s.PGSQL.5432");
        // One byte less than the field, which was zeroed above, leaves the path ended by a null.
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        // Nobody calls accept: the kernel completes the connection in the listen queue, and the
        // client then waits for a reply that does not come.
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(fd_, 4) == 0;
    }
    // Closing does not remove the socket's name from the folder; that is left to the folder's
    // owner.
    ~SilentSocket() { ::close(fd_); }
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

TEST_F(ElsHistorianTest, FailuresAreOneLineWithTheirStatusAndNeverThePassword) {
    const std::string password = "Zq9-hidden-pw";
    addReader(password);
    QProcessEnvironment withFile = env;
    // The wrong password contains the right one, so the check below for the right one finds either
    // if it is printed.
    withFile.insert("PGPASSFILE", writePasswordFile("wrong-" + password));
    const QString asReader = QString::fromStdString(pg.conninfo(db, "pw_user"));

    // A server whose schema is newer than the viewer knows.
    const std::string newer = newerSchemaDatabase();
    // Declared before the socket, so the folder outlives it.
    QTemporaryDir silentDir;
    const SilentSocket silent(silentDir.path());
    ASSERT_TRUE(silent.ok());

    // All the export cases share this file name, which has to stay absent until the one good
    // export at the end.
    const QString sqlite = out("x.sqlite");
    const auto exportFrom = [&](const QStringList& source) {
        return QStringList{"--export", "sqlite", sqlite} + source;
    };
    const auto at = [](const QString& connection, const QString& site, const QString& from) {
        return QStringList{"--db", connection, "--site", site, "--from", from};
    };
    // `says` is a part of the expected message; `passwordFile` picks the environment that has a
    // password file. The expected statuses go by cause: 8 for no answer, 4 for a refused login, 5
    // for a missing database, 7 for a newer schema, 1 for data that is not there and 2 for a wrong
    // command line.
    const struct Case {
        const char* name;
        QStringList args;
        bool passwordFile;
        int status;
        const char* says;
    } cases[] = {
        {"no server",
         exportFrom(
             at(QStringLiteral("host=%1/none dbname=x").arg(dir.path()), "line1", "2027-01-30")),
         false, 8, "сервер недоступен"},
        {"a server that does not answer",
         exportFrom(at(QStringLiteral("host=%1 dbname=x connect_timeout=1").arg(silentDir.path()),
                       "line1", "2027-01-30")),
         false, 8, "нет ответа за 1 с"},
        {"wrong password", exportFrom(at(asReader, "line1", "2027-01-30")), true, 4,
         "вход на сервер отклонён"},
        {"no such database",
         exportFrom(at(QString::fromStdString(pg.conninfo("no_such_db")), "line1", "2027-01-30")),
         false, 5, "нет такой базы данных"},
        {"newer schema",
         exportFrom(at(QString::fromStdString(pg.conninfo(newer)), "line1", "2027-01-30")), false,
         7, "схема на сервере новее"},
        {"unknown site", exportFrom(at(conninfo(), "line9", "2027-01-30")), false, 1,
         "Площадка \"line9\" на сервере не известна"},
        {"no rows in the range", exportFrom(at(conninfo(), "line1", "2026-12-01")), false, 1,
         "нет событий площадки \"line1\" за 01.12.2026"},
        {"bad date", exportFrom(at(conninfo(), "line1", "2027-02-30")), false, 2,
         "после --from задан неверно"},
        {"--to before --from",
         exportFrom(at(conninfo(), "line1", "2027-02-03") + QStringList{"--to", "2027-02-01"}),
         false, 2, "раньше первого"},
        {"--site missing", exportFrom({"--db", conninfo(), "--from", "2027-01-30"}), false, 2,
         "Не указана площадка"},
        {"--site without --db", exportFrom({"--site", "line1", "--from", "2027-01-30"}), false, 2,
         "нужен и ключ --db"},
        {"files and the server",
         exportFrom(at(conninfo(), "line1", "2027-01-30") + QStringList{day("01302027.ksl")}),
         false, 2, "вместе не открываются"},
        {"graph, unknown site",
         QStringList{"--graph", out("x.png")} + at(conninfo(), "line9", "2027-01-30"), false, 1,
         "не известна"},
        {"window, --site missing",
         {"--db", conninfo(), "--from", "2027-01-30"},
         false,
         2,
         "Не указана площадка"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = els(c.args, c.passwordFile ? withFile : env);
        EXPECT_EQ(run.exitCode, c.status) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("els: ")) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says)))
            << c.name << ": " << run.err.toStdString();
        // One newline in all, so the message is a single line with nothing after it.
        EXPECT_EQ(run.err.count('\n'), 1) << c.name << ": " << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QString::fromStdString(password))) << c.name;
        // A failed export must not leave an output file.
        EXPECT_FALSE(QFile::exists(sqlite)) << c.name;
    }

    // The right password in the file: the read-only role reads the days.
    writePasswordFile(password);
    // withFile still names the path from the first writePasswordFile call, so this run depends on
    // the second call writing to that same path.
    const ProgramRun run = els(exportFrom(at(asReader, "line1", "2027-01-30")), withFile);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(sqlite));
}

TEST_F(ElsHistorianTest, APasswordOnTheCommandLineIsHiddenFromTheProcessList) {
    const QString password = QStringLiteral("Pq3-on-the-line");
    // A window keeps running, which leaves time to read its command line from outside; an export
    // would soon be over.
    QProcess window;
    QProcessEnvironment windowEnv = env;
    // The offscreen platform needs no display.
    windowEnv.insert("QT_QPA_PLATFORM", "offscreen");
    window.setProcessEnvironment(windowEnv);
    window.start(QStringLiteral(ELS_BINARY), {"--db", conninfo() + " password=" + password,
                                              "--site", "line1", "--from", "2027-01-30"});
    ASSERT_TRUE(window.waitForStarted(10000));
    // Reading up to this word waits for the warning, so the command line is looked at only after
    // the program has dealt with the password.
    QByteArray err = readErrorsUntil(window, "PGPASSFILE");
    EXPECT_TRUE(err.contains("els: пароль в командной строке виден")) << err.toStdString();
    // The kernel reads this file from the process's own memory, so arguments the program has
    // overwritten appear as changed.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(window.processId()));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    const QByteArray shown = cmdline.readAll();
    EXPECT_FALSE(shown.contains(password.toUtf8())) << shown.toStdString();
    // The site is still there, which shows that the file was not read empty and that the other
    // arguments were kept.
    EXPECT_TRUE(shown.contains("line1"));
    window.terminate();
    ASSERT_TRUE(window.waitForFinished(10000));
    // What was printed up to the end is added, so the password is searched for in the whole of
    // stderr.
    err += window.readAllStandardError();
    EXPECT_FALSE(err.contains(password.toUtf8())) << err.toStdString();
}

// The events of a window, row by row.
std::vector<std::string> shownEvents(const els::window::MainWindow& window) {
    // One string for each event, in the order of the set, so comparing two results compares the
    // order of rows too. A window with no events loaded gives an empty list.
    std::vector<std::string> rows;
    const els::EventSet* set = window.eventSet();
    if (set == nullptr)
        return rows;
    for (const els::EventRecord& e : set->events)
        rows.push_back(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                           .arg(e.date().toString(Qt::ISODate), e.time().toString(),
                                set->eventText(e), set->description(e))
                           .arg(e.reference)
                           .arg(e.device)
                           .arg(double(e.value))
                           .toStdString());
    return rows;
}

bool waitForLoad(els::window::MainWindow& window) {
    // The spy sees only signals sent after it is made. Call this right after starting a load,
    // before the event loop runs again, or the end of the load can be missed.
    QSignalSpy done(&window, &els::window::MainWindow::loadFinished);
    // The signal's first argument tells whether the load succeeded. A time-out ends the expression
    // before front() is called on an empty list.
    return done.wait(30000) && done.front().front().toBool();
}

TEST_F(ElsHistorianTest, TheWindowShowsTheServersDaysAsTheMergedFiles) {
    els::window::MainWindow::Options options;
    options.settingsPath = dir.filePath("Talisk.ini");
    options.tempDir = temp.path();
    els::window::MainWindow files(options);
    files.show();
    // The range takes in 2 February, when the second reference has its new name, so the merge has
    // to deal with two descriptions.
    files.openFiles({day("01312027.ksl"), day("02012027.ksl"), day("02022027.ksl")});
    ASSERT_TRUE(waitForLoad(files));

    els::HistorianRequest request;
    request.conninfo = conninfo();
    request.site = QStringLiteral("line1");
    request.from = QDate(2027, 1, 31);
    request.to = QDate(2027, 2, 2);
    // The rest of the options stay, so both windows share the settings file and the temporary
    // folder.
    options.historian = request;
    els::window::MainWindow fromServer(options);
    fromServer.show(); // the command line's days open on the first display
    ASSERT_TRUE(waitForLoad(fromServer));
    EXPECT_EQ(fromServer.dateText(), QStringLiteral("31.01.2027 - 02.02.2027"));
    EXPECT_EQ(fromServer.projectText(), QStringLiteral("line1"));
    // Two empty lists would be equal, so there must be rows to compare.
    ASSERT_FALSE(shownEvents(files).empty());
    EXPECT_EQ(shownEvents(fromServer), shownEvents(files));
    ASSERT_NE(fromServer.eventSet(), nullptr);
    // Equal sizes have to be certain before the loop indexes both lists.
    ASSERT_EQ(fromServer.eventSet()->references.size(), files.eventSet()->references.size());
    for (qsizetype i = 0; i < files.eventSet()->references.size(); ++i)
        EXPECT_EQ(fromServer.eventSet()->references[i].description,
                  files.eventSet()->references[i].description);
    EXPECT_TRUE(fromServer.saveAsMenu()->isEnabled());
    EXPECT_FALSE(fromServer.cancelFetchButton()->isVisible());

    // While the rows come the window shows the fetch with its cancel button; cancelled, it
    // keeps what it showed and says nothing. The server is kept busy by a lock on the events
    // that another session holds, so the cancel has to reach the statement on the server.
    const auto shown = shownEvents(fromServer);
    // A connection of its own, because a lock belongs to the session that took it.
    PGconn* holder = PQconnectdb(pg.conninfo(db).c_str());
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
    // Without a transaction the lock would have nothing to last for; it is held until the
    // ROLLBACK.
    PQclear(PQexec(holder, "BEGIN"));
    // This is the one lock mode that conflicts with a plain SELECT, so the fetch has to wait.
    PQclear(PQexec(holder, "LOCK TABLE talisk.events IN ACCESS EXCLUSIVE MODE"));
    request.to = QDate(2027, 2, 4);
    fromServer.openHistorian(request);
    EXPECT_TRUE(fromServer.isBusy());
    EXPECT_TRUE(fromServer.cancelFetchButton()->isVisible());
    EXPECT_EQ(fromServer.operationText(), QStringLiteral("Загрузка с сервера:"));
    fromServer.grab().save(QDir(qEnvironmentVariable("ELS_SCREENSHOTS", QDir::tempPath()))
                               .filePath("archive_fetching.png"));
    {
        // Made before the wait, so that an end of the load at any time from here on is recorded.
        QSignalSpy cancelled(&fromServer, &els::window::MainWindow::loadFinished);
        QTest::qWait(300); // the fetch is waiting for the lock by now
        EXPECT_TRUE(fromServer.isBusy());
        fromServer.cancelFetchButton()->click();
        // The result is kept and checked later, because a failed ASSERT here would leave the test
        // with the lock still held. The lock is released only after the wait, so the fetch cannot
        // have ended by getting its rows.
        const bool ended = cancelled.wait(20000);
        PQclear(PQexec(holder, "ROLLBACK"));
        PQfinish(holder);
        ASSERT_TRUE(ended);
        EXPECT_FALSE(cancelled.front().front().toBool());
    }
    // No message box is open: a cancel is not reported as an error.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(fromServer.cancelFetchButton()->isVisible());
    EXPECT_EQ(shownEvents(fromServer), shown);
    EXPECT_EQ(fromServer.dateText(), QStringLiteral("31.01.2027 - 02.02.2027"));
    // The two windows' merge files, no third.
    EXPECT_EQ(QDir(temp.path()).entryList({"ELS*"}, QDir::Files).size(), 2);

    // "Открыть из архива..." with an unknown site says so and keeps what is shown.
    const auto before = shownEvents(fromServer);
    request.site = QStringLiteral("line9");
    // The chooser stands in for the dialog and gives back the request with the unknown site.
    fromServer.setArchiveChooser([request] { return std::optional(request); });
    QString told;
    // Queued before the action is triggered, since the message box runs an event loop of its own
    // and the code after it waits until the box is closed.
    QTimer::singleShot(0, [&] {
        // The message box is answered as soon as it shows.
        QTimer* poll = new QTimer(&fromServer);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // The text is copied before accept() closes the box.
                told = box->text();
                box->accept();
                // The timer is inside its own signal here, so it is deleted later from the event
                // loop.
                poll->deleteLater();
            }
        });
        poll->start(20);
    });
    fromServer.archiveAction()->trigger();
    // Made after the trigger, so the test counts on the fetch reporting its end later, from the
    // event loop.
    QSignalSpy done(&fromServer, &els::window::MainWindow::loadFinished);
    ASSERT_TRUE(done.wait(30000));
    EXPECT_FALSE(done.front().front().toBool());
    EXPECT_TRUE(told.contains(QStringLiteral("Площадка \"line9\" на сервере не известна")))
        << told.toStdString();
    EXPECT_EQ(shownEvents(fromServer), before);
}

// Waits until `done` holds, letting the window work meanwhile.
bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer waited;
    waited.start();
    // The condition is tested before the first wait, so one that already holds costs no time.
    while (!done() && waited.elapsed() < ms)
        QTest::qWait(20);
    // Asked once more, so a condition met just at the time-out still counts. `done` is therefore
    // called repeatedly and must bear that.
    return done();
}

TEST_F(ElsHistorianTest, TheArchiveDialogListsTheSitesAndKeepsNoPassword) {
    const std::string password = "Wd4-typed-pw";
    addReader(password);
    // A second site, so that the list has something to choose from.
    pg.query(db, "INSERT INTO talisk.sites (site, machine_id) VALUES ('boiler2', 'machine-b')");
    // The libpq defaults of this process: no password file.
    qputenv("PGPASSFILE", dir.filePath("none").toLocal8Bit());

    els::window::MainWindow::Options options;
    options.settingsPath = dir.filePath("Talisk.ini");
    options.tempDir = temp.path();
    els::window::MainWindow window(options);
    window.show();
    QDialog* dialog = nullptr;
    // A failed ASSERT in the lambda leaves only the lambda. This flag stays false then, and the
    // test body stops on it.
    bool looked = false;
    // The dialog blocks inside trigger(), so the steps that fill it in are queued first and run
    // from the dialog's event loop.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(waitUntil([&] {
            dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            return dialog != nullptr;
        }));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Открыть из архива"));
        // The fields are found by object name; renaming one in the dialog makes the lookup return
        // null, which the ASSERT below catches.
        auto* connection = dialog->findChild<QLineEdit*>("ConnectionText");
        auto* typed = dialog->findChild<QLineEdit*>("PasswordText");
        auto* site = dialog->findChild<QComboBox*>("SiteCombo");
        auto* from = dialog->findChild<QDateEdit*>("FromDate");
        auto* to = dialog->findChild<QDateEdit*>("ToDate");
        auto* open = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        ASSERT_TRUE(connection && typed && site && from && to && open);
        EXPECT_EQ(typed->echoMode(), QLineEdit::Password);
        // A password written into the string is taken too, and kept nowhere either.
        connection->setText(QString::fromStdString(pg.conninfo(db, "pw_user")) +
                            " password=not-this-one");
        typed->setText(QString::fromStdString(password));
        // With no site the dialog cannot be accepted, whatever the other fields hold.
        site->setEditText({});
        EXPECT_FALSE(open->isEnabled());
        dialog->findChild<QPushButton*>("ListSites")->click();
        // Two sites are known: line1 from the forwarding and boiler2 inserted above.
        ASSERT_TRUE(waitUntil([&] { return site->count() == 2; }))
            << dialog->findChild<QLabel*>("StatusText")->text().toStdString();
        EXPECT_EQ(site->itemText(0), QStringLiteral("boiler2"));
        // boiler2 comes first in the list, so index 1 is line1, which the window's project text
        // confirms below.
        site->setCurrentIndex(1);
        from->setDate(QDate(2027, 2, 3));
        // The last day is now before the first, 1 February against 3 February, and the button has
        // to stay disabled.
        to->setDate(QDate(2027, 2, 1));
        EXPECT_FALSE(open->isEnabled());
        to->setDate(QDate(2027, 2, 4));
        EXPECT_TRUE(open->isEnabled());
        EXPECT_TRUE(open->isDefault());
        const QString shot = QDir(qEnvironmentVariable("ELS_SCREENSHOTS", QDir::tempPath()))
                                 .filePath("archive_dialog.png");
        dialog->grab().save(shot);
        // Set before the click, as the last step that depends on the checks above.
        looked = true;
        open->click();
    });
    window.archiveAction()->trigger();
    ASSERT_TRUE(looked);
    ASSERT_TRUE(waitForLoad(window));
    EXPECT_EQ(window.dateText(), QStringLiteral("03.02.2027 - 04.02.2027"));
    EXPECT_EQ(window.projectText(), QStringLiteral("line1"));
    ASSERT_NE(window.eventSet(), nullptr);
    // The last day comes from the file of the older layout, so its rows were fetched too.
    EXPECT_EQ(window.eventSet()->lastDate(), QDate(2027, 2, 4));
    window.grab().save(QDir(qEnvironmentVariable("ELS_SCREENSHOTS", QDir::tempPath()))
                           .filePath("archive_window.png"));

    QFile settings(options.settingsPath);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray kept = settings.readAll();
    // Finding the user and the site first shows that the settings were really written, so the
    // absences below mean something.
    EXPECT_TRUE(kept.contains("pw_user")) << kept.toStdString();
    EXPECT_TRUE(kept.contains("line1")) << kept.toStdString();
    // Even the keyword must be gone from the saved connection string, not just its value.
    EXPECT_FALSE(kept.contains("password")) << kept.toStdString();
    EXPECT_FALSE(kept.contains(QByteArray::fromStdString(password)));
    EXPECT_FALSE(kept.contains("not-this-one"));
    // The variable belongs to the whole test process, so it is taken out again for later tests.
    qunsetenv("PGPASSFILE");
}

TEST_F(ElsHistorianTest, ACancelledFetchLeavesNoMergeFile) {
    els::HistorianRequest request;
    request.conninfo = conninfo();
    request.site = QStringLiteral("line1");
    request.from = QDate(2027, 1, 28);
    request.to = QDate(2027, 2, 4);
    els::FetchCancel cancel;
    int calls = 0;
    // Called directly, without a window, so the result and the temporary folder can be checked as
    // soon as it returns.
    const els::HistorianFetch fetched = els::fetchHistorian(
        request, temp.path(),
        [&](int) {
            ++calls;
            cancel.cancel(); // as the button does, from the first row on
        },
        &cancel);
    // The failure is optional, so it has to be present before its kind is read.
    ASSERT_TRUE(fetched.failure.has_value());
    EXPECT_EQ(fetched.failure->kind, els::HistorianFailure::Kind::Cancelled);
    EXPECT_EQ(fetched.file, nullptr);
    // At least one call proves that the cancel came while rows were being read; more may follow
    // before it takes effect.
    EXPECT_GE(calls, 1);
    EXPECT_TRUE(QDir(temp.path()).entryList({"ELS*"}, QDir::Files).isEmpty());

    // Not cancelled, the same request gives the rows of the eight days.
    const els::HistorianFetch whole = els::fetchHistorian(request, temp.path());
    ASSERT_FALSE(whole.failure.has_value()) << whole.failure->message.toStdString();
    // This test's server has line1 as its only site, and the range covers all the days written, 28
    // January to 4 February, so the fetch must return every row of the table.
    EXPECT_EQ(whole.rows, std::stoll(pg.value(db, "SELECT count(*) FROM talisk.events")));
}

} // namespace
} // namespace forward::test
