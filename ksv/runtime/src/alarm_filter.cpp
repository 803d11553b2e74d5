/*
 * Decides which range class a reference takes from a new reading, so that noise near a limit does
 * not flip it. Take first applies the deadband to a reading that would ease the held class, then
 * makes a differing class wait out the delay; `away_` keeps the time when that wait began.
 */
#include "runtime/alarm_filter.h"

namespace ksv::runtime {

int ClassSeverity(int alarmClass) {
    switch (alarmClass) {
    case kInside:
        return 1;
    case kLowWarning:
    case kHighWarning:
        return 2;
    case kOutside:
        return 3;
    default:
        return 0;
    }
}

int ClassifyWithDeadband(const RangeSettings& range, double v, double deadband, int held) {
    const int plain = ClassifyValue(range, v);
    if (plain == kNoClass || held == kNoClass || deadband <= 0 ||
        ClassSeverity(plain) >= ClassSeverity(held)) {
        return plain;
    }
    // With an outer high limit of 100, a deadband of 2 and kOutside held, 99 is still beyond 98,
    // so the class stays.
    const int within = ClassifyValue(range, v, deadband);
    return ClassSeverity(within) < ClassSeverity(held) ? within : held;
}

int AlarmFilter::Take(int reference, const RangeSettings& range, const AlarmHold& hold, int held,
                      double v, const QDateTime& now) {
    const int candidate = ClassifyWithDeadband(range, v, hold.deadband, held);
    if (candidate == kNoClass || candidate == held) {
        away_.remove(reference);
        return candidate;
    }
    if (hold.delaySeconds > 0 && !(held == kNoClass && candidate == kInside)) {
        const auto since = away_.constFind(reference);
        // A clock set back starts the wait anew rather than stretching it.
        if (since == away_.cend() || now < *since) {
            away_.insert(reference, now);
            return held;
        }
        // The wait counts from the first differing reading, even if the candidate changes
        // meanwhile.
        if (since->msecsTo(now) < qint64{hold.delaySeconds} * 1000) {
            return held;
        }
    }
    away_.remove(reference);
    return candidate;
}

} // namespace ksv::runtime
