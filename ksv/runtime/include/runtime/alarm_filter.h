#pragma once

#include "runtime/range_check.h"

#include <QDateTime>
#include <QHash>

namespace ksv::runtime {

// What keeps a noisy reading from raising an alarm on every poll: `deadband` (in the value's
// units) is how far inside a limit a reading must come back before it counts as back, `delay`
// (seconds) how long a new class must hold before it is taken. Zero for both classifies every
// reading as it comes.
struct AlarmHold {
    double deadband = 0.0;
    int delaySeconds = 0;
};

// Alarm classes ranked: inside, a warning band, outside.
int ClassSeverity(int alarmClass);

// The class of `v` when the reference holds `held`: a reading that comes back towards the
// inside of the range is classified with every limit moved `deadband` towards the inside, and
// when that does not make it less severe than `held` the reference keeps `held`. Worse and
// equally severe classes are taken as they come.
int ClassifyWithDeadband(const RangeSettings& range, double v, double deadband, int held);

// The range class each reference takes, poll by poll: the deadband first, then the delay. It
// remembers, per reference, since when its readings have differed from the class it holds.
class AlarmFilter {
public:
    // The class reference `reference` takes with reading `v` at `now`, given the class it
    // holds; `held` while a change waits for its delay, kNoClass when the range is not checked.
    // The first class of a run (held kNoClass) is taken at once when it is inside the range.
    int Take(int reference, const RangeSettings& range, const AlarmHold& hold, int held, double v,
             const QDateTime& now);

    // A stop or a pause: a change that was waiting starts its delay anew with the next reading.
    void Reset() { away_.clear(); }

private:
    QHash<int, QDateTime> away_; // reference -> first reading that differed from its class
};

} // namespace ksv::runtime
