// The demo plant run on the simulator: the polling pass time while every value goes to a live
// broker (Debian's mosquitto on a private loopback port), and while the broker is gone (the
// client retrying, the outbox keeping the newest values), each against the same run without
// publishing, measured first in the same process; and how many messages the broker passed on.
#include <demo_plant.h>
#include <event_loop.h>
#include <mosquitto_broker.h>
#include <simulator_process.h>

#include <families/connect_device.h>
#include <mqtt/mqtt_client.h>
#include <mqtt/outbox.h>
#include <mqtt/publisher.h>
#include <project/device_catalogue.h>
#include <runtime/headless_console.h>
#include <runtime/process_runner.h>
#include <runtime/run_feed.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr int kRunMs = 15000;

class Measurer final : public ksv::TextMeasurer {
public:
    ksv::TextExtent lineExtent(const QString& line) const override {
        return {static_cast<std::int16_t>(line.size() * 7), static_cast<std::int16_t>(13)};
    }
};

struct RunFigures {
    double passMs = 0;
    int passes = 0;
};

// Runs the project for kRunMs; with `observer`, the run's news go there too.
RunFigures Run(ksv::ProjectModel model, const ksv::DeviceCatalogue& catalogue,
               ksv::runtime::RunObserver* observer) {
    ksv::runtime::SystemClock clock;
    ksv::runtime::HeadlessConsole console(model, [](const QString&) {});
    ksv::runtime::RunFeed feed(model, console);
    if (observer != nullptr) {
        feed.addObserver(*observer);
    }
    ksv::runtime::ProcessRunner runner({model, catalogue, clock, console, console,
                                        feed.messageView(), ksv::runtime::FamilyPoll()});
    feed.follow(runner);
    RunFigures figures;
    QElapsedTimer pass;
    double total = 0;
    QObject::connect(&runner, &ksv::runtime::ProcessRunner::passFinished, [&] {
        if (figures.passes++ > 0) { // the first pass opens the files
            total += static_cast<double>(pass.nsecsElapsed()) / 1e6;
        }
        pass.restart();
    });
    pass.start();
    runner.Start();
    QElapsedTimer elapsed;
    elapsed.start();
    talisk::test::RunUntil([&] { return elapsed.elapsed() >= kRunMs; }, kRunMs + 5000);
    runner.Stop();
    talisk::test::RunUntil([&] { return !runner.loopActive(); }, 30000);
    figures.passMs = figures.passes > 1 ? total / (figures.passes - 1) : 0;
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const ksv::DeviceCatalogue catalogue;
    const Measurer measurer;
    const ksv::InterfaceTypeTable interfaces(measurer);
    ksv::demo::DemoPlant plant = ksv::demo::MakeDemoPlant(catalogue, interfaces);
    talisk::test::SimulatorProcess sim(plant.simulatorConfig.toStdString());
    talisk::test::ScopedEnv ports("TALISK_PORTS", sim.portMapPath());
    QTemporaryDir dir;
    plant.model.ProjectFileName = dir.filePath(QStringLiteral("plant.ksv"));

    const RunFigures alone = Run(plant.model, catalogue, nullptr);

    talisk::test::MosquittoBroker broker;
    talisk::test::MqttSubscriber subscriber(broker);
    ksv::mqtt::Outbox outbox(8192);
    ksv::mqtt::Publisher publisher(outbox, {QStringLiteral("bench/plant"), 60, false});
    ksv::mqtt::ClientSettings settings;
    settings.broker = {QStringLiteral("127.0.0.1"), broker.port(), false};
    settings.clientId = "ksv-bench";
    settings.statusTopic = "bench/plant/status";
    ksv::mqtt::MqttClient client(settings, outbox, {});
    QString error;
    if (!client.start(&error)) {
        std::fprintf(stderr, "client: %s\n", qPrintable(error));
        return 1;
    }
    talisk::test::RunUntil([&] { return client.connected(); }, 10000);
    const RunFigures live = Run(plant.model, catalogue, &publisher);
    talisk::test::RunUntil([&] { return outbox.size() == 0; }, 5000);
    const std::size_t received = subscriber.messages().size();

    broker.stop();
    const RunFigures gone = Run(plant.model, catalogue, &publisher);
    const std::size_t pending = outbox.size();
    client.stop(0);

    auto ratio = [&alone](const RunFigures& f) {
        return alone.passMs > 0 ? f.passMs / alone.passMs : 0.0;
    };
    std::printf("demo plant, %d s per run\n", kRunMs / 1000);
    std::printf("pass time: alone %.2f ms (%d passes)\n", alone.passMs, alone.passes);
    std::printf("  publishing to a live broker %.2f ms (%d passes), ratio %.3f; %zu messages "
                "received by a subscriber\n",
                live.passMs, live.passes, ratio(live), received);
    std::printf("  broker gone %.2f ms (%d passes), ratio %.3f; %zu messages pending (bound %zu)\n",
                gone.passMs, gone.passes, ratio(gone), pending, outbox.capacity());
    return 0;
}
