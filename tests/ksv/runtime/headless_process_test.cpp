// `ksv --headless` as its own process against the simulator: stopped by a signal, and killed
// outright in the middle of a run.
#include "run_fixture.h"

#include <demo_plant.h>
#include <simulator_process.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace ksv::runtime {
namespace {

using namespace testing;

struct Row {
    QString date;
    QString time;
    QString event;
    QVariant reference;
    QVariant value;
    bool operator==(const Row&) const = default;
};

std::vector<Row> ReadRows(const QString& path, QString* error = nullptr) {
    std::vector<Row> rows;
    auto db = dbengine::Database::open(path);
    if (!db) {
        if (error != nullptr) {
            *error = db.error().message;
        }
        return rows;
    }
    auto rs = db->openRecordset(protocol_schema::kProtocolTable);
    if (!rs) {
        if (error != nullptr) {
            *error = rs.error().message;
        }
        return rows;
    }
    for (; !rs->eof(); (void)rs->moveNext()) {
        auto get = [&](const QString& field) { return rs->value(field).valueOr(QVariant()); };
        rows.push_back({get(protocol_schema::kEventDate).toString(),
                        get(protocol_schema::kEventTime).toString(),
                        get(protocol_schema::kEvent).toString(), get(protocol_schema::kReference),
                        get(protocol_schema::kEventValue)});
    }
    return rows;
}

int CountEvents(const std::vector<Row>& rows, const QString& event) {
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [&](const Row& r) { return r.event == event; }));
}

// The demo plant on disk, its simulator, and `ksv --headless` runs of it.
class HeadlessProcessTest : public ::testing::Test {
protected:
    HeadlessProcessTest() {
        ksv::demo::DemoPlantOptions options;
        options.steadyValues = true;
        const QString error = ksv::demo::WriteDemoPlant(dir.path(), options);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        QFile config(dir.filePath("plant.conf"));
        EXPECT_TRUE(config.open(QIODevice::ReadOnly));
        sim = std::make_unique<talisk::test::SimulatorProcess>(config.readAll().toStdString());
    }

    ~HeadlessProcessTest() override {
        if (ksv.state() != QProcess::NotRunning) {
            ksv.kill();
            ksv.waitForFinished(10000);
        }
    }

    void StartKsv(const QStringList& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TALISK_PORTS", QString::fromStdString(sim->portMapPath()));
        ksv.setProcessEnvironment(env);
        ksv.start(QStringLiteral(KSV_BINARY),
                  QStringList{"--headless"} + extra + QStringList{dir.filePath("plant.ksv")});
        ASSERT_TRUE(ksv.waitForStarted(10000));
    }

    // The protocol path the run prints when it has started.
    QString WaitForProtocolPath() {
        const QByteArray marker = QStringLiteral("Протокол: ").toUtf8();
        QString path;
        RunUntil([&] {
            ksv.waitForReadyRead(50);
            output += ksv.readAllStandardOutput();
            const qsizetype at = output.indexOf(marker);
            if (at < 0 || output.indexOf('\n', at) < 0) {
                return ksv.state() == QProcess::NotRunning;
            }
            const qsizetype start = at + marker.size();
            path = QString::fromUtf8(output.mid(start, output.indexOf('\n', at) - start));
            return true;
        });
        return path;
    }

    bool WaitForRows(const QString& path, const std::function<bool(const std::vector<Row>&)>& ok) {
        return RunUntil([&] {
                   ksv.waitForFinished(100);
                   output += ksv.readAllStandardOutput();
                   return ok(ReadRows(path)) || ksv.state() == QProcess::NotRunning;
               }) &&
               ok(ReadRows(path));
    }

    QTemporaryDir dir;
    std::unique_ptr<talisk::test::SimulatorProcess> sim;
    QProcess ksv;
    QByteArray output;
};

const QString kValueSaved = QStringLiteral("Сохранение значения");

TEST_F(HeadlessProcessTest, SignalsPauseResumeAndStopTheRun) {
    StartKsv();
    const QString path = WaitForProtocolPath();
    ASSERT_FALSE(path.isEmpty()) << output.toStdString();
    ASSERT_TRUE(
        WaitForRows(path, [](const auto& rows) { return CountEvents(rows, kValueSaved) >= 2; }));

    ::kill(static_cast<pid_t>(ksv.processId()), SIGUSR1);
    ASSERT_TRUE(WaitForRows(path, [](const auto& rows) {
        return CountEvents(rows, QStringLiteral("Приостановка процесса")) == 1;
    }));
    ::kill(static_cast<pid_t>(ksv.processId()), SIGUSR2);
    ASSERT_TRUE(WaitForRows(path, [](const auto& rows) {
        return CountEvents(rows, QStringLiteral("Запуск процесса")) == 2;
    }));
    ::kill(static_cast<pid_t>(ksv.processId()), SIGTERM);
    ASSERT_TRUE(ksv.waitForFinished(30000));
    output += ksv.readAllStandardOutput();
    EXPECT_EQ(ksv.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ksv.exitCode(), 0);

    const std::vector<Row> rows = ReadRows(path);
    ASSERT_GE(rows.size(), 6U);
    EXPECT_EQ(rows.front().event, QStringLiteral("Создание файла протокола"));
    EXPECT_EQ(rows.back().event, QStringLiteral("Завершение процесса"));
    EXPECT_EQ(CountEvents(rows, QStringLiteral("Завершение процесса")), 1);
    const QString text = QString::fromUtf8(output);
    EXPECT_TRUE(text.contains(QStringLiteral("Состояние: Процесс приостановлен")));
    EXPECT_TRUE(text.contains(QStringLiteral("Состояние: Процесс остановлен")));
    EXPECT_TRUE(text.contains(QStringLiteral("ПРИБОР НЕ НАЙДЕН"))); // the silent device
}

TEST_F(HeadlessProcessTest, KillInTheMiddleOfARunLosesNoCommittedEvent) {
    StartKsv();
    const QString path = WaitForProtocolPath();
    ASSERT_FALSE(path.isEmpty()) << output.toStdString();
    ASSERT_TRUE(
        WaitForRows(path, [](const auto& rows) { return CountEvents(rows, kValueSaved) >= 4; }));
    const std::vector<Row> before = ReadRows(path);
    ksv.kill(); // SIGKILL to this child: no ending work at all
    ASSERT_TRUE(ksv.waitForFinished(10000));

    QString error;
    const std::vector<Row> after = ReadRows(path, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_GE(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i], before[i]) << "row " << i;
    }
    EXPECT_EQ(CountEvents(after, QStringLiteral("Завершение процесса")), 0);

    // The next run of the day goes on in the same file.
    StartKsv({"--run-for", "1"});
    ASSERT_TRUE(ksv.waitForFinished(30000));
    EXPECT_EQ(ksv.exitCode(), 0) << ksv.readAllStandardError().toStdString();
    const std::vector<Row> again = ReadRows(path);
    ASSERT_GT(again.size(), after.size());
    EXPECT_EQ(again[after.size()].event, QStringLiteral("Запуск процесса"));
    EXPECT_EQ(again.back().event, QStringLiteral("Завершение процесса"));
}

} // namespace
} // namespace ksv::runtime
