#include "network_connection.h"

#include "deadline.h"
#include "trace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talisk::io {

namespace {

// Bytes taken from the socket by one read, and by one discard at most: a flooding server
// cannot keep a discard going.
constexpr std::size_t kReadChunk = 1024;
constexpr std::size_t kMaxDiscardBytes = 64 * 1024;

// A dead server is noticed within about 20 s even while nothing is sent.
constexpr int kKeepAliveIdleS = 10;
constexpr int kKeepAliveIntervalS = 5;
constexpr int kKeepAliveCount = 2;

int PollMs(std::int64_t untilMicros) {
    const std::int64_t left = Deadline::At(untilMicros).RemainingMicros(MonotonicMicros());
    return static_cast<int>(std::min<std::int64_t>((left + 999) / 1000, 60000));
}

void TuneSocket(int fd) {
    const int on = 1;
    // Requests are small and a reply is awaited: each must leave at once.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleS, sizeof kKeepAliveIdleS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalS, sizeof kKeepAliveIntervalS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveCount, sizeof kKeepAliveCount);
}

// One address: a connected socket, or -1 with errno set.
int ConnectTo(const addrinfo& address, std::int64_t deadlineMicros) {
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address.ai_protocol);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        const int rc = ::poll(&p, 1, PollMs(deadlineMicros));
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        int error = rc == 0 ? ETIMEDOUT : rc < 0 ? errno : 0;
        if (rc > 0) {
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
            }
        }
        if (error != 0) {
            ::close(fd);
            errno = error;
            return -1;
        }
        TuneSocket(fd);
        return fd;
    }
}

} // namespace

NetworkConnection::NetworkConnection(int fd, NetworkEndpoint endpoint)
    : fd_(fd), endpoint_(std::move(endpoint)) {
    if (endpoint_.scheme == NetworkScheme::Rfc2217) {
        // Binary both ways: the device protocol's bytes must pass untouched. Suppressing
        // go-ahead is what every serial server expects of a client.
        telnet_.emplace(std::initializer_list<std::uint8_t>{kOptionBinary, kOptionSuppressGoAhead,
                                                            kOptionComPort},
                        std::initializer_list<std::uint8_t>{kOptionBinary, kOptionSuppressGoAhead});
    }
    input_.reserve(kMaxHeldInput);
}

NetworkConnection::~NetworkConnection() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::unique_ptr<NetworkConnection> NetworkConnection::Connect(const NetworkEndpoint& endpoint,
                                                              std::int64_t deadlineMicros,
                                                              Failure& failure) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(endpoint.port);
    const int rc = ::getaddrinfo(endpoint.host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        if (rc == EAI_SYSTEM) {
            failure.error = errno;
        } else if (rc == EAI_AGAIN) {
            failure.error = EAGAIN;
            failure.unknownHost = endpoint.host;
        } else {
            failure.error = 0;
            failure.unknownHost = endpoint.host;
        }
        return nullptr;
    }
    int fd = -1;
    failure.error = ECONNREFUSED;
    for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ConnectTo(*a, deadlineMicros);
        if (fd < 0) {
            failure.error = errno;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        return nullptr;
    }
    std::unique_ptr<NetworkConnection> connection(new NetworkConnection(fd, endpoint));
    if (connection->telnet_ && !connection->SendRaw(connection->telnet_->Start(), deadlineMicros)) {
        failure.error = connection->brokenError_;
        return nullptr;
    }
    failure = {};
    return connection;
}

void NetworkConnection::MarkBroken(int error) {
    if (!broken_) {
        Trace("%s: connection lost (errno %d)", endpoint_.HostPort().c_str(), error);
    }
    broken_ = true;
    brokenError_ = error;
}

bool NetworkConnection::ReadSocket() {
    const std::size_t room = kMaxHeldInput - std::min(input_.size(), kMaxHeldInput);
    if (room == 0) {
        return true; // the reader has not caught up; the server waits in TCP
    }
    std::array<std::uint8_t, kReadChunk> chunk{};
    const ssize_t n = ::recv(fd_, chunk.data(), std::min(room, chunk.size()), 0);
    if (n == 0) {
        MarkBroken(ECONNRESET); // the server closed the connection
        return false;
    }
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) {
            return true;
        }
        MarkBroken(errno);
        return false;
    }
    // Acknowledged at once, not after the delayed-ACK pause: a server that sends an answer
    // character by character without TCP_NODELAY holds the rest until this ACK comes.
    // Linux clears the flag again by itself, hence after every read.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    const auto count = static_cast<std::size_t>(n);
    if (!telnet_) {
        input_.insert(input_.end(), chunk.begin(), chunk.begin() + n);
        return true;
    }
    TelnetEvents events;
    telnet_->Receive(chunk.data(), count, events);
    // Decoded data is never longer than what was read, so `room` still holds.
    input_.insert(input_.end(), events.data.begin(), events.data.end());
    for (const auto& sub : events.subs) {
        acknowledged_.Take(sub);
    }
    if (!events.reply.empty()) {
        return SendRaw(events.reply, MonotonicMicros() + 1000 * kMicrosPerMs);
    }
    return true;
}

NetworkConnection::Pumped NetworkConnection::Pump(std::int64_t untilMicros) {
    if (broken_) {
        return Pumped::Failed;
    }
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int rc = ::poll(&p, 1, PollMs(untilMicros));
        if (rc < 0 && errno == EINTR) {
            if (MonotonicMicros() >= untilMicros) {
                return Pumped::TimedOut;
            }
            continue;
        }
        if (rc < 0) {
            MarkBroken(errno);
            return Pumped::Failed;
        }
        if (rc == 0) {
            return Pumped::TimedOut;
        }
        return ReadSocket() ? Pumped::Something : Pumped::Failed;
    }
}

bool NetworkConnection::PumpArrived() {
    for (int round = 0; !broken_ && round < 8; ++round) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) {
            break;
        }
        if (!ReadSocket() || input_.size() >= kMaxHeldInput) {
            break;
        }
    }
    return !broken_;
}

bool NetworkConnection::SendRaw(const TelnetBytes& bytes, std::int64_t deadlineMicros) {
    if (broken_) {
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            MarkBroken(errno);
            return false;
        }
        pollfd p{fd_, POLLOUT, 0};
        const int rc = ::poll(&p, 1, PollMs(deadlineMicros));
        if (rc == 0) {
            MarkBroken(ETIMEDOUT); // a server that takes nothing is as good as gone
            return false;
        }
        if (rc < 0 && errno != EINTR) {
            MarkBroken(errno);
            return false;
        }
    }
    return true;
}

bool NetworkConnection::SendData(const std::uint8_t* bytes, std::size_t count,
                                 std::int64_t deadlineMicros) {
    if (!telnet_) {
        return SendRaw(TelnetBytes(bytes, bytes + count), deadlineMicros);
    }
    TelnetBytes escaped;
    escaped.reserve(count + 8);
    telnet_->EncodeData(bytes, count, escaped);
    return SendRaw(escaped, deadlineMicros);
}

std::size_t NetworkConnection::TakeInput(std::uint8_t* buffer, std::size_t max) {
    const std::size_t n = std::min(max, input_.size());
    std::copy_n(input_.begin(), n, buffer);
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

bool NetworkConnection::DiscardInput() {
    input_.clear();
    for (std::size_t round = 0; !broken_ && round < kMaxDiscardBytes / kReadChunk; ++round) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !ReadSocket()) {
            break;
        }
        input_.clear();
    }
    return !broken_;
}

int NetworkConnection::UnsentBytes() const {
    int unsent = 0;
    return ::ioctl(fd_, SIOCOUTQ, &unsent) == 0 ? unsent : -1;
}

} // namespace talisk::io
