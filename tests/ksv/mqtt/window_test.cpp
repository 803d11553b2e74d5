// The publisher beside the window: the window's run reaches it, and what the client says of
// its broker stays on the window's status bar.
#include <mosquitto_broker.h>
#include <mqtt/mqtt_client.h>
#include <mqtt/outbox.h>
#include <mqtt/publisher.h>
#include <window_fixture.h>

#include <QApplication>
#include <QFont>
#include <QLabel>

namespace ksv::window::testing {
namespace {

TEST(MqttBesideTheWindow, TheRunIsPublishedAndTheBrokersLinkShownOnTheStatusBar) {
    mqtt::Outbox outbox(100);
    mqtt::Publisher publisher(outbox, {QStringLiteral("t/line1"), 60, false});
    WindowRig rig(QStringLiteral("/RUN %P"), {10, 80, 40}, false, {&publisher});
    MainWindow& w = *rig.window;
    rig.devices.set(kDevice, QStringLiteral("15.0 \r7.0 \r"));
    w.show();
    std::map<QByteArray, QByteArray> got;
    ASSERT_TRUE(RunUntil([&] {
        while (const std::optional<mqtt::Message> m = outbox.pop()) {
            got[m->topic] = m->payload;
        }
        return got["t/line1/ref/1/value"] == "15.0" && got["t/line1/ref/1/state"] == "in_range";
    }));
    EXPECT_EQ(got["t/line1/status"], "running");

    // A broker that is not there: said on the status bar, from the client's thread.
    talisk::test::MosquittoBroker broker;
    broker.stop();
    mqtt::ClientSettings settings;
    settings.broker = {QStringLiteral("127.0.0.1"), broker.port(), false};
    settings.clientId = "ksv-window-test";
    settings.statusTopic = "t/line1/status";
    QObject context;
    mqtt::MqttClient client(settings, outbox, [&](const mqtt::LinkNews& news) {
        QMetaObject::invokeMethod(
            &context, [&w, text = news.text] { w.ShowLinkStatus(text); }, Qt::QueuedConnection);
    });
    QString error;
    ASSERT_TRUE(client.start(&error));
    auto* line = w.findChild<QLabel*>(QStringLiteral("LinkText"));
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(RunUntil([&] { return line->isVisible(); }));
    EXPECT_TRUE(line->text().contains(QStringLiteral("недоступен"))) << line->text().toStdString();
    EXPECT_EQ(w.linkStatus(), line->text());
    client.stop(0);
}

} // namespace
} // namespace ksv::window::testing

// Widgets on the offscreen platform.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
