#include "runtime/message_centre.h"

#include <utility>

namespace ksv::runtime {

MessageCentre::MessageCentre(MessageWindowView& view, EventLog& log, ErrorReport reportError)
    : view_(view), log_(log), reportError_(std::move(reportError)) {}

void MessageCentre::Show(const AlarmMessage& message) {
    // Messages composed before the window has taken the pending text (several references of
    // one device changing class in one poll) queue up instead of replacing each other, so no
    // alarm is lost; each keeps the blank line the window puts after a message.
    if (view_.takesPendingText()) {
        if (!pending_.isEmpty()) {
            pending_ += QStringLiteral("\r\n");
        }
        pending_ += message.text;
    }
    colour_ = message.colour;
    view_.messageComposed(message);
    view_.beep();
    if (!open_) {
        open_ = true;
        view_.openWindow();
    }
}

void MessageCentre::Close() {
    if (!open_) {
        return;
    }
    const QString error = log_.MkSbros(kEventMessageWindowClosed, 0, 0, 0, 0.0F);
    if (!error.isEmpty() && reportError_) {
        reportError_(error);
    }
    open_ = false;
    view_.closeWindow();
}

QString MessageCentre::takePendingText() {
    return std::exchange(pending_, QString());
}

} // namespace ksv::runtime
