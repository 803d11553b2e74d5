#pragma once

// Debian's ser2net as a child process in front of devices (the simulator's
// pseudo-terminals), one loopback TCP port per device, chosen free at run time; raw TCP or
// telnet with the COM-PORT-OPTION (RFC 2217).
//
//   SerialServerProcess server({{1, sim.ptyPath(1), ServedAs::Rfc2217}});
//   ScopedEnv ports("TALISK_PORTS", server.portMapPath());   // COM1=rfc2217:127.0.0.1:P
//   server.stop(); ... server.start();                        // same ports again
//
// start() returns once every port listens; it throws std::runtime_error with ser2net's
// own output when ser2net is missing, exits or does not listen in time. stop() ends it by
// its process id (SIGTERM, then SIGKILL).

#include "temp_dir.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace talisk::test {

// Rfc2217WithoutOption: a plain telnet server named rfc2217: in the port map, which turns
// the COM-PORT-OPTION down.
enum class ServedAs { RawTcp, Rfc2217, Rfc2217WithoutOption };

class SerialServerProcess {
public:
    struct Port {
        int com = 1;        // COM number in the port map
        std::string device; // what ser2net opens
        ServedAs servedAs = ServedAs::RawTcp;
        std::uint16_t tcpPort = 0; // chosen at construction
    };

    explicit SerialServerProcess(std::vector<Port> ports);
    ~SerialServerProcess();
    SerialServerProcess(const SerialServerProcess&) = delete;
    SerialServerProcess& operator=(const SerialServerProcess&) = delete;

    void start();
    void stop();
    pid_t pid() const { return pid_; }

    const std::vector<Port>& ports() const { return ports_; }
    std::uint16_t tcpPort(int com) const;
    // A port map naming the server for each COM port.
    const std::string& portMapPath() const { return portMapPath_; }
    std::string outputText() const;

private:
    TempDir dir_;
    std::vector<Port> ports_;
    std::string configPath_;
    std::string portMapPath_;
    std::string outputPath_;
    pid_t pid_ = -1;
};

// A socket listening on 127.0.0.1 at a port the system chose (`port`); throws when none.
int ListenOnLoopback(std::uint16_t& port, int backlog);
// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
std::uint16_t FreeLoopbackPort();
// Whether something listens on 127.0.0.1:port (from /proc/net/tcp, without connecting).
bool LoopbackPortListens(std::uint16_t port);
// Local ports of the established connections from this host to 127.0.0.1:port.
std::vector<std::uint16_t> ClientPortsOf(std::uint16_t serverPort);

} // namespace talisk::test
