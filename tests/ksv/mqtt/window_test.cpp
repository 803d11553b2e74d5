// The publisher beside the window: the window's run reaches it, and what the client says of
// its broker stays on the window's status bar.
#include <mosquitto_broker.h>
#include <mqtt/mqtt_client.h>
#include <mqtt/outbox.h>
#include <mqtt/publisher.h>
#include <window_fixture.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

namespace ksv::window::testing {
namespace {

// In the first half no client exists: the test takes the publisher's messages straight from the
// outbox. Only then does it start a client, against a port nobody listens on, to produce link news
// for the status bar.
TEST(MqttBesideTheWindow, TheRunIsPublishedAndTheBrokersLinkShownOnTheStatusBar) {
    mqtt::Outbox outbox(100);
    mqtt::Publisher publisher(outbox, {QStringLiteral("t/line1"), 60, false});
    WindowRig rig(QStringLiteral("/RUN %P"), {10, 80, 40}, false, {&publisher});
    MainWindow& w = *rig.window;
    rig.devices.set(kDevice, QStringLiteral("15.0 \r7.0 \r"));
    w.show();
    // Holds the last payload seen for each topic, because pop() takes a message out for good. A
    // topic that has not come yet reads as empty bytes through operator[], so the condition simply
    // stays false.
    std::map<QByteArray, QByteArray> got;
    ASSERT_TRUE(RunUntil([&] {
        while (const std::optional<mqtt::Message> m = outbox.pop()) {
            got[m->topic] = m->payload;
        }
        return got["t/line1/ref/1/value"] == "15.0" && got["t/line1/ref/1/state"] == "in_range";
    }));
    // Drained by the same loop, so the status must have been queued no later than the message that
    // ended the wait.
    EXPECT_EQ(got["t/line1/status"], "running");

    // A broker that is not there: said on the status bar, from the client's thread.
    talisk::test::MosquittoBroker broker;
    broker.stop();
    mqtt::ClientSettings settings;
    settings.broker = {QStringLiteral("127.0.0.1"), broker.port(), false};
    settings.clientId = "ksv-window-test";
    settings.statusTopic = "t/line1/status";
    // Lives on the test's thread, so the queued call runs ShowLinkStatus there and not on the
    // client's thread; widgets may be touched only from the GUI thread. The inner lambda copies
    // the text because it runs after the callback has returned.
    QObject context;
    mqtt::MqttClient client(settings, outbox, [&](const mqtt::LinkNews& news) {
        QMetaObject::invokeMethod(
            &context, [&w, text = news.text] { w.ShowLinkStatus(text); }, Qt::QueuedConnection);
    });
    QString error;
    // An unreachable broker does not make start() fail; it is reported later through the link
    // news.
    ASSERT_TRUE(client.start(&error));
    auto* line = w.findChild<QLabel*>(QStringLiteral("LinkText"));
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(RunUntil([&] { return line->isVisible(); }));
    EXPECT_TRUE(line->text().contains(QStringLiteral("недоступен"))) << line->text().toStdString();
    EXPECT_EQ(w.linkStatus(), line->text());
    client.stop(0);
}

// The operator acknowledges the window's alarm: a subscriber on a real broker sees who and
// when, and the row leaving the list once the value is back in range.
TEST(MqttBesideTheWindow, AlarmsAndTheirAcknowledgementReachTheBroker) {
    talisk::test::MosquittoBroker broker;
    talisk::test::MqttSubscriber sub(broker);
    mqtt::Outbox outbox(100);
    mqtt::Publisher publisher(outbox, {QStringLiteral("t/line1"), 60, false});
    mqtt::ClientSettings settings;
    settings.broker = {QStringLiteral("127.0.0.1"), broker.port(), false};
    settings.clientId = "ksv-window-alarms";
    settings.statusTopic = "t/line1/status";
    mqtt::MqttClient client(settings, outbox, [](const mqtt::LinkNews&) {});
    QString error;
    ASSERT_TRUE(client.start(&error)) << error.toStdString();
    WindowRig rig(QStringLiteral("/RUN %P"), {10, 80, 40}, false, {&publisher});
    MainWindow& w = *rig.window;
    rig.devices.set(kDevice, QStringLiteral("25.0 \r7.0 \r")); // above 10..20
    w.show();

    auto events = [&] {
        std::vector<QJsonObject> got;
        for (const auto& m : sub.messages()) {
            // Each message is parsed before its topic is looked at. A payload that is not JSON,
            // such as a plain status word, gives an empty object and drops out at the contains()
            // check.
            const QJsonObject o =
                QJsonDocument::fromJson(QByteArray::fromStdString(m.payload)).object();
            if (m.topic == "t/line1/alarm" && o.contains("event")) {
                got.push_back(o);
            }
        }
        return got;
    };
    // An explicit JSON null makes isNull() true, while a missing field gives an undefined value,
    // for which it is false. The last wait below therefore needs the publisher to write null.
    auto alarmOfReference = [&] {
        return QJsonDocument::fromJson(QByteArray::fromStdString(sub.last("t/line1/ref/1")))
            .object()
            .value("alarm");
    };
    // One wait on the subscriber lasts at most 20 ms, so control keeps returning to RunUntil and
    // the window's run is not held up meanwhile.
    auto waitFor = [&](const std::function<bool()>& done) {
        return RunUntil([&] { return sub.waitFor(done, std::chrono::milliseconds(20)); });
    };
    ASSERT_TRUE(waitFor([&] { return events().size() == 1 && alarmOfReference() == "active"; }))
        << broker.log();
    EXPECT_EQ(events()[0].value("event").toString(), QStringLiteral("raised"));

    // Leaves a second of slack for the lower bound of acknowledgedAt.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(w.runner().AcknowledgeAlarm(kReference));
    ASSERT_TRUE(
        waitFor([&] { return events().size() == 2 && alarmOfReference() == "acknowledged"; }));
    const QJsonObject ack = events()[1];
    EXPECT_EQ(ack.value("event").toString(), QStringLiteral("acknowledged"));
    EXPECT_EQ(ack.value("index").toInt(), kReference);
    EXPECT_EQ(ack.value("description").toString(), QStringLiteral("Температура"));
    EXPECT_EQ(ack.value("alarm").toString(), QStringLiteral("acknowledged"));
    EXPECT_EQ(ack.value("acknowledgedBy").toString(), w.runner().operatorLogin());
    const QDateTime at =
        QDateTime::fromString(ack.value("acknowledgedAt").toString(), Qt::ISODateWithMs);
    EXPECT_TRUE(at.isValid() && at >= before && at <= QDateTime::currentDateTime())
        << ack.value("acknowledgedAt").toString().toStdString();

    rig.devices.set(kDevice, QStringLiteral("15.0 \r7.0 \r"));
    ASSERT_TRUE(waitFor([&] { return events().size() == 3 && alarmOfReference().isNull(); }));
    EXPECT_EQ(events()[2].value("event").toString(), QStringLiteral("cleared"));
    client.stop(0);
}

} // namespace
} // namespace ksv::window::testing
