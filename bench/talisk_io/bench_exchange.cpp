// One ReadFloat24 through the shared library against the simulator on a pseudo-terminal
// (answers at once, no wire-time pacing). Baseline: a bare round trip of the same texts
// over a pseudo-terminal pair with an echoing thread, the floor any exchange pays.
// Reported: microseconds per exchange, and the share of it spent outside the simulator
// (the simulator's CPU time is read from /proc).

#include "simulated_read.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// The 20 characters the echoing thread sends back for a request; the timed loop counts bytes up to
// this length and never looks at the text.
constexpr const char* kAnswer = "#HGHJONOKKIVMTPKOIP\r";

// Filled by the two benchmarks and read by main once they have run. Zero means no result, as when
// the command line filters a benchmark out. The framework may call a benchmark several times while
// it settles the iteration count, and each completed call overwrites the figures of the one
// before.
double g_bareMicros = 0;
double g_exchangeMicros = 0;
double g_outsideShare = 0;

// CPU time (user + system) of a process, in microseconds.
double ProcessCpuMicros(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the command name in parentheses, which may itself hold spaces or
    // parentheses, so fields are counted from the last closing one. An unreadable file gives an
    // empty text and the result 0.
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) {
        fields >> skip; // state .. cmajflt
    }
    double user = 0;
    double system = 0;
    fields >> user >> system;
    // The kernel counts in clock ticks: at 100 ticks a second, 3 ticks come out as 30000 us, and
    // shorter use may not show at all.
    return (user + system) * 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void BM_BarePtyRoundTrip(benchmark::State& state) {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    // Without raw mode the terminal would echo, translate the CR and hold input back until a line
    // ends.
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    std::atomic<bool> stop{false};
    std::thread device([&] {
        const std::size_t want = std::char_traits<char>::length(kSimulatedReadRequest);
        std::string got;
        char buffer[64];
        while (!stop) {
            pollfd p{master, POLLIN, 0};
            // The 50 ms limit lets the thread look at the stop flag even when no request comes, so
            // the join below cannot wait forever.
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, static_cast<std::size_t>(n));
            }
            // A request may arrive in pieces, so bytes are gathered up to its length. Clearing
            // them all loses nothing, since the timed loop sends the next request only after the
            // whole answer.
            if (got.size() >= want) {
                got.clear();
                ::write(master, kAnswer, std::char_traits<char>::length(kAnswer));
            }
        }
    });
    const std::size_t answerLength = std::char_traits<char>::length(kAnswer);
    const auto start = std::chrono::steady_clock::now();
    std::int64_t exchanges = 0;
    for (auto _ : state) {
        ::write(slave, kSimulatedReadRequest,
                std::char_traits<char>::length(kSimulatedReadRequest));
        std::size_t got = 0;
        char buffer[64];
        while (got < answerLength) {
            const ssize_t n = ::read(slave, buffer, sizeof buffer);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
            }
        }
        ++exchanges;
    }
    g_bareMicros =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count() /
        static_cast<double>(std::max<std::int64_t>(exchanges, 1));
    // The thread polls the master, so it has to end before the descriptors are closed.
    stop = true;
    device.join();
    ::close(master);
    ::close(slave);
    state.counters["us_per_exchange"] = g_bareMicros;
}
// Much of the exchange runs outside the calling thread, so wall time, not that thread's CPU time,
// sets the iteration count.
BENCHMARK(BM_BarePtyRoundTrip)->UseRealTime();

void BM_ReadFloat24AgainstSimulator(benchmark::State& state) {
    // 9600 baud, even parity, 8 data bits, 2 stop bits; the simulator does not pace.
    const SimulatedRead read("", 2, 1, 1, 2);
    if (!read.Error().empty()) {
        state.SkipWithError(read.Error().c_str());
        return;
    }
    float value = 0;
    read.Once(value); // warm-up
    // Both CPU readings lie outside the wall-clock span, which keeps the cost of reading /proc out
    // of the time per exchange.
    const double simCpuBefore = ProcessCpuMicros(read.SimulatorPid());
    const auto start = std::chrono::steady_clock::now();
    std::int64_t exchanges = 0;
    std::int64_t failures = 0;
    for (auto _ : state) {
        if (!read.Once(value)) {
            ++failures;
        }
        ++exchanges;
    }
    const double wall =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    const double simCpu = ProcessCpuMicros(read.SimulatorPid()) - simCpuBefore;
    if (failures > 0) {
        state.SkipWithError("exchanges failed");
        return;
    }
    g_exchangeMicros = wall / static_cast<double>(std::max<std::int64_t>(exchanges, 1));
    // With 2000000 us of wall time and 500000 us of simulator CPU the share is 0.75; time spent
    // waiting counts as outside. The clamp covers CPU time exceeding wall time, possible with
    // coarse ticks.
    g_outsideShare = wall > 0 ? std::max(0.0, 1.0 - simCpu / wall) : 0;
    state.counters["us_per_exchange"] = g_exchangeMicros;
    state.counters["share_outside_sim"] = g_outsideShare;
}
// Two seconds at least, so that one clock tick weighs little in the simulator's share.
BENCHMARK(BM_ReadFloat24AgainstSimulator)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows; whatever is left is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The comparison needs both figures, and the ratio divides by the bare one: 120 us against 40
    // us prints x3.0.
    if (g_bareMicros > 0 && g_exchangeMicros > 0) {
        std::printf("\nReadFloat24 against the simulator: %.1f us per exchange, %.0f%% of it "
                    "outside the simulator\n",
                    g_exchangeMicros, 100.0 * g_outsideShare);
        std::printf("Bare pseudo-terminal round trip: %.1f us; the exchange costs x%.1f\n",
                    g_bareMicros, g_exchangeMicros / g_bareMicros);
    }
    return 0;
}
