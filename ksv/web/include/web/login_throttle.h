// Failed logins slowed down per address: after kFreeFailures failures within the window, the
// address is refused (429) until its oldest failure leaves the window.
#pragma once

#include <QHostAddress>

#include <deque>
#include <map>

namespace ksv::web {

class LoginThrottle {
public:
    static constexpr int kFreeFailures = 5;
    static constexpr qint64 kWindowMs = 5 * 60 * 1000;
    // The most addresses remembered; beyond it the quietest address is forgotten first.
    static constexpr std::size_t kMaxAddresses = 4096;

    // 0 when `address` may try now, else the milliseconds until it may.
    qint64 waitFor(const QHostAddress& address, qint64 nowMs);
    void failed(const QHostAddress& address, qint64 nowMs);
    void succeeded(const QHostAddress& address);

private:
    void forget(qint64 nowMs);
    std::map<QString, std::deque<qint64>> failures_;
};

} // namespace ksv::web
