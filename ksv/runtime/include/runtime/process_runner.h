#pragma once

#include "runtime/alarm_horn.h"
#include "runtime/alarm_list.h"
#include "runtime/clock.h"
#include "runtime/io_thread.h"
#include "runtime/message_centre.h"
#include "runtime/poll_context.h"
#include "runtime/port_watch.h"
#include "runtime/post_poll.h"
#include "runtime/protocol_writer.h"
#include "runtime/run_host.h"
#include "runtime/run_state.h"

#include <project/device_catalogue.h>
#include <project/project_model.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <mutex>

namespace ksv::runtime {

class UiForwarder;

// While a device is polled, what its family routine reports reaches the run's thread
// between two exchanges once this time (one display frame) has passed since the last
// hand-over, and at once with the device's values and at the poll's end; during a long
// read, within kForwardLatestMs.
inline constexpr int kForwardIntervalMs = 16;
inline constexpr int kForwardLatestMs = 100;

// Status texts of the run.
inline const QString kStatusStopped = QStringLiteral("Процесс остановлен");
inline const QString kStatusPaused = QStringLiteral("Процесс приостановлен");
inline const QString kStatusWaiting = QStringLiteral("Ожидание...");
inline const QString kStatusPollingPrefix = QStringLiteral("Опрос: ");

// The run of a loaded project: the run states and commands (Start, Pause, Stop), the run loop
// over the device list, the schedule, the post-poll handling and the protocol writes.
//
// The loop is a chain of short steps on the owning (UI) thread, one per device, so the
// thread's event loop runs between them. Each due device is polled on the I/O thread; what
// the family routine reports comes back to this thread in call order, in batches (see
// kForwardIntervalMs), the device's end last. The pause, stop and
// closing flags are atomics that the family routine tests at its KeepPolling points.
class ProcessRunner : public QObject {
    Q_OBJECT

public:
    struct Services {
        ProjectModel& model;
        const DeviceCatalogue& catalogue;
        const Clock& clock;
        RunHost& host;
        DevicePainter& painter;
        MessageWindowView& messageWindow;
        DevicePollFunction pollDevice;
    };

    explicit ProcessRunner(Services services, QObject* parent = nullptr);
    ~ProcessRunner() override;

    // The commands of the "Процесс" menu.
    void Start();
    void Pause();
    void Stop();
    // Safe inside a signal handler: clears `ProcessRunning` so that the loop, a family routine
    // and a long post-poll notice the stop at their next flag test, even while this thread is
    // busy. Stop() must follow on the runner's thread as usual.
    void RequestStopFromSignal() noexcept { flags_.ProcessRunning.store(false); }
    // Closing of the main window: the loop ends at once, without ending work.
    void SetClosing();
    // Activation of the main window clears the closing flag.
    void ClearClosing();

    RunState state() const { return state_; }
    bool loopActive() const { return loopActive_; }
    bool KeepPolling() const { return flags_.KeepPolling(); }
    const RunFlags& flags() const { return flags_; }

    // The schedule tests of the run loop.
    bool CheckTimer(int device) const;
    bool CheckReference(int device) const;

    QString statusText() const;
    // The error that ended the last run (an unknown type key, a failure of the device access
    // or of the protocol file at the start); empty when it ended normally.
    const QString& lastRunError() const { return lastRunError_; }
    void setTestMode(bool on) { protocol_.setTestMode(on); }

    ProtocolWriter& protocol() { return protocol_; }
    MessageCentre& messages() { return messages_; }
    PostPollHandler& postPoll() { return postPoll_; }
    // The references in alarm. It empties when the run stops.
    AlarmList& alarms() { return alarms_; }
    // The horn of the alarms, by the project's setting; silent until given a sound.
    AlarmHorn& horn() { return horn_; }

    // "Квитировать": the operator acknowledges the alarm of `reference`; the acknowledgement
    // goes into the protocol with the operator's login name. False when it waited for none.
    bool AcknowledgeAlarm(int reference);
    // "Квитировать все": every alarm waiting; returns how many.
    int AcknowledgeAllAlarms();
    const QString& operatorLogin() const { return operatorLogin_; }

Q_SIGNALS:
    // A device poll has finished on this thread (LastPollTime set).
    void devicePolled(int device);
    // One pass over the device list has ended.
    void passFinished();
    // A serial port stopped opening, fails now for another reason, or opens again: `text`
    // says so in one line (the device path and the system's reason), for the window's status
    // line and the console. Said once per change; the markers of the devices stay as they are.
    void portConditionChanged(int port, bool opens, const QString& text);
    // The run state has changed (Start, the paused or stopped ending, Stop while paused).
    void runStateChanged(RunState state);

private:
    friend class UiForwarder;

    void BeginLoop();
    void BeginPass();
    void NextDevice();
    void ConnectDevice(int device);
    void DevicePollDone(int device, const QString& error);
    void PortOpenResult(int port, bool opened, const QString& diagnosis);
    void AfterDevice();
    void EndPass();
    void FinishLoop();
    void SetState(RunState state);
    void PausedEnding();
    void StoppedEnding();
    void ResetRuntimeFields();
    void WriteEvent(int code);
    void WriteAcknowledgement(const AlarmEvent& event);
    void CloseProtocol();
    void SetStatus(const QString& text);
    void SetStatusIfChanged(const QString& text);
    QString ModelNameOf(int device) const;
    void ReportError(const QString& text);
    // Posts a step to this thread's event loop.
    void Schedule(void (ProcessRunner::*step)(), int delayMs = 0);

    ProjectModel& model_;
    const DeviceCatalogue& catalogue_;
    const Clock& clock_;
    RunHost& host_;
    DevicePainter& painter_;
    DevicePollFunction pollDevice_;

    ProtocolWriter protocol_;
    MessageCentre messages_;
    PostPollHandler postPoll_;
    AlarmList alarms_;
    AlarmHorn horn_;
    QString operatorLogin_;
    PortWatch portWatch_;

    RunFlags flags_;
    RunState state_ = RunState::Stopped;
    bool loopActive_ = false;
    int deviceIndex_ = 0;
    QString loopError_;
    QString lastRunError_;

    mutable std::mutex statusMutex_; // the I/O thread reads the status text
    QString statusText_;

    std::unique_ptr<UiForwarder> forwarder_;
    QTimer forwardTimer_;          // takes the reports during a long read (kForwardLatestMs)
    std::unique_ptr<IoThread> io_; // last: its end waits for the poll in progress
};

} // namespace ksv::runtime
