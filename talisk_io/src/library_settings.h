#pragma once

// The library's global settings: plain values read without the library lock.
//
// What other code may use: RetryCount(), ExtraTimeoutMs() (read when a port opens),
// and the setters behind SetMaxRetriesGlobal / SetTimeout.

#include <cstdint>

namespace talisk::io {

inline constexpr std::int32_t kDefaultRetryCount = 1;
inline constexpr std::uint32_t kMaxRetryCount = 20;

// An exchange makes RetryCount() + 1 attempts.
std::int32_t RetryCount();
// False (and nothing changes) when count, taken as unsigned, is above kMaxRetryCount.
bool SetRetryCount(std::uint32_t count);

// Added to the read time-out of every port opened afterwards.
std::int32_t ExtraTimeoutMs();
void SetExtraTimeoutMs(std::int32_t milliseconds);

// Back to the values of a freshly loaded library.
void ResetSettings();

} // namespace talisk::io
