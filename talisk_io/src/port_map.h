#pragma once

// Where library port n (COM n+1) lives on this machine. The port map is the first
// existing file of: $TALISK_PORTS, $XDG_CONFIG_HOME/talisk/ports.conf,
// ~/.config/talisk/ports.conf, /etc/talisk/ports.conf. Lines read "COM1=/dev/ttyUSB0";
// '#' starts a comment line. A port missing from the map is /dev/ttyS<n>.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talisk::io {

// COM number (1-based) -> device path. Malformed lines are skipped.
std::map<std::uint32_t, std::string> ParsePortMap(std::string_view text);

// The files looked at, in order, for the given environment values (null = unset).
std::vector<std::string> PortMapCandidates(const char* taliskPorts, const char* xdgConfigHome,
                                           const char* home);

// Device path of library port n, read from the port map of the current environment.
std::string DevicePathForPort(std::uint32_t portNumber);

} // namespace talisk::io
