#pragma once

#include "runtime/message_centre.h"
#include "runtime/run_host.h"

#include <project/project_model.h>

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>

namespace ksv::runtime {

// The run without a window: what the window would show goes out as lines of text (stdout of
// `ksv --headless`). Printed are the run's own status texts ("Процесс остановлен", ...),
// errors, every composed alarm message, the opening and closing of the message window, and
// each device's values when they change (at most once a second per device, markers at once).
// The values printed are the device's stored value text (LastValues), so a reading that
// failed shows as the stored "----", whatever the family draws. With `verbose` also every
// status text of the polling ("Ожидание...", "Опрос: ...").
class HeadlessConsole final : public RunHost, public DevicePainter, public MessageWindowView {
public:
    using LineWriter = std::function<void(const QString& line)>;

    HeadlessConsole(const ProjectModel& model, LineWriter writeLine, bool verbose = false);

    // Called when the run loop has returned.
    void setLoopEndedHandler(std::function<void(RunState)> handler) {
        loopEnded_ = std::move(handler);
    }

    // RunHost. A project without a path cannot be saved here: the question answers Cancel.
    bool askToSaveNewProject() override;
    void saveProjectAs() override {}
    void setStatusText(const QString& text) override;
    void setProgress(int) override {}
    void setCommands(const RunCommands&) override {}
    void repaintScheme() override {}
    void showError(const QString& text) override;
    void runLoopEnded(RunState state) override;

    // A poll of `device` has ended (its LastValues stored): prints them when they changed.
    void DevicePolled(int device);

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

private:
    struct DeviceLine {
        QString text;
        QDateTime printedAt;
    };

    void Values(int device, const QString& text);
    void Print(const QString& line);
    QString DeviceLabel(int device) const;

    const ProjectModel& model_;
    LineWriter writeLine_;
    bool verbose_;
    std::function<void(RunState)> loopEnded_;
    QHash<int, DeviceLine> lastDeviceLines_;
    QString lastStatus_;
};

// A device's value text as one line: the CR-separated items joined by " | ", trailing blanks
// of each item dropped; the markers of a busy port and a silent device spelled out.
QString DescribeValues(const QString& valueText);

} // namespace ksv::runtime
