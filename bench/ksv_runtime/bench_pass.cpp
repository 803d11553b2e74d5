// One polling pass over 32 RS-485 channels (four eight-channel GL-66 devices on COM1, polled
// constantly) against the simulator paced at 115200 baud. Reports the measured pass time,
// the pure wire time of the same frames (every character of every request and answer at
// 10 bits), and their ratio (goal: below 1.10).
#include <event_loop.h>
#include <simulator_process.h>

#include <families/connect_device.h>
#include <project/device_catalogue.h>
#include <runtime/headless_console.h>
#include <runtime/process_runner.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

constexpr int kDevices = 4;
constexpr int kChannelsPerDevice = 8;
constexpr int kBaud = 115200;
constexpr int kBitsPerCharacter = 10; // start, 8 data, stop

// Gives each of the 32 channels its own instrument on COM1, with addresses 16 to 47 and values
// 20.5 to 51.5. For a = 9 that is channel 10 at address 25 with the value 29.5.
std::string SimulatorConfig() {
    std::string config = "[port COM1]\npace = 115200,N,8,1\n";
    for (int a = 0; a < kDevices * kChannelsPerDevice; ++a) {
        config += "[instrument channel " + std::to_string(a + 1) +
                  "]\nport = COM1\naddress = " + std::to_string(16 + a) +
                  "\nparam = rEAd ieee32 tm=1 value=" + std::to_string(20 + a) + ".5\n";
    }
    return config;
}

// The first object is the RS485 port and the four devices follow it, so in counting from 1 they
// are objects 2 to 5. BM_DirectReads32Channels relies on that order.
ksv::ProjectModel PlantModel(const ksv::DeviceCatalogue& catalogue, const QString& path) {
    ksv::ProjectModel model;
    model.ProjectFileName = path;
    ksv::ObjectRecord interface;
    interface.Typ = QStringLiteral("RS485");
    interface.Num = -1;
    interface.InterfaceMode = 1;
    model.Objects.append(interface);
    for (int d = 0; d < kDevices; ++d) {
        ksv::ObjectRecord device = catalogue[catalogue.FindByTyp(QStringLiteral("GL66"))];
        device.Num = 1;
        device.NumPort = 1;
        device.Settings = QStringLiteral("115200,N,8,1");
        device.Interval = -1;
        // Devices start at addresses 16, 24, 32 and 40 with eight channels each, which together
        // match the addresses in SimulatorConfig. Change both together, or some channels get no
        // answer.
        device.Addr = 16 + d * kChannelsPerDevice;
        device.AddrLen = 8;
        device.MaxChannel = kChannelsPerDevice;
        model.Objects.append(device);
    }
    return model;
}

// Characters on the line of one trace text: "<CR>" and "<XX>" stand for one byte each.
int WireCharacters(const std::string& text) {
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            const std::size_t close = text.find('>', i);
            // Moving to the closing bracket makes the whole group count once. "A<CR>" gives 2: the
            // bracket closes 3 places after it opens. A '<' with no '>' that near counts as an
            // ordinary character.
            if (close != std::string::npos && close - i <= 3) {
                i = close;
            }
        }
        ++count;
    }
    return count;
}

// Wire time of the first pass's exchanges in the simulator's trace.
double WireSecondsOfOnePass(const std::string& trace) {
    std::istringstream lines(trace);
    std::string line;
    int exchanges = 0;
    long characters = 0;
    // A pass has one request and one answer per channel, so reading stops after 64 tagged texts
    // and later passes in the trace are left out. A short trace gives a smaller sum and an empty
    // one gives 0.
    const int perPass = kDevices * kChannelsPerDevice;
    while (std::getline(lines, line) && exchanges < 2 * perPass) {
        for (const char* tag : {" rx ", " tx "}) {
            const std::size_t at = line.find(tag);
            if (at != std::string::npos) {
                characters += WireCharacters(line.substr(at + 4));
                ++exchanges;
            }
        }
    }
    // At 10 bits each, 640 characters would take 6400 / 115200 s, about 55.6 ms.
    return static_cast<double>(characters) * kBitsPerCharacter / kBaud;
}

// Longest wait for the run to reach a pass.
constexpr int kWaitMs = 60000;

void BM_PollPass32Channels(benchmark::State& state) {
    talisk::test::SimulatorProcess::Options options;
    options.verbose = true;
    talisk::test::SimulatorProcess sim(SimulatorConfig(), options);
    // Set before the runner exists and kept until the function ends, so the whole run sees the
    // simulator's port map.
    talisk::test::ScopedEnv ports("TALISK_PORTS", sim.portMapPath());
    QTemporaryDir dir;
    const ksv::DeviceCatalogue catalogue;
    ksv::ProjectModel model = PlantModel(catalogue, dir.filePath(QStringLiteral("bench.ksv")));
    ksv::runtime::SystemClock clock;
    ksv::runtime::HeadlessConsole console(model, [](const QString&) {});
    ksv::runtime::ProcessRunner runner(
        {model, catalogue, clock, console, console, console, ksv::runtime::FamilyPoll()});
    int passes = 0;
    QElapsedTimer sincePassEnd;
    double lastPassSeconds = 0;
    // Measures from the end of one pass to the end of the next, so any pause the run loop makes
    // between passes counts as part of the pass.
    QObject::connect(&runner, &ksv::runtime::ProcessRunner::passFinished, [&] {
        lastPassSeconds = static_cast<double>(sincePassEnd.nsecsElapsed()) / 1e9;
        sincePassEnd.restart();
        ++passes;
    });
    // Has to run before the first passFinished, which reads it.
    sincePassEnd.start();
    runner.Start();
    if (!talisk::test::RunUntil([&] { return passes >= 2; },
                                kWaitMs)) { // the first passes open the files
        state.SkipWithError("the run did not complete two passes");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        // Counts from the passes finished so far, so each iteration waits for one that has not
        // ended yet.
        const int target = passes + 1;
        if (!talisk::test::RunUntil([&] { return passes >= target; }, kWaitMs)) {
            state.SkipWithError("a pass did not complete");
            // Leaves the loop instead of the function, so the runner is still stopped below.
            break;
        }
        state.SetIterationTime(lastPassSeconds);
        total += lastPassSeconds;
    }
    // The runner uses the model, the clock and the console declared above, so the function waits
    // for its loop to end before they go out of scope.
    runner.Stop();
    talisk::test::RunUntil([&] { return !runner.loopActive(); }, kWaitMs);
    const double wire = WireSecondsOfOnePass(sim.stderrText());
    const double pass = total / static_cast<double>(state.iterations());
    state.counters["pass_ms"] = pass * 1000.0;
    state.counters["wire_ms"] = wire * 1000.0;
    // An empty trace gives a wire time of 0, and the ratio is then reported as 0 instead of being
    // divided.
    state.counters["ratio"] = wire > 0 ? pass / wire : 0.0;
    std::printf(
        "32 channels at 115200 baud: pass %.1f ms, wire %.1f ms, ratio %.3f (goal < 1.10)\n",
        pass * 1000.0, wire * 1000.0, wire > 0 ? pass / wire : 0.0);
}
// Manual time makes the benchmark report the values given to SetIterationTime, not the time spent
// waiting in the loop.
BENCHMARK(BM_PollPass32Channels)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same 32 channels read by calling the family routine directly, one device after the
// other on one thread, without the run loop: what the device access alone costs per pass.
class DirectContext final : public ksv::families::FamilyContext {
public:
    bool KeepPolling() override { return true; }
    QString StatusText() override { return {}; }
    void SetStatusText(const QString&) override {}
    void Sbros_66(int, const QString&, const std::vector<float>&) override {}
    void StoreLastValues(int, const QString& text) override { lastValues = text; }
    void PortOpenResult(int, bool, const QString&) override {}
    void PaintGL_66(int, const QString&) override {}
    void Paint50(int, const QString&) override {}
    void PaintWF3(int, const QString&) override {}
    void PaintJE5(int, const QString&) override {}
    void PaintNK(int, const std::vector<float>&) override {}
    void PaintGL_66_Off(int, const QString&) override {}
    QString lastValues;
};

void BM_DirectReads32Channels(benchmark::State& state) {
    talisk::test::SimulatorProcess::Options options;
    options.verbose = true;
    talisk::test::SimulatorProcess sim(SimulatorConfig(), options);
    talisk::test::ScopedEnv ports("TALISK_PORTS", sim.portMapPath());
    const ksv::DeviceCatalogue catalogue;
    const ksv::ProjectModel model = PlantModel(catalogue, QStringLiteral("unused.ksv"));
    DirectContext context;
    for (auto _ : state) {
        // Starts at 2 because object 1 is the port.
        for (int d = 2; d <= model.Objects.count(); ++d) {
            // A non-empty text from ConnectDevice counts as failure, as does a values text shorter
            // than two characters.
            if (!ksv::families::ConnectDevice(model, d, context).isEmpty() ||
                context.lastValues.size() < 2) {
                state.SkipWithError("a direct read failed");
                return;
            }
        }
    }
    const double wire = WireSecondsOfOnePass(sim.stderrText());
    state.counters["wire_ms"] = wire * 1000.0;
}
BENCHMARK(BM_DirectReads32Channels)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The runs wait on Qt's event loop, so the application object must exist before a benchmark
// starts; BENCHMARK_MAIN would not create one.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
