// End-to-end checks: the real talisk-sim binary on pseudo-terminals, spoken to with raw
// bytes the way a serial line would carry them.

#include "codec.h"
#include "port_map_file.h"
#include "simulator_process.h"
#include "value_codec.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace talisk::sim {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using test::SimulatorProcess;
using test::TempDir;

// Generous: the machine running the tests may be busy.
constexpr auto kAnswerTimeout = 5s;

// The slave side of a simulator port, opened as a serial line is: raw, input flushed.
class RawLine {
public:
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. A failed open throws
    // before the object exists, so the destructor never sees a negative descriptor.
    explicit RawLine(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0)
            throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
        // Raw mode stops the line discipline from echoing bytes, turning CR into newline or
        // holding input back until a line ends. Frames end in CR, so without it they would be
        // altered or delayed. The flush drops what an earlier opener left unread.
        termios settings{};
        ::tcgetattr(fd_, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(fd_, TCSANOW, &settings);
        ::tcflush(fd_, TCIOFLUSH);
    }
    ~RawLine() { ::close(fd_); }
    // The object owns its descriptor; a copy would close the same number a second time.
    RawLine(const RawLine&) = delete;
    RawLine& operator=(const RawLine&) = delete;

    // ASSERT_EQ leaves only this helper: a short write marks the test as failed, but the calling
    // test goes on.
    void write(std::string_view bytes) {
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What arrives until `count` bytes are there, a CR ends a frame (when untilCr), or the
    // time-out passes.
    std::string read(std::size_t count, std::chrono::milliseconds timeout, bool untilCr = false) {
        std::string received;
        // One deadline covers the whole read, so bytes trickling in cannot stretch the time-out.
        const auto deadline = SteadyClock::now() + timeout;
        while (received.size() < count &&
               !(untilCr && !received.empty() && received.back() == '\r')) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - SteadyClock::now());
            if (left.count() <= 0)
                break;
            pollfd fd{fd_, POLLIN, 0};
            // A time-out and an interrupted poll both return to the loop head, where the deadline
            // decides whether to go on.
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[64];
            // Up to a CR, bytes are taken one at a time, so whatever follows the CR stays in the
            // line for the next read. Without that mode the request is capped at the bytes still
            // missing, for the same reason.
            const std::size_t want = untilCr ? 1 : std::min(sizeof buffer, count - received.size());
            const ssize_t got = ::read(fd_, buffer, want);
            if (got > 0)
                received.append(buffer, static_cast<std::size_t>(got));
        }
        return received;
    }

    // Gives back partial or empty text when the time-out passes first, and stops at kMaxFrameText
    // characters if no CR comes.
    std::string readFrame(std::chrono::milliseconds timeout = kAnswerTimeout) {
        return read(io::kMaxFrameText, timeout, true);
    }

private:
    int fd_ = -1;
};

// The name travels as its hash, not as text. Address type 0 goes with the 8-bit addresses used
// here; the instrument with 11 address bits is asked with type 1.
std::string Request(std::string_view name, bool read, int address, int addressType = 0,
                    std::vector<std::uint8_t> data = {}) {
    return io::EncodeFrameText(io::NameHash(name), read, address, addressType, data.data(),
                               static_cast<int>(data.size()));
}

// The fields are cleared first so that nothing from an earlier answer can satisfy a check. The
// hash of the name asked for is set before the scan, which is how an answer carrying another hash
// shows up as RxHashMismatch.
io::RxStatus Scan(std::string_view name, const std::string& answer, io::FrameBuffers& fields) {
    fields = io::FrameBuffers{};
    fields.requestHash = io::NameHash(name);
    return io::FrameScanner(fields, answer.data(), answer.size());
}

// Three instruments share COM1 and are told apart by address: 16 answers normally, 20 has a
// different fault on each parameter, and 1001 needs 11 address bits. COM2 is paced, and COM3 is a
// converter. Address 99 must stay unused on COM1, because a test expects silence from it.
constexpr const char* kPlant = R"(
[instrument meter]
port = COM1
address = 16
param = rEAd float24 value=123.456
param = VER text text=V01.0016

[instrument faults]
port = COM1
address = 20
param = SIL float24 value=1 fault=silent
param = ERR float24 value=1 fault=device-error:40
param = EXC float24 value=1 fault=exception:0x0D07
param = CRC float24 value=1 fault=bad-crc
param = HSH float24 value=1 fault=bad-hash
param = GRB float24 value=1 fault=garbage
param = SLO float24 value=1 delay=400

[instrument far]
port = COM1
address = 1001
address-bits = 11
param = PV ieee32 value=2 tm=300

[port COM2]
pace = 9600
[instrument paced]
port = COM2
address = 1
fault = device-error

[converter]
port = COM3
family = gl41
value = 1 value=25
)";

// The test framework builds a new fixture for each test, so each one gets its own simulator. Its
// constructor returns only after the ready line, so the pty paths are known when a test body
// starts.
class SimulatorProcessTest : public testing::Test {
protected:
    SimulatorProcess sim_{kPlant};
};

TEST_F(SimulatorProcessTest, WritesThePortMapAndRemovesItWhenStopped) {
    std::ifstream file(sim_.portMapPath());
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), std::string(kPortMapMarker) + "\nCOM1=" + sim_.ptyPath(1) +
                              "\nCOM2=" + sim_.ptyPath(2) + "\nCOM3=" + sim_.ptyPath(3) + "\n");
    EXPECT_EQ(sim_.ptyPath(1).rfind("/dev/pts/", 0), 0u);
    // The configuration has no COM4, and an unknown port number gives an empty path rather than an
    // error.
    EXPECT_EQ(sim_.ptyPath(4), "");

    // stop() returns only after the process has ended, so the missing file can be checked at once
    // without a race.
    const int status = sim_.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(std::ifstream(sim_.portMapPath()).good());
}

TEST_F(SimulatorProcessTest, AnswersAFrameBuiltByTheCodec) {
    RawLine line(sim_.ptyPath(1));
    line.write("#HGHGONOKVKHN\r"); // address 16, read "rEAd"
    io::FrameBuffers fields;
    ASSERT_EQ(Scan("rEAd", line.readFrame(), fields), io::RxOk);
    EXPECT_EQ(fields.address, 16);
    EXPECT_EQ(fields.dataLength, 3);
    // Three bytes cannot hold 123.456 exactly. What comes back is 63209 / 512 = 123.455078, less
    // than one 512th below the configured value.
    EXPECT_FLOAT_EQ(*io::decodeFloat24(io::ByteView(fields.data.data(), 3)), 123.455078f);

    line.write(Request("VER ", true, 16));
    // Text travels last character first: the configured V01.0016 arrives as 6100.10V.
    ASSERT_EQ(Scan("VER ", line.readFrame(), fields), io::RxOk);
    EXPECT_EQ(std::string(fields.data.begin(), fields.data.begin() + fields.dataLength),
              "6100.10V");

    // 1001 is above 255, the highest 8-bit address, hence address type 1.
    line.write(Request("PV", true, 1001, 1));
    ASSERT_EQ(Scan("PV", line.readFrame(), fields), io::RxOk);
    EXPECT_EQ(fields.address, 1001);
    const auto reading = io::decodeIeee32Answer(
        io::ByteView(fields.data.data(), static_cast<std::size_t>(fields.dataLength)), true);
    ASSERT_TRUE(reading);
    EXPECT_FLOAT_EQ(reading->value, 2.0f);
    EXPECT_EQ(reading->timeMark, 300);
}

TEST_F(SimulatorProcessTest, ThePortServesOneOpenerAfterAnother) {
    for (int opener = 0; opener < 3; ++opener) {
        // The line is closed at the end of each pass, so the simulator has to outlive the slave
        // side hanging up and still answer the next opener.
        RawLine line(sim_.ptyPath(1));
        line.write(Request("rEAd", true, 16));
        io::FrameBuffers fields;
        EXPECT_EQ(Scan("rEAd", line.readFrame(), fields), io::RxOk) << "opener " << opener;
    }
}

TEST_F(SimulatorProcessTest, EachInjectedFaultShowsOnTheWire) {
    RawLine line(sim_.ptyPath(1));
    io::FrameBuffers fields;

    line.write(Request("ERR", true, 20));
    ASSERT_EQ(Scan("ERR", line.readFrame(), fields), io::RxDeviceError);
    // The single data byte is the number configured after device-error.
    EXPECT_EQ(fields.dataLength, 1);
    EXPECT_EQ(fields.data[0], 40);

    line.write(Request("EXC", true, 20));
    // An exception answer is a well-formed frame, so the scan reports RxOk and only the data
    // reveals the exception.
    ASSERT_EQ(Scan("EXC", line.readFrame(), fields), io::RxOk);
    const io::ByteView exception(fields.data.data(), static_cast<std::size_t>(fields.dataLength));
    EXPECT_TRUE(io::isExceptionAnswer(exception));
    EXPECT_EQ(io::exceptionKey(exception), 0x0D07);

    line.write(Request("CRC", true, 20));
    EXPECT_EQ(Scan("CRC", line.readFrame(), fields), io::RxBadCrc);

    line.write(Request("HSH", true, 20));
    EXPECT_EQ(Scan("HSH", line.readFrame(), fields), io::RxHashMismatch);

    line.write(Request("GRB", true, 20));
    // Read by count, not up to a CR, since garbage need not end like a frame.
    const std::string garbage = line.read(io::kMinFrameText, kAnswerTimeout);
    ASSERT_EQ(garbage.size(), static_cast<std::size_t>(io::kMinFrameText));
    EXPECT_EQ(Scan("GRB", garbage, fields), io::RxNoStart);

    // The clock starts before the request is written, so a slow machine can only lengthen the
    // measured time and the lower bound still holds.
    const auto start = SteadyClock::now();
    line.write(Request("SLO", true, 20));
    EXPECT_EQ(Scan("SLO", line.readFrame(), fields), io::RxOk);
    EXPECT_GE(SteadyClock::now() - start, 400ms);

    // Silence can only be shown by waiting: a real device would have answered long before.
    line.write(Request("SIL", true, 20));
    EXPECT_EQ(line.read(1, 300ms), "");
    // Nor does anybody answer for an address without an instrument.
    line.write(Request("rEAd", true, 99));
    EXPECT_EQ(line.read(1, 300ms), "");
}

TEST_F(SimulatorProcessTest, ConverterEchoesAndShakesHands) {
    RawLine line(sim_.ptyPath(3));
    // This byte is only echoed, while 0x71 below is echoed and then answered with 0x55.
    line.write("\x33");
    EXPECT_EQ(line.read(1, kAnswerTimeout), "\x33");

    line.write("\x71");
    EXPECT_EQ(line.read(2, kAnswerTimeout), "\x71\x55");
    line.write(std::string("\x03\xA0", 2));
    // Two echoed bytes, 16 data bytes and one checksum byte make 19. The checksum covers the data
    // alone, so the echo and the last byte are cut off before it is computed. Word 0 carries the
    // configured value 1.
    const std::string block = line.read(2 + 16 + 1, kAnswerTimeout);
    ASSERT_EQ(block.size(), 19u);
    EXPECT_EQ(block.substr(0, 2), std::string("\x03\xA0", 2));
    const std::vector<std::uint8_t> data(block.begin() + 2, block.end() - 1);
    EXPECT_EQ(static_cast<std::uint8_t>(block.back()), io::ln7Checksum(data));
    EXPECT_FLOAT_EQ(io::Tenths13(io::ln7Word(data, 0)), 25.0f);
}

TEST_F(SimulatorProcessTest, PacingTakesTheWireTimeOfTheExchange) {
    RawLine line(sim_.ptyPath(2));
    // 14 characters out and 14 back (a device error without data) at 9600 baud and 10 bits a
    // character: 28 * 10 / 9600 s = 29.2 ms on a real line.
    const auto start = SteadyClock::now();
    line.write(Request("PV", true, 1));
    const std::string answer = line.readFrame();
    const auto elapsed = SteadyClock::now() - start;
    // The expected time counts on 14 characters coming back, so the length is checked first.
    ASSERT_EQ(answer.size(), 14u);
    // In whole numbers, 280000000 / 9600 = 29166 microseconds, and nine tenths of that is 26249.
    // The tenth is tolerance; there is no upper limit, as a busy machine may take longer.
    EXPECT_GE(elapsed, std::chrono::microseconds(28 * 10 * 1000000 / 9600 * 9 / 10));
}

TEST(SimulatorProcess, ABadConfigurationFailsWithTheSimulatorsMessage) {
    try {
        SimulatorProcess sim("[instrument]\nport = COM1\naddress = 999\n");
        FAIL() << "the simulator started with a bad configuration";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("ended (exit code 2) before it was ready"), std::string::npos)
            << message;
        EXPECT_NE(message.find("sim.conf:1: address 999 does not fit 8 bits (0..255)"),
                  std::string::npos)
            << message;
    }
}

TEST(SimulatorProcess, VerboseTraceShowsRequestsAndAnswers) {
    SimulatorProcess::Options options;
    options.verbose = true;
    SimulatorProcess sim("[instrument]\nport = COM1\naddress = 16\nparam = rEAd float24 value=1\n",
                         options);
    RawLine line(sim.ptyPath(1));
    line.write("#HGHGONOKVKHN\r");
    ASSERT_FALSE(line.readFrame().empty());
    // Stopping first means the trace has been written in full before stderr is read.
    sim.stop();
    EXPECT_NE(sim.stderrText().find("COM1 rx #HGHGONOKVKHN<CR>"), std::string::npos)
        << sim.stderrText();
}

TEST(PortMapFile, NeverReplacesAFileItDidNotWrite) {
    TempDir dir;
    const std::string path = dir.writeFile("ports.conf", "COM1=/dev/ttyUSB0\n");
    {
        // The inner scope destroys the refusing map before the file is read back, so its
        // destructor too is shown to leave a foreign file alone.
        PortMapFile map;
        const auto error = map.write(path, {{1, "/dev/pts/9"}});
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, path + ": exists and was not written by talisk-sim; remove it or "
                                 "choose another port map path");
    }
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line, "COM1=/dev/ttyUSB0");

    // A map left behind by a simulator that was killed is replaced.
    const std::string stale = dir.writeFile("stale.conf", std::string(kPortMapMarker) + "\n");
    PortMapFile map;
    // write() answers an error text or nothing, so false means success. The marker line alone is
    // enough for the file to count as the simulator's own.
    EXPECT_FALSE(map.write(stale, {{2, "/dev/pts/9"}}));
}

} // namespace
} // namespace talisk::sim
