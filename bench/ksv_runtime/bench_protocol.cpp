// Logs 10,000 value events into a protocol database and reports the events per second: each
// event committed on its own with a full sync (as the events outside a poll are), and all of
// them as the value events of one device's poll (one transaction, one sync). The ratio of the
// two rates is printed at the end.
#include <qt_benchmark_main.h>
#include <runtime/clock.h>
#include <runtime/protocol_writer.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Times the same loop of MkSbros calls in two modes, with and without BeginValueBatch and
// EndValueBatch around it. Each benchmark hands its mode and one global to LogValueEvents, which
// builds a fresh model and temporary folder, writes the events and stores the rate in that global.
// main reads both globals after the benchmarks end; a run that fails or is filtered out leaves its
// global at zero, and then no ratio is printed.
constexpr int kEvents = 10000;

double g_singleRate = 0.0;
double g_batchRate = 0.0;

void LogValueEvents(benchmark::State& state, bool onePoll, double& rate) {
    QTemporaryDir dir;
    ksv::ProjectModel model;
    model.ProjectFileName = dir.filePath(QStringLiteral("bench.ksv"));
    ksv::ObjectRecord interface;
    interface.Num = -1;
    model.Objects.append(interface);
    ksv::ObjectRecord device;
    device.Num = 1;
    // Appended second, after the interface; the references' Num and the MkSbros calls below use 2
    // for it, not its own Num of 1.
    model.Objects.append(device);
    for (int i = 0; i < 8; ++i) {
        ksv::ReferenceRecord reference;
        reference.Description = QStringLiteral("Ссылка № %1").arg(i + 1);
        reference.Visible = true;
        reference.Num = 2;
        model.References.append(reference);
    }
    ksv::runtime::SystemClock clock;
    ksv::runtime::ProtocolWriter writer(model, clock);
    if (const QString error = writer.AnalSbrosFile(); !error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        if (onePoll) {
            writer.BeginValueBatch();
        }
        for (int i = 0; i < kEvents; ++i) {
            // i % 8 + 1 stays within the eight references of the model: i = 7 gives 8, i = 8 gives
            // 1 again.
            const QString error = writer.MkSbros(ksv::runtime::kEventValueSaved, 1, 2, i % 8 + 1,
                                                 static_cast<float>(i) * 0.5F);
            if (!error.isEmpty()) {
                state.SkipWithError(qPrintable(error));
                return;
            }
        }
        if (onePoll) {
            if (const QString error = writer.EndValueBatch(); !error.isEmpty()) {
                state.SkipWithError(qPrintable(error));
                return;
            }
        }
    }
    const double events = static_cast<double>(kEvents) * static_cast<double>(state.iterations());
    // The timer is read before Close, so closing is not counted, while the commit in EndValueBatch
    // is.
    rate = events / (static_cast<double>(timer.nsecsElapsed()) / 1e9);
    (void)writer.Close();
    state.counters["events_per_second"] = benchmark::Counter(events, benchmark::Counter::kIsRate);
}

void BM_LogValueEvents(benchmark::State& state) {
    LogValueEvents(state, false, g_singleRate);
}
// Waiting for the disk takes hardly any CPU time, so the rate counter must divide by real time to
// include the syncs.
BENCHMARK(BM_LogValueEvents)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LogValueEventsOfOnePoll(benchmark::State& state) {
    LogValueEvents(state, true, g_batchRate);
}
BENCHMARK(BM_LogValueEventsOfOnePoll)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    talisk::bench::RunQtBenchmarks(argc, argv);
    if (g_singleRate > 0.0 && g_batchRate > 0.0) {
        std::printf("one poll's events together / one by one: %.1f times the rate\n",
                    g_batchRate / g_singleRate);
    }
    return 0;
}
