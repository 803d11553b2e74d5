#pragma once

// The main of the benchmarks whose code needs an application object (timers, event loops).

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace talisk::bench {

// Runs the benchmarks the command line names, the application object alive meanwhile.
inline void RunQtBenchmarks(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

} // namespace talisk::bench
