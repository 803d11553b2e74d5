// One polling pass over 32 RS-485 channels (four eight-channel GL-66 devices on COM1, polled
// constantly) against the simulator paced at 115200 baud. Reports the measured pass time
// against a bare client sending the same requests on the same simulator in the same run
// (goal: at most 1.03) and against the pure wire time of the same frames (every character
// of every request and answer at 10 bits).
#include "bare_pty_client.h"
#include <qt_benchmark_main.h>

#include <simulator_process.h>

#include <families/connect_device.h>
#include <project/device_catalogue.h>
#include <runtime/headless_console.h>
#include <runtime/process_runner.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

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
// The run and the bare client take turns, so that a change in the machine's load meets
// both alike.
constexpr int kRounds = 5;
constexpr int kPassesPerRound = 4;

// The requests of the first pass as the simulator traced them ("<CR>" and "<XX>" stand
// for one byte each).
std::vector<std::string> RequestsOfOnePass(const std::string& trace) {
    std::istringstream lines(trace);
    std::string line;
    std::vector<std::string> requests;
    while (std::getline(lines, line) && requests.size() < kDevices * kChannelsPerDevice) {
        const std::size_t at = line.find(" rx ");
        if (at == std::string::npos) {
            continue;
        }
        const std::string text = line.substr(at + 4);
        std::string bytes;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::size_t close = text[i] == '<' ? text.find('>', i) : std::string::npos;
            if (close != std::string::npos && close - i <= 3) {
                const std::string code = text.substr(i + 1, close - i - 1);
                bytes += code == "CR" ? '\r' : static_cast<char>(std::stoi(code, nullptr, 16));
                i = close;
            } else {
                bytes += text[i];
            }
        }
        requests.push_back(bytes);
    }
    return requests;
}

// Runs the event loop until `done` holds; false after kWaitMs. Unlike the tests' RunUntil it
// keeps no ticker, so the thread wakes only for what the run asks of it.
bool WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(kWaitMs);
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(kWaitMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Voluntary context switches of the calling thread: how often it slept and was woken.
long ThreadWakeUps() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// Seconds of one pass of the bare client over the requests; negative when one failed.
double BarePass(const BarePtyClient& bare, const std::vector<std::string>& requests) {
    QElapsedTimer timer;
    timer.start();
    std::string answer;
    for (const std::string& request : requests) {
        if (!bare.Exchange(request, answer)) {
            return -1;
        }
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// The run's passes against the same requests sent by a bare client on the simulator's
// pseudo-terminal, in turns, and both against the pure wire time.
void BM_PollPass32Channels(benchmark::State& state) {
    talisk::test::SimulatorProcess::Options options;
    options.verbose = true;
    talisk::test::SimulatorProcess sim(SimulatorConfig(), options);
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
    QObject::connect(&runner, &ksv::runtime::ProcessRunner::passFinished, [&] {
        lastPassSeconds = static_cast<double>(sincePassEnd.nsecsElapsed()) / 1e9;
        sincePassEnd.restart();
        ++passes;
    });
    double runTotal = 0;
    double bareTotal = 0;
    long uiWakeUps = 0;
    int measured = 0;
    std::vector<std::string> requests;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // The first pass of a run opens the protocol file: it is not counted.
            passes = 0;
            sincePassEnd.start();
            runner.Start();
            if (!WaitFor([&] { return passes >= 1; })) {
                state.SkipWithError("the run did not complete its first pass");
                return;
            }
            for (int p = 0; p < kPassesPerRound; ++p) {
                const int target = passes + 1;
                const long wakeUpsBefore = ThreadWakeUps();
                if (!WaitFor([&] { return passes >= target; })) {
                    state.SkipWithError("a pass did not complete");
                    return;
                }
                uiWakeUps += ThreadWakeUps() - wakeUpsBefore;
                runTotal += lastPassSeconds;
            }
            runner.Stop();
            if (!WaitFor([&] { return !runner.loopActive(); })) {
                state.SkipWithError("the run did not stop");
                return;
            }
            if (requests.empty()) {
                requests = RequestsOfOnePass(sim.stderrText());
            }
            const BarePtyClient bare(sim.ptyPath(1));
            for (int p = 0; p < kPassesPerRound; ++p) {
                const double seconds = BarePass(bare, requests);
                if (!bare.IsOpen() || seconds < 0) {
                    state.SkipWithError("the bare client's pass failed");
                    return;
                }
                bareTotal += seconds;
            }
            measured += kPassesPerRound;
        }
    }
    const double wire = WireSecondsOfOnePass(sim.stderrText());
    const double pass = runTotal / measured;
    const double bare = bareTotal / measured;
    state.SetIterationTime(runTotal);
    state.counters["pass_ms"] = pass * 1000.0;
    state.counters["bare_ms"] = bare * 1000.0;
    state.counters["wire_ms"] = wire * 1000.0;
    state.counters["pass_per_bare"] = pass / bare;
    state.counters["pass_per_wire"] = wire > 0 ? pass / wire : 0.0;
    state.counters["ui_wake_ups_per_pass"] = static_cast<double>(uiWakeUps) / measured;
    std::printf("32 channels at 115200 baud, %d passes each: run %.1f ms, bare client %.1f ms, "
                "wire %.1f ms\n  run / bare client %.3f (goal <= 1.03), run / wire %.3f, "
                "bare client / wire %.3f; the run's thread woken %.1f times a pass\n",
                measured, pass * 1000.0, bare * 1000.0, wire * 1000.0, pass / bare,
                wire > 0 ? pass / wire : 0.0, wire > 0 ? bare / wire : 0.0,
                static_cast<double>(uiWakeUps) / measured);
}
BENCHMARK(BM_PollPass32Channels)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv) {
    talisk::bench::RunQtBenchmarks(argc, argv);
    return 0;
}
