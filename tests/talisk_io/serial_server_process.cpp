/*
 * Puts a ser2net child process in front of serial devices and finds out through the kernel's TCP
 * table when it serves them. Construction picks a port for each device, writes the server's
 * configuration and the matching port map, then starts the child. Starting polls until the ports
 * listen, the child exits or time runs out. Ports and files outlive a stop, so a later start
 * serves the same addresses.
 */
#include "serial_server_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace talisk::test {

namespace {

constexpr auto kListenTimeout = std::chrono::seconds(15);
constexpr auto kStopGrace = std::chrono::seconds(5);

std::string Ser2netPath() {
    for (const char* candidate : {"/usr/sbin/ser2net", "/usr/bin/ser2net"}) {
        if (::access(candidate, X_OK) == 0) {
            return candidate;
        }
    }
    throw std::runtime_error("ser2net is not installed (scripts/setup installs it)");
}

// A file that cannot be opened gives an empty text, so output can be asked for before the child
// has created it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TcpEntry {
    std::uint32_t localAddress;
    std::uint16_t localPort;
    std::uint32_t remoteAddress;
    std::uint16_t remotePort;
    unsigned state;
};

// The IPv4 TCP sockets of this network namespace.
std::vector<TcpEntry> TcpTable() {
    std::vector<TcpEntry> entries;
    std::istringstream lines(ReadFile("/proc/net/tcp"));
    std::string line;
    std::getline(lines, line); // header
    while (std::getline(lines, line)) {
        TcpEntry e{};
        unsigned localPort = 0;
        unsigned remotePort = 0;
        // The skipped row number is not counted, so a full row gives 5. For example "0:
        // 0100007F:1F90 00000000:0000 0A" yields local port 8080 and state 0x0A. Ports are read
        // into unsigned variables because %X stores an unsigned int, then narrowed.
        if (std::sscanf(line.c_str(), " %*u: %8X:%4X %8X:%4X %2X", &e.localAddress, &localPort,
                        &e.remoteAddress, &remotePort, &e.state) == 5) {
            e.localPort = static_cast<std::uint16_t>(localPort);
            e.remotePort = static_cast<std::uint16_t>(remotePort);
            entries.push_back(e);
        }
    }
    return entries;
}

constexpr unsigned kTcpEstablished = 0x01;
constexpr unsigned kTcpListen = 0x0A;

} // namespace

// The port in the address stays zero, which lets the system choose one at bind; getsockname then
// reads it back. The caller owns the returned descriptor and must close it.
int ListenOnLoopback(std::uint16_t& port, int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("no loopback port to listen on");
    }
    port = ntohs(address.sin_port);
    return fd;
}

std::uint16_t FreeLoopbackPort() {
    std::uint16_t port = 0;
    ::close(ListenOnLoopback(port, 1));
    return port;
}

bool LoopbackPortListens(std::uint16_t port) {
    for (const TcpEntry& e : TcpTable()) {
        if (e.state == kTcpListen && e.localPort == port) {
            return true;
        }
    }
    return false;
}

std::vector<std::uint16_t> ClientPortsOf(std::uint16_t serverPort) {
    std::vector<std::uint16_t> clients;
    for (const TcpEntry& e : TcpTable()) {
        // A loopback connection has a row for each end. For a client on 40000 and a server on
        // 5000, the rows are 40000 to 5000 and 5000 to 40000; only the first has the server as its
        // remote port, so 40000 is returned.
        if (e.state == kTcpEstablished && e.remotePort == serverPort) {
            clients.push_back(e.localPort);
        }
    }
    return clients;
}

SerialServerProcess::SerialServerProcess(std::vector<Port> ports)
    : dir_("talisk-ser2net-"), ports_(std::move(ports)) {
    std::string config;
    std::string map = "# ser2net of this test\n";
    for (Port& port : ports_) {
        port.tcpPort = FreeLoopbackPort();
        const std::string name = "com" + std::to_string(port.com);
        // Also true for Rfc2217WithoutOption: the map then promises rfc2217 while the accepter
        // below is plain telnet, which is the mismatch that case needs.
        const bool rfc2217 = port.servedAs != ServedAs::RawTcp;
        const char* accepter = port.servedAs == ServedAs::RawTcp    ? "tcp,"
                               : port.servedAs == ServedAs::Rfc2217 ? "telnet(rfc2217),tcp,"
                                                                    : "telnet,tcp,";
        config += "connection: &" + name + "\n";
        config += "  accepter: " + std::string(accepter) + "127.0.0.1," +
                  std::to_string(port.tcpPort) + "\n";
        config += "  connector: serialdev," + port.device + ",9600n81,local\n";
        // chardelay: ser2net would otherwise hold what the device sends for up to 20 ms to
        // send it in fewer packets, which a polled bus pays on every answer.
        config += "  options:\n    kickolduser: false\n    chardelay: false\n\n";
        map += "COM" + std::to_string(port.com) + "=" + (rfc2217 ? "rfc2217:" : "tcp:") +
               "127.0.0.1:" + std::to_string(port.tcpPort) + "\n";
    }
    configPath_ = dir_.writeFile("ser2net.yaml", config);
    portMapPath_ = dir_.writeFile("ports.conf", map);
    outputPath_ = dir_.filePath("ser2net.out");
    start();
}

SerialServerProcess::~SerialServerProcess() {
    // Must come before dir_ is destroyed, as the running child uses files in that directory.
    stop();
}

std::uint16_t SerialServerProcess::tcpPort(int com) const {
    for (const Port& port : ports_) {
        if (port.com == com) {
            return port.tcpPort;
        }
    }
    throw std::runtime_error("COM" + std::to_string(com) + " is not served");
}

std::string SerialServerProcess::outputText() const {
    return ReadFile(outputPath_);
}

void SerialServerProcess::start() {
    if (pid_ > 0) {
        return;
    }
    // Looked up before the fork, so a missing binary throws in the test process and not in the
    // child.
    const std::string binary = Ser2netPath();
    const std::string pidFile = dir_.filePath("ser2net.pid");
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        // Appending keeps the output of earlier runs when the server is stopped and started again.
        const int out = ::open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        // -n: stay in the foreground, -u: no UUCP lock files outside the test's folder.
        ::execl(binary.c_str(), binary.c_str(), "-n", "-u", "-c", configPath_.c_str(), "-P",
                pidFile.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    pid_ = child;
    const auto deadline = std::chrono::steady_clock::now() + kListenTimeout;
    for (;;) {
        bool all = true;
        for (const Port& port : ports_) {
            all = all && LoopbackPortListens(port.tcpPort);
        }
        if (all) {
            return;
        }
        int status = 0;
        // WNOHANG gives 0 while the child runs. A failed exec also ends up here, as an exit with
        // 127. The child is reaped by this call, so pid_ is cleared to keep stop() from signalling
        // a process id that may be in use again.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("ser2net exited: " + outputText());
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // When the constructor called start(), a throw means the destructor will not run, so
            // the child has to be ended here first.
            stop();
            throw std::runtime_error("ser2net does not listen: " + outputText());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void SerialServerProcess::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
    int status = 0;
    // Ends when the child is reaped or waitpid fails. After the grace time the wait can block,
    // since SIGKILL cannot be caught or ignored.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Makes further calls of stop() do nothing and lets start() fork again.
    pid_ = -1;
}

} // namespace talisk::test
