#include "forward_test_support.h"

#include <dbengine/database.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>

namespace forward::test {

QProcessEnvironment forwardEnvironment(const QString& machineIdFile) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALISK_MACHINE_ID_FILE"), machineIdFile);
    // The tests' connections say everything; nothing of the user's own settings leaks in.
    for (const char* name : {"PGSERVICE", "PGHOST", "PGPORT", "PGDATABASE", "PGUSER", "PGPASSWORD"})
        env.remove(QString::fromLatin1(name));
    return env;
}

ForwardRun runForward(const QStringList& args, const QProcessEnvironment& env, int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(FORWARD_BINARY), args);
    ForwardRun run;
    if (!process.waitForStarted(10000) || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        run.err = QStringLiteral("talisk-forward did not finish: ") +
                  QString::fromUtf8(process.readAllStandardError());
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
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

QString writeMachineId(const QString& folder, const std::string& id) {
    const QString path =
        QDir(folder).filePath(QStringLiteral("machine-id-") + QString::fromStdString(id));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::fromStdString(id + "\n"));
    return path;
}

} // namespace forward::test
