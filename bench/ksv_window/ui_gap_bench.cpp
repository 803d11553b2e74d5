// The longest gap of a 10 ms timer on the UI thread while the window runs the demo plant
// against the simulator, with two devices that never answer (each read waits for its
// time-out), while the operator switches zones and resizes the window (goal: at most
// 50 ms). The baseline of the same run is the gap of the same timer with the window idle.
#include <demo_plant.h>
#include <simulator_process.h>

#include <project/device_catalogue.h>
#include <project/project_file.h>
#include <runtime/poll_context.h>
#include <window/main_window.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Turns down each port number, so nothing depends on the serial ports of the machine. One instance
// serves both the project writer and the window.
class NoPorts final : public ksv::PortProbe {
public:
    bool canOpen(int) override { return false; }
};

// Keeps settings in memory under the key "section/name", so a run starts with none and leaves none
// behind. A name never stored reads as a null QString.
class MemorySettings final : public ksv::SettingsStore {
public:
    QString value(const QString& section, const QString& name) const override {
        return values_.value(section + QLatin1Char('/') + name);
    }
    void setValue(const QString& section, const QString& name, const QString& value) override {
        values_.insert(section + QLatin1Char('/') + name, value);
    }
    void removeSection(const QString&) override { values_.clear(); }

private:
    QMap<QString, QString> values_;
};

// Gaps between the ticks of a 10 ms timer, in milliseconds.
class GapMeter {
public:
    GapMeter() {
        // Qt's default coarse timer may shift its ticks by about 5%, and that slack would show up
        // as a gap.
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        // The recorded value is the whole time between ticks, not the delay beyond the interval: a
        // tick held up until 40 ms after the last one counts as 40, and an undisturbed one as
        // about 10.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            gaps_.push_back(static_cast<double>(clock_.nsecsElapsed()) / 1e6);
            clock_.restart();
        });
    }
    // Drops the gaps of the previous measurement, so its figures must be read before the next
    // Start(). The first gap counts from here.
    void Start() {
        gaps_.clear();
        clock_.start();
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    double Longest() const {
        return gaps_.empty() ? 0 : *std::max_element(gaps_.begin(), gaps_.end());
    }
    // Takes p from 0 to 1 and rounds the rank down: with 200 gaps, 0.99 * 199 = 197.01 picks index
    // 197. The empty case is tested first because size() - 1 would wrap.
    double Percentile(double p) const {
        std::vector<double> sorted = gaps_;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[static_cast<std::size_t>(p * (sorted.size() - 1))];
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    std::vector<double> gaps_;
};

// Runs the event loop of this thread for the given time; timers and window events are handled only
// inside it. Expiry is tested between calls, so a long handler makes the spin overrun.
void Spin(int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

class FixedMeasurer final : public ksv::TextMeasurer {
public:
    ksv::TextExtent lineExtent(const QString& line) const override {
        // Nine units per character whatever fonts are installed, so the layout is the same on each
        // machine: four characters give 36 by 14. The width fits 16 bits up to 3640 characters.
        return {static_cast<std::int16_t>(line.size() * 9), 14};
    }
};

// Builds the plant, starts the simulator, saves the project and opens it in the window, then
// measures idle and busy phases with one meter. Locals are destroyed in reverse order, so the
// window goes before the settings, port probe, folder and simulator it was set up with.
void BM_UiTimerGapDuringRun(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const FixedMeasurer measurer;
    const ksv::DeviceCatalogue catalogue;
    const ksv::InterfaceTypeTable interfaces(measurer);
    ksv::demo::DemoPlant plant = ksv::demo::MakeDemoPlant(catalogue, interfaces);
    // A second device that never answers, beside the demo's own silent one.
    ksv::ObjectRecord silent = plant.model.Objects[ksv::demo::device::kSilentGl70];
    // The copy needs an address of its own, and the shift of 120 keeps it from lying exactly over
    // the original.
    silent.Addr = 62;
    silent.Left = static_cast<std::int16_t>(silent.Left + 120);
    plant.model.Objects.append(silent);
    talisk::test::SimulatorProcess sim(plant.simulatorConfig.toStdString());
    // Set before the window and its runner exist, and kept until the function ends.
    talisk::test::ScopedEnv ports("TALISK_PORTS", sim.portMapPath());
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("plant.ksv"));
    NoPorts noPorts;
    if (!ksv::ProjectFile(catalogue, interfaces, noPorts, measurer)
             .SaveFile(plant.model, project)
             .ok) {
        state.SkipWithError("the project was not written");
        return;
    }

    MemorySettings settings;
    ksv::window::MainWindowSetup setup;
    setup.programDirectory = dir.path();
    setup.tempDirectory = dir.path();
    // The setup holds plain pointers to these locals, so both must outlive the window.
    setup.portProbe = &noPorts;
    setup.settings = &settings;
    setup.pollDevice = ksv::runtime::FamilyPoll();
    ksv::window::MainWindow window(std::move(setup));
    window.resize(1200, 860);
    window.show();
    window.OpenProcessFile(project);
    int polls = 0;
    QObject::connect(&window.runner(), &ksv::runtime::ProcessRunner::devicePolled,
                     [&polls] { ++polls; });

    GapMeter meter;
    meter.Start();
    // The project is open but the runner has not been started, so this phase gives the baseline.
    Spin(2000);
    meter.Stop();
    // Read now, because the next Start() clears the gaps.
    const double idle = meter.Longest();

    int zone = 0;
    int switches = 0;
    int resizes = 0;
    QTimer zoneSwitcher;
    QObject::connect(&zoneSwitcher, &QTimer::timeout, [&] {
        // Cycles 1, 2, 0, so each tick asks for a zone other than the last.
        zone = (zone + 1) % 3;
        window.SwitchZone(zone);
        ++switches;
    });
    QTimer resizer;
    QObject::connect(&resizer, &QTimer::timeout, [&] {
        // Alternates between two sizes, both different from the starting 1200 by 860, so each tick
        // really changes the size.
        window.resize(resizes % 2 == 0 ? QSize(1000, 700) : QSize(1300, 900));
        ++resizes;
    });
    for (auto _ : state) {
        window.runner().Start();
        meter.Start();
        // The periods of 400 and 650 ms coincide only every 5.2 s, so the two disturbances mostly
        // fall at different moments. In 20 s they give about 50 switches and 30 resizes.
        zoneSwitcher.start(400);
        resizer.start(650);
        Spin(seconds * 1000);
        zoneSwitcher.stop();
        resizer.stop();
        // Stopped before the runner, so the cost of shutting down is not part of the measured
        // gaps.
        meter.Stop();
        window.runner().Stop();
        // The loop can still be active after Stop(), so events are handled until it ends, for at
        // most 10 s, before the window may be destroyed.
        QDeadlineTimer deadline(10000);
        while (window.runner().loopActive() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
    }
    const double longest = meter.Longest();
    state.counters["max_gap_ms"] = longest;
    state.counters["p99_gap_ms"] = meter.Percentile(0.99);
    state.counters["idle_max_gap_ms"] = idle;
    // Above 1 the goal is missed: a longest gap of 25 ms gives 0.5.
    state.counters["goal_ratio"] = longest / 50.0;
    state.counters["polls"] = polls;
    std::printf("UI timer during the run: longest gap %.1f ms (goal 50 ms), 99%% within %.1f ms; "
                "idle window %.1f ms; %d polls, %d zone switches, %d resizes in %d s\n",
                longest, meter.Percentile(0.99), idle, polls, switches, resizes, seconds);
}
// One iteration already lasts the 20 s passed as the argument. More would clear the gaps each time
// while the poll count went on growing.
BENCHMARK(BM_UiTimerGapDuringRun)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    // An offscreen screen of an operator's desktop size, which the window stays within.
    QTemporaryDir configDir;
    const QString config = configDir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    // When the file cannot be written, the platform variable stays as it was and Qt chooses its
    // platform as usual.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920,
                      "height": 1080, "logicalDpi": 96, "logicalBpi": 96, "dpr": 1}]})");
        // Closing flushes the text to disk before Qt reads it.
        file.close();
        // Must come before the QApplication, whose constructor loads the platform plugin.
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.toLocal8Bit());
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
