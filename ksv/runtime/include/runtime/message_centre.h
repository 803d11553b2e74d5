#pragma once

#include "runtime/alarm_message.h"
#include "runtime/event_log.h"

#include <QString>

#include <functional>

namespace ksv::runtime {

// The message window "Сообщения системы" as the run sees it; the window program shows it with
// its timers, the headless run prints the messages.
class MessageWindowView {
public:
    virtual ~MessageWindowView() = default;
    virtual void beep() = 0;
    // A new message was added to the pending text.
    virtual void messageComposed(const AlarmMessage& message) = 0;
    // The window opens, not modal, with an empty text area.
    virtual void openWindow() = 0;
    // The window closes; its text is lost.
    virtual void closeWindow() = 0;
    // Whether something takes the pending text (the window's transfer timer). A view that
    // only shows each message as it is composed keeps none, so nothing piles up in a long run.
    // Every view says which, a view that wraps another as that one does.
    virtual bool takesPendingText() const = 0;
};

// State of the message window: the pending text, the colour of the latest message and whether
// the window is open. The window's transfer timer takes the pending text from here.
class MessageCentre {
public:
    using ErrorReport = std::function<void(const QString&)>;

    MessageCentre(MessageWindowView& view, EventLog& log, ErrorReport reportError);

    // `MkAlarm` after the message was composed: it joins the pending text (when the view takes
    // it), beeps and opens the window when it is not open.
    void Show(const AlarmMessage& message);

    // Closing by "OK", the close box or the end of a run: writes "Закрытие окна сообщений".
    // Nothing happens when the window is not open.
    void Close();

    bool isOpen() const { return open_; }
    std::uint32_t colour() const { return colour_; }
    const QString& pendingText() const { return pending_; }
    // The transfer timer's step: hands over the pending text and empties it.
    QString takePendingText();

private:
    MessageWindowView& view_;
    EventLog& log_;
    ErrorReport reportError_;
    QString pending_;
    std::uint32_t colour_ = kAlarmRed;
    bool open_ = false;
};

} // namespace ksv::runtime
