#pragma once

#include "runtime/alarm_list.h"
#include "runtime/clock.h"
#include "runtime/message_centre.h"
#include "runtime/run_host.h"

#include <project/project_model.h>

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>

namespace ksv::runtime {

// Importance of a console line, as syslog numbers it: errors, alarms and warnings, notices
// (the run's start and end, a port that opens again), readings and states.
enum class LinePriority : int { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// How console lines look. On a terminal each starts with the time of day and an alarm message
// keeps its lines. For the journal (the program's output is the journal's stream) each event
// is one line that starts with its priority ("<3>" errors, "<4>" alarms, "<5>" notices, "<6>"
// readings and states) and carries no time: the journal stamps it.
enum class ConsoleStyle { Terminal, Journal };

// One event as one output line in `style`; `now` gives the terminal's time of day. Lines of a
// multi-line text are joined with " | " for the journal.
QString ConsoleLine(ConsoleStyle style, LinePriority priority, const QString& text,
                    const QDateTime& now);

// How important an alarm's line is: a raised or worse alarm warns, the rest notices.
LinePriority AlarmLinePriority(const AlarmEvent& event);

struct ConsoleOptions {
    bool verbose = false; // every poll's readings, every polling status
    ConsoleStyle style = ConsoleStyle::Terminal;
};

// The run without a window: what the window would show goes out as lines of text (stdout of
// `ksv --headless`). Printed are the run's own status texts ("Процесс остановлен", ...), the
// start, pause and resumption of the process, errors, what is wrong with a serial port (once
// per change), every composed alarm message, the opening and closing of the message window,
// and each device's readings: when they change (at most once a second per device, markers at
// once) and at least once a minute when they do not. The readings are the device's stored
// value text (LastValues), so a reading that failed shows as the stored "----", whatever the
// family draws; a channel that a reference shows is labelled with the reference's text (its
// name and unit, "#" replaced by the value). With `verbose` every poll's readings and every
// status text of the polling ("Ожидание...", "Опрос: ...").
class HeadlessConsole final : public RunHost, public DevicePainter, public MessageWindowView {
public:
    using LineWriter = std::function<void(const QString& line)>;

    // `clock` (the system's when null) must outlive the console.
    HeadlessConsole(const ProjectModel& model, LineWriter writeLine, ConsoleOptions options = {},
                    const Clock* clock = nullptr);

    // Called when the run loop has returned.
    void setLoopEndedHandler(std::function<void(RunState)> handler) {
        loopEnded_ = std::move(handler);
    }

    // RunHost. A project without a path cannot be saved here: the question answers Cancel.
    bool askToSaveNewProject() override;
    void saveProjectAs() override {}
    void setStatusText(const QString& text) override;
    void setProgress(int) override {}
    void setCommands(const RunCommands& commands) override;
    void repaintScheme() override {}
    void showError(const QString& text) override;
    void runLoopEnded(RunState state) override;

    // A poll of `device` has ended (its LastValues stored): prints its readings when due.
    void DevicePolled(int device);
    // A serial port's condition changed (ProcessRunner::portConditionChanged).
    void PortConditionChanged(int port, bool opens, const QString& text);
    // Something the operator should know about the run as a whole (its start, the project,
    // the protocol file).
    void Announce(const QString& text);
    // An alarm was raised, changed class, came back, was acknowledged (with the operator's
    // login name) or left the alarm list.
    void AlarmHappened(const AlarmEvent& event);

    // DevicePainter: the drawing itself has no text; DevicePolled prints what was stored.
    void PaintGL_66(int, const QString&) override {}
    void Paint50(int, const QString&) override {}
    void PaintWF3(int, const QString&) override {}
    void PaintJE5(int, const QString&) override {}
    void PaintNK(int, const std::vector<float>&) override {}
    // The switched-off mark drawn at the start of a run.
    void PaintGL_66_Off(int device, const QString& marker) override;

    // MessageWindowView.
    void beep() override {}
    void messageComposed(const AlarmMessage& message) override;
    void openWindow() override;
    void closeWindow() override;
    // Each message is printed as it is composed; no window takes the pending text.
    bool takesPendingText() const override { return false; }

private:
    struct DeviceLine {
        QString text;
        QDateTime printedAt;
    };

    void Values(int device, const QString& text);
    void Print(LinePriority priority, const QString& text);
    QString DeviceLabel(int device) const;
    // The device's readings with the labels of the references that show them.
    QString Readings(int device, const QString& valueText) const;

    const ProjectModel& model_;
    LineWriter writeLine_;
    ConsoleOptions options_;
    SystemClock systemClock_;
    const Clock& clock_;
    std::function<void(RunState)> loopEnded_;
    QHash<int, DeviceLine> lastDeviceLines_;
    QString lastStatus_;
};

// A device's value text as one line: the CR-separated items joined by " | ", trailing blanks
// of each item dropped; the markers of a busy port and a silent device spelled out.
QString DescribeValues(const QString& valueText);

} // namespace ksv::runtime
