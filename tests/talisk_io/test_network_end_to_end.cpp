// Ports behind a serial device server: the real shared library through Debian's ser2net in
// front of the simulator's pseudo-terminals (raw TCP and RFC 2217), and through small
// misbehaving servers run by the test on loopback ports. The device protocol's cases
// common to every transport are in test_end_to_end.cpp.

#include "codec.h"
#include "cp1251.h"
#include "simulated_plant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace talisk::io::testing {
namespace {

using talisk::test::SerialServerProcess;
using talisk::test::ServedAs;

// Each COM port has one device because each pseudo-terminal is served in its own way: COM4 over
// raw TCP, COM6 by a server without the RFC 2217 option, the others over RFC 2217. The GL-41 value
// of -0.1 is picked for the 0xFF byte in its encoding.
constexpr const char* kPlant = R"(
[instrument float meter]
port = COM1
address = 16
param = rEAd float24 value=123.456

[converter ZN-20 res]
port = COM2
channel = 3
family = zn20-res
value = 9 value=55.5

[converter GL-41]
port = COM3
channel = 2
family = gl41
value = 2 value=-0.1

[instrument raw meter]
port = COM4
address = 16
param = rEAd float24 value=123.456

[instrument for the reference client]
port = COM5
address = 16
param = rEAd float24 value=123.456

[instrument behind a plain telnet server]
port = COM6
address = 16
param = rEAd float24 value=123.456
)";

// A server that accepts one client and then misbehaves in one way, on its own loopback
// port, until stopped.
enum class Misbehaviour { Silent, Garbage, ClosesMidAnswer, StallsMidAnswer, Floods };

// Runs one thread that accepts a single client and answers each chunk it receives according to the
// chosen misbehaviour. The listener is opened before the thread starts, so Port() is valid as soon
// as the object exists and an early connection waits in the queue.
class MisbehavingServer {
public:
    explicit MisbehavingServer(Misbehaviour how) : how_(how) {
        listener_ = talisk::test::ListenOnLoopback(port_, 1);
        thread_ = std::thread([this] { Serve(); });
    }
    ~MisbehavingServer() {
        // The flag must be set before the join, since the thread ends its waits only on seeing it.
        // The listener is closed after the join because the thread may still be polling it.
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    std::uint16_t Port() const { return port_; }

private:
    // Polls in slices of 20 ms so that a stop is noticed soon even when nothing happens on the
    // descriptor. True may also mean a hang-up or an error, which the caller's next socket call
    // then reports; false means that the server is stopping.
    bool WaitFor(int fd, short events) {
        while (!stop_) {
            pollfd p{fd, events, 0};
            if (::poll(&p, 1, 20) > 0) {
                return true;
            }
        }
        return false;
    }

    void Serve() {
        if (!WaitFor(listener_, POLLIN)) {
            return;
        }
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        std::array<char, 256> request{};
        // Silent matches no branch below: requests are read and dropped while the connection stays
        // open. StallsMidAnswer also stays in the loop after its five bytes, so the client sees a
        // started answer and an open line. A recv of 0, the client's close, ends the loop.
        while (WaitFor(client, POLLIN) && ::recv(client, request.data(), request.size(), 0) > 0) {
            if (how_ == Misbehaviour::Garbage) {
                ::send(client, "xxxxxxxxxxxxxxxxxxxx", 20, MSG_NOSIGNAL);
            } else if (how_ == Misbehaviour::ClosesMidAnswer) {
                ::send(client, "#GH", 3, MSG_NOSIGNAL);
                // Leaving the loop closes the connection right after the three bytes, which is
                // what sets this case apart from a stall.
                break;
            } else if (how_ == Misbehaviour::StallsMidAnswer) {
                ::send(client, "#GHGG", 5, MSG_NOSIGNAL);
            } else if (how_ == Misbehaviour::Floods) {
                // The socket is made non-blocking so that a client that stops reading cannot hold
                // the thread inside send, where it would not see the stop flag. A full buffer
                // gives EAGAIN and goes back to polling; another error, such as the client's
                // reset, ends the flood. MSG_NOSIGNAL turns a broken connection into an error
                // instead of a SIGPIPE that would end the test program.
                const std::string flood(4096, 'x');
                ::fcntl(client, F_SETFL, O_NONBLOCK);
                while (WaitFor(client, POLLOUT) &&
                       (::send(client, flood.data(), flood.size(), MSG_NOSIGNAL) > 0 ||
                        errno == EAGAIN)) {
                }
                break;
            }
        }
        ::close(client);
    }

    Misbehaviour how_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    // Atomic because the destructor's thread writes it while the server thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct PtySettings {
    speed_t speed = B0;
    bool twoStopBits = false;
};

// The line settings of a pseudo-terminal as the simulator's side of it sees them.
PtySettings SettingsOf(const std::string& pty) {
    // A pseudo-terminal keeps one set of line settings for all who have it open, so a second open
    // shows what the server has set. O_NOCTTY keeps it from becoming the test's controlling
    // terminal.
    const int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    const bool read = fd >= 0 && ::tcgetattr(fd, &t) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    // A failed read does not stop here: the zeroed termios gives B0 and one stop bit, and B0
    // matches none of the expected speeds.
    EXPECT_TRUE(read) << pty;
    return {::cfgetospeed(&t), (t.c_cflag & CSTOPB) != 0};
}

class NetworkPortTest : public SimulatedPlantTest {
protected:
    // Builds the plant itself because the ports need different kinds of service. The simulator
    // must come first, since the server is given its pseudo-terminal paths, and the server must
    // precede the variable that points at its port map.
    static void SetUpTestSuite() {
        sim_ = std::make_unique<talisk::test::SimulatorProcess>(kPlant);
        server_ = std::make_unique<SerialServerProcess>(std::vector<SerialServerProcess::Port>{
            {1, sim_->ptyPath(1), ServedAs::Rfc2217, 0},
            {2, sim_->ptyPath(2), ServedAs::Rfc2217, 0},
            {3, sim_->ptyPath(3), ServedAs::Rfc2217, 0},
            {4, sim_->ptyPath(4), ServedAs::RawTcp, 0},
            {5, sim_->ptyPath(5), ServedAs::Rfc2217, 0},
            {6, sim_->ptyPath(6), ServedAs::Rfc2217WithoutOption, 0},
        });
        ports_ = std::make_unique<talisk::test::ScopedEnv>("TALISK_PORTS", server_->portMapPath());
        io_ = std::make_unique<SharedLibrary>();
    }
    // Both interfaces are closed after each test, whichever it used, as the library object and the
    // server are shared by the whole suite. Results are ignored because one of the two may not be
    // open.
    void TearDown() override {
        io_->ClosePort();
        io_->LN7_Close();
    }

    // Ports count from 0, so Open(3) is COM4. The default codes stand for 9600 baud and two stop
    // bits.
    static std::int32_t Open(std::int32_t port, std::int32_t speed = 2, std::int32_t stop = 2) {
        return io_->OpenPort(port, speed, 1, 1, stop, 1);
    }
    static std::int32_t ReadMeter(float& value) {
        return io_->ReadFloat24(16, 0, "rEAd", &value, -1);
    }
    // The library's text is in CP1251; it is converted so that it can be searched for the UTF-8
    // literals of this source.
    static std::string Diagnosis() { return Cp1251ToUtf8(io_->DiagnosisBytes()); }
};

TEST_F(NetworkPortTest, LineSettingsReachTheServersDevice) {
    struct Case {
        std::int32_t speedCode;
        std::int32_t stopCode;
        speed_t speed;
        bool twoStopBits;
    };
    // Neighbouring rows differ in speed, so settings left over from the round before would fail
    // the check. The last row also shows that 9600 baud and two stop bits come back after 57600
    // and one.
    const Case cases[] = {{4, 2, B19200, true}, {7, 0, B57600, false}, {2, 2, B9600, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speedCode);
        ASSERT_EQ(Open(0, c.speedCode, c.stopCode), 0) << Diagnosis();
        float value = 0;
        EXPECT_EQ(ReadMeter(value), 0);
        EXPECT_FLOAT_EQ(value, 123.455078f);
        // Taken while the port is still open, after a read has shown that the bytes pass at these
        // settings.
        const PtySettings seen = SettingsOf(sim_->ptyPath(1));
        EXPECT_EQ(seen.speed, c.speed);
        EXPECT_EQ(seen.twoStopBits, c.twoStopBits);
        ASSERT_EQ(io_->ClosePort(), 0);
    }
    // Raw TCP carries bytes only: the device keeps the server's own settings.
    ASSERT_EQ(Open(3, 7, 0), 0) << Diagnosis();
    float value = 0;
    EXPECT_EQ(ReadMeter(value), 0);
    // The open asked for 57600 baud (code 7), yet the device stays at 9600.
    EXPECT_EQ(SettingsOf(sim_->ptyPath(4)).speed, B9600);
}

TEST_F(NetworkPortTest, OneConnectionServesEveryOpenOfThePort) {
    std::vector<std::uint16_t> clients;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(Open(0), 0) << Diagnosis();
        float value = 0;
        EXPECT_EQ(ReadMeter(value), 0);
        ASSERT_EQ(io_->ClosePort(), 0);
        // Looked up after ClosePort: the connection must outlive the close. The client's port
        // number identifies it, as a new connection would normally get another number, so equal
        // numbers in all three rounds mean that one connection was reused.
        const auto now = talisk::test::ClientPortsOf(server_->tcpPort(1));
        ASSERT_EQ(now.size(), 1u) << "round " << round;
        clients.push_back(now.front());
    }
    EXPECT_EQ(clients[0], clients[1]);
    EXPECT_EQ(clients[1], clients[2]);

    // While one thread has the port, another is refused as for a local device.
    ASSERT_EQ(Open(0), 0);
    std::int32_t rival = 0;
    std::string rivalDiagnosis;
    // The temporary thread is joined in the same statement, so the locals it refers to outlive it
    // and are read only after it ends. The diagnosis is fetched on the thread that was refused.
    std::thread([&] {
        rival = Open(0);
        rivalDiagnosis = Diagnosis();
    }).join();
    EXPECT_EQ(rival, -1);
    EXPECT_NE(rivalDiagnosis.find("порт уже открыт этой программой"), std::string::npos)
        << rivalDiagnosis;
}

TEST_F(NetworkPortTest, ServerThatRefusesTheOptionIsToldOnceAndStillUsed) {
    // Asks for 19200 baud (code 4), so the 9600 seen on the device further down shows that the
    // request had no effect there. The open still succeeds, with the refusal told only in the
    // diagnosis.
    ASSERT_EQ(Open(5, 4, 2), 0) << Diagnosis();
    const std::string first = Diagnosis();
    EXPECT_NE(first.find("сервер 127.0.0.1:" + std::to_string(server_->tcpPort(6)) +
                         " не принял управление портом по RFC 2217"),
              std::string::npos)
        << first;
    float value = 0;
    EXPECT_EQ(ReadMeter(value), 0) << "the bytes still pass";
    EXPECT_EQ(SettingsOf(sim_->ptyPath(6)).speed, B9600) << "the server keeps its settings";
    ASSERT_EQ(io_->ClosePort(), 0);
    // The same settings are asked for again, and now the diagnosis must be empty: the notice is
    // not repeated at each open.
    ASSERT_EQ(Open(5, 4, 2), 0);
    EXPECT_EQ(Diagnosis(), "") << "told once";
    EXPECT_EQ(ReadMeter(value), 0);
}

TEST_F(NetworkPortTest, Ln7ChannelsAndFamilySettingsOverRfc2217) {
    std::array<float, 24> v{};
    // LN7 ports, channels and values count from 0 here, while the plant file counts from 1: port 1
    // is COM2, channel 2 is the plant's channel 3, and its value 9 arrives in v[8].
    ASSERT_EQ(io_->LN7_Open(1), 0) << Diagnosis();
    // ZN-20 resistance at speed 3: 19200 baud, two stop bits on the server's device.
    ASSERT_EQ(io_->LN7_ReadZN20_res(2, 3, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                    &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15],
                                    &v[16], &v[17], &v[18], &v[19], &v[20], &v[21], &v[22], &v[23]),
              0);
    EXPECT_FLOAT_EQ(v[8], 55.5f);
    PtySettings seen = SettingsOf(sim_->ptyPath(2));
    EXPECT_EQ(seen.speed, B19200);
    EXPECT_TRUE(seen.twoStopBits);
    ASSERT_EQ(io_->LN7_Close(), 0);

    // GL-41 at 9600; -0.1 is the word 0x1FFF, so the server's 0xFF must arrive undoubled.
    ASSERT_EQ(io_->LN7_Open(2), 0) << Diagnosis();
    std::int32_t word8 = 0;
    // Telnet, which RFC 2217 builds on, sends a data byte 0xFF as two, because a single one starts
    // a command. A pair left as it is would add a byte and shift the rest of the answer. The
    // second read repeats the check on the channel already selected.
    for (int repeat = 0; repeat < 2; ++repeat) {
        ASSERT_EQ(io_->LN7_ReadGL41(1, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &word8), 0);
        EXPECT_FLOAT_EQ(v[1], -0.1f);
    }
    seen = SettingsOf(sim_->ptyPath(3));
    EXPECT_EQ(seen.speed, B9600);
    EXPECT_TRUE(seen.twoStopBits);
}

// pyserial's RFC 2217 server over a loop-back port that records every DTR and RTS change
// it is told, one line each ("dtr 1", "rts 0"), into the file named by its second argument:
// a second server, with modem lines that a pseudo-terminal does not have.
constexpr const char* kModemLineServer = R"(
import socket, sys, serial, serial.rfc2217
from serial.urlhandler.protocol_loop import Serial as Loop
port, log = int(sys.argv[1]), open(sys.argv[2], 'w')
class Recording(Loop):
    def _update_dtr_state(self):
        log.write('dtr %d\n' % self._dtr_state); log.flush()
    def _update_rts_state(self):
        log.write('rts %d\n' % self._rts_state); log.flush()
class Connection:
    def __init__(self, s): self.s = s
    def write(self, data): self.s.sendall(data)
ser = Recording('loop://', timeout=0)
listener = socket.socket()
listener.bind(('127.0.0.1', port)); listener.listen(1)
client, _ = listener.accept(); client.settimeout(0.01)
manager = serial.rfc2217.PortManager(ser, Connection(client))
while True:
    try:
        data = client.recv(1024)
        if not data: break
        ser.write(b''.join(manager.filter(data)))
    except socket.timeout:
        pass
    if ser.in_waiting:
        client.sendall(b''.join(manager.escape(ser.read(ser.in_waiting))))
)";

// Runs the script as a child process and reads back its log of line changes. The script calls
// accept once, so one object serves one connection, and a client that reconnects would not be
// served.
class ModemLineServer {
public:
    explicit ModemLineServer(const talisk::test::TempDir& dir)
        : port_(talisk::test::FreeLoopbackPort()), log_(dir.filePath("modem-lines.txt")) {
        // The strings are built before the fork so that the child does nothing but exec or _exit;
        // allocating in the child of a program with several threads could hang on a lock held by
        // another thread.
        const std::string script = dir.writeFile("modem_line_server.py", kModemLineServer);
        const std::string port = std::to_string(port_);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl("/usr/bin/python3", "python3", script.c_str(), port.c_str(), log_.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Waits up to 10 s (1000 times 10 ms) for the interpreter to start and listen. If it never
        // does, the constructor still returns and the test fails at its open.
        for (int wait = 0; wait < 1000 && !talisk::test::LoopbackPortListens(port_); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The script may still be in its loop, so it is killed outright and then reaped, leaving no
    // zombie process.
    ~ModemLineServer() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::uint16_t Port() const { return port_; }
    // Reads the whole log again at each call. The script flushes after each line, so changes it
    // has already handled are visible while it runs.
    std::vector<std::string> Changes() const {
        std::ifstream in(log_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    std::uint16_t port_;
    std::string log_;
    pid_t pid_ = -1;
};

// DTR pulses after the last RTS reset (RTS low, then high); -1 without a reset.
int PulsesAfterReset(const std::vector<std::string>& changes, std::size_t from) {
    std::optional<std::size_t> reset;
    // Starts at from + 1 because it looks one entry back, which keeps both halves of the reset
    // within the new entries. Later matches overwrite earlier ones. For 'rts 0, rts 1, dtr 1, dtr
    // 0, dtr 1, dtr 0' the reset is at index 1 and the count is 2.
    for (std::size_t i = from + 1; i < changes.size(); ++i) {
        if (changes[i] == "rts 1" && changes[i - 1] == "rts 0") {
            reset = i;
        }
    }
    if (!reset) {
        return -1;
    }
    return static_cast<int>(std::count(changes.begin() + static_cast<std::ptrdiff_t>(*reset),
                                       changes.end(), std::string("dtr 1")));
}

TEST_F(NetworkPortTest, Ln7ChannelPulsesReachAnRfc2217ServersModemLines) {
    talisk::test::TempDir dir;
    const ModemLineServer server(dir);
    const std::string map = dir.writeFile(
        "ports.conf", "COM9=rfc2217:127.0.0.1:" + std::to_string(server.Port()) + "\n");
    // Replaces the suite's port map for this test only; the new map names COM9 alone, opened below
    // as port 8.
    talisk::test::ScopedEnv ports("TALISK_PORTS", map);
    // One attempt per read, so the log shows the switching of a single try.
    ASSERT_EQ(io_->SetMaxRetriesGlobal(0), 0);
    ASSERT_EQ(io_->LN7_Open(8), 0) << Diagnosis();
    std::array<float, 7> v{};
    std::int32_t word8 = 0;
    // The server only echoes: no converter answers, but the channel is switched first.
    EXPECT_LT(io_->LN7_ReadGL41(3, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &word8), 0);
    std::vector<std::string> changes = server.Changes();
    // Channel index 3 takes three pulses after a reset. The last entry must be DTR low, so that no
    // pulse is left half done.
    EXPECT_EQ(PulsesAfterReset(changes, 0), 3) << ::testing::PrintToString(changes);
    EXPECT_EQ(changes.back(), "dtr 0");

    // Serves twice: as the count that must not grow when the same channel is read again, and as
    // the index from which the next switch is examined.
    const std::size_t before = changes.size();
    EXPECT_LT(io_->LN7_ReadGL41(3, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &word8), 0);
    EXPECT_EQ(server.Changes().size(), before) << "the same channel needs no switch";

    // Going from index 3 down to 1 takes a new reset and one pulse. Without a reset among the new
    // entries the helper would return -1.
    EXPECT_LT(io_->LN7_ReadGL41(1, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &word8), 0);
    changes = server.Changes();
    EXPECT_EQ(PulsesAfterReset(changes, before), 1) << ::testing::PrintToString(changes);
}

TEST_F(NetworkPortTest, ServerStoppedAndStartedDuringARun) {
    struct Case {
        std::int32_t port;
        int com;
    };
    // The second round depends on the first having restarted the server and restored the API mode.
    const Case cases[] = {{0, 1}, {3, 4}}; // RFC 2217, raw TCP
    ASSERT_EQ(io_->SetMaxRetriesGlobal(0), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.com);
        ASSERT_EQ(Open(c.port), 0) << Diagnosis();
        float value = 0;
        ASSERT_EQ(ReadMeter(value), 0);

        server_->stop();
        // A lost server gives the same code as a silent instrument, so a caller needs no separate
        // handling in the middle of an exchange.
        EXPECT_EQ(ReadMeter(value), -102);
        EXPECT_EQ(io_->LastErrorBytes(), Utf8ToCp1251("Устройство не отвечает"));
        ASSERT_EQ(io_->ClosePort(), 0);

        // Down: the port does not open, and the diagnosis says why in words.
        const std::string server = "сервер 127.0.0.1:" + std::to_string(server_->tcpPort(c.com));
        EXPECT_EQ(Open(c.port), -1);
        const std::string first = Diagnosis();
        EXPECT_NE(first.find("соединение сброшено"), std::string::npos) << first;
        bool toldNotAnswering = false;
        // The first refusal still speaks of the reset connection; the wording changes once a new
        // attempt finds nobody listening. Attempts are spaced by the reconnect pause, so the test
        // asks every 25 ms for up to 10 s, and each open in between must keep failing with -1.
        for (int attempt = 0; attempt < 400 && !toldNotAnswering; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            ASSERT_EQ(Open(c.port), -1);
            toldNotAnswering = Diagnosis().find(server + " не отвечает") != std::string::npos;
        }
        EXPECT_TRUE(toldNotAnswering) << Diagnosis();
        ASSERT_EQ(io_->SetApiMode(1), 0);
        EXPECT_EQ(Open(c.port), -5) << "API mode's code for a port that cannot be opened";
        // The mode has to go back to 0, or the second round would get -5 where it expects -1.
        ASSERT_EQ(io_->SetApiMode(0), 0);

        // Up again: the port opens once the reconnect pause has passed, and works.
        server_->start();
        // Starts as a failure so that the loop runs at least once, then allows the same 10 s for
        // the reconnect pause to pass.
        std::int32_t opened = -1;
        for (int attempt = 0; attempt < 400 && opened != 0; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            opened = Open(c.port);
        }
        ASSERT_EQ(opened, 0) << Diagnosis();
        EXPECT_EQ(ReadMeter(value), 0);
        EXPECT_FLOAT_EQ(value, 123.455078f);
        ASSERT_EQ(io_->ClosePort(), 0);
    }
}

TEST_F(NetworkPortTest, MisbehavingServersEndTheExchangeWithItsCodes) {
    struct Case {
        Misbehaviour how;
        std::int32_t result;
    };
    // An answer that breaks off, by a close or by a stall, counts as no answer (-102), just like
    // silence. Bytes that form no frame give -106, and an endless stream of them must end with
    // that code too, not keep the read going.
    const Case cases[] = {
        {Misbehaviour::Silent, -102},          {Misbehaviour::Garbage, -106},
        {Misbehaviour::ClosesMidAnswer, -102}, {Misbehaviour::StallsMidAnswer, -102},
        {Misbehaviour::Floods, -106},
    };
    talisk::test::TempDir dir;
    ASSERT_EQ(io_->SetMaxRetriesGlobal(1), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.how));
        // A new server, and so a new map, for each case. It is declared before the variable that
        // points to it, so it is destroyed after the old map is back.
        MisbehavingServer server(c.how);
        const std::string map = dir.writeFile(
            "ports.conf", "COM9=tcp:127.0.0.1:" + std::to_string(server.Port()) + "\n");
        talisk::test::ScopedEnv ports("TALISK_PORTS", map);
        ASSERT_EQ(Open(8), 0) << Diagnosis();
        float value = 0;
        EXPECT_EQ(ReadMeter(value), c.result);
        // The second read shows that the first left nothing behind to change the result. After
        // ClosesMidAnswer the server accepts nobody else, so a new connection would wait in the
        // listener's queue and meet silence.
        EXPECT_EQ(ReadMeter(value), c.result) << "and again";
        ASSERT_EQ(io_->ClosePort(), 0);
    }
}

TEST_F(NetworkPortTest, ReferenceClientReadsThroughTheSameServerSetup) {
    // pyserial's RFC 2217 client: it sets the line, sends a request frame and prints the
    // answer. ser2net gives a pseudo-terminal no modem lines, so the client is told not to
    // wait for the acknowledgement of its DTR and RTS.
    const std::string request = EncodeFrameText(NameHash("rEAd"), true, 16, 0, nullptr, 0);
    const std::string script =
        "import serial, sys\n"
        "s = serial.serial_for_url('rfc2217://127.0.0.1:" +
        std::to_string(server_->tcpPort(5)) +
        "?ign_set_control&timeout=5', baudrate=9600, parity='E', stopbits=2, timeout=3)\n"
        "s.write(sys.argv[1].encode() + b'\\r')\n"
        "sys.stdout.write(s.read_until(b'\\r').decode())\n";
    // The final carriage return is cut off here and added again by the script, which keeps it out
    // of the shell command. The script travels in an environment variable because the shell does
    // not parse the expanded text again, so its quotes and line breaks survive.
    const std::string command =
        "/usr/bin/python3 -c \"$TALISK_SCRIPT\" '" + request.substr(0, request.size() - 1) + "'";
    // Must be set before popen, as the child takes its environment at that moment.
    talisk::test::ScopedEnv scriptEnv("TALISK_SCRIPT", script);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string answer;
    std::array<char, 128> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) {
        answer += chunk.data();
    }
    // pclose returns a wait status, not an exit code, hence the two macros. A Python error, such
    // as a failed connection, shows up here before the answer is examined.
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << answer;
    FrameBuffers frame;
    // The frame is first filled with the request that was sent; the scanner then takes the
    // answer's text into it. The three data bytes start with 0x42, the top byte of 123.456 as a
    // float.
    BuildFrame(frame, NameHash("rEAd"), true, 16, 0);
    EXPECT_EQ(FrameScanner(frame, answer.data(), answer.size()), RxOk) << answer;
    ASSERT_EQ(frame.dataLength, 3);
    EXPECT_EQ(frame.data[0], 0x42);
}

} // namespace
} // namespace talisk::io::testing
