// The library's own CPU time per exchange (getrusage around N exchanges, so the simulator,
// a separate process, is not counted) for one ReadFloat24 against the simulator, with the
// simulator pacing its answers as a real line at 115200 baud does, and without pacing.
// Reported: CPU microseconds per exchange, the wake-ups the library asked for (voluntary
// context switches) and the preemptions it suffered (involuntary ones, which grow with the
// machine's load), the wall time per exchange (the paced one must stay the line's own
// time: 34 characters at 86.8 us plus turnarounds) and the paced / unpaced CPU ratio.

#include "simulator_process.h"
#include "talisk_io.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

struct Figures {
    double cpuMicros = 0;
    double wakeUps = 0;
    double preemptions = 0;
    double wallMicros = 0;
};

Figures g_paced;
Figures g_unpaced;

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

std::string Plant(bool paced) {
    std::string config = "[port COM1]\n";
    if (paced) {
        config += "pace = 115200,N,8,1\n";
    }
    config += "[instrument]\nport = COM1\naddress = 16\nparam = rEAd float24 value=123.456\n";
    return config;
}

void RunExchanges(benchmark::State& state, bool paced, Figures& figures) {
    talisk::test::SimulatorProcess sim(Plant(paced));
    talisk::test::ScopedEnv ports("TALISK_PORTS", sim.portMapPath());
    void* library = ::dlopen(TALISK_IO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        state.SkipWithError(::dlerror());
        return;
    }
    auto openPort = reinterpret_cast<decltype(&OpenPort)>(::dlsym(library, "OpenPort"));
    auto closePort = reinterpret_cast<decltype(&ClosePort)>(::dlsym(library, "ClosePort"));
    auto readFloat24 = reinterpret_cast<decltype(&ReadFloat24)>(::dlsym(library, "ReadFloat24"));
    // 115200 baud, no parity, 8 data bits, 1 stop bit: the simulator's pace.
    if (openPort == nullptr || closePort == nullptr || readFloat24 == nullptr ||
        openPort(0, 8, 0, 1, 0, 1) != 0) {
        state.SkipWithError("cannot open the simulator's COM1");
        ::dlclose(library);
        return;
    }
    float value = 0;
    readFloat24(16, 0, "rEAd", &value, -1); // warm-up
    std::int64_t exchanges = 0;
    std::int64_t failures = 0;
    const Usage before = ProcessUsage();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (readFloat24(16, 0, "rEAd", &value, -1) != 0) {
            ++failures;
        }
        ++exchanges;
    }
    const auto wall = std::chrono::steady_clock::now() - start;
    const Usage after = ProcessUsage();
    closePort();
    ::dlclose(library);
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

void BM_ExchangeUnpaced(benchmark::State& state) {
    RunExchanges(state, false, g_unpaced);
}
BENCHMARK(BM_ExchangeUnpaced)->UseRealTime()->Iterations(3000);

void BM_ExchangePacedAt115200(benchmark::State& state) {
    RunExchanges(state, true, g_paced);
}
BENCHMARK(BM_ExchangePacedAt115200)->UseRealTime()->Iterations(1500);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_paced.cpuMicros > 0 && g_unpaced.cpuMicros > 0) {
        const auto line = [](const char* label, const Figures& f) {
            std::printf("  %-18s %6.1f us CPU, %4.1f wake-ups, %4.1f preemptions, %6.0f us wall\n",
                        label, f.cpuMicros, f.wakeUps, f.preemptions, f.wallMicros);
        };
        std::printf("\nLibrary per exchange (ReadFloat24, 14-character request, 20-character "
                    "answer):\n");
        line("unpaced", g_unpaced);
        line("paced at 115200", g_paced);
        std::printf("  CPU paced / unpaced: x%.2f\n", g_paced.cpuMicros / g_unpaced.cpuMicros);
    }
    return 0;
}
