#pragma once

// The demo plant run on the simulator, and the mean time of its polling passes, for the
// benchmarks that set a run with a feature against the same run without it.

#include <demo_plant.h>
#include <event_loop.h>
#include <simulator_process.h>

#include <project/device_catalogue.h>
#include <project/text_measurer.h>
#include <runtime/process_runner.h>

#include <QElapsedTimer>
#include <QObject>
#include <QTemporaryDir>

namespace talisk::bench {

// The demo plant's project in a temporary folder, its instruments on the simulator.
struct DemoPlantOnSimulator {
    DemoPlantOnSimulator()
        : interfaces(measurer), plant(ksv::demo::MakeDemoPlant(catalogue, interfaces)),
          sim(plant.simulatorConfig.toStdString()), ports("TALISK_PORTS", sim.portMapPath()) {
        plant.model.ProjectFileName = dir.filePath(QStringLiteral("plant.ksv"));
    }

    const ksv::DeviceCatalogue catalogue;
    const ksv::FixedTextMeasurer measurer{7, 13}; // the benchmarks draw nothing
    const ksv::InterfaceTypeTable interfaces;
    ksv::demo::DemoPlant plant;
    talisk::test::SimulatorProcess sim;
    talisk::test::ScopedEnv ports;
    QTemporaryDir dir;
};

struct PassFigures {
    double passMs = 0; // the mean, the first pass (which opens the files) left out
    int passes = 0;
};

// Runs `runner` for `runMs` and waits for its loop to end; the passes it made.
inline PassFigures TimePasses(ksv::runtime::ProcessRunner& runner, int runMs) {
    PassFigures figures;
    QElapsedTimer pass;
    double total = 0;
    const QMetaObject::Connection timing =
        QObject::connect(&runner, &ksv::runtime::ProcessRunner::passFinished, [&] {
            if (figures.passes++ > 0) {
                total += static_cast<double>(pass.nsecsElapsed()) / 1e6;
            }
            pass.restart();
        });
    pass.start();
    runner.Start();
    QElapsedTimer elapsed;
    elapsed.start();
    talisk::test::RunUntil([&] { return elapsed.elapsed() >= runMs; }, runMs + 5000);
    runner.Stop();
    talisk::test::RunUntil([&] { return !runner.loopActive(); }, 30000);
    QObject::disconnect(timing);
    figures.passMs = figures.passes > 1 ? total / (figures.passes - 1) : 0;
    return figures;
}

} // namespace talisk::bench
