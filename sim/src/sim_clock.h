#pragma once

// The simulator's two notions of time: seconds since start (drives the value shapes) and
// the wall clock (answers the "RTC" parameter). Tests substitute their own.

#include "value_codec.h"

#include <chrono>

namespace talisk::sim {

class SimClock {
public:
    virtual ~SimClock() = default;
    virtual double elapsedSeconds() const = 0;
    virtual io::ClockTime wallTime() const = 0;
};

class SystemClock final : public SimClock {
public:
    SystemClock();
    double elapsedSeconds() const override;
    io::ClockTime wallTime() const override; // local time

private:
    std::chrono::steady_clock::time_point start_;
};

} // namespace talisk::sim
