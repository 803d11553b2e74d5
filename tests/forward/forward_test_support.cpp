#include "forward_test_support.h"

#include <dbengine/database.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <fstream>

#include <sys/stat.h>

namespace forward::test {

QProcessEnvironment forwardEnvironment(const QString& machineIdFile) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALISK_MACHINE_ID_FILE"), machineIdFile);
    // The tests' connections say everything; nothing of the user's own settings leaks in.
    for (const char* name : {"PGSERVICE", "PGHOST", "PGPORT", "PGDATABASE", "PGUSER", "PGPASSWORD"})
        env.remove(QString::fromLatin1(name));
    return env;
}

ProgramRun runProgram(const QString& program, const QStringList& args,
                      const QProcessEnvironment& env, int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    ProgramRun run;
    if (!process.waitForStarted(10000) || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        run.err = QFileInfo(program).fileName() + QStringLiteral(" did not finish: ") +
                  QString::fromUtf8(process.readAllStandardError());
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

ProgramRun runForward(const QStringList& args, const QProcessEnvironment& env, int timeoutMs) {
    return runProgram(QStringLiteral(FORWARD_BINARY), args, env, timeoutMs);
}

QByteArray readErrorsUntil(QProcess& process, const QByteArray& text) {
    QByteArray err;
    QElapsedTimer waited;
    waited.start();
    while (!err.contains(text) && waited.elapsed() < 15000) {
        process.waitForReadyRead(100);
        err += process.readAllStandardError();
    }
    return err;
}

namespace {

// A float as the shortest text that reads back as the same float.
std::string floatText(float value) {
    char text[32];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return text;
}

} // namespace

std::vector<RowText> fileRows(const QString& path) {
    std::vector<RowText> rows;
    auto db = dbengine::Database::openForReading(path);
    if (!db)
        return rows;
    auto def = db->tableDef(u"Protocol");
    const QString valueField =
        def && def->hasField(u"Value") ? QStringLiteral("Value") : QStringLiteral("EventValue");
    auto cursor = db->openCursorAfterKey(u"Protocol", 0, 1LL << 40);
    if (!cursor)
        return rows;
    const QStringList fields = {"EventDate", "EventTime", "Event",       "Frame",
                                "Device",    "Reference", "Description", valueField};
    while (*cursor->next()) {
        RowText row{std::to_string(cursor->rowKey())};
        for (const QString& field : fields) {
            const int column = cursor->indexOf(field);
            if (column < 0 || cursor->isNull(column))
                row.emplace_back();
            else if (field == valueField)
                row.push_back(floatText(static_cast<float>(cursor->real(column))));
            else
                row.push_back(cursor->bytes(column).toByteArray().toStdString());
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<RowText> serverRows(const talisk::test::PostgresServer& pg, const std::string& db,
                                const std::string& site, const std::string& day) {
    // The site and day come from the test itself; quoted all the same.
    std::string quotedSite = "'";
    for (char c : site)
        quotedSite += c == '\'' ? std::string("''") : std::string(1, c);
    quotedSite += "'";
    auto rows =
        pg.query(db, "SELECT seq, coalesce(event_date::text, ''), "
                     "coalesce(to_char(event_time, 'HH24:MI:SS'), ''), coalesce(event, ''), "
                     "coalesce(frame::text, ''), coalesce(device::text, ''), "
                     "coalesce(reference::text, ''), coalesce(description, ''), "
                     "coalesce(value::text, 'null') FROM talisk.events WHERE site = " +
                         quotedSite + " AND day = '" + day + "' ORDER BY seq");
    for (auto& row : rows) {
        if (row[8] == "null")
            row[8].clear();
        else
            row[8] = floatText(std::strtof(row[8].c_str(), nullptr));
    }
    return rows;
}

void ServerTest::setPasswordRole(const std::string& password) const {
    pg.query("postgres",
             "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'pw_user') "
             "THEN CREATE ROLE pw_user LOGIN; END IF; END $$; "
             "SET password_encryption = 'scram-sha-256'; ALTER ROLE pw_user PASSWORD '" +
                 password + "'");
}

QString ServerTest::writePasswordFile(const std::string& password) const {
    const QString path = dir.filePath(QStringLiteral("pgpass"));
    std::ofstream out(path.toStdString(), std::ios::trunc);
    out << pg.socketDir() << ":" << pg.port() << ":" << db << ":pw_user:" << password << "\n";
    out.close();
    ::chmod(QFile::encodeName(path).constData(), 0600);
    return path;
}

std::string ServerTest::newerSchemaDatabase() const {
    const std::string newer = pg.createDatabase();
    EXPECT_EQ(
        runForward({"--init-db", "--db", QString::fromStdString(pg.conninfo(newer))}, env).exitCode,
        0);
    pg.query(newer, "UPDATE talisk.meta SET value = '2' WHERE key = 'schema_version'");
    return newer;
}

QString writeMachineId(const QString& folder, const std::string& id) {
    const QString path =
        QDir(folder).filePath(QStringLiteral("machine-id-") + QString::fromStdString(id));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::fromStdString(id + "\n"));
    return path;
}

} // namespace forward::test
