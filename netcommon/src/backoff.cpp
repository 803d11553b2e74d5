#include "netcommon/backoff.h"

#include <algorithm>
#include <cmath>

namespace talisk {

std::chrono::milliseconds retryDelay(const Backoff& policy, int failures, double random) {
    const double cap = static_cast<double>(policy.cap.count());
    double nominal = static_cast<double>(policy.first.count());
    for (int i = 1; i < failures && nominal < cap; ++i)
        nominal *= policy.factor;
    nominal = std::min(nominal, cap);
    const double shortened = nominal * (1.0 - policy.jitter * std::clamp(random, 0.0, 1.0));
    return std::chrono::milliseconds(static_cast<long long>(std::llround(shortened)));
}

} // namespace talisk
