#pragma once

// A serial line reached through a serial device server (port map entries "tcp:HOST:PORT"
// and "rfc2217:HOST:PORT", network_address.h).
//
// Raw TCP carries the bytes of the line and nothing else: the line settings and modem
// lines are the server's, and SetRts/SetDtr report ENOTSUP. RFC 2217 sets baud, data
// bits, parity and stop bits on the server (waiting for its acknowledgement) and switches
// DTR and RTS, so keyed converters and the LN7 converter's channel pulses work as on a
// local port; a server that refuses the option is reported once and used as it is.
//
// Reads keep the exchange's time-outs with the port's network extra time-out added to the
// total and to the gap between characters. The connection outlives Close (connection_pool.h);
// a connection that breaks while the port is open is tried again at the next write or
// purge once the reconnect pause has passed, and told the settings and modem lines again.
// Every wait is bounded: connecting by kConnectTimeoutMs, a write by kWriteLimitMs.

#include "line.h"
#include "network_connection.h"

#include <memory>
#include <optional>

namespace talisk::io {

inline constexpr std::int64_t kConnectTimeoutMs = 3000;
inline constexpr std::int64_t kWriteLimitMs = 3000;
// How long the server has to agree to the COM-PORT-OPTION and to acknowledge settings,
// on top of the port's extra time-out.
inline constexpr std::int64_t kNegotiationTimeoutMs = 1000;

class NetworkLine final : public Line {
public:
    NetworkLine() = default;
    ~NetworkLine() override;

    bool Open(const std::string& entry) override;
    void Close() override;
    bool IsOpen() const override { return holding_; }
    bool Configure(const LineSettings& settings) override;
    bool Write(const std::uint8_t* bytes, std::size_t count) override;
    int Read(std::uint8_t* buffer, std::size_t want, const ReadTimeouts& timeouts) override;
    bool Purge() override;
    bool Drain() override;
    bool SetRts(bool raised) override;
    bool SetDtr(bool raised) override;
    bool EnableDriverRtsKeying(std::uint32_t leadMicros) override;
    int LastError() const override { return lastError_; }
    std::string FailureText() const override { return failureText_; }
    std::int64_t NowMicros() override;
    void Sleep(std::int64_t micros) override;
    void Wait(std::int64_t micros) override;

private:
    bool Fail(int error);
    bool Connect();
    void NegotiateComPort();
    bool ComPortOn() const;
    bool EnsureConnected();
    void DropBroken();
    bool ApplySettings();
    bool SetControl(bool raised, std::optional<bool> NetworkConnection::*sent, std::uint8_t on,
                    std::uint8_t off);
    void ReportOnce(const std::string& text);
    std::int64_t ExtraMicros() const;

    std::optional<NetworkEndpoint> endpoint_;
    std::unique_ptr<NetworkConnection> connection_;
    bool holding_ = false; // the server is this line's (the pool marks it in use)
    std::optional<LineSettings> settings_;
    std::optional<bool> rts_;
    std::optional<bool> dtr_;
    int lastError_ = 0;
    std::string failureText_;
};

} // namespace talisk::io
