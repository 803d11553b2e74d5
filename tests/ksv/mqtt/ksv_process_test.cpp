// `ksv --headless --mqtt` as its own process: the simulated demo plant published to a broker
// on a private loopback port, its values as the protocol logged them, a broker that goes away
// and comes back, the last will when ksv is killed, and the faults of its command line.
#include <demo_plant.h>
#include <mosquitto_broker.h>
#include <runtime/protocol_writer.h>
#include <simulator_process.h>

#include <dbengine/database.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

namespace ksv::mqtt {
namespace {

using talisk::test::MosquittoBroker;
using talisk::test::MqttSubscriber;
using namespace std::chrono_literals;

// The last logged value of each reference in a protocol file.
std::map<int, double> LoggedValues(const QString& path) {
    namespace schema = runtime::protocol_schema;
    std::map<int, double> values;
    auto db = dbengine::Database::open(path);
    if (!db) {
        return values;
    }
    auto rs = db->openRecordset(schema::kProtocolTable);
    for (; rs && !rs->eof(); (void)rs->moveNext()) {
        const QVariant ref = rs->value(schema::kReference).valueOr(QVariant());
        if (rs->value(schema::kEvent).valueOr(QVariant()).toString() ==
                QStringLiteral("Сохранение значения") &&
            !ref.isNull()) {
            values[ref.toInt()] = rs->value(schema::kEventValue).valueOr(QVariant()).toDouble();
        }
    }
    return values;
}

class KsvMqttTest : public ::testing::Test {
protected:
    KsvMqttTest() {
        demo::DemoPlantOptions options;
        options.steadyValues = true;
        const QString error = demo::WriteDemoPlant(dir_.path(), options);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        QFile file(dir_.filePath("plant.conf"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        config_ = file.readAll().toStdString();
    }
    ~KsvMqttTest() override {
        if (ksv_.state() != QProcess::NotRunning) {
            ksv_.kill();
            ksv_.waitForFinished(10000);
        }
    }

    void Start(const QStringList& args, const QProcessEnvironment& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!sim_) {
            sim_ = std::make_unique<talisk::test::SimulatorProcess>(config_);
        }
        env.insert(QStringLiteral("TALISK_PORTS"), QString::fromStdString(sim_->portMapPath()));
        env.insert(extra);
        ksv_.setProcessEnvironment(env);
        ksv_.start(QStringLiteral(KSV_BINARY),
                   QStringList{QStringLiteral("--headless")} + args +
                       QStringList{dir_.filePath(QStringLiteral("plant.ksv"))});
        ASSERT_TRUE(ksv_.waitForStarted(10000));
    }

    QString Url(const MosquittoBroker& broker) const {
        return QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port());
    }

    QString ProtocolPath() {
        const QByteArray marker = QStringLiteral("Протокол: ").toUtf8();
        for (int i = 0; i < 300 && ksv_.state() == QProcess::Running; ++i) {
            ksv_.waitForReadyRead(50);
            output_ += ksv_.readAllStandardOutput();
            const qsizetype at = output_.indexOf(marker);
            if (at >= 0 && output_.indexOf('\n', at) > 0) {
                const qsizetype start = at + marker.size();
                return QString::fromUtf8(output_.mid(start, output_.indexOf('\n', at) - start));
            }
        }
        return {};
    }

    QTemporaryDir dir_;
    std::string config_;
    std::unique_ptr<talisk::test::SimulatorProcess> sim_;
    QProcess ksv_;
    QByteArray output_;
};

const std::string kPrefix = "talisk/plant/";

TEST_F(KsvMqttTest, PublishesTheLoggedValuesComesBackAfterTheBrokerAndLeavesItsWill) {
    MosquittoBroker broker;
    MqttSubscriber sub(broker);
    Start({QStringLiteral("--mqtt"), Url(broker)});
    const QString protocol = ProtocolPath();
    ASSERT_FALSE(protocol.isEmpty()) << output_.toStdString();
    // The boiler's and the return water's values, and the valve's.
    const std::vector<int> refs{1, 2, 3};
    auto published = [&] {
        for (const int r : refs) {
            if (sub.last(kPrefix + "ref/" + std::to_string(r) + "/value").empty()) {
                return false;
            }
        }
        return sub.last(kPrefix + "status") == "running";
    };
    ASSERT_TRUE(sub.waitFor(published)) << output_.toStdString() << broker.log();
    const std::map<int, double> logged = LoggedValues(protocol);
    for (const int r : refs) {
        const std::string topic = kPrefix + "ref/" + std::to_string(r);
        ASSERT_EQ(logged.count(r), 1u) << r;
        EXPECT_NEAR(std::stod(sub.last(topic + "/value")), logged.at(r), 0.051) << topic;
        const QJsonObject json =
            QJsonDocument::fromJson(QByteArray::fromStdString(sub.last(topic))).object();
        EXPECT_EQ(json.value("text").toString().toStdString(), sub.last(topic + "/value"));
        EXPECT_NE(sub.last(topic + "/state"), "stale") << topic;
    }
    EXPECT_EQ(sub.last(kPrefix + "ref/7/state"), "stale"); // the silent device
    EXPECT_EQ(sub.last(kPrefix + "ref/7/value"), "");

    // The broker goes away and comes back empty: the values are there again, the run went on.
    broker.stop();
    const std::size_t valuesBefore = LoggedValues(protocol).size();
    std::this_thread::sleep_for(1500ms);
    broker.start();
    MqttSubscriber again(broker);
    auto republished = [&] {
        return again.last(kPrefix + "ref/1/value") != "" &&
               again.last(kPrefix + "status") == "running";
    };
    ASSERT_TRUE(again.waitFor(republished, 20s)) << broker.log();
    EXPECT_GE(LoggedValues(protocol).size(), valuesBefore);
    // Said once each way: the link lost, and there again.
    const QString up = QStringLiteral("MQTT: связь с брокером %1 есть").arg(Url(broker));
    for (int i = 0; i < 100 && QString::fromUtf8(output_).count(up) < 2; ++i) {
        ksv_.waitForReadyRead(50);
        output_ += ksv_.readAllStandardOutput();
    }
    const QString said = QString::fromUtf8(output_);
    EXPECT_EQ(said.count(up), 2) << said.toStdString();
    EXPECT_EQ(said.count(QStringLiteral("потеряна")), 1) << said.toStdString();

    // Killed outright: the broker says "offline" for it.
    ksv_.kill();
    ASSERT_TRUE(ksv_.waitForFinished(10000));
    EXPECT_TRUE(again.waitFor([&] { return again.last(kPrefix + "status") == "offline"; }));
}

// The boiler read out of its range: the alarm list's row is raised on the alarm topic, beside
// the alarm message, and the reference's JSON says the alarm is active.
TEST_F(KsvMqttTest, AnAlarmRaisedInTheRunIsPublished) {
    const std::string steady = "rEAd ieee32 tm=1 value=20.5";
    const std::size_t at = config_.find(steady);
    ASSERT_NE(at, std::string::npos);
    config_.replace(at, steady.size(), "rEAd ieee32 tm=1 value=30.5");
    MosquittoBroker broker;
    MqttSubscriber sub(broker);
    Start({QStringLiteral("--mqtt"), Url(broker)});
    auto alarmEvents = [&] {
        std::vector<QJsonObject> events;
        for (const auto& m : sub.messages()) {
            const QJsonObject o =
                QJsonDocument::fromJson(QByteArray::fromStdString(m.payload)).object();
            if (m.topic == kPrefix + "alarm" && o.contains("event")) {
                EXPECT_FALSE(m.retained);
                events.push_back(o);
            }
        }
        return events;
    };
    auto boilerAlarm = [&] {
        return QJsonDocument::fromJson(QByteArray::fromStdString(sub.last(kPrefix + "ref/1")))
            .object()
            .value("alarm");
    };
    ASSERT_TRUE(sub.waitFor([&] { return !alarmEvents().empty() && boilerAlarm() == "active"; }))
        << broker.log();
    const QJsonObject raised = alarmEvents().front();
    EXPECT_EQ(raised.value("event").toString(), QStringLiteral("raised"));
    EXPECT_EQ(raised.value("index").toInt(), 1);
    EXPECT_EQ(raised.value("description").toString(), QStringLiteral("Температура котла"));
    EXPECT_EQ(raised.value("class").toString(), QStringLiteral("out_of_range"));
    EXPECT_EQ(raised.value("alarm").toString(), QStringLiteral("active"));
    EXPECT_EQ(raised.value("text").toString(), QStringLiteral("30.5"));
    EXPECT_TRUE(raised.value("acknowledgedBy").isNull());
    EXPECT_EQ(sub.last(kPrefix + "ref/1/state"), "out_of_range");
    // The message window's text goes out as before, on the same topic.
    const std::vector<talisk::test::ReceivedMessage> all = sub.messages();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const auto& m) {
        return m.topic == kPrefix + "alarm" && m.payload.find("\"colour\"") != std::string::npos;
    }));
}

TEST_F(KsvMqttTest, FaultsOfTheCommandLineAndTheServiceEnvironment) {
    const std::string loose = dir_.filePath(QStringLiteral("loose")).toStdString();
    QFile(QString::fromStdString(loose)).open(QIODevice::WriteOnly);
    ::chmod(loose.c_str(), 0644);
    struct Case {
        QStringList args;
        std::map<QString, QString> env;
        int exitCode;
        const char* said;
    } cases[] = {
        {{"--mqtt", "mqtt://user:pw@host"}, {}, 2, "имя и пароль в адресе не принимаются"},
        {{"--mqtt", "http://host"}, {}, 2, "неверный адрес брокера MQTT"},
        {{"--mqtt-prefix", "x"}, {}, 2, "параметры --mqtt"},
        {{"--mqtt", "mqtt://host", "--mqtt-ca", "/x"}, {}, 2, "mqtts://"},
        {{"--mqtt", "mqtt://host", "--mqtt-interval", "0"}, {}, 2, "--mqtt-interval"},
        {{"--mqtt", "mqtt://host", "--mqtt-credentials", QString::fromStdString(loose)},
         {},
         1,
         "chmod 600"},
        // The service's setting is wrong: said, and the plant is supervised all the same.
        {{"--run-for", "1"}, {{"TALISK_MQTT", "mqtt:/host"}}, 0, "MQTT из окружения не включён"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcessEnvironment env;
        for (const auto& [name, value] : c.env) {
            env.insert(name, value);
        }
        Start(c.args, env);
        ASSERT_TRUE(ksv_.waitForFinished(30000));
        EXPECT_EQ(ksv_.exitCode(), c.exitCode);
        const QString err = QString::fromUtf8(ksv_.readAllStandardError());
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.said))) << err.toStdString();
        EXPECT_FALSE(err.contains(QLatin1String(":pw@")));
    }
}

// Beside the window: the run it starts is published, and when the window is closed (SIGTERM
// closes it as an agreed close) the last word is "stopped", then "offline".
TEST_F(KsvMqttTest, TheWindowPublishesItsRunAndSaysOfflineWhenClosed) {
    MosquittoBroker broker;
    MqttSubscriber sub(broker);
    sim_ = std::make_unique<talisk::test::SimulatorProcess>(config_);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TALISK_PORTS"), QString::fromStdString(sim_->portMapPath()));
    env.insert(QStringLiteral("TMPDIR"), dir_.path());
    ksv_.setProcessEnvironment(env);
    ksv_.start(QStringLiteral(KSV_BINARY),
               {QStringLiteral("--mqtt"), Url(broker), QStringLiteral("/RUN"),
                dir_.filePath(QStringLiteral("plant.ksv"))});
    ASSERT_TRUE(ksv_.waitForStarted(10000));
    ASSERT_TRUE(sub.waitFor([&] {
        return sub.last(kPrefix + "status") == "running" &&
               !sub.last(kPrefix + "ref/1/value").empty();
    })) << ksv_.readAllStandardError().toStdString();
    ksv_.terminate();
    ASSERT_TRUE(ksv_.waitForFinished(30000));
    EXPECT_TRUE(sub.waitFor([&] { return sub.last(kPrefix + "status") == "offline"; }));
    std::vector<std::string> statuses;
    for (const auto& m : sub.messages()) {
        if (m.topic == kPrefix + "status") {
            statuses.push_back(m.payload);
        }
    }
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[statuses.size() - 2], "stopped");
}

// The window takes the same options, and the same faults end it before it opens.
TEST_F(KsvMqttTest, TheWindowRefusesTheSameFaults) {
    const QString project = dir_.filePath(QStringLiteral("plant.ksv"));
    const struct {
        QStringList args;
        const char* said;
    } cases[] = {
        {{"--mqtt", "http://host", "/RUN", project}, "неверный адрес брокера MQTT"},
        {{"/RUN", project, "--mqtt-interval", "x", "--mqtt", "mqtt://host"}, "--mqtt-interval"},
        {{"--mqtt", "mqtt://host"}, "--mqtt-prefix"}, // no project names the topics
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess window;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        window.setProcessEnvironment(env);
        window.start(QStringLiteral(KSV_BINARY), c.args);
        ASSERT_TRUE(window.waitForFinished(30000));
        EXPECT_EQ(window.exitCode(), 2);
        const QString err = QString::fromUtf8(window.readAllStandardError());
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.said))) << err.toStdString();
    }
}

} // namespace
} // namespace ksv::mqtt
