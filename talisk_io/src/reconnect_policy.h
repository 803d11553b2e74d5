#pragma once

// How long a network line waits before it tries a server again after a refused or
// dropped connection: the pause doubles from kFirstPauseMs with each failure in a row up
// to kLongestPauseMs, spread by up to a fifth either way so that several programs that
// lost the same server do not come back in step. A success starts the count again.

#include <cstdint>

namespace talisk::io {

inline constexpr std::int64_t kFirstReconnectPauseMs = 250;
inline constexpr std::int64_t kLongestReconnectPauseMs = 30000;

// Pause after `failures` failures in a row (1 = the first); `spread` in [0, 1) picks the
// point within the spread (0.5 = the middle).
std::int64_t ReconnectPauseMs(int failures, double spread);

} // namespace talisk::io
