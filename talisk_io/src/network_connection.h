#pragma once

// One TCP connection to a serial device server, with what it carries besides the socket:
// the telnet session of an RFC 2217 server, the line data received and not yet read, and
// what the server was last told (settings, DTR, RTS), so a connection kept across opens
// is not told the same again.
//
// Connect() resolves the host (once per call) and connects without blocking past its
// deadline; Pump() waits for the server and takes in what came. Received line data is
// held up to kMaxHeldInput bytes: past that the socket is left unread until the data is
// taken, so a flooding server fills its own buffers, not ours.

#include "com_port_option.h"
#include "network_address.h"
#include "telnet_session.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace talisk::io {

inline constexpr std::size_t kMaxHeldInput = 4096;

class NetworkConnection {
public:
    ~NetworkConnection();
    NetworkConnection(const NetworkConnection&) = delete;
    NetworkConnection& operator=(const NetworkConnection&) = delete;

    struct Failure {
        int error = 0;           // errno, or 0 with a text
        std::string unknownHost; // set when the name did not resolve
    };

    // A connected socket (telnet started for RFC 2217), or null with `failure` set.
    static std::unique_ptr<NetworkConnection>
    Connect(const NetworkEndpoint& endpoint, std::int64_t deadlineMicros, Failure& failure);

    const NetworkEndpoint& Endpoint() const { return endpoint_; }
    bool Broken() const { return broken_; }
    int BrokenError() const { return brokenError_; }

    enum class Pumped { Something, TimedOut, Failed };
    // Waits until the server sends something or the time comes, and takes it in.
    Pumped Pump(std::int64_t untilMicros);
    // Takes in what has arrived without waiting; false when the connection is broken.
    bool PumpArrived();

    // Sends bytes as they are (already escaped), waiting for room until the deadline.
    bool SendRaw(const TelnetBytes& bytes, std::int64_t deadlineMicros);
    // Sends line data, escaped for telnet when the connection speaks it.
    bool SendData(const std::uint8_t* bytes, std::size_t count, std::int64_t deadlineMicros);

    // Up to `max` bytes of held line data; their count.
    std::size_t TakeInput(std::uint8_t* buffer, std::size_t max);
    // Drops held line data and what the socket holds (a bounded amount of it).
    bool DiscardInput();
    // Bytes sent but not yet acknowledged by the server's TCP; -1 when unknown.
    int UnsentBytes() const;

    // Telnet (RFC 2217 connections only; null for raw TCP).
    TelnetSession* Telnet() { return telnet_ ? &*telnet_ : nullptr; }
    ComPortAcknowledged& Acknowledged() { return acknowledged_; }

    // What this connection last told the server.
    std::optional<LineSettings> appliedSettings;
    std::optional<bool> rtsRaised;
    std::optional<bool> dtrRaised;
    bool refusalReported = false;

private:
    NetworkConnection(int fd, NetworkEndpoint endpoint);
    void MarkBroken(int error);
    bool ReadSocket();

    int fd_ = -1;
    NetworkEndpoint endpoint_;
    std::optional<TelnetSession> telnet_;
    ComPortAcknowledged acknowledged_;
    TelnetBytes input_;
    bool broken_ = false;
    int brokenError_ = 0;
};

} // namespace talisk::io
