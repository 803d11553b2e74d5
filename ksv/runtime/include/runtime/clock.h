#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace ksv::runtime {

// Source of the local date and time of day. The run loop, the schedule and the protocol
// writer all read the time through it, so tests can cross midnight without waiting.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

// Local time from UTC instants, with the offset of local time taken from the C library only
// now and then: QDateTime::currentDateTime() asks it at every call, and the C library then
// looks at /etc/localtime each time, which costs more than the rest of a logged event.
//
// An offset is kept until the UTC clock reaches the next whole minute; when the offset at the
// last second of that minute differs (a daylight saving change inside it, at any second), it
// is kept for the one second only. So every local time is exactly the one the C library gives,
// also across a change, and a new time zone (its file replaced, or TZ) is followed from the
// next whole minute on. A clock that jumps back is met like any other instant.
class LocalTimeCache {
public:
    // The local time at `msecsSinceEpoch` (UTC), with its offset from UTC.
    QDateTime at(qint64 msecsSinceEpoch);

private:
    qint64 validFromMSecs_ = 0;
    qint64 validUntilMSecs_ = 0; // empty range: nothing kept yet
    int offsetSeconds_ = 0;
};

// The system's clock in local time. Read from one thread, as the runtime's objects are.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;

private:
    mutable LocalTimeCache cache_;
};

// Time of day in whole seconds since midnight, rounded to the nearest second (0..86400).
int SecondsOfDay(const QTime& time);

} // namespace ksv::runtime
