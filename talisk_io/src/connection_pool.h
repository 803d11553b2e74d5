#pragma once

// The connections of this process to serial device servers, shared by the network lines.
//
// Many servers take one client at a time, and a program opens and closes its port for
// every poll, so a line that closes hands its connection back here instead of closing it,
// and the next open of the same server takes it again. A connection left unused for
// kIdleCloseMs is closed at the next open or close of any network line: the library
// starts no thread of its own. A server that refused a connection or dropped one is
// tried again only after a pause that grows with each failure in a row
// (reconnect_policy.h); an open before then fails at once.
//
// One connection per server: a second open of a server whose connection is in use is
// refused, as a second open of a local device is.

#include "network_connection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace talisk::io {

inline constexpr std::int64_t kIdleCloseMs = 10000;

class ConnectionPool {
public:
    // The pool of this process. Null once it is destroyed at unload: ports still open are
    // closed after it (the library's state is older), and then close their own connection.
    static ConnectionPool* Instance();

    ConnectionPool();
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    enum class Verdict {
        Reuse,   // `connection` is a kept connection, alive
        Connect, // no connection kept: the caller connects and reports back
        Busy,    // the server's connection is in use by another line of this program
        Pausing, // the server failed lately; `pauseLeftMs` to go, `lastError` was why
    };
    struct Checkout {
        Verdict verdict = Verdict::Connect;
        std::unique_ptr<NetworkConnection> connection;
        std::int64_t pauseLeftMs = 0;
        int lastError = 0;
    };

    // Marks the server in use unless the verdict is Busy or Pausing.
    Checkout Take(const NetworkEndpoint& endpoint, std::int64_t nowMs);
    // Whether the server may be tried again now (the caller holds it in use).
    bool MayRetry(const NetworkEndpoint& endpoint, std::int64_t nowMs);
    // A connection attempt failed, or a connection broke: the pause grows.
    void NoteFailure(const NetworkEndpoint& endpoint, int error, std::int64_t nowMs);
    void NoteSuccess(const NetworkEndpoint& endpoint);
    // The line is done with the server: a sound connection is kept, a broken one closed.
    void Give(const NetworkEndpoint& endpoint, std::unique_ptr<NetworkConnection> connection,
              std::int64_t nowMs);

    // Kept connections, for tests.
    std::size_t KeptCount();
    // Closes every kept connection and forgets failures (tests).
    void Clear();

private:
    struct Failures {
        int count = 0;
        int lastError = 0;
        std::int64_t retryAtMs = 0;
    };
    struct Kept {
        std::unique_ptr<NetworkConnection> connection;
        std::int64_t since = 0;
    };
    static std::string Key(const NetworkEndpoint& endpoint);
    void CloseIdle(std::int64_t nowMs, std::vector<std::unique_ptr<NetworkConnection>>& doomed);

    std::mutex lock_;
    std::set<std::string> inUse_;
    std::map<std::string, Kept> kept_;
    std::map<std::string, Failures> failures_;
    std::uint64_t spreadState_ = 0x9E3779B97F4A7C15ULL;
};

} // namespace talisk::io
