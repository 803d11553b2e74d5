#pragma once

// Waiting in tests for what an event loop brings about.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

namespace talisk::test {

// Runs the event loop until `done` holds or the time-out passes; answers `done()`.
inline bool RunUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    // The ticker wakes the waiting event loop, so the condition is checked at least every
    // 5 ms without spinning.
    QTimer ticker;
    ticker.start(5);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace talisk::test
