// A long run of `ksv --headless` against the simulator: 200 instruments on four RS-485 lines,
// read as 25 eight-channel GL-66 devices polled constantly, with many references logging every
// second. Samples the process's resident memory and prints its growth per hour after a
// warm-up, the baseline being the same run's memory when the warm-up ends.
//
// Two runs: values that cross their references' ranges (several hundred alarm messages a
// second) and steady values inside the ranges (no alarms).
//
//   TALISK_SOAK_SECONDS   length of each run (default 180; the first sixth is warm-up)
//   TALISK_SOAK_REFERENCES  references in the project (default 2000)
#include <qt_benchmark_main.h>
#include <simulator_process.h>

#include <project/device_catalogue.h>
#include <project/project_file.h>
#include <project/text_measurer.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Twenty-five devices dealt over four lines leave seven on the first line and six on each of the
// others.
constexpr int kPorts = 4;
constexpr int kDevices = 25;
constexpr int kChannels = 8;
constexpr int kSampleMs = 2000;

// Falls back when the variable is unset, has no leading number, or is zero or negative, since atoi
// gives 0 for text without digits. "60" gives 60, while "-5" and "abc" give the fallback.
int EnvInt(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

// Deals devices to ports in turn, counting ports from 1: device 3 is on port 4 and device 4 is
// back on port 1. SimulatorConfig and WriteProject both call this, so the simulator and the
// project agree on the wiring.
int PortOf(int device) {
    return device % kPorts + 1;
}

// Instrument addresses of a device: eight in a row, devices of one line one after the other.
int FirstAddress(int device) {
    // The integer division gives the device's place within its own line. Device 5 is the second
    // one on port 2 and starts at 16 + 1 * 8 = 24. The same addresses recur on other lines but do
    // not overlap within one.
    return 16 + (device / kPorts) * kChannels;
}

std::string SimulatorConfig(bool alarms) {
    std::string config;
    for (int d = 0; d < kDevices; ++d) {
        // The alarm period runs from 2 to 6 depending on device and channel, so the channels do
        // not all cross their limits in step.
        for (int c = 0; c < kChannels; ++c) {
            // Range 10..20: a sine of amplitude 8 around 15 crosses both limits every period.
            const std::string value =
                alarms ? "shape=sine mid=15 amp=8 period=" + std::to_string(2 + (d + c) % 5)
                       : "value=15";
            // Device 5, channel 3 becomes section d5c3 on COM2 at address 27, the fourth of the
            // eight addresses that start at 24.
            config += "[instrument d" + std::to_string(d) + "c" + std::to_string(c) +
                      "]\nport = COM" + std::to_string(PortOf(d)) +
                      "\naddress = " + std::to_string(FirstAddress(d) + c) +
                      "\nparam = rEAd ieee32 tm=1 " + value + "\n";
        }
    }
    return config;
}

// Answers no for every port number, so writing the project through ProjectFile does not depend on
// the ports of the machine.
class NoPorts final : public ksv::PortProbe {
public:
    bool canOpen(int) override { return false; }
};

// Returns an empty string on success and the save error otherwise. Interfaces must be appended
// before devices, and devices before references, because each record refers to an earlier one by
// its position.
QString WriteProject(const QString& path, int references) {
    const ksv::DeviceCatalogue catalogue;
    const ksv::FixedTextMeasurer measurer(7, 13);
    const ksv::InterfaceTypeTable interfaces(measurer);
    NoPorts noPorts;
    ksv::ProjectModel model;
    for (int p = 1; p <= kPorts; ++p) {
        ksv::PortRecord port;
        port.Num = static_cast<std::int16_t>(p);
        port.Visible = true;
        model.Ports.append(port);
        ksv::ObjectRecord interface;
        interface.Typ = QStringLiteral("RS485");
        // A negative Num names a port, here port p; the devices below use a positive Num to name
        // an interface record.
        interface.Num = static_cast<std::int16_t>(-p);
        interface.InterfaceMode = 1;
        interface.Visible = true;
        model.Objects.append(interface);
    }
    std::vector<int> devices;
    for (int d = 0; d < kDevices; ++d) {
        const int slot = catalogue.FindByTyp(QStringLiteral("GL66"));
        ksv::ObjectRecord device = catalogue[slot];
        device.CatalogueIndex = static_cast<std::int16_t>(slot);
        // This holds because the loop above appended the interfaces first and in port order,
        // making record number and port number equal. An object appended before them would shift
        // every device to the wrong interface.
        device.Num = static_cast<std::int16_t>(PortOf(d)); // interface records 1..4
        device.NumPort = static_cast<std::int16_t>(PortOf(d));
        device.Settings = QStringLiteral("115200,N,8,1");
        device.Interval = -1;
        device.Addr = FirstAddress(d);
        device.AddrLen = 8;
        device.MaxChannel = kChannels;
        device.Visible = true;
        // The index that append returns is kept because the references name their device by it.
        devices.push_back(model.Objects.append(device));
    }
    for (int r = 0; r < references; ++r) {
        ksv::ReferenceRecord reference;
        reference.Description = QStringLiteral("Ссылка %1").arg(r + 1);
        reference.Text = QStringLiteral("Т%1: # °C").arg(r + 1);
        reference.Visible = true;
        // The device changes with every reference and the channel after each round of 25, so 200
        // references cover each channel once and the default 2000 cover it ten times. Reference r
        // = 57 goes to devices[7], channel 57 / 25 % 8 + 1 = 3.
        reference.Num =
            static_cast<std::int16_t>(devices[static_cast<std::size_t>(r) % devices.size()]);
        reference.Channel = static_cast<std::int16_t>(r / kDevices % kChannels + 1);
        reference.Frame = static_cast<std::int16_t>(r % 5 + 1);
        reference.Interval = 1;
        reference.Diapason1 = true;
        reference.Diapason2 = true;
        // These limits belong with the simulator's values: the sine swings from 7 to 23 and leaves
        // the range on both sides, while the steady 15 stays inside. Changing one without the
        // other changes what the two runs compare.
        reference.Value1 = 10;
        reference.Value2 = 20;
        reference.Value3 = ksv::kLowerLimitUnset;
        reference.Value4 = ksv::kUpperLimitUnset;
        reference.Graph = 2;
        reference.GraphPoint = 30;
        model.References.append(reference);
    }
    ksv::ProjectFile file(catalogue, interfaces, noPorts, measurer);
    const ksv::SaveOutcome saved = file.SaveFile(model, path);
    return saved.ok ? QString() : saved.error;
}

// Resident memory of a process in kB, 0 when it is gone.
long ResidentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            // For "VmRSS:   51200 kB" this drops the six-character label, trims the padding and
            // takes the first word, 51200.
            return line.mid(6).trimmed().split(' ').front().toLong();
        }
    }
    // Reached when the status has no VmRSS line, as for a process that has exited but has not been
    // reaped.
    return 0;
}

// Least-squares slope of kB over seconds.
double SlopeKbPerSecond(const std::vector<std::pair<double, long>>& samples) {
    // Fits a line through all samples, so one odd reading weighs less than it would in end minus
    // start. For (0, 100), (2, 104), (4, 108) it gives (3 * 640 - 6 * 312) / (3 * 20 - 36) = 2 kB
    // per second. With no spread in time d is 0 and so is the result.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double>(samples.size());
    for (const auto& [t, kb] : samples) {
        sx += t;
        sy += static_cast<double>(kb);
        sxx += t * t;
        sxy += t * static_cast<double>(kb);
    }
    const double d = n * sxx - sx * sx;
    return d != 0 ? (n * sxy - sx * sy) / d : 0.0;
}

void Soak(benchmark::State& state, bool alarms) {
    const int seconds = EnvInt("TALISK_SOAK_SECONDS", 180);
    const int references = EnvInt("TALISK_SOAK_REFERENCES", 2000);
    // Declared before the simulator and ksv, so the directory with the project is removed after
    // both are gone.
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("soak.ksv"));
    if (const QString error = WriteProject(project, references); !error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    talisk::test::SimulatorProcess sim(SimulatorConfig(alarms));
    for (auto _ : state) {
        QProcess ksv;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TALISK_PORTS"),
                           QString::fromStdString(sim.portMapPath()));
        ksv.setProcessEnvironment(environment);
        // Nothing here reads ksv's output, so with pipes it would pile up in this process for the
        // length of the soak.
        ksv.setStandardOutputFile(QProcess::nullDevice());
        ksv.setStandardErrorFile(QProcess::nullDevice());
        // The five extra seconds keep ksv alive past the sampling loop, whose last wait can
        // overrun by up to kSampleMs. Without them the check of `ran` could take a normal end for
        // an early one.
        ksv.start(QStringLiteral(KSV_BINARY),
                  {QStringLiteral("--headless"), QStringLiteral("--run-for"),
                   QString::number(seconds + 5), project});
        if (!ksv.waitForStarted(10000)) {
            state.SkipWithError("ksv did not start");
            return;
        }
        const double warmUp = seconds / 6.0;
        std::vector<std::pair<double, long>> samples;
        long atWarmUp = 0;
        long last = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000LL && ksv.state() == QProcess::Running) {
            // Serves as the pause between samples, returns at once if ksv exits, and lets QProcess
            // notice the exit without an event loop.
            ksv.waitForFinished(kSampleMs);
            const double t = static_cast<double>(clock.elapsed()) / 1000.0;
            last = ResidentKb(ksv.processId());
            // A reading of 0 means the process is gone and would drag the slope down. Keeping it
            // out also lets atWarmUp == 0 mean that no baseline has been taken yet.
            if (t >= warmUp && last > 0) {
                if (atWarmUp == 0) {
                    atWarmUp = last;
                }
                samples.emplace_back(t, last);
            }
        }
        // Has to be read before terminate, after which a stopped process is the expected state.
        const bool ran = ksv.state() == QProcess::Running;
        ksv.terminate();
        ksv.waitForFinished(30000);
        // A very short soak is refused too: 4 seconds give readings at about 2 and 4 s, too few
        // for a slope. Passing this check also means atWarmUp is not 0 when it divides below.
        if (!ran || samples.size() < 3) {
            state.SkipWithError("ksv ended before the soak was over");
            return;
        }
        // From kB per second to MB per hour: 0.5 kB/s is 1800 kB, or about 1.76 MB, per hour.
        const double mbPerHour = SlopeKbPerSecond(samples) * 3600.0 / 1024.0;
        state.counters["rss_warm_mb"] = static_cast<double>(atWarmUp) / 1024.0;
        state.counters["rss_end_mb"] = static_cast<double>(last) / 1024.0;
        state.counters["growth_mb_per_h"] = mbPerHour;
        std::printf("%s, %d references, %d s: RSS %.1f MB after warm-up, %.1f MB at the end, "
                    "growth %.1f MB per hour (%.1f %% of the warm RSS per hour)\n",
                    alarms ? "alarms" : "no alarms", references, seconds,
                    static_cast<double>(atWarmUp) / 1024.0, static_cast<double>(last) / 1024.0,
                    mbPerHour, 100.0 * mbPerHour * 1024.0 / static_cast<double>(atWarmUp));
    }
}

void BM_SoakWithAlarms(benchmark::State& state) {
    Soak(state, true);
}
void BM_SoakWithoutAlarms(benchmark::State& state) {
    Soak(state, false);
}
// One iteration is the whole soak, so the library must not choose a count of its own. Real time is
// used because the work is done in another process while this one waits.
BENCHMARK(BM_SoakWithAlarms)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SoakWithoutAlarms)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    talisk::bench::RunQtBenchmarks(argc, argv);
    return 0;
}
