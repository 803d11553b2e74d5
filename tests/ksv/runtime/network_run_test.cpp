// The run of a device behind a serial device server: the real run loop, family routine and
// device library, Debian's ser2net (RFC 2217) in front of the simulator's pseudo-terminal.
// The server goes away during the run and comes back.

#include "run_fixture.h"

#include <serial_server_process.h>
#include <simulator_process.h>

#include <families/connect_device.h>
#include <project/device_catalogue.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace ksv::runtime {
namespace {

using namespace testing;

constexpr const char* kPlant = R"(
[instrument channel 1]
port = COM1
address = 16
param = rEAd ieee32 tm=1 value=20.5
)";

struct Condition {
    bool opens;
    QString text;
};

std::string Texts(const std::vector<Condition>& conditions) {
    std::string all;
    for (const Condition& c : conditions) {
        all += c.text.toStdString() + "\n";
    }
    return all;
}

TEST(NetworkRunTest, ServerStoppedAndStartedGivesTheMarkerTheReasonAndTheValuesAgain) {
    talisk::test::SimulatorProcess sim(kPlant);
    talisk::test::SerialServerProcess server(
        {{1, sim.ptyPath(1), talisk::test::ServedAs::Rfc2217, 0}});
    talisk::test::ScopedEnv ports("TALISK_PORTS", server.portMapPath());

    QTemporaryDir dir;
    const DeviceCatalogue catalogue;
    ProjectModel model;
    model.ProjectFileName = dir.filePath(QStringLiteral("plant.ksv"));
    ObjectRecord interface;
    interface.Typ = QStringLiteral("RS485");
    interface.Num = -1;
    interface.InterfaceMode = 1;
    model.Objects.append(interface);
    ObjectRecord device = catalogue[catalogue.FindByTyp(QStringLiteral("GL66"))];
    device.Num = 1;
    device.NumPort = 1;
    device.Settings = QStringLiteral("9600,E,8,2");
    device.Interval = -1;
    device.Addr = 16;
    device.AddrLen = 8;
    device.MaxChannel = 1;
    const int d = model.Objects.append(device);

    SystemClock clock;
    RecordingHost host;
    RecordingPainter painter;
    RecordingMessageWindow window;
    ProcessRunner runner({model, catalogue, clock, host, painter, window, FamilyPoll()});
    std::vector<Condition> conditions;
    QObject::connect(&runner, &ProcessRunner::portConditionChanged,
                     [&](int port, bool opens, const QString& text) {
                         EXPECT_EQ(port, 1);
                         conditions.push_back({opens, text});
                     });
    // The channel's reading as the device's text shows it, or a marker.
    const QString value = QStringLiteral("20.5 \r");
    const auto shows = [&](const QString& text) {
        return RunUntil([&] { return model.Objects[d].LastValues == text; }, 20000);
    };

    runner.Start();
    ASSERT_TRUE(shows(value)) << model.Objects[d].LastValues.toStdString();
    EXPECT_TRUE(conditions.empty());

    server.stop();
    // The read that meets the dropped connection finds the device silent; the polls after
    // it cannot open the port: the busy-port marker, and the reason once.
    ASSERT_TRUE(shows(QStringLiteral("X")));
    EXPECT_TRUE(painter.calls.contains(QStringLiteral("%1:Off:X").arg(d)));
    ASSERT_FALSE(conditions.empty());
    EXPECT_FALSE(conditions.front().opens);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(server.tcpPort(1));
    EXPECT_TRUE(conditions.front().text.contains(QStringLiteral("rfc2217:") + address))
        << conditions.front().text.toStdString();
    EXPECT_TRUE(conditions.front().text.contains(QStringLiteral("соединение сброшено")) ||
                conditions.front().text.contains(QStringLiteral("сервер ") + address +
                                                 QStringLiteral(" не отвечает")))
        << conditions.front().text.toStdString();
    // Polled constantly while the server is away, the port is reported once per reason
    // (the dropped connection, then the refused ones), not at every poll of the pause.
    RunUntil([] { return false; }, 2500);
    EXPECT_LE(conditions.size(), 2u) << Texts(conditions);

    server.start();
    ASSERT_TRUE(shows(value));
    ASSERT_FALSE(conditions.empty());
    EXPECT_TRUE(conditions.back().opens);
    EXPECT_EQ(conditions.back().text, QStringLiteral("Порт COM1 снова открыт."));

    const QString protocol = runner.protocol().currentProtocolPath();
    runner.Stop();
    ASSERT_TRUE(RunUntil([&] { return !runner.loopActive(); }));
    EXPECT_EQ(ProtocolEvents(protocol).last(), QStringLiteral("Завершение процесса"));
}

} // namespace
} // namespace ksv::runtime
