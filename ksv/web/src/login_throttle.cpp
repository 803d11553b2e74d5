#include "web/login_throttle.h"

#include <algorithm>

namespace ksv::web {

namespace {

QString Key(const QHostAddress& address) {
    // An IPv4 client on a dual-stack socket is the same address as on an IPv4 one.
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

} // namespace

qint64 LoginThrottle::waitFor(const QHostAddress& address, qint64 nowMs) {
    forget(nowMs);
    const auto it = failures_.find(Key(address));
    if (it == failures_.end() || it->second.size() < static_cast<std::size_t>(kFreeFailures)) {
        return 0;
    }
    return std::max<qint64>(1, it->second.front() + kWindowMs - nowMs);
}

void LoginThrottle::failed(const QHostAddress& address, qint64 nowMs) {
    forget(nowMs);
    if (failures_.size() >= kMaxAddresses) {
        const auto quietest =
            std::min_element(failures_.begin(), failures_.end(), [](const auto& a, const auto& b) {
                return a.second.back() < b.second.back();
            });
        failures_.erase(quietest);
    }
    std::deque<qint64>& times = failures_[Key(address)];
    times.push_back(nowMs);
    while (times.size() > static_cast<std::size_t>(kFreeFailures)) {
        times.pop_front();
    }
}

void LoginThrottle::succeeded(const QHostAddress& address) {
    failures_.erase(Key(address));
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
