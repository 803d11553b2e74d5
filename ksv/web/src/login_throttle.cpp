/*
 * Slows password guessing by remembering recent failed logins per client address and by limiting
 * password checks per second over all addresses together. A login asks waitFor first, then
 * takeCheck, and reports the outcome through failed or succeeded. Times are milliseconds given by
 * the caller, so all calls must use one clock.
 */
#include "web/login_throttle.h"

#include "web/client_address.h"

#include <algorithm>

namespace ksv::web {

qint64 LoginThrottle::waitFor(const QHostAddress& address, qint64 nowMs) {
    forget(nowMs);
    const auto it = failures_.find(ClientAddress(address));
    if (it == failures_.end() || it->second.size() < static_cast<std::size_t>(kFreeFailures)) {
        return 0;
    }
    // failed keeps at most kFreeFailures times, so the front is the oldest that counts. With a
    // front of 1000, a window of 60000 and now 21000, the wait is 40000.
    return std::max<qint64>(1, it->second.front() + kWindowMs - nowMs);
}

void LoginThrottle::failed(const QHostAddress& address, qint64 nowMs) {
    forget(nowMs);
    if (failures_.size() >= kMaxAddresses) {
        // back() needs a non-empty deque; forget has just erased the empty ones.
        const auto quietest =
            std::min_element(failures_.begin(), failures_.end(), [](const auto& a, const auto& b) {
                return a.second.back() < b.second.back();
            });
        failures_.erase(quietest);
    }
    std::deque<qint64>& times = failures_[ClientAddress(address)];
    times.push_back(nowMs);
    while (times.size() > static_cast<std::size_t>(kFreeFailures)) {
        times.pop_front();
    }
}

void LoginThrottle::succeeded(const QHostAddress& address) {
    failures_.erase(ClientAddress(address));
}

bool LoginThrottle::takeCheck(qint64 nowMs) {
    while (!checks_.empty() && checks_.front() + 1000 <= nowMs) {
        checks_.pop_front();
    }
    if (checks_.size() >= static_cast<std::size_t>(kChecksPerSecond)) {
        return false;
    }
    checks_.push_back(nowMs);
    return true;
}

void LoginThrottle::forget(qint64 nowMs) {
    for (auto it = failures_.begin(); it != failures_.end();) {
        std::deque<qint64>& times = it->second;
        while (!times.empty() && times.front() + kWindowMs <= nowMs) {
            times.pop_front();
        }
        it = times.empty() ? failures_.erase(it) : std::next(it);
    }
}

} // namespace ksv::web
