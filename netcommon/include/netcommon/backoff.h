#pragma once

// The pause before the next try to reach a server (the historian, an MQTT broker): growing
// with each failed try up to a cap, with jitter so that many clients cut off together do not
// all come back at once.

#include <chrono>

namespace talisk {

struct Backoff {
    std::chrono::milliseconds first{1000};
    double factor = 2.0;
    std::chrono::milliseconds cap{60000};
    double jitter = 0.2; // the pause is shortened by up to this share of itself
};

// The pause after `failures` failed tries in a row (1 for the first), for `random` in [0, 1).
std::chrono::milliseconds retryDelay(const Backoff& policy, int failures, double random);

} // namespace talisk
