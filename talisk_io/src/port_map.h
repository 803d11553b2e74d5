#pragma once

// Where library port n (COM n+1) lives on this machine. The port map is the first
// existing file of: $TALISK_PORTS, $XDG_CONFIG_HOME/talisk/ports.conf,
// ~/.config/talisk/ports.conf, /etc/talisk/ports.conf. Lines read "COM1=/dev/ttyUSB0",
// or name a serial device server: "COM5=tcp:HOST:PORT", "COM6=rfc2217:HOST:PORT"
// (network_address.h); '#' starts a comment line. A port missing from the map is
// /dev/ttyS<n>.
//
// Problems are reported, never skipped in silence: a malformed line with its file and
// line number (the rest of the map still counts), a map file that exists but cannot be
// read (the next candidate is looked at), and a file named by TALISK_PORTS that cannot be
// read, which leaves the port without a device: the user chose that map, and guessing
// another device could reach the wrong bus. For the same reason a port whose only lines
// in the map are malformed (no device, a bad server entry) has no device either, rather
// than /dev/ttyS<n>. Texts are UTF-8.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talisk::io {

struct PortMapProblem {
    int line = 0; // 1-based
    std::string text;
};

struct ParsedPortMap {
    std::map<std::uint32_t, std::string> ports; // COM number (1-based) -> device or server
    std::vector<PortMapProblem> problems;
    // COM numbers named only by malformed lines -> the problem (index into problems) of
    // the last of them.
    std::map<std::uint32_t, std::size_t> unusable;
};

ParsedPortMap ParsePortMap(std::string_view text);

// The files looked at, in order, for the given environment values (null = unset).
std::vector<std::string> PortMapCandidates(const char* taliskPorts, const char* xdgConfigHome,
                                           const char* home);

struct PortLocation {
    std::optional<std::string> path;   // none when the map named by TALISK_PORTS is
                                       // unreadable or names the port only on bad lines
    std::string noPathReason;          // then: why
    std::vector<std::string> problems; // "FILE:LINE: what is wrong", "FILE: why unreadable"
};

// "COM1" for library port 0.
std::string ComName(std::uint32_t portNumber);

// Where library port n is, by the port map of the current environment.
PortLocation LocatePort(std::uint32_t portNumber);

} // namespace talisk::io
