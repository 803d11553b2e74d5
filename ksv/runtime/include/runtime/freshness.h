// When a device's value counts as stale, for every view beside the run (the web view, the
// publisher): not read again within three of its periods (three passes at least), for a
// device polled in every pass within three pass times and at least 10 s; and always while
// the process is stopped or paused, before its first answer and while its port fails.
#pragma once

#include "runtime/run_state.h"

#include <QtGlobal>

namespace ksv::runtime {

// How long a value of a device with polling period `interval` (seconds; 0 or less: every
// pass) stays fresh when a pass takes `passMs`.
qint64 FreshForMs(int interval, qint64 passMs);

struct FreshnessInputs {
    RunState state = RunState::Stopped;
    bool answered = false; // the device's last poll answered
    qint64 readAtMs = 0;   // when it last answered; 0: never
    bool portFails = false;
    int interval = 0; // the device's Interval
    qint64 passMs = 0;
};

bool IsStale(const FreshnessInputs& in, qint64 nowMs);

} // namespace ksv::runtime
