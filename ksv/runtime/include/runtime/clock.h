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

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// Time of day in whole seconds since midnight, rounded to the nearest second (0..86400).
int SecondsOfDay(const QTime& time);

} // namespace ksv::runtime
