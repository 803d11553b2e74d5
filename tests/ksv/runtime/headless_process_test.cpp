// `ksv --headless` as its own process against the simulator: stopped by a signal, killed
// outright in the middle of a run, a failed reading on the console, and a project with very
// many references.
#include "run_fixture.h"

#include <demo_plant.h>
#include <project/device_catalogue.h>
#include <project/project_file.h>
#include <simulator_process.h>

#include <QElapsedTimer>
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
        QFile file(dir.filePath("plant.conf"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        config = QString::fromUtf8(file.readAll());
    }

    ~HeadlessProcessTest() override {
        if (ksv.state() != QProcess::NotRunning) {
            ksv.kill();
            ksv.waitForFinished(10000);
        }
    }

    void StartKsv(const QStringList& extra = {}) {
        if (!sim) {
            sim = std::make_unique<talisk::test::SimulatorProcess>(config.toStdString());
        }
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
    QString config; // the simulator's, started with the first run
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

// The console prints what the device's value text holds: a failed NK-1 read is "----" for
// every input, as stored, not the zeros of the lamps that stay dark.
TEST_F(HeadlessProcessTest, AFailedReadingShowsItsMarkersOnTheConsole) {
    const QString inputs = QStringLiteral("r.Cn int2 value=2053");
    ASSERT_TRUE(config.contains(inputs));
    config.replace(inputs, inputs + QStringLiteral(" fault=device-error"));
    StartKsv({"--run-for", "2"});
    ASSERT_TRUE(ksv.waitForFinished(30000));
    const QString text = QString::fromUtf8(output + ksv.readAllStandardOutput());
    const QString label = QStringLiteral("Прибор %1 NK-1 ").arg(ksv::demo::device::kNk1);
    const qsizetype at = text.indexOf(label);
    ASSERT_GE(at, 0) << text.toStdString();
    const QString line = text.mid(at, text.indexOf('\n', at) - at);
    QStringList unread;
    for (int i = 0; i < 12; ++i) {
        unread << QStringLiteral("----");
    }
    EXPECT_TRUE(line.endsWith(": " + unread.join(" | "))) << line.toStdString();
}

class NoPorts final : public PortProbe {
public:
    bool canOpen(int) override { return false; }
};

// A project with very many references: the value rows of one device's poll are saved
// together, and SIGTERM ends the run at once, also in the middle of logging them.
TEST_F(HeadlessProcessTest, SigtermEndsARunWithVeryManyReferencesAtOnce) {
    {
        const DeviceCatalogue catalogue;
        const FixedTextMeasurer measurer(7, 13);
        const InterfaceTypeTable interfaces(measurer);
        NoPorts noPorts;
        ProjectModel model;
        ProjectFile file(catalogue, interfaces, noPorts, measurer);
        const QString project = dir.filePath("plant.ksv");
        ASSERT_TRUE(file.ReadFile(model, project).isEmpty());
        ReferenceRecord logged = model.References[1];
        logged.Interval = 1;
        while (model.References.count() < 20000) {
            model.References.append(logged);
        }
        ASSERT_TRUE(file.SaveFile(model, project).ok);
    }
    StartKsv();
    const QString path = WaitForProtocolPath();
    ASSERT_FALSE(path.isEmpty()) << output.toStdString();
    ASSERT_TRUE(
        WaitForRows(path, [](const auto& rows) { return CountEvents(rows, kValueSaved) > 0; }));

    QElapsedTimer stopping;
    stopping.start();
    ::kill(static_cast<pid_t>(ksv.processId()), SIGTERM);
    ASSERT_TRUE(ksv.waitForFinished(10000)) << "SIGTERM ignored";
    RecordProperty("sigterm_to_exit_ms", static_cast<int>(stopping.elapsed()));
    EXPECT_EQ(ksv.exitCode(), 0);
    const std::vector<Row> rows = ReadRows(path);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().event, QStringLiteral("Завершение процесса"));
    // Every reference number fits its field: no value row without one.
    for (const Row& row : rows) {
        if (row.event == kValueSaved) {
            ASSERT_FALSE(row.reference.isNull());
        }
    }
}

} // namespace
} // namespace ksv::runtime
