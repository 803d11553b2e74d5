// What a run shows, for listeners beside the window: a web view, a publisher. The feed calls
// its observers on the run's thread, right as things happen; an observer copies what it
// needs (it may read the model during the call) and does its own slow work elsewhere, so a
// listener never slows the polling.
#pragma once

#include "runtime/alarm_list.h"
#include "runtime/message_centre.h"
#include "runtime/run_state.h"

#include <families/family_context.h>
#include <project/project_model.h>

#include <QObject>
#include <QString>

#include <vector>

namespace ksv::runtime {

class ProcessRunner;

class RunObserver {
public:
    virtual ~RunObserver() = default;
    // The run state has changed; at a start `model` is the project as it runs from now on.
    virtual void runStateChanged(const ProjectModel& model, RunState state) = 0;
    // A device poll has ended: the device's LastValues, LastPollTime and its references'
    // runtime fields (graph ring, AlarmState) are current in `model`.
    virtual void devicePolled(const ProjectModel& model, int device) = 0;
    virtual void passFinished() = 0;
    virtual void portConditionChanged(int port, bool opens, const QString& text) = 0;
    // A message as the message window receives it.
    virtual void alarmMessage(const AlarmMessage& message) = 0;
    // The message window opens (empty) or closes (its text lost).
    virtual void messageWindowChanged(bool open) = 0;
    // The alarm list's rows came, left or moved (condition, class, time raised); `alarms` is
    // the list as it is now.
    virtual void alarmListChanged(const AlarmList& /*alarms*/) {}
    // Only the latest reading in `reference`'s row of the alarm list changed.
    virtual void alarmValueChanged(const AlarmList& /*alarms*/, int /*reference*/) {}
    // Something happened to an alarm (raised, class changed, returned, acknowledged, left the
    // list); `event.entry` is the row as the event left it. Told before alarmListChanged.
    virtual void alarmEvent(const AlarmEvent& /*event*/) {}
};

// A listener beside the program (a web view): what the run shows, and its painter calls.
class RunListener : public RunObserver, public families::DevicePainter {};

// Hands the run's news to its observers. `messageView()` goes to the runner in place of the
// program's own message window view and forwards to it.
class RunFeed final : public QObject, private MessageWindowView {
public:
    RunFeed(const ProjectModel& model, MessageWindowView& messageWindow);

    void addObserver(RunObserver& observer) { observers_.push_back(&observer); }
    MessageWindowView& messageView() { return *this; }
    // Follows the runner's signals; call once the runner exists.
    void follow(ProcessRunner& runner);

private:
    void beep() override;
    void messageComposed(const AlarmMessage& message) override;
    void openWindow() override;
    void closeWindow() override;
    bool takesPendingText() const override { return messageWindow_.takesPendingText(); }

    template <typename Call> void each(Call call) {
        for (RunObserver* observer : observers_) {
            call(*observer);
        }
    }

    const ProjectModel& model_;
    MessageWindowView& messageWindow_;
    std::vector<RunObserver*> observers_;
};

// Device painter calls handed to two painters: the program's own and a listener's.
class PainterTee final : public families::DevicePainter {
public:
    PainterTee(families::DevicePainter& first, families::DevicePainter& second)
        : first_(first), second_(second) {}

    void PaintGL_66(int device, const QString& text) override;
    void Paint50(int device, const QString& text) override;
    void PaintWF3(int device, const QString& text) override;
    void PaintJE5(int device, const QString& text) override;
    void PaintNK(int device, const std::vector<float>& values) override;
    void PaintGL_66_Off(int device, const QString& marker) override;

private:
    families::DevicePainter& first_;
    families::DevicePainter& second_;
};

} // namespace ksv::runtime
