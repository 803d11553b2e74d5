#pragma once

// Shared by the forwarder's tests and the viewer's tests against the historian: running the
// programs, the rows of day files and of the server side by side, the password login.

#include <postgres_server.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace forward::test {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The environment a forwarder of the tests runs in: its machine id from `machineIdFile`.
QProcessEnvironment forwardEnvironment(const QString& machineIdFile);

// Runs `program` with `args` to its end.
ProgramRun runProgram(const QString& program, const QStringList& args,
                      const QProcessEnvironment& env, int timeoutMs = 60000);
// Runs talisk-forward with `args` to its end.
ProgramRun runForward(const QStringList& args, const QProcessEnvironment& env,
                      int timeoutMs = 60000);

// What a running `process` writes on stderr until it has written `text`, or 15 s have passed.
QByteArray readErrorsUntil(QProcess& process, const QByteArray& text);

// One logged row in a comparable form: seq, date, time, event, frame, device, reference,
// description, value (empty text for null).
using RowText = std::vector<std::string>;

// The rows of a day file's "Protocol", by row key.
std::vector<RowText> fileRows(const QString& path);
// The rows of the server for a site and day, by seq.
std::vector<RowText> serverRows(const talisk::test::PostgresServer& pg, const std::string& db,
                                const std::string& site, const std::string& day);

// Writes a machine id file in `folder` and returns its path.
QString writeMachineId(const QString& folder, const std::string& id);

// A test with a database of its own on the shared server, a folder whose "plant" holds the
// day files, and the environment of a forwarder on machine "machine-a".
class ServerTest : public ::testing::Test {
protected:
    ServerTest()
        : pg(talisk::test::PostgresServer::shared()), db(pg.createDatabase()),
          env(forwardEnvironment(writeMachineId(dir.path(), "machine-a"))) {}

    QString folder() const { return dir.filePath(QStringLiteral("plant")); }
    QString conninfo() const { return QString::fromStdString(pg.conninfo(db)); }

    // The role pw_user, which logs in with `password` only.
    void setPasswordRole(const std::string& password) const;
    // A password file (mode 0600) in the test's folder giving `password` to pw_user for this
    // database; its path.
    QString writePasswordFile(const std::string& password) const;
    // A new database whose historian schema says it is of a newer version than the programs
    // know.
    std::string newerSchemaDatabase() const;

    QTemporaryDir dir;
    talisk::test::PostgresServer& pg;
    std::string db;
    QProcessEnvironment env;
};

} // namespace forward::test
