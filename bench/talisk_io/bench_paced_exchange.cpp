// The library's own CPU time per exchange (getrusage around N exchanges, so the simulator,
// a separate process, is not counted) for one ReadFloat24 against the simulator, with the
// simulator pacing its answers as a real line at 115200 baud does, and without pacing.
// Reported: CPU microseconds per exchange, the wake-ups the library asked for (voluntary
// context switches) and the preemptions it suffered (involuntary ones, which grow with the
// machine's load), the wall time per exchange (the paced one must stay the line's own
// time: 34 characters at 86.8 us plus turnarounds) and the paced / unpaced CPU ratio.
// Baseline in the same run: a bare client (bare_pty_client.h) sending the same request to
// the same simulator, paced and unpaced; the library's CPU per exchange is printed against
// it.

#include "bare_pty_client.h"
#include "simulated_read.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

struct Figures {
    double cpuMicros = 0;
    double wakeUps = 0;
    double preemptions = 0;
    double wallMicros = 0;
};

Figures g_paced;
Figures g_unpaced;
Figures g_barePaced;
Figures g_bareUnpaced;

constexpr const char* kPacedPort = "[port COM1]\npace = 115200,N,8,1\n";

struct Usage {
    double cpuMicros;
    double wakeUps;
    double preemptions;
};

Usage ProcessUsage() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto micros = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
    };
    return {micros(usage.ru_utime) + micros(usage.ru_stime), static_cast<double>(usage.ru_nvcsw),
            static_cast<double>(usage.ru_nivcsw)};
}

// Runs `once` for every iteration and keeps the process's usage per exchange.
template <typename Once>
void MeasureExchanges(benchmark::State& state, Figures& figures, const Once& once) {
    once(); // warm-up
    std::int64_t exchanges = 0;
    std::int64_t failures = 0;
    const Usage before = ProcessUsage();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!once()) {
            ++failures;
        }
        ++exchanges;
    }
    const auto wall = std::chrono::steady_clock::now() - start;
    const Usage after = ProcessUsage();
    if (failures > 0) {
        state.SkipWithError("exchanges failed");
        return;
    }
    const auto n = static_cast<double>(std::max<std::int64_t>(exchanges, 1));
    figures.cpuMicros = (after.cpuMicros - before.cpuMicros) / n;
    figures.wakeUps = (after.wakeUps - before.wakeUps) / n;
    figures.preemptions = (after.preemptions - before.preemptions) / n;
    figures.wallMicros = std::chrono::duration<double, std::micro>(wall).count() / n;
    state.counters["cpu_us_per_exchange"] = figures.cpuMicros;
    state.counters["wake_ups_per_exchange"] = figures.wakeUps;
    state.counters["preemptions_per_exchange"] = figures.preemptions;
    state.counters["wall_us_per_exchange"] = figures.wallMicros;
}

void RunExchanges(benchmark::State& state, bool paced, Figures& figures) {
    // 115200 baud, no parity, 8 data bits, 1 stop bit: the simulator's pace.
    const SimulatedRead read(paced ? kPacedPort : "", 8, 0, 1, 0);
    if (!read.Error().empty()) {
        state.SkipWithError(read.Error().c_str());
        return;
    }
    float value = 0;
    MeasureExchanges(state, figures, [&] { return read.Once(value); });
}

void RunBareExchanges(benchmark::State& state, bool paced, Figures& figures) {
    const talisk::test::SimulatorProcess sim(SimulatedReadConfig(paced ? kPacedPort : ""));
    const BarePtyClient bare(sim.ptyPath(1));
    if (!bare.IsOpen()) {
        state.SkipWithError("cannot open the simulator's COM1");
        return;
    }
    std::string answer;
    MeasureExchanges(state, figures, [&] { return bare.Exchange(kSimulatedReadRequest, answer); });
}

void BM_ExchangeUnpaced(benchmark::State& state) {
    RunExchanges(state, false, g_unpaced);
}
BENCHMARK(BM_ExchangeUnpaced)->UseRealTime()->Iterations(3000);

void BM_ExchangePacedAt115200(benchmark::State& state) {
    RunExchanges(state, true, g_paced);
}
BENCHMARK(BM_ExchangePacedAt115200)->UseRealTime()->Iterations(1500);

void BM_BareClientUnpaced(benchmark::State& state) {
    RunBareExchanges(state, false, g_bareUnpaced);
}
BENCHMARK(BM_BareClientUnpaced)->UseRealTime()->Iterations(3000);

void BM_BareClientPacedAt115200(benchmark::State& state) {
    RunBareExchanges(state, true, g_barePaced);
}
BENCHMARK(BM_BareClientPacedAt115200)->UseRealTime()->Iterations(1500);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto line = [](const char* label, const Figures& f) {
        std::printf("  %-18s %6.1f us CPU, %4.1f wake-ups, %4.1f preemptions, %6.0f us wall\n",
                    label, f.cpuMicros, f.wakeUps, f.preemptions, f.wallMicros);
    };
    if (g_paced.cpuMicros > 0 && g_unpaced.cpuMicros > 0) {
        std::printf("\nLibrary per exchange (ReadFloat24, 14-character request, 20-character "
                    "answer):\n");
        line("unpaced", g_unpaced);
        line("paced at 115200", g_paced);
        std::printf("  CPU paced / unpaced: x%.2f\n", g_paced.cpuMicros / g_unpaced.cpuMicros);
    }
    if (g_barePaced.cpuMicros > 0 && g_bareUnpaced.cpuMicros > 0) {
        std::printf("Bare client per exchange (the same request on the same simulator):\n");
        line("unpaced", g_bareUnpaced);
        line("paced at 115200", g_barePaced);
        if (g_paced.cpuMicros > 0 && g_unpaced.cpuMicros > 0) {
            std::printf("  library CPU / bare client CPU: unpaced x%.2f, paced x%.2f\n",
                        g_unpaced.cpuMicros / g_bareUnpaced.cpuMicros,
                        g_paced.cpuMicros / g_barePaced.cpuMicros);
        }
    }
    return 0;
}
