// Connections kept between opens: reused while fresh, closed when idle, refused while in
// use, and a server that failed waited for; on the process's own clock values, against a
// real listening socket on loopback.

#include "connection_pool.h"
#include "deadline.h"
#include "network_line.h"
#include "reconnect_policy.h"
#include "serial_server_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talisk::io::testing {
namespace {

// A server on loopback for the pool to connect to. The kernel completes a connection as soon as
// the socket listens, so a test can connect first and call Accept afterwards on the same thread.
class Listener {
public:
    Listener() {
        // Starts at 0 and is filled in by ListenOnLoopback; the endpoint below needs the real
        // port.
        std::uint16_t port = 0;
        fd_ = talisk::test::ListenOnLoopback(port, 4);
        endpoint_ = {NetworkScheme::RawTcp, "127.0.0.1", port, 0};
    }
    ~Listener() { ::close(fd_); }
    const NetworkEndpoint& Endpoint() const { return endpoint_; }
    // The server's end of the next connection.
    int Accept() const { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

private:
    int fd_ = -1;
    NetworkEndpoint endpoint_;
};

// Gives up after 2 s. EXPECT is used because gtest's ASSERT macros can't return from a function
// with a result, so a failed connect is reported and null goes back to the caller.
std::unique_ptr<NetworkConnection> Connect(const NetworkEndpoint& endpoint) {
    NetworkConnection::Failure failure;
    auto connection =
        NetworkConnection::Connect(endpoint, MonotonicMicros() + 2000 * kMicrosPerMs, failure);
    EXPECT_NE(connection, nullptr) << failure.error;
    return connection;
}

// Whether the client closed its end (the server reads end of file).
bool ClosedByClient(int serverEnd) {
    // End of file makes the socket readable and recv return 0. Pending data, an error or 2 s
    // without an event all give false.
    pollfd p{serverEnd, POLLIN, 0};
    char byte = 0;
    return ::poll(&p, 1, 2000) == 1 && ::recv(serverEnd, &byte, 1, 0) == 0;
}

// The pool is one instance for the whole process, so it is emptied before and after each test to
// keep connections and failure counts from leaking into the next.
class ConnectionPoolTest : public ::testing::Test {
protected:
    void SetUp() override { pool_.Clear(); }
    void TearDown() override { pool_.Clear(); }
    ConnectionPool& pool_ = *ConnectionPool::Instance();
    Listener server_;
};

// Take reserves the endpoint and Give ends the reservation, with a connection to keep or with
// null. Times are plain millisecond arguments, so the idle limit is tested without waiting.
TEST_F(ConnectionPoolTest, KeptWhileFreshClosedWhenIdle) {
    const auto& endpoint = server_.Endpoint();
    ASSERT_EQ(pool_.Take(endpoint, 0).verdict, ConnectionPool::Verdict::Connect);
    pool_.Give(endpoint, Connect(endpoint), 0);
    const int serverEnd = server_.Accept();
    ASSERT_GE(serverEnd, 0);

    // Given back at 0 and taken one millisecond before the limit, the connection still counts as
    // fresh.
    auto again = pool_.Take(endpoint, kIdleCloseMs - 1);
    ASSERT_EQ(again.verdict, ConnectionPool::Verdict::Reuse);
    EXPECT_EQ(pool_.Take(endpoint, kIdleCloseMs).verdict, ConnectionPool::Verdict::Busy)
        << "one line at a time per server";
    // The idle time now runs from 1000, the time passed to Give, so the limit falls at 1000 +
    // kIdleCloseMs, the very time used below.
    pool_.Give(endpoint, std::move(again.connection), 1000);
    EXPECT_EQ(pool_.KeptCount(), 1u);

    // Any later open or close looks at the idle ones.
    const Listener other;
    // Taking a different endpoint shows that the sweep covers the kept connections of other
    // servers too.
    EXPECT_EQ(pool_.Take(other.Endpoint(), 1000 + kIdleCloseMs).verdict,
              ConnectionPool::Verdict::Connect);
    EXPECT_EQ(pool_.KeptCount(), 0u);
    // KeptCount shows only that the pool let go of the connection; the end of file shows that the
    // socket was really closed.
    EXPECT_TRUE(ClosedByClient(serverEnd));
    ::close(serverEnd);
    // The Take above reserved this endpoint, so it is released even though no connection was made.
    pool_.Give(other.Endpoint(), nullptr, 1000 + kIdleCloseMs);
}

TEST_F(ConnectionPoolTest, KeptConnectionThatTheServerClosedIsNotReused) {
    const auto& endpoint = server_.Endpoint();
    pool_.Take(endpoint, 0);
    pool_.Give(endpoint, Connect(endpoint), 0);
    ::close(server_.Accept());
    // The kept socket has already received the server's close, and Take has to notice that before
    // handing it out. The dead connection is dropped as well, hence the count of 0.
    EXPECT_EQ(pool_.Take(endpoint, 10).verdict, ConnectionPool::Verdict::Connect);
    EXPECT_EQ(pool_.KeptCount(), 0u);
    pool_.Give(endpoint, nullptr, 10);
}

TEST_F(ConnectionPoolTest, FailedServerIsWaitedForWithAGrowingPause) {
    const auto& endpoint = server_.Endpoint();
    std::int64_t now = 0;
    std::int64_t previousPause = 0;
    for (int failure = 1; failure <= 4; ++failure) {
        ASSERT_EQ(pool_.Take(endpoint, now).verdict, ConnectionPool::Verdict::Connect);
        pool_.NoteFailure(endpoint, ECONNREFUSED, now);
        // Without this release the next Take would find the endpoint reserved and answer Busy
        // instead of Pausing.
        pool_.Give(endpoint, nullptr, now);
        const auto waiting = pool_.Take(endpoint, now);
        ASSERT_EQ(waiting.verdict, ConnectionPool::Verdict::Pausing);
        EXPECT_EQ(waiting.lastError, ECONNREFUSED);
        // A pause may be somewhat shorter than the one before, but must exceed half of it. In the
        // first round the bound is 0, so there has to be some pause.
        EXPECT_GT(waiting.pauseLeftMs, previousPause / 2) << "failure " << failure;
        EXPECT_FALSE(pool_.MayRetry(endpoint, now + waiting.pauseLeftMs - 1));
        EXPECT_TRUE(pool_.MayRetry(endpoint, now + waiting.pauseLeftMs));
        previousPause = waiting.pauseLeftMs;
        // Moves the clock to the exact end of the pause, where the next round's Take must allow a
        // connect. A Pausing answer reserves nothing, so no Give is needed.
        now += waiting.pauseLeftMs;
    }
    EXPECT_GE(previousPause, 4 * kFirstReconnectPauseMs);
    pool_.NoteSuccess(endpoint);
    EXPECT_EQ(pool_.Take(endpoint, now).verdict, ConnectionPool::Verdict::Connect)
        << "a success starts the count again";
    pool_.Give(endpoint, nullptr, now);
}

TEST(NetworkLineAddress, ReachesAServerOnIpv6Loopback) {
    const int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof address;
    // The port is left at 0 for the kernel to choose, and getsockname reads the choice back, which
    // works only after bind.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    ConnectionPool::Instance()->Clear();
    NetworkLine line;
    // The brackets keep the colons of the IPv6 address apart from the one before the port.
    ASSERT_TRUE(line.Open("tcp:[::1]:" + std::to_string(ntohs(address.sin6_port))))
        << line.FailureText();
    const int serverEnd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(serverEnd, 0);
    const std::uint8_t request[] = {'#', 'G', 0x0D};
    ASSERT_TRUE(line.Write(request, sizeof request));
    char got[3] = {};
    // MSG_WAITALL waits for all three bytes, even if they come in pieces. The buffer has no
    // terminator, so the string below is built with a length.
    EXPECT_EQ(::recv(serverEnd, got, sizeof got, MSG_WAITALL), 3);
    EXPECT_EQ(std::string(got, 3), "#G\r");
    line.Close();
    // Any connection the pool still holds after Close is dropped, so that no later test meets it.
    ConnectionPool::Instance()->Clear();
    ::close(serverEnd);
    ::close(listener);
}

} // namespace
} // namespace talisk::io::testing
