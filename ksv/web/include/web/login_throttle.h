// Failed logins slowed down per address: after kFreeFailures failures within the window, the
// address is refused (429) until its oldest failure leaves the window. And password checks in
// all: each costs the server's thread tens of milliseconds, so at most kChecksPerSecond run
// in a second, whoever asks; more are refused (429) and the pages' updates go on.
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
    static constexpr int kChecksPerSecond = 4;

    // 0 when `address` may try now, else the milliseconds until it may.
    qint64 waitFor(const QHostAddress& address, qint64 nowMs);
    void failed(const QHostAddress& address, qint64 nowMs);
    void succeeded(const QHostAddress& address);
    // Whether a password check may run now; counts it when it may.
    bool takeCheck(qint64 nowMs);

private:
    void forget(qint64 nowMs);
    std::map<QString, std::deque<qint64>> failures_;
    std::deque<qint64> checks_;
};

} // namespace ksv::web
