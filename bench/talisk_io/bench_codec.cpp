// Building and parsing frames. Baseline: the CRC of the same bytes, which every build
// and every parse computes once.

#include "codec.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

using namespace talisk::io;

namespace {

// Filled by Measure() under short names and read by main() once the benchmarks have run.
std::map<std::string, double> g_nanosPerItem;

// Times the whole loop with its own clock and stores the mean per call of the body. The library
// may call a benchmark several times with growing iteration counts; each call overwrites the
// entry, so the last one stays.
template <typename Body> void Measure(benchmark::State& state, const char* name, Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    std::int64_t items = 0;
    for (auto _ : state) {
        body();
        ++items;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Without iterations there is no mean, and the division would be by zero.
    if (items > 0) {
        g_nanosPerItem[name] =
            std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(items);
    }
}

constexpr std::uint8_t kThreeBytes[] = {0x42, 0xF6, 0xE9};

void BM_Crc16OfAnAnswer(benchmark::State& state) {
    const std::uint8_t frame[] = {0x10, 0x03, 0x87, 0x84, 0x42, 0xF6, 0xE9};
    // DoNotOptimize keeps the compiler from dropping a call whose result is unused.
    Measure(state, "crc", [&] { benchmark::DoNotOptimize(Crc16(frame, sizeof frame)); });
}
BENCHMARK(BM_Crc16OfAnAnswer);

void BM_NameHash(benchmark::State& state) {
    Measure(state, "hash", [] { benchmark::DoNotOptimize(NameHash("rEAd")); });
}
BENCHMARK(BM_NameHash);

void BM_BuildRequest(benchmark::State& state) {
    // Shared by all passes, so the body must reset it before each build.
    FrameBuffers buffers;
    Measure(state, "build", [&] {
        buffers.Reset(false);
        BuildFrame(buffers, NameHash("rEAd"), true, 16, 0);
        benchmark::DoNotOptimize(buffers.textOut.data());
    });
}
BENCHMARK(BM_BuildRequest);

void BM_ScanAnswer(benchmark::State& state) {
    // Encoded once outside the timed body, so only the scanning is measured.
    const std::string answer = EncodeFrameText(0x8784, false, 16, 0, kThreeBytes, 3);
    FrameBuffers buffers;
    Measure(state, "scan", [&] {
        buffers.ResetAnswer();
        // Set after the reset on each pass, to the same hash the answer was encoded with.
        buffers.requestHash = 0x8784;
        // As the port receives it: 14 characters, then the rest.
        FrameScanner(buffers, answer.data(), 14);
        // Goes on from the state the first call left in the buffers. The answer must have at least
        // 14 characters, or the unsigned subtraction would wrap.
        benchmark::DoNotOptimize(FrameScanner(buffers, answer.data() + 14, answer.size() - 14));
    });
}
BENCHMARK(BM_ScanAnswer);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark left out by a filter reads as 0 here. Without the CRC there is nothing to divide
    // by, so the table is left out.
    const double crc = g_nanosPerItem["crc"];
    if (crc > 0) {
        std::printf("\nRatio against the CRC of one answer (%.1f ns):\n", crc);
        for (const char* name : {"hash", "build", "scan"}) {
            // With a CRC of 20 ns, a build of 100 ns prints as x5.0.
            std::printf("  %-6s %8.1f ns  x%.1f\n", name, g_nanosPerItem[name],
                        g_nanosPerItem[name] / crc);
        }
    }
    return 0;
}
