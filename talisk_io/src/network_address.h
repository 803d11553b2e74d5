#pragma once

// A port map entry that names a serial device server instead of a device:
//   tcp:HOST:PORT       raw TCP: the bytes of the line and nothing else
//   rfc2217:HOST:PORT   telnet with the COM-PORT-OPTION: line settings, DTR and RTS
//                       are set on the server
// HOST is a name, an IPv4 address or an IPv6 address in brackets ([fe80::1%eth0]);
// PORT is 1..65535. One option may follow after a space:
//   extra-timeout=MS    added to every read time-out of the port (and to the gap allowed
//                       between two characters), for the network's round trip;
//                       kDefaultNetworkExtraTimeoutMs when not given.
// An entry is taken for a scheme when it starts with letters and a colon; device paths
// start with '/'.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace talisk::io {

enum class NetworkScheme { RawTcp, Rfc2217 };

inline constexpr std::int32_t kDefaultNetworkExtraTimeoutMs = 50;
inline constexpr std::int32_t kMaxNetworkExtraTimeoutMs = 60000;

struct NetworkEndpoint {
    NetworkScheme scheme = NetworkScheme::RawTcp;
    std::string host; // without brackets
    std::uint16_t port = 0;
    std::int32_t extraTimeoutMs = kDefaultNetworkExtraTimeoutMs;

    // "HOST:PORT" as the operator wrote it ("[::1]:2001" for IPv6).
    std::string HostPort() const;
    bool operator==(const NetworkEndpoint&) const = default;
};

// True when the entry names a scheme (a network server, or an unknown scheme).
bool HasScheme(std::string_view entry);

// The endpoint, or the fault in words (UTF-8) for a port map problem.
std::variant<NetworkEndpoint, std::string> ParseNetworkEndpoint(std::string_view entry);

} // namespace talisk::io
