/*
 * Computes a doubling, capped pause from a failure count and scales it by the given spread.
 */
#include "reconnect_policy.h"

#include <algorithm>

namespace talisk::io {

std::int64_t ReconnectPauseMs(int failures, double spread) {
    if (failures <= 0) {
        return 0;
    }
    std::int64_t base = kFirstReconnectPauseMs;
    // Stopping at the limit keeps large counts from overflowing; eight failures reach 32000, cut
    // to 30000 below.
    for (int i = 1; i < failures && base < kLongestReconnectPauseMs; ++i) {
        base *= 2;
    }
    base = std::min(base, kLongestReconnectPauseMs);
    const double factor = 0.8 + 0.4 * std::clamp(spread, 0.0, 1.0);
    return std::min(static_cast<std::int64_t>(static_cast<double>(base) * factor),
                    kLongestReconnectPauseMs);
}

} // namespace talisk::io
