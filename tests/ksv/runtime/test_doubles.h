/*
 * Stands in for the runtime's clock, event log and message window, so that tests move time by hand
 * and read back what the code under test asked for. The recorders add to plain public members,
 * which tests read directly and which nothing here locks or resets.
 */
#pragma once

#include "runtime/clock.h"
#include "runtime/event_log.h"
#include "runtime/message_centre.h"

#include <project/project_model.h>

#include <QDateTime>
#include <QString>

#include <functional>
#include <ostream>
#include <vector>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace ksv::runtime::testing {

// A clock the test sets and advances by hand.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start) : now_(std::move(start)) {}
    QDateTime now() const override { return now_; }
    void set(const QDateTime& t) { now_ = t; }
    void advance(int seconds) { now_ = now_.addSecs(seconds); }

private:
    QDateTime now_;
};

struct LoggedEvent {
    int code;
    int frame;
    int device;
    int reference;
    float value;
};

// Records the events instead of writing a protocol file.
class RecordingLog final : public EventLog {
public:
    QString MkSbros(int code, int frame, int device, int reference, float value) override {
        // A saved value below -273.0 is dropped before it is recorded and before the hook runs:
        // -300 leaves no trace, while -273.0 itself is kept. Other codes are recorded whatever
        // their value.
        if (code == kEventValueSaved && value < -273.0F) {
            return {};
        }
        events.push_back({code, frame, device, reference, value});
        // Called after the event is stored, so the hook can already find it at the end of events.
        if (onEvent) {
            onEvent();
        }
        return {};
    }
    // Counted apart from the endings, so a test can tell whether every batch begun was also ended.
    void BeginValueBatch() override { ++batchesBegun; }
    QString EndValueBatch() override {
        ++batchesEnded;
        return {};
    }
    std::vector<LoggedEvent> events;
    std::function<void()> onEvent;
    int batchesBegun = 0;
    int batchesEnded = 0;
};

// Records what the message window is asked to do.
class RecordingMessageWindow final : public MessageWindowView {
public:
    void beep() override { ++beeps; }
    void messageComposed(const AlarmMessage& message) override { messages.push_back(message); }
    void openWindow() override { ++opened; }
    void closeWindow() override { ++closed; }
    bool takesPendingText() const override { return true; }

    int beeps = 0;
    int opened = 0;
    int closed = 0;
    std::vector<AlarmMessage> messages;
};

} // namespace ksv::runtime::testing
