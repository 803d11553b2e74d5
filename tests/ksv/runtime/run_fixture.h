#pragma once

#include "runtime/process_runner.h"
#include "runtime/protocol_writer.h"
#include "test_doubles.h"

#include <event_loop.h>
#include <protocol_events.h>

#include <dbengine/database.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

namespace ksv::runtime::testing {

// Records what the run shows.
class RecordingHost final : public RunHost {
public:
    bool askToSaveNewProject() override {
        ++questions;
        return answerOk;
    }
    // With no function set the call returns without a change, which is how a test plays a
    // cancelled dialog.
    void saveProjectAs() override {
        if (saveAs) {
            saveAs();
        }
    }
    void setStatusText(const QString& text) override { statusTexts.push_back(text); }
    void setProgress(int percent) override { progress = percent; }
    void setCommands(const RunCommands& c) override { commands = c; }
    void repaintScheme() override { ++repaints; }
    void showError(const QString& text) override { errors.push_back(text); }
    void runLoopEnded(RunState state) override {
        ++loopEnds;
        lastEnding = state;
    }

    bool answerOk = true;
    std::function<void()> saveAs;
    int questions = 0;
    QStringList statusTexts;
    // -1 is no percentage and shows that setProgress has not been called yet.
    int progress = -1;
    RunCommands commands;
    int repaints = 0;
    QStringList errors;
    int loopEnds = 0;
    RunState lastEnding = RunState::Stopped;
};

// Records the painter calls.
class RecordingPainter final : public DevicePainter {
public:
    void PaintGL_66(int device, const QString& text) override { Add(device, "GL_66", text); }
    void Paint50(int device, const QString& text) override { Add(device, "50", text); }
    void PaintWF3(int device, const QString& text) override { Add(device, "WF3", text); }
    void PaintJE5(int device, const QString& text) override { Add(device, "JE5", text); }
    // The numbers are not recorded: device 3 gives "3:NK:" with nothing after the last colon.
    void PaintNK(int device, const std::vector<float>&) override { Add(device, "NK", {}); }
    void PaintGL_66_Off(int device, const QString& marker) override { Add(device, "Off", marker); }
    // One format serves all painters: device, painter name and text joined by colons. Text taken
    // from a poll keeps its CRs.
    void Add(int device, const QString& painter, const QString& text) {
        calls.push_back(QStringLiteral("%1:%2:%3").arg(device).arg(painter, text));
    }
    QStringList calls;
};

using talisk::test::ProtocolEvents;
using talisk::test::RunUntil;

} // namespace ksv::runtime::testing
