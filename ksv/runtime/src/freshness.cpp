/*
 * Decides whether a reading is stale, from the run's state and the reading's age against three
 * poll periods.
 */
#include "runtime/freshness.h"

#include <algorithm>

namespace ksv::runtime {

namespace {
constexpr qint64 kLeastFreshMs = 10'000;
constexpr int kFreshPeriods = 3;
} // namespace

qint64 FreshForMs(int interval, qint64 passMs) {
    if (interval > 0) {
        // An interval of 5 s with a 2 s pass gives 15 s.
        return kFreshPeriods * std::max<qint64>(qint64{interval} * 1000, passMs);
    }
    // A 2 s pass would give 6 s, so the 10 s floor applies.
    return std::max(kFreshPeriods * passMs, kLeastFreshMs);
}

bool IsStale(const FreshnessInputs& in, qint64 nowMs) {
    if (in.state != RunState::Running || !in.answered || in.readAtMs == 0 || in.portFails) {
        return true;
    }
    return nowMs - in.readAtMs > FreshForMs(in.interval, in.passMs);
}

} // namespace ksv::runtime
