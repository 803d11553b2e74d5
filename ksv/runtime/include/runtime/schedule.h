#pragma once

namespace ksv::runtime {

constexpr int kSecondsPerDay = 86400;

// Seconds elapsed since the stored time of day `then`, both in seconds since midnight; a
// stored time later than `now` means the day has turned in between.
int ElapsedSince(int now, int then);

// A periodic device is due when its interval has elapsed since its last poll.
bool IsPollDue(int now, int lastPollTime, int interval);

// A reference logs when its protocol interval is positive and has elapsed since its last write.
bool IsLoggingDue(int now, int lastProtocolTime, int interval);

} // namespace ksv::runtime
