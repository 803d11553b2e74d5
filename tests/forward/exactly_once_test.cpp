// Exactly once, end to end: the demo plant runs in a headless process manager against the
// simulator while talisk-forward follows its protocol folder; the server is stopped in
// immediate mode and started again several times, and the forwarder is killed with -9 at
// random moments and started again. At the end every day file and the server's rows of its
// day are equal, row for row and field for field: none lost, none twice.

#include "forward_test_support.h"

#include <demo_plant.h>
#include <simulator_process.h>

#include <dbengine/database.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <random>

namespace forward::test {
namespace {

using talisk::test::PostgresServer;

TEST(ExactlyOnce, ServerCrashesAndKilledForwardersLoseNoRowAndSendNoneTwice) {
    QTemporaryDir dir;
    ksv::demo::DemoPlantOptions plant;
    plant.steadyValues = false;
    ASSERT_EQ(ksv::demo::WriteDemoPlant(dir.path(), plant), QString());
    {
        // Every reference logged each second, for rows enough in a short run.
        auto project = dbengine::Database::open(dir.filePath("plant.ksv"));
        ASSERT_TRUE(project.ok());
        ASSERT_TRUE(project->execute(u"UPDATE \"References\" SET \"Interval\" = 1").ok());
    }
    QFile config(dir.filePath("plant.conf"));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    talisk::test::SimulatorProcess sim(config.readAll().toStdString());

    PostgresServer& pg = PostgresServer::shared();
    const std::string db = pg.createDatabase();
    const QString folder = dir.filePath("plant");
    const QProcessEnvironment env = forwardEnvironment(writeMachineId(dir.path(), "machine-a"));
    const QStringList follow{"--site", "line1", "--db", QString::fromStdString(pg.conninfo(db)),
                             folder};

    QProcess ksv;
    QProcessEnvironment ksvEnv = QProcessEnvironment::systemEnvironment();
    ksvEnv.insert("TALISK_PORTS", QString::fromStdString(sim.portMapPath()));
    ksv.setProcessEnvironment(ksvEnv);
    ksv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ksv.start(QStringLiteral(KSV_BINARY), {"--headless", dir.filePath("plant.ksv")});
    ASSERT_TRUE(ksv.waitForStarted(10000));

    QProcess forwarder;
    forwarder.setProcessEnvironment(env);
    const auto startForwarder = [&] {
        forwarder.start(QStringLiteral(FORWARD_BINARY), follow);
        ASSERT_TRUE(forwarder.waitForStarted(10000));
    };
    startForwarder();

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::uniform_int_distribution<int> killAfter(150, 700);
    int kills = 0;
    int crashes = 0;
    QElapsedTimer run;
    run.start();
    qint64 nextCrash = 1500;
    while (run.elapsed() < 7000) {
        QThread::msleep(static_cast<unsigned long>(killAfter(random)));
        ksv.readAllStandardOutput();
        if (run.elapsed() >= nextCrash && crashes < 3) {
            pg.stopImmediate();
            QThread::msleep(static_cast<unsigned long>(killAfter(random)));
            pg.start();
            ++crashes;
            nextCrash += 1800;
            continue;
        }
        ::kill(static_cast<pid_t>(forwarder.processId()), SIGKILL);
        ASSERT_TRUE(forwarder.waitForFinished(10000));
        ++kills;
        startForwarder();
    }
    // The last forwarder is still following; it is stopped as systemd stops it.
    QThread::msleep(300);
    forwarder.terminate();
    ASSERT_TRUE(forwarder.waitForFinished(10000));
    EXPECT_EQ(forwarder.exitCode(), 0);
    ::kill(static_cast<pid_t>(ksv.processId()), SIGTERM);
    ASSERT_TRUE(ksv.waitForFinished(30000));
    EXPECT_EQ(crashes, 3);
    EXPECT_GE(kills, 5);

    const QDir protocols(folder);
    const QStringList names = protocols.entryList({"*.ksl"}, QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    // What the killed forwarders had sent already is on the server before the last pass.
    const long long before = std::stoll(pg.value(db, "SELECT count(*) FROM talisk.events"));
    EXPECT_GT(before, 0);
    const ProgramRun last = runForward(QStringList{"--once"} + follow, env);
    ASSERT_EQ(last.exitCode, 0) << last.err.toStdString();
    std::size_t total = 0;
    for (const QString& name : names) {
        const QDate day(name.mid(4, 4).toInt(), name.mid(0, 2).toInt(), name.mid(2, 2).toInt());
        const auto expected = fileRows(protocols.filePath(name));
        total += expected.size();
        const std::string dayText = day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(serverRows(pg, db, "line1", dayText), expected) << name.toStdString();
        auto file = dbengine::Database::openForReading(protocols.filePath(name));
        ASSERT_TRUE(file.ok());
        EXPECT_EQ(pg.value(db, "SELECT count(*) FROM talisk.reference_names WHERE site = 'line1' "
                               "AND day = '" +
                                   dayText + "'"),
                  std::to_string(file->rowCount(u"References").valueOr(-1)));
    }
    EXPECT_GT(total, 20U);
    EXPECT_EQ(pg.value(db, "SELECT count(*) FROM talisk.events"), std::to_string(total));
}

} // namespace
} // namespace forward::test
