// The demo plant run on the simulator: the polling pass time while every value goes to a live
// broker (Debian's mosquitto on a private loopback port), and while the broker is gone (the
// client retrying, the outbox keeping the newest values), each against the same run without
// publishing, measured first in the same process; and how many messages the broker passed on.
#include <event_loop.h>
#include <mosquitto_broker.h>
#include <plant_run.h>

#include <families/connect_device.h>
#include <mqtt/mqtt_client.h>
#include <mqtt/outbox.h>
#include <mqtt/publisher.h>
#include <project/device_catalogue.h>
#include <runtime/headless_console.h>
#include <runtime/process_runner.h>
#include <runtime/run_feed.h>

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {

constexpr int kRunMs = 15000;

// Runs the project for kRunMs; with `observer`, the run's news go there too.
talisk::bench::PassFigures Run(ksv::ProjectModel model, const ksv::DeviceCatalogue& catalogue,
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
    return talisk::bench::TimePasses(runner, kRunMs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const talisk::bench::DemoPlantOnSimulator demo;
    const ksv::ProjectModel& model = demo.plant.model;
    const ksv::DeviceCatalogue& catalogue = demo.catalogue;

    const talisk::bench::PassFigures alone = Run(model, catalogue, nullptr);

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
    const talisk::bench::PassFigures live = Run(model, catalogue, &publisher);
    talisk::test::RunUntil([&] { return outbox.size() == 0; }, 5000);
    const std::size_t received = subscriber.messages().size();

    broker.stop();
    const talisk::bench::PassFigures gone = Run(model, catalogue, &publisher);
    const std::size_t pending = outbox.size();
    client.stop(0);

    auto ratio = [&alone](const talisk::bench::PassFigures& f) {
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
