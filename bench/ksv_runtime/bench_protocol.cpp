// Logs 10,000 value events into a protocol database, each committed with a full sync as the
// run does, and reports the events per second.
#include <runtime/clock.h>
#include <runtime/protocol_writer.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kEvents = 10000;

void BM_LogValueEvents(benchmark::State& state) {
    QTemporaryDir dir;
    ksv::ProjectModel model;
    model.ProjectFileName = dir.filePath(QStringLiteral("bench.ksv"));
    ksv::ObjectRecord interface;
    interface.Num = -1;
    model.Objects.append(interface);
    ksv::ObjectRecord device;
    device.Num = 1;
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
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i) {
            const QString error = writer.MkSbros(ksv::runtime::kEventValueSaved, 1, 2, i % 8 + 1,
                                                 static_cast<float>(i) * 0.5F);
            if (!error.isEmpty()) {
                state.SkipWithError(qPrintable(error));
                return;
            }
        }
    }
    writer.Close();
    state.counters["events_per_second"] =
        benchmark::Counter(static_cast<double>(kEvents) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LogValueEvents)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
