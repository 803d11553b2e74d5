#pragma once

// The run against the simulator: the demo plant (or a part of it) on pseudo-terminals, polled
// by the real run loop, family routines and device library.

#include "run_fixture.h"

#include <demo_plant.h>
#include <simulator_process.h>

#include <families/connect_device.h>
#include <project/device_catalogue.h>

#include <QTemporaryDir>

#include <memory>

namespace ksv::runtime::testing {

class FixedMeasurer final : public TextMeasurer {
public:
    TextExtent lineExtent(const QString& line) const override {
        return {static_cast<std::int16_t>(line.size() * 7), static_cast<std::int16_t>(13)};
    }
};

// The system clock shifted by a fixed offset (a run that starts just before midnight).
class ShiftedClock final : public Clock {
public:
    explicit ShiftedClock(qint64 offsetMs = 0) : offsetMs_(offsetMs) {}
    QDateTime now() const override { return QDateTime::currentDateTime().addMSecs(offsetMs_); }

private:
    qint64 offsetMs_;
};

// A plant model and its simulator, and a run of it in this process.
class PlantRun {
    static talisk::test::SimulatorProcess::Options SimOptions(bool verbose) {
        talisk::test::SimulatorProcess::Options options;
        options.verbose = verbose;
        return options;
    }

    talisk::test::SimulatorProcess sim_;
    talisk::test::ScopedEnv ports_;

public:
    PlantRun(ksv::demo::DemoPlant plant, const Clock& clock, bool verboseSimulator = false)
        : sim_(plant.simulatorConfig.toStdString(), SimOptions(verboseSimulator)),
          ports_("TALISK_PORTS", sim_.portMapPath()) {
        model = std::move(plant.model);
        model.ProjectFileName = dir.filePath(QStringLiteral("plant.ksv"));
        runner = std::make_unique<ProcessRunner>(
            ProcessRunner::Services{model, catalogue, clock, host, painter, window, FamilyPoll()});
    }

    static ksv::demo::DemoPlant Demo(bool steady) {
        const FixedMeasurer measurer;
        const DeviceCatalogue catalogue;
        const InterfaceTypeTable interfaces(measurer);
        ksv::demo::DemoPlantOptions options;
        options.steadyValues = steady;
        return ksv::demo::MakeDemoPlant(catalogue, interfaces, options);
    }

    // Switches off every device but the given ones.
    void PollOnly(std::initializer_list<int> devices) {
        for (int i = 1; i <= model.Objects.count(); ++i) {
            if (model.Objects[i].Num > 0) {
                model.Objects[i].IsSwitchedOff =
                    std::find(devices.begin(), devices.end(), i) == devices.end();
            }
        }
    }

    bool StopAndWait() {
        runner->Stop();
        return RunUntil([&] { return !runner->loopActive(); });
    }

    talisk::test::SimulatorProcess& sim() { return sim_; }
    QString ProtocolPath() const { return runner->protocol().currentProtocolPath(); }

    QTemporaryDir dir;
    ProjectModel model;
    DeviceCatalogue catalogue;
    RecordingHost host;
    RecordingPainter painter;
    RecordingMessageWindow window;
    std::unique_ptr<ProcessRunner> runner;
};

} // namespace ksv::runtime::testing
