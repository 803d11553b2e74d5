/*
 * Passes the events of a ProcessRunner and its alarm list on to observers, and alarm message calls
 * on to the message window. follow() turns the signals into RunObserver calls made through each(),
 * adding the model for run states and polled devices. Message calls reach the window first and
 * then, except for the beep, the observers. PainterTee works apart from this: it repeats a paint
 * call on two painters, first_ and then second_.
 */
#include "runtime/run_feed.h"

#include "runtime/process_runner.h"

namespace ksv::runtime {

RunFeed::RunFeed(const ProjectModel& model, MessageWindowView& messageWindow)
    : model_(model), messageWindow_(messageWindow) {}

// Call this once per runner: Qt cannot detect duplicate lambda connections, so a second call would
// deliver the events twice. The context object `this` ends the connections when the feed is
// destroyed.
void RunFeed::follow(ProcessRunner& runner) {
    connect(&runner, &ProcessRunner::runStateChanged, this, [this](RunState state) {
        each([this, state](RunObserver& o) { o.runStateChanged(model_, state); });
    });
    connect(&runner, &ProcessRunner::devicePolled, this, [this](int device) {
        each([this, device](RunObserver& o) { o.devicePolled(model_, device); });
    });
    connect(&runner, &ProcessRunner::passFinished, this,
            [this] { each([](RunObserver& o) { o.passFinished(); }); });
    connect(&runner, &ProcessRunner::portConditionChanged, this,
            [this](int port, bool opens, const QString& text) {
                // The callback borrows the slot's arguments by reference, so each() has to finish
                // with it before the slot returns.
                each([&](RunObserver& o) { o.portConditionChanged(port, opens, text); });
            });
    const AlarmList& alarms = runner.alarms();
    // The list captured by reference is also the sender, so the connection ends together with it.
    connect(&alarms, &AlarmList::changed, this,
            [this, &alarms] { each([&](RunObserver& o) { o.alarmListChanged(alarms); }); });
    connect(&alarms, &AlarmList::valueChanged, this, [this, &alarms](int reference) {
        each([&](RunObserver& o) { o.alarmValueChanged(alarms, reference); });
    });
    connect(&alarms, &AlarmList::alarmEvent, this, [this](const AlarmEvent& event) {
        each([&event](RunObserver& o) { o.alarmEvent(event); });
    });
}

void RunFeed::beep() {
    messageWindow_.beep();
}

void RunFeed::messageComposed(const AlarmMessage& message) {
    messageWindow_.messageComposed(message);
    each([&message](RunObserver& o) { o.alarmMessage(message); });
}

void RunFeed::openWindow() {
    messageWindow_.openWindow();
    // Observers are told after the window call has returned, the same order as in closeWindow.
    each([](RunObserver& o) { o.messageWindowChanged(true); });
}

void RunFeed::closeWindow() {
    messageWindow_.closeWindow();
    each([](RunObserver& o) { o.messageWindowChanged(false); });
}

void PainterTee::PaintGL_66(int device, const QString& text) {
    first_.PaintGL_66(device, text);
    second_.PaintGL_66(device, text);
}

void PainterTee::Paint50(int device, const QString& text) {
    first_.Paint50(device, text);
    second_.Paint50(device, text);
}

void PainterTee::PaintWF3(int device, const QString& text) {
    first_.PaintWF3(device, text);
    second_.PaintWF3(device, text);
}

void PainterTee::PaintJE5(int device, const QString& text) {
    first_.PaintJE5(device, text);
    second_.PaintJE5(device, text);
}

// Both painters receive the same vector by reference; the tee keeps no copy.
void PainterTee::PaintNK(int device, const std::vector<float>& values) {
    first_.PaintNK(device, values);
    second_.PaintNK(device, values);
}

void PainterTee::PaintGL_66_Off(int device, const QString& marker) {
    first_.PaintGL_66_Off(device, marker);
    second_.PaintGL_66_Off(device, marker);
}

} // namespace ksv::runtime
