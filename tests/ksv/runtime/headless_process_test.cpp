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
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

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

    // Runs the demo plant against the simulator, or against `portMap` when given. `env` adds
    // to the environment.
    void StartKsv(const QStringList& extra = {}, const QString& portMap = {},
                  const QProcessEnvironment& env = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (portMap.isEmpty()) {
            if (!sim) {
                sim = std::make_unique<talisk::test::SimulatorProcess>(config.toStdString());
            }
            environment.insert("TALISK_PORTS", QString::fromStdString(sim->portMapPath()));
        } else {
            environment.insert("TALISK_PORTS", portMap);
        }
        environment.insert(env);
        ksv.setProcessEnvironment(environment);
        ksv.start(QStringLiteral(KSV_BINARY),
                  QStringList{"--headless"} + extra + QStringList{dir.filePath("plant.ksv")});
        ASSERT_TRUE(ksv.waitForStarted(10000));
    }

    // Waits `ms` milliseconds, keeping what ksv prints.
    void Wait(int ms) {
        QElapsedTimer waited;
        waited.start();
        RunUntil([&] {
            ksv.waitForReadyRead(20);
            output += ksv.readAllStandardOutput();
            return waited.elapsed() >= ms;
        });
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

// Run lengths beyond what one Qt timer can wait neither warn nor stop the run early.
TEST_F(HeadlessProcessTest, ALongRunForNeitherWarnsNorStopsEarly) {
    for (const char* seconds : {"2592000", "4294968", "3153600000"}) {
        SCOPED_TRACE(seconds);
        output.clear();
        StartKsv({"--run-for", seconds});
        ASSERT_FALSE(WaitForProtocolPath().isEmpty()) << output.toStdString();
        Wait(1500);
        EXPECT_EQ(ksv.state(), QProcess::Running) << "the run stopped early";
        ::kill(static_cast<pid_t>(ksv.processId()), SIGTERM);
        ASSERT_TRUE(ksv.waitForFinished(30000));
        EXPECT_EQ(ksv.exitCode(), 0);
        EXPECT_EQ(ksv.readAllStandardError(), QByteArray()) << "nothing to warn of";
    }
}

// Ports that do not open: the specified markers stay, the real cause is said once per port,
// and a run in which no device ever answered ends with its own status.
TEST_F(HeadlessProcessTest, NoDeviceAnsweringEndsWithStatus4AndSaysWhy) {
    QString map;
    for (int com = 1; com <= 8; ++com) {
        map += QStringLiteral("COM%1=%2\n")
                   .arg(com)
                   .arg(dir.filePath(QStringLiteral("ttyUSB%1").arg(com)));
    }
    QFile mapFile(dir.filePath("nowhere.conf"));
    ASSERT_TRUE(mapFile.open(QIODevice::WriteOnly));
    mapFile.write(map.toUtf8());
    mapFile.close();
    StartKsv({"--run-for", "2"}, mapFile.fileName());
    ASSERT_TRUE(ksv.waitForFinished(30000));
    const QString text = QString::fromUtf8(output + ksv.readAllStandardOutput());
    EXPECT_EQ(ksv.exitCode(), 4) << text.toStdString();
    for (int com = 1; com <= 4; ++com) { // the demo plant's ports
        const QString said = QStringLiteral("Порт не открыт: COM%1 (%2): нет такого устройства\n")
                                 .arg(com)
                                 .arg(dir.filePath(QStringLiteral("ttyUSB%1").arg(com)));
        EXPECT_EQ(text.count(said), 1) << said.toStdString() << text.toStdString();
    }
    EXPECT_TRUE(text.contains(QStringLiteral(": COM-ПОРТ ЗАНЯТ\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("ПРИБОР НЕ НАЙДЕН")));
}

// With stdout the journal's stream, every event is one line with its priority and without a
// time: the readings with their names and units, the alarm message joined into one line.
TEST_F(HeadlessProcessTest, JournalLinesWhenStdoutIsTheJournal) {
    const QString steadyBoiler = QStringLiteral("rEAd ieee32 tm=1 value=20.5");
    ASSERT_TRUE(config.contains(steadyBoiler));
    config.replace(steadyBoiler, QStringLiteral("rEAd ieee32 tm=1 value=30.5")); // out of range
    const QString journal = dir.filePath("journal.txt");
    {
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(journal).constData(), &status), 0);
    QProcessEnvironment env;
    env.insert("JOURNAL_STREAM", QStringLiteral("%1:%2")
                                     .arg(static_cast<qulonglong>(status.st_dev))
                                     .arg(static_cast<qulonglong>(status.st_ino)));
    ksv.setStandardOutputFile(journal, QIODevice::Append);
    StartKsv({"--run-for", "2"}, {}, env);
    ASSERT_TRUE(ksv.waitForFinished(30000));
    EXPECT_EQ(ksv.exitCode(), 0) << ksv.readAllStandardError().toStdString();

    QFile file(journal);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    const QRegularExpression line(QStringLiteral("^<[3-6]>[^<\\d]"));
    for (const QString& l : lines) {
        EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
    }
    EXPECT_TRUE(lines.contains(QStringLiteral("<5>Процесс запущен")));
    EXPECT_TRUE(lines.contains(QStringLiteral("<6>Состояние: Процесс остановлен")));
    const QString boiler = QStringLiteral("<6>Прибор %1 GL-70 COM1 адрес 16: Котел: 30.5 °C | "
                                          "Обратка: 61.5 °C")
                               .arg(ksv::demo::device::kBoilerGl70);
    EXPECT_TRUE(lines.contains(boiler)) << lines.join('\n').toStdString();
    // The message keeps the display text as it stands, its trailing blank included.
    const QStringList alarms = lines.filter(
        QStringLiteral(" | Котел № 1: температура воды | Котел: 30.5  °C | КОНТРОЛИРУЕМАЯ "
                       "ВЕЛИЧИНА ПРИ ЗАПУСКЕ"));
    ASSERT_EQ(alarms.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(alarms[0].startsWith(QStringLiteral("<4>Сообщение: "))) << alarms[0].toStdString();
    EXPECT_FALSE(alarms[0].contains(QStringLiteral("конец сообщения")));
    // The alarm list's state change: one line, an alarm's importance.
    EXPECT_EQ(
        lines.filter(QStringLiteral("Тревога \"Температура котла\"")),
        QStringList{QStringLiteral("<4>Тревога \"Температура котла\": значение 30.5 (от 14 до 26 "
                                   "(предупреждение от 12 до 28)), вне диапазона, не квитирована")})
        << lines.join('\n').toStdString();
}

} // namespace
} // namespace ksv::runtime
