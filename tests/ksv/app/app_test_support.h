// Shared by the tests of the ksv program: a run of the program of this build as a child
// process, and a saved project.
#pragma once

#include "test_support.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ksv {

struct KsvRun {
    int exitCode = -1; // -1: crashed or hung
    QByteArray out;
    QByteArray err;
};

// Runs ksv with `arguments` in `environment` to its end; `input`, when given, is all its stdin
// (closed after it).
inline KsvRun RunKsvIn(QProcess& process, const QProcessEnvironment& environment,
                       const QStringList& arguments,
                       const std::optional<QByteArray>& input = std::nullopt) {
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KSV_PROGRAM), arguments);
    if (input) {
        process.write(*input);
        process.closeWriteChannel();
    }
    KsvRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(10000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// `portMap`, when given, becomes TALISK_PORTS; `inChild` runs in the child before ksv starts;
// `extra` adds to the environment.
inline KsvRun RunKsv(const QStringList& arguments, const QString& portMap = {},
                     const std::function<void()>& inChild = {},
                     const QProcessEnvironment& extra = {}) {
    QProcess process;
    if (inChild) {
        process.setChildProcessModifier(inChild);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!portMap.isEmpty()) {
        environment.insert(QStringLiteral("TALISK_PORTS"), portMap);
    }
    // The options under test need no display.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(extra);
    return RunKsvIn(process, environment, arguments);
}

// A project that uses every field, saved at `file`; returns it.
inline ProjectModel SaveFullModel(const QString& file) {
    const DeviceCatalogue catalogue;
    const FixedTextMeasurer measurer(test::kCharWidth, test::kLineHeight);
    const InterfaceTypeTable interfaces(measurer);
    test::FakePortProbe noPorts;
    ProjectModel model = test::FullModel(catalogue, interfaces);
    const SaveOutcome saved =
        ProjectFile(catalogue, interfaces, noPorts, measurer).SaveFile(model, file);
    EXPECT_TRUE(saved.ok) << saved.error.toStdString();
    return model;
}

} // namespace ksv
