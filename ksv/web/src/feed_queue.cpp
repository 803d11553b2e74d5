/*
 * Gathers what the run does into events and hands them over through a bounded queue that a lock
 * guards. The recorder's callbacks each build an event and push it, leaving out repeats: the same
 * silence, the same drawing, and pass reports less than a second apart. The consumer is woken when
 * the queue stops being empty and then takes the whole batch at once. A state change resets what
 * the recorder remembers and names the model that later paints read their graphs from.
 */
#include "web/feed_queue.h"

#include <families/value_text.h>

#include <QDateTime>

namespace ksv::web {

void FeedQueue::setWake(std::function<void()> wake) {
    const std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

// When the queue is full the oldest event gives way to the new one and is counted, so a slow
// consumer loses history but the producer does not wait for room.
void FeedQueue::push(FeedEvent event) {
    std::function<void()> wake;
    {
        const std::lock_guard lock(mutex_);
        if (events_.size() >= kCapacity) {
            events_.pop_front();
            ++dropped_;
        }
        events_.push_back(std::move(event));
        // Only the step from empty to one event wakes the consumer. It has to take the whole queue
        // each time, as later pushes stay quiet until then.
        if (events_.size() == 1) {
            wake = wake_;
        }
    }
    // Called after the lock is released, so the callback may itself use the queue without a
    // deadlock.
    if (wake) {
        wake();
    }
}

// Events and loss count leave under one lock, so the count covers exactly the losses since the
// previous take. `dropped` must not be null.
std::deque<FeedEvent> FeedQueue::take(std::size_t* dropped) {
    const std::lock_guard lock(mutex_);
    *dropped = dropped_;
    dropped_ = 0;
    return std::exchange(events_, {});
}

FeedRecorder::FeedRecorder(FeedQueue& queue, WallClock clock)
    : queue_(queue), clock_(std::move(clock)) {}

qint64 FeedRecorder::now() const {
    return clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
}

void FeedRecorder::runStateChanged(const ProjectModel& model, runtime::RunState state) {
    // Only the address is kept: the model has to outlive the paints that follow, until the next
    // state change replaces it.
    model_ = &model;
    // With these memories empty, the first paint and the first silence of each device go out again
    // after a state change.
    lastPaint_.clear();
    lastSilence_.clear();
    passStartMs_ = 0;
    passReportedMs_ = 0;
    if (state == runtime::RunState::Running) {
        // The window may have opened or edited a project since: the page draws this one.
        FeedEvent project;
        project.kind = FeedEvent::Kind::Project;
        // A copy, so the consumer can read it while the run goes on changing its own model. It is
        // queued ahead of the state event.
        project.project = std::make_shared<const ProjectModel>(model);
        queue_.push(std::move(project));
    }
    FeedEvent e;
    e.kind = FeedEvent::Kind::State;
    e.state = state;
    e.atMs = now();
    queue_.push(std::move(e));
}

void FeedRecorder::devicePolled(const ProjectModel& model, int device) {
    const ObjectRecord& record = model.Objects[device];
    if (families::IsNoAnswerMarker(record.LastValues) || record.LastValues.isEmpty()) {
        // The first silence is added and sent. The same text again is dropped, but a different
        // one, such as a marker after an empty value, replaces it and is sent.
        const auto [it, added] = lastSilence_.try_emplace(device, record.LastValues);
        if (!added && it->second == record.LastValues) {
            return; // silent again: nothing new for the page
        }
        it->second = record.LastValues;
    } else {
        // An answer ends the silence, so the next one counts as news.
        lastSilence_.erase(device);
    }
    FeedEvent e;
    e.kind = FeedEvent::Kind::Polled;
    e.device = device;
    e.text = record.LastValues;
    e.pollTime = record.LastPollTime;
    e.atMs = now();
    queue_.push(std::move(e));
}

void FeedRecorder::passFinished() {
    constexpr qint64 kReportEveryMs = 1000;
    const qint64 t = now();
    // A pass lasts from one call to the next; the first call after a state change only sets the
    // mark. Calls at 10000, 10400, 10900 and 11400 ms report 400 at the second and 500 at the
    // fourth; the third comes only 500 ms after a report.
    const qint64 duration = passStartMs_ > 0 ? t - passStartMs_ : 0;
    passStartMs_ = t;
    if (duration == 0 || t - passReportedMs_ < kReportEveryMs) {
        return;
    }
    passReportedMs_ = t;
    FeedEvent e;
    e.kind = FeedEvent::Kind::PassFinished;
    e.atMs = t;
    e.durationMs = duration;
    queue_.push(std::move(e));
}

void FeedRecorder::portConditionChanged(int port, bool opens, const QString& text) {
    FeedEvent e;
    e.kind = FeedEvent::Kind::PortCondition;
    e.port = port;
    e.opens = opens;
    e.text = text;
    e.atMs = now();
    queue_.push(std::move(e));
}

void FeedRecorder::alarmMessage(const runtime::AlarmMessage& message) {
    FeedEvent e;
    e.kind = FeedEvent::Kind::Message;
    e.text = message.text;
    e.colour = message.colour;
    e.atMs = now();
    queue_.push(std::move(e));
}

void FeedRecorder::messageWindowChanged(bool open) {
    FeedEvent e;
    e.kind = FeedEvent::Kind::MessageWindow;
    e.opens = open;
    e.atMs = now();
    queue_.push(std::move(e));
}

// The rows are few (references in alarm): a change of one reading sends them all, so the
// page never has to put a row together from parts.
void FeedRecorder::alarms(const runtime::AlarmList& list) {
    FeedEvent e;
    e.kind = FeedEvent::Kind::Alarms;
    e.alarms = list.entries();
    e.atMs = now();
    queue_.push(std::move(e));
}

void FeedRecorder::alarmListChanged(const runtime::AlarmList& list) {
    alarms(list);
}

void FeedRecorder::alarmValueChanged(const runtime::AlarmList& list, int /*reference*/) {
    alarms(list);
}

// The post-poll handling has run before the device is drawn, so the references' graph rings
// are those the window draws with.
void FeedRecorder::paint(FeedEvent::Paint paint, int device, const QString& text,
                         std::vector<float> values) {
    FeedEvent e;
    e.kind = FeedEvent::Kind::Paint;
    e.paint = paint;
    e.device = device;
    e.text = text;
    e.values = std::move(values);
    e.atMs = now();
    // What this paint draws: the painter, its input and the references' graphs.
    QString drawn = QString::number(static_cast<int>(paint)) + QLatin1Char('|') + text;
    for (const float v : e.values) {
        drawn += QLatin1Char('|') + QString::number(v);
    }
    // Before the first state change there is no model, and the paint goes out without graphs.
    for (int r = 1; model_ != nullptr && r <= model_->References.count(); ++r) {
        const ReferenceRecord& ref = model_->References[r];
        if (ref.Num == device) {
            e.references.push_back(
                {r, ref.GraphValues, ref.GraphTimes, ref.GraphHead, ref.GraphTail, ref.AlarmState});
            // The samples themselves are not compared: a graph's change shows here through its
            // head, tail or alarm state.
            drawn += QStringLiteral("|%1:%2:%3")
                         .arg(ref.GraphHead)
                         .arg(ref.GraphTail)
                         .arg(ref.AlarmState);
        }
    }
    // A device not painted yet gets an empty string here. `drawn` starts with the painter's
    // number, so it differs and the first paint is sent.
    QString& last = lastPaint_[device];
    if (last == drawn) {
        return;
    }
    last = drawn;
    queue_.push(std::move(e));
}

void FeedRecorder::PaintGL_66(int device, const QString& text) {
    paint(FeedEvent::Paint::GL66, device, text);
}
void FeedRecorder::Paint50(int device, const QString& text) {
    paint(FeedEvent::Paint::Single, device, text);
}
void FeedRecorder::PaintWF3(int device, const QString& text) {
    paint(FeedEvent::Paint::Counter, device, text);
}
void FeedRecorder::PaintJE5(int device, const QString& text) {
    paint(FeedEvent::Paint::ValveMonitor, device, text);
}
void FeedRecorder::PaintNK(int device, const std::vector<float>& values) {
    paint(FeedEvent::Paint::Discrete, device, QString(), values);
}
void FeedRecorder::PaintGL_66_Off(int device, const QString& marker) {
    paint(FeedEvent::Paint::Off, device, marker);
}

} // namespace ksv::web
