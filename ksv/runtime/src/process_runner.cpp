/*
 * Runs the polling loop: pass after pass over the object table, one device at a time, with the
 * exchange on an I/O thread and the handling of its results on the runner's thread. Start leads
 * through BeginLoop and BeginPass to NextDevice, which skips an object or hands it to the I/O
 * thread; DevicePollDone brings control back, and EndPass starts another pass or goes to
 * FinishLoop. Steps between objects and passes go through the event loop, so the window keeps
 * responding. Pause and Stop act by flags that these steps check.
 */
#include "runtime/process_runner.h"

#include "runtime/graph_ring.h"
#include "runtime/schedule.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace ksv::runtime {

namespace {

RunCommands RunningCommands() {
    RunCommands c;
    c.fileCommands = false;
    c.test = false;
    c.start = false;
    c.pause = true;
    c.stop = true;
    c.printMenu = true;
    c.printButton = true;
    return c;
}

RunCommands PausedCommands() {
    RunCommands c = RunningCommands();
    c.start = true;
    c.pause = false;
    return c;
}

RunCommands StoppedAfterLoopCommands() {
    return RunCommands{};
}

RunCommands StoppedWhilePausedCommands() {
    RunCommands c;
    c.printButton = true;
    return c;
}

// Rows with a Num of 0 or less are neither polled nor cleared by ResetRuntimeFields.
bool IsDevice(const ObjectRecord& record) {
    return record.Num > 0;
}

} // namespace

// Forwards what the family routine reports on the I/O thread to the runner's thread, in call
// order. The reports are collected rather than posted one by one, so the runner's thread is
// not woken for every channel: the I/O thread hands them over between two exchanges once
// kForwardIntervalMs (a display frame) has passed since it last did, at once when the device's
// values are stored and when its poll ends; while the I/O thread waits in a long read the
// runner's thread takes what has come every kForwardLatestMs.
class UiForwarder final : public PollContext {
public:
    explicit UiForwarder(ProcessRunner& runner) : runner_(runner) {}

    // Asked directly from the I/O thread, not through the queue, so a stop is seen without waiting
    // for the runner's thread.
    bool KeepPolling() override { return runner_.flags_.KeepPolling(); }
    QString StatusText() override { return runner_.statusText(); }
    void SetStatusText(const QString& text) override {
        {
            // The text changes at once, so StatusText called next on the I/O thread already sees
            // it; only the host's display waits for the runner's thread. The lock is released
            // before Post takes the other mutex.
            std::lock_guard lock(runner_.statusMutex_);
            runner_.statusText_ = text;
        }
        Post([this, text] { runner_.host_.setStatusText(text); });
    }
    void Sbros_66(int device, const QString& text, const std::vector<float>& raw) override {
        // The text and the values are copied into the step, because it runs after this call has
        // returned.
        Post([this, device, text, raw] { runner_.postPoll_.Sbros_66(device, text, raw); });
    }
    void StoreLastValues(int device, const QString& text) override {
        // The device's result: handed over before the port is closed, so the runner's
        // thread deals with it meanwhile.
        Post(
            [this, device, text] {
                // The step runs later and on the live model, while the poll worked on a snapshot,
                // so the index is checked again here.
                if (runner_.model_.Objects.isValidIndex(device)) {
                    runner_.model_.Objects[device].LastValues = text;
                }
            },
            HandOver::Now);
    }
    void PortOpenResult(int port, bool opened, const QString& diagnosis) override {
        Post([this, port, opened, diagnosis] { runner_.PortOpenResult(port, opened, diagnosis); });
    }
    void PaintGL_66(int device, const QString& text) override {
        Post([this, device, text] { runner_.painter_.PaintGL_66(device, text); });
    }
    void Paint50(int device, const QString& text) override {
        Post([this, device, text] { runner_.painter_.Paint50(device, text); });
    }
    void PaintWF3(int device, const QString& text) override {
        Post([this, device, text] { runner_.painter_.PaintWF3(device, text); });
    }
    void PaintJE5(int device, const QString& text) override {
        Post([this, device, text] { runner_.painter_.PaintJE5(device, text); });
    }
    void PaintNK(int device, const std::vector<float>& values) override {
        Post([this, device, values] { runner_.painter_.PaintNK(device, values); });
    }
    void PaintGL_66_Off(int device, const QString& marker) override {
        Post([this, device, marker] { runner_.painter_.PaintGL_66_Off(device, marker); });
    }

    enum class HandOver { WhenDue, Now };

    // I/O thread: queues a step for the runner's thread, and hands the queue over when it
    // is due (or now).
    void Post(std::function<void()> step, HandOver when = HandOver::WhenDue) {
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(std::move(step));
        }
        const auto now = std::chrono::steady_clock::now();
        // Steps not handed over now are not lost: they go with a later Post or with the next tick
        // of forwardTimer_.
        if (when == HandOver::Now || now - lastHandOver_ >= kInterval) {
            lastHandOver_ = now;
            QMetaObject::invokeMethod(
                &runner_, [this] { RunPending(); }, Qt::QueuedConnection);
        }
    }
    // Runner's thread: runs the steps queued so far, in order. A step that turns the event
    // loop (a message box) does not let later steps overtake it: they wait for the next turn.
    void RunPending() {
        // What a nested call leaves queued is taken by the next hand-over or by forwardTimer_,
        // which keeps ticking until DevicePollDone stops it. Without the timer a poll's last step
        // could stay in the queue and the run would stand still.
        if (running_) {
            return;
        }
        running_ = true;
        std::vector<std::function<void()>> steps;
        {
            std::lock_guard lock(mutex_);
            // Swapping keeps the lock short: the steps run without it, so the I/O thread can go on
            // posting and a step that posts does not deadlock.
            steps.swap(pending_);
        }
        for (const auto& step : steps) {
            step();
        }
        running_ = false;
    }

private:
    static constexpr std::chrono::milliseconds kInterval{kForwardIntervalMs};

    ProcessRunner& runner_;
    std::mutex mutex_;
    std::vector<std::function<void()>> pending_;         // guarded by mutex_
    std::chrono::steady_clock::time_point lastHandOver_; // I/O thread only
    bool running_ = false;                               // runner's thread only
};

ProcessRunner::ProcessRunner(Services services, QObject* parent)
    : QObject(parent), model_(services.model), catalogue_(services.catalogue),
      clock_(services.clock), host_(services.host), painter_(services.painter),
      pollDevice_(std::move(services.pollDevice)), protocol_(services.model, services.clock),
      messages_(services.messageWindow, protocol_, [this](const QString& e) { ReportError(e); }),
      postPoll_(
          services.model, services.clock, protocol_, messages_,
          [this](const QString& e) { ReportError(e); }, [this] { return KeepPolling(); }),
      alarms_(services.model), horn_(services.model, alarms_), operatorLogin_(OperatorLoginName()),
      statusText_(kStatusStopped), forwarder_(std::make_unique<UiForwarder>(*this)),
      io_(std::make_unique<IoThread>()) {
    // Notices are things the writer does not return as errors from its calls; they reach the
    // operator the same way.
    protocol_.setNoticeHook([this](const QString& text) { ReportError(text); });
    forwardTimer_.setInterval(kForwardLatestMs);
    connect(&forwardTimer_, &QTimer::timeout, this, [this] { forwarder_->RunPending(); });
    postPoll_.setAlarmList(&alarms_);
    // Acknowledging changes only the alarm list; the protocol row is written when the list reports
    // the change through this signal, for one alarm or for all.
    connect(&alarms_, &AlarmList::alarmEvent, this, &ProcessRunner::WriteAcknowledgement);
}

bool ProcessRunner::AcknowledgeAlarm(int reference) {
    return alarms_.Acknowledge(reference, operatorLogin_, clock_.now());
}

int ProcessRunner::AcknowledgeAllAlarms() {
    return alarms_.AcknowledgeAll(operatorLogin_, clock_.now());
}

void ProcessRunner::WriteAcknowledgement(const AlarmEvent& event) {
    if (event.kind != AlarmEvent::Acknowledged) {
        return;
    }
    if (const QString error =
            protocol_.MkAcknowledgement(event.entry.reference, event.entry.acknowledgedBy);
        !error.isEmpty()) {
        ReportError(error);
    }
}

ProcessRunner::~ProcessRunner() {
    // A poll in progress returns at its next KeepPolling point; the I/O thread is joined
    // before anything it might still report to goes away.
    flags_.Closing = true;
    io_.reset();
}

QString ProcessRunner::statusText() const {
    std::lock_guard lock(statusMutex_);
    return statusText_;
}

void ProcessRunner::SetStatus(const QString& text) {
    {
        std::lock_guard lock(statusMutex_);
        statusText_ = text;
    }
    host_.setStatusText(text);
}

// Keeps the host from being told the same text again for a row of objects that are skipped.
void ProcessRunner::SetStatusIfChanged(const QString& text) {
    if (statusText() != text) {
        SetStatus(text);
    }
}

void ProcessRunner::ReportError(const QString& text) {
    host_.showError(text);
}

void ProcessRunner::WriteEvent(int code) {
    // The zeros are not stored: the writer fills frame, device, reference and value only for
    // kEventValueSaved.
    const QString error = protocol_.MkSbros(code, 0, 0, 0, 0.0F);
    if (!error.isEmpty()) {
        ReportError(error);
    }
}

// Going through the event loop instead of calling the step directly keeps a long table from
// nesting one call per object.
void ProcessRunner::Schedule(void (ProcessRunner::*step)(), int delayMs) {
    QTimer::singleShot(delayMs, this, step);
}

bool ProcessRunner::CheckTimer(int device) const {
    const ObjectRecord& record = model_.Objects[device];
    return IsPollDue(SecondsOfDay(clock_.now().time()), record.LastPollTime, record.Interval);
}

// One visible reference due for logging is enough to have its device polled, even when the
// device's own interval has not run out.
bool ProcessRunner::CheckReference(int device) const {
    const int now = SecondsOfDay(clock_.now().time());
    for (int r = 1; r <= model_.References.count(); ++r) {
        const ReferenceRecord& reference = model_.References[r];
        if (reference.Num == device && reference.Visible &&
            IsLoggingDue(now, reference.LastProtocolTime, reference.Interval)) {
            return true;
        }
    }
    return false;
}

QString ProcessRunner::ModelNameOf(int device) const {
    const ObjectRecord& record = model_.Objects[device];
    const int slot = catalogue_.FindByTyp(record.Typ);
    const QString caption = slot > 0 ? catalogue_[slot].Text : record.Text;
    // Keeps what follows the first carriage return, so "A\rB" gives "B". Without one indexOf gives
    // -1, the start becomes 0 and the whole caption is kept.
    return caption.mid(caption.indexOf(QLatin1Char('\r')) + 1);
}

void ProcessRunner::Start() {
    // The state alone is not enough: loopActive_ also covers a loop that has not yet come to its
    // end. A paused run passes this test, so resuming takes the same path and clears the graphs
    // too.
    if (loopActive_ || state_ == RunState::Running) {
        return;
    }
    if (model_.ProjectFileName.trimmed().isEmpty()) {
        if (!host_.askToSaveNewProject()) {
            return;
        }
        host_.saveProjectAs();
        // The name is read again because the save may have been given up.
        if (model_.ProjectFileName.trimmed().isEmpty()) {
            return;
        }
    }
    for (int r = 1; r <= model_.References.count(); ++r) {
        ClearGraph(model_.References[r]);
    }
    BeginLoop();
}

void ProcessRunner::BeginLoop() {
    lastRunError_.clear();
    // The protocol comes first: if it cannot be opened, no flag, state or command has changed yet,
    // and the start event below needs the open file.
    const QString error = protocol_.AnalSbrosFile();
    if (!error.isEmpty()) {
        lastRunError_ = error;
        ReportError(error);
        return;
    }
    flags_.ProcessRunning = true;
    flags_.PauseRequested = false;
    WriteEvent(kEventProcessStarted);
    SetState(RunState::Running);
    host_.setCommands(RunningCommands());
    for (int i = 1; i <= model_.Objects.count(); ++i) {
        const ObjectRecord& record = model_.Objects[i];
        // These devices are passed over by NextDevice, so their marker is painted here, once, from
        // LastValues.
        if (IsDevice(record) && record.IsSwitchedOff) {
            painter_.PaintGL_66_Off(i, record.LastValues);
        }
    }
    loopActive_ = true;
    loopError_.clear();
    Schedule(&ProcessRunner::BeginPass);
}

void ProcessRunner::BeginPass() {
    if (!KeepPolling()) {
        FinishLoop();
        return;
    }
    host_.setProgress(0);
    deviceIndex_ = 1;
    NextDevice();
}

void ProcessRunner::NextDevice() {
    const int count = model_.Objects.count();
    // Indexes count from 1, so an empty table ends the pass here, and the division below never
    // meets a count of zero. Object 3 of 8 gives a progress of 37.
    if (deviceIndex_ > count) {
        EndPass();
        return;
    }
    const int i = deviceIndex_;
    SetStatusIfChanged(kStatusWaiting);
    host_.setProgress(i * 100 / count);
    if (!KeepPolling()) {
        EndPass();
        return;
    }
    const ObjectRecord& record = model_.Objects[i];
    // An Interval of 0 or less means a poll in every pass. The scan of the references runs only
    // when the device's own timer is not due.
    if (IsDevice(record) && !record.IsSwitchedOff &&
        (record.Interval <= 0 || CheckTimer(i) || CheckReference(i))) {
        SetStatus(kStatusPollingPrefix + ModelNameOf(i));
        if (!KeepPolling()) {
            EndPass();
            return;
        }
        // Nothing is scheduled after this: the pass goes on only when DevicePollDone runs.
        ConnectDevice(i);
        return;
    }
    AfterDevice();
}

void ProcessRunner::ConnectDevice(int device) {
    // The I/O thread reads a copy of the object table: the run's thread keeps writing the
    // run-time fields of the real one meanwhile.
    auto snapshot = std::make_shared<ProjectModel>();
    // Only Objects is copied; the references in the snapshot stay empty. The closure shares
    // ownership, so the copy lives as long as the poll needs it.
    snapshot->Objects = model_.Objects;
    UiForwarder* forwarder = forwarder_.get();
    forwardTimer_.start();
    io_->post([this, forwarder, snapshot, device] {
        QString error;
        // An exception has to become an error text, because without DevicePollDone the loop would
        // never go on.
        try {
            error = pollDevice_(*snapshot, device, *forwarder);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        // Posted behind the poll's own reports in the same queue, so its values are dealt with
        // before the device counts as done.
        forwarder->Post([this, device, error] { DevicePollDone(device, error); },
                        UiForwarder::HandOver::Now);
    });
}

void ProcessRunner::DevicePollDone(int device, const QString& error) {
    forwardTimer_.stop();
    // Taken at the end of the exchange, and after a failed one too, so the interval does not
    // include the time the poll took.
    model_.Objects[device].LastPollTime = SecondsOfDay(clock_.now().time());
    Q_EMIT devicePolled(device);
    if (!error.isEmpty()) {
        // An unknown type key or a failure of the device access ends the run.
        loopError_ = error;
        // Makes EndPass go to FinishLoop instead of another pass; the error is shown there.
        flags_.ProcessRunning = false;
        EndPass();
        return;
    }
    AfterDevice();
}

void ProcessRunner::PortOpenResult(int port, bool opened, const QString& diagnosis) {
    // No value comes back when there is no change to tell, so the signal is not sent for every
    // opening of a port.
    if (const std::optional<PortWatch::Change> change =
            portWatch_.Update(port, opened, diagnosis)) {
        Q_EMIT portConditionChanged(change->port, change->opens, change->text);
    }
}

void ProcessRunner::AfterDevice() {
    if (flags_.Closing || flags_.PauseRequested || !flags_.ProcessRunning) {
        EndPass();
        return;
    }
    ++deviceIndex_;
    Schedule(&ProcessRunner::NextDevice);
}

void ProcessRunner::EndPass() {
    // The 1 ms pause after each pass, then the day change.
    QTimer::singleShot(1, this, [this] {
        if (!flags_.Closing) {
            // Looked at only between passes, so a pass that runs over midnight goes on writing to
            // the file it began with.
            const QString error = protocol_.CheckDayChange();
            if (!error.isEmpty()) {
                ReportError(error);
            }
        }
        // Sent before the flags are read, so a slot that calls Pause or Stop takes effect without
        // another pass.
        Q_EMIT passFinished();
        if (KeepPolling()) {
            BeginPass();
        } else {
            FinishLoop();
        }
    });
}

void ProcessRunner::FinishLoop() {
    loopActive_ = false;
    // On closing, neither ending runs: no event is written and no field is reset here, and the
    // host is only told that the loop is over.
    if (flags_.Closing) {
        host_.runLoopEnded(state_);
        return;
    }
    if (!loopError_.isEmpty()) {
        lastRunError_ = loopError_;
        ReportError(loopError_);
        loopError_.clear();
        // An error outweighs a pause asked for in the same pass: the run ends as stopped, not
        // paused.
        flags_.PauseRequested = false;
    }
    if (flags_.PauseRequested) {
        PausedEnding();
    } else {
        StoppedEnding();
    }
    host_.runLoopEnded(state_);
}

// Last values, alarm classes and the open protocol file are kept for the resumed run; only the
// alarm holds are dropped.
void ProcessRunner::PausedEnding() {
    SetState(RunState::Paused);
    SetStatus(kStatusPaused);
    host_.setProgress(0);
    host_.setCommands(PausedCommands());
    WriteEvent(kEventProcessPaused);
    postPoll_.ResetAlarmHolds();
}

void ProcessRunner::StoppedEnding() {
    SetState(RunState::Stopped);
    flags_.ProcessRunning = false;
    SetStatus(kStatusStopped);
    host_.setProgress(0);
    // Closing the window and the stop event below both write to the protocol, so CloseProtocol has
    // to come last. The run-time fields are cleared before the repaint, which then finds no old
    // values.
    messages_.Close();
    host_.setCommands(StoppedAfterLoopCommands());
    ResetRuntimeFields();
    host_.repaintScheme();
    WriteEvent(kEventProcessStopped);
    CloseProtocol();
}

void ProcessRunner::CloseProtocol() {
    if (const QString error = protocol_.Close(); !error.isEmpty()) {
        ReportError(error);
    }
}

void ProcessRunner::ResetRuntimeFields() {
    portWatch_.Clear();
    postPoll_.ResetAlarmHolds();
    alarms_.Clear();
    for (int i = 1; i <= model_.Objects.count(); ++i) {
        ObjectRecord& record = model_.Objects[i];
        if (IsDevice(record)) {
            record.LastValues.clear();
            record.LastPollTime = 0;
        }
    }
    for (int r = 1; r <= model_.References.count(); ++r) {
        // With the class back at zero and the times cleared, the next run starts as if nothing had
        // been read or logged.
        model_.References[r].AlarmState = 0;
        model_.References[r].LastProtocolTime = 0;
    }
}

void ProcessRunner::SetState(RunState state) {
    state_ = state;
    Q_EMIT runStateChanged(state);
}

void ProcessRunner::Pause() {
    // Only a request: the loop ends at its next check, and FinishLoop then sets the paused state.
    flags_.PauseRequested = true;
}

void ProcessRunner::Stop() {
    flags_.ProcessRunning = false;
    // A running loop sees the cleared flag and ends through StoppedEnding. A paused run has no
    // loop left to do that, so the same ending is done here, including the request flag still set
    // from the pause.
    if (state_ == RunState::Paused && !loopActive_) {
        messages_.Close();
        host_.setCommands(StoppedWhilePausedCommands());
        flags_.PauseRequested = false;
        WriteEvent(kEventProcessStopped);
        CloseProtocol();
        ResetRuntimeFields();
        host_.repaintScheme();
        SetState(RunState::Stopped);
    }
    SetStatus(kStatusStopped);
}

void ProcessRunner::SetClosing() {
    flags_.Closing = true;
}

void ProcessRunner::ClearClosing() {
    flags_.Closing = false;
}

} // namespace ksv::runtime
