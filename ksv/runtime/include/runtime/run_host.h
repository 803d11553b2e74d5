#pragma once

#include "runtime/run_state.h"

#include <families/family_context.h>

#include <QString>

namespace ksv::runtime {

// What the run asks of the program around it: the main window, or the headless run.
// Called on the thread that owns the ProcessRunner.
class RunHost {
public:
    virtual ~RunHost() = default;

    // Start of a project that was never saved: "Вы создали новый процесс. ..." with OK and
    // Cancel; true for OK.
    virtual bool askToSaveNewProject() = 0;
    // "Сохранить как..."; afterwards the model's path tells whether the project was saved.
    virtual void saveProjectAs() = 0;

    virtual void setStatusText(const QString& text) = 0;
    virtual void setProgress(int percent) = 0;
    virtual void setCommands(const RunCommands& commands) = 0;
    // Full repaint of the scheme from the stored values.
    virtual void repaintScheme() = 0;
    // A failure that ends the run or loses an event; shown to the operator.
    virtual void showError(const QString& text) = 0;
    // The run loop has returned (paused or stopped ending, or closing).
    virtual void runLoopEnded(RunState state) = 0;
};

// The device painters of the scheme (the families' interface), called on the run's thread.
using DevicePainter = families::DevicePainter;

} // namespace ksv::runtime
