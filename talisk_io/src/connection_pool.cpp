#include "connection_pool.h"

#include "reconnect_policy.h"
#include "trace.h"

#include <atomic>
#include <vector>

namespace talisk::io {

namespace {
std::atomic<bool> g_poolAlive{false};
} // namespace

ConnectionPool::ConnectionPool() {
    g_poolAlive.store(true);
}

ConnectionPool::~ConnectionPool() {
    g_poolAlive.store(false);
}

ConnectionPool* ConnectionPool::Instance() {
    static ConnectionPool pool;
    return g_poolAlive.load() ? &pool : nullptr;
}

std::string ConnectionPool::Key(const NetworkEndpoint& endpoint) {
    return (endpoint.scheme == NetworkScheme::Rfc2217 ? "rfc2217:" : "tcp:") + endpoint.HostPort();
}

void ConnectionPool::CloseIdle(std::int64_t nowMs,
                               std::vector<std::unique_ptr<NetworkConnection>>& doomed) {
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (nowMs - it->second.since >= kIdleCloseMs) {
            Trace("%s: idle connection closed", it->first.c_str());
            doomed.push_back(std::move(it->second.connection));
            it = kept_.erase(it);
        } else {
            ++it;
        }
    }
}

ConnectionPool::Checkout ConnectionPool::Take(const NetworkEndpoint& endpoint, std::int64_t nowMs) {
    std::vector<std::unique_ptr<NetworkConnection>> doomed; // closed outside the lock
    Checkout checkout;
    const std::lock_guard guard(lock_);
    CloseIdle(nowMs, doomed);
    const std::string key = Key(endpoint);
    if (inUse_.count(key) != 0) {
        checkout.verdict = Verdict::Busy;
        return checkout;
    }
    if (const auto kept = kept_.find(key); kept != kept_.end()) {
        std::unique_ptr<NetworkConnection> connection = std::move(kept->second.connection);
        kept_.erase(kept);
        // Whatever the server said while the connection waited is taken in now; a
        // connection the server closed meanwhile is of no use.
        if (connection->PumpArrived()) {
            inUse_.insert(key);
            checkout.verdict = Verdict::Reuse;
            checkout.connection = std::move(connection);
            return checkout;
        }
        doomed.push_back(std::move(connection));
    }
    if (const auto failed = failures_.find(key);
        failed != failures_.end() && nowMs < failed->second.retryAtMs) {
        checkout.verdict = Verdict::Pausing;
        checkout.pauseLeftMs = failed->second.retryAtMs - nowMs;
        checkout.lastError = failed->second.lastError;
        return checkout;
    }
    inUse_.insert(key);
    checkout.verdict = Verdict::Connect;
    return checkout;
}

bool ConnectionPool::MayRetry(const NetworkEndpoint& endpoint, std::int64_t nowMs) {
    const std::lock_guard guard(lock_);
    const auto failed = failures_.find(Key(endpoint));
    return failed == failures_.end() || nowMs >= failed->second.retryAtMs;
}

void ConnectionPool::NoteFailure(const NetworkEndpoint& endpoint, int error, std::int64_t nowMs) {
    const std::lock_guard guard(lock_);
    Failures& failed = failures_[Key(endpoint)];
    ++failed.count;
    failed.lastError = error;
    // A cheap generator is enough to keep programs out of step.
    spreadState_ = spreadState_ * 6364136223846793005ULL + 1442695040888963407ULL;
    const double spread = static_cast<double>(spreadState_ >> 11) / 9007199254740992.0;
    failed.retryAtMs = nowMs + ReconnectPauseMs(failed.count, spread);
}

void ConnectionPool::NoteSuccess(const NetworkEndpoint& endpoint) {
    const std::lock_guard guard(lock_);
    failures_.erase(Key(endpoint));
}

void ConnectionPool::Give(const NetworkEndpoint& endpoint,
                          std::unique_ptr<NetworkConnection> connection, std::int64_t nowMs) {
    std::vector<std::unique_ptr<NetworkConnection>> doomed;
    const std::lock_guard guard(lock_);
    const std::string key = Key(endpoint);
    inUse_.erase(key);
    if (connection && !connection->Broken()) {
        kept_[key] = Kept{std::move(connection), nowMs};
    } else {
        doomed.push_back(std::move(connection));
    }
    CloseIdle(nowMs, doomed);
}

std::size_t ConnectionPool::KeptCount() {
    const std::lock_guard guard(lock_);
    return kept_.size();
}

void ConnectionPool::Clear() {
    std::map<std::string, Kept> doomed;
    const std::lock_guard guard(lock_);
    doomed.swap(kept_);
    failures_.clear();
}

} // namespace talisk::io
