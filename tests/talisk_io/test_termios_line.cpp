// The production line on a real pseudo-terminal pair.

#include "deadline.h"
#include "termios_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace talisk::io {
namespace {

// Owns the master end of a pseudo-terminal and hands out only the path of the slave, so that the
// line under test opens it by name like a device. Send and Receive then play the instrument at the
// other end.
class PtyPair {
public:
    PtyPair() {
        char name[128] = {};
        // Throwing here keeps a test from running on a pair that was never made, where both
        // descriptors would still be -1.
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        path_ = name;
        // Only the line under test keeps the slave open, as a real port would be.
        ::close(slave_);
        slave_ = -1;
    }
    ~PtyPair() {
        // CloseMaster leaves -1 behind. Closing the old number a second time could hit a
        // descriptor that has been reused since.
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    const std::string& SlavePath() const { return path_; }
    void Send(const std::string& text) const {
        // A short write counts as a failure too. The assertion returns from Send only, so the
        // calling test runs on after it fails.
        ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Gathers bytes until count is reached or the time is up, and returns what it has, which may
    // be short or empty. Callers compare the text itself, and one test uses an empty result as
    // proof of silence.
    std::string Receive(std::size_t count, std::int64_t withinMs = 5000) const {
        std::string text;
        const std::int64_t until = MonotonicMs() + withinMs;
        while (text.size() < count && MonotonicMs() < until) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(until - MonotonicMs())) <= 0) {
                continue;
            }
            char buffer[64];
            // The limit leaves surplus bytes queued for a later call: with count 3 and one byte in
            // hand, at most min(64, 2) = 2 are taken.
            const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - text.size()));
            if (n > 0) {
                text.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return text;
    }
    void CloseMaster() {
        ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// With these values a silent read of 14 characters is expected to last 100 + 14 * 1 = 114 ms, the
// lower bound used in the timeout test below.
const ReadTimeouts kShort{20, 1, 100, std::nullopt};

// The second line must be refused while the first holds the port and must succeed once it is
// closed. Using the same object for both attempts also shows that a refused Open can be repeated.
TEST(TermiosLine, OpensExclusively) {
    PtyPair pty;
    TermiosLine line;
    ASSERT_TRUE(line.Open(pty.SlavePath())) << line.LastError();
    EXPECT_TRUE(line.IsOpen());
    TermiosLine second;
    EXPECT_FALSE(second.Open(pty.SlavePath()));
    EXPECT_NE(second.LastError(), 0);
    line.Close();
    EXPECT_FALSE(line.IsOpen());
    EXPECT_TRUE(second.Open(pty.SlavePath()));
}

// Three different refusals: a path that does not exist, a regular file, and a character device
// that is no terminal. Only the first has its error number pinned.
TEST(TermiosLine, RefusesWhatIsNotATerminal) {
    TermiosLine line;
    EXPECT_FALSE(line.Open("/nonexistent/tty"));
    EXPECT_EQ(line.LastError(), ENOENT);
    // mkstemp writes the real file name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char name[] = "/tmp/talisk-not-a-tty-XXXXXX";
    const int fd = ::mkstemp(name);
    ::close(fd);
    EXPECT_FALSE(line.Open(name));
    EXPECT_FALSE(line.IsOpen());
    ::unlink(name);
    EXPECT_FALSE(line.Open("/dev/null"));
}

TEST(TermiosLine, SettingsIncludingSpeedsWithoutAConstant) {
    PtyPair pty;
    TermiosLine line;
    ASSERT_TRUE(line.Open(pty.SlavePath()));
    // 14400 and 28800 have no standard termios speed constant, while the other three do. The test
    // checks that the settings are accepted, not what the terminal then reports.
    for (const std::uint32_t baud : {2400u, 9600u, 14400u, 28800u, 115200u}) {
        EXPECT_TRUE(line.Configure({baud, Parity::Even, StopBits::Two, 8})) << baud;
    }
    EXPECT_TRUE(line.Configure({9600, Parity::Odd, StopBits::OneAndHalf, 7}));
}

// A pseudo-terminal has no modem lines to switch, so these calls must report failure instead of
// pretending to succeed. The write afterwards shows that the refusals did not spoil the open line.
TEST(TermiosLine, ModemLinesAndDriverKeyingAreRefusedOnAPty) {
    PtyPair pty;
    TermiosLine line;
    ASSERT_TRUE(line.Open(pty.SlavePath()));
    EXPECT_FALSE(line.SetRts(true));
    EXPECT_TRUE(line.LastError() == ENOTTY || line.LastError() == EINVAL) << line.LastError();
    EXPECT_FALSE(line.SetDtr(false));
    EXPECT_FALSE(line.EnableDriverRtsKeying(1000));
    // The line still works.
    const std::uint8_t text[] = {'#', 'G', '\r'};
    EXPECT_TRUE(line.Write(text, sizeof text));
    EXPECT_TRUE(line.Drain());
    EXPECT_EQ(pty.Receive(3), "#G\r");
}

TEST(TermiosLine, ReadReturnsWhatArrived) {
    PtyPair pty;
    TermiosLine line;
    ASSERT_TRUE(line.Open(pty.SlavePath()));
    pty.Send("#HGHG");
    std::uint8_t buffer[16] = {};
    // All 5 characters asked for are already sent, so the read should end by its count. The 2000
    // ms only bound a failing run.
    EXPECT_EQ(line.Read(buffer, 5, {20, 1, 2000, std::nullopt}), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "#HGHG");
}

TEST(TermiosLine, ReadTimesOutAfterTheTotalTime) {
    PtyPair pty;
    TermiosLine line;
    ASSERT_TRUE(line.Open(pty.SlavePath()));
    std::uint8_t buffer[16] = {};
    const std::int64_t start = MonotonicMs();
    EXPECT_EQ(line.Read(buffer, 14, kShort), 0);
    const std::int64_t elapsed = MonotonicMs() - start;
    // Nothing was sent, so the 20 ms gap must not end the read: the gap counts from a received
    // character. The upper bound is loose to allow for a busy machine.
    EXPECT_GE(elapsed, 114);
    EXPECT_LT(elapsed, 5000);
}

TEST(TermiosLine, ReadEndsWhenCharactersStopComing) {
    // The text sent holds no '\r', so in the second round the read waits for a frame end that
    // never comes and must still stop at the gap with 3 characters.
    for (const std::optional<std::uint8_t> frameEnd : {std::optional<std::uint8_t>{}, {'\r'}}) {
        SCOPED_TRACE(frameEnd ? "waiting for the frame end" : "without a frame end");
        PtyPair pty;
        TermiosLine line;
        ASSERT_TRUE(line.Open(pty.SlavePath()));
        ASSERT_TRUE(line.Configure({115200, Parity::None, StopBits::One, 8}));
        pty.Send("#HG");
        std::uint8_t buffer[16] = {};
        const std::int64_t start = MonotonicMs();
        // The total time would be 10 s; the 20 ms gap after the last character ends it.
        EXPECT_EQ(line.Read(buffer, 14, {20, 1, 10000, frameEnd}), 3);
        EXPECT_LT(MonotonicMs() - start, 5000);
    }
}

// Sends the text as a real line at 115200 baud delivers it: one character per 87 us.
void SendPaced(const PtyPair& pty, const std::string& text) {
    for (const char c : text) {
        pty.Send(std::string(1, c));
        // One character at 115200 baud is 10 bits, or 10 / 115200 s = 86.8 us. The loop spins
        // because a sleep could overshoot such a short time by far.
        const std::int64_t next = MonotonicMicros() + 87;
        while (MonotonicMicros() < next) {
        }
    }
}

// A paced answer read as an exchange reads it (14 characters, then the rest) arrives whole
// and in order, whether the read waits for each character or for the frame end. Waiting
// for the end must not let the terminal treat any byte specially: erase, kill, end-of-file,
// newline, interrupt and NUL arrive as they were sent, nothing is echoed onto the line,
// and the line is raw again afterwards.
TEST(TermiosLine, PacedAnswerIsReadWhole) {
    const std::string plain = "#HGHJONOKKIVMTPKOIP\r";
    // The length 16 is given because the text contains a NUL, at which a plain C string would end.
    // With the tail it makes 20 characters, as many as the plain answer, so both are read as 14 +
    // 6.
    const std::string special =
        std::string("#\x7f\x15\x04\n\x03\x17\x16\x12\x1a\x00\x08GHIJ", 16) + "KLM\r";
    struct Case {
        std::string answer;
        std::optional<std::uint8_t> frameEnd;
    };
    for (const Case& c : {Case{plain, std::nullopt}, Case{plain, '\r'}, Case{special, '\r'}}) {
        SCOPED_TRACE(testing::Message() << (c.frameEnd ? "frame end, " : "no frame end, ")
                                        << (c.answer == plain ? "plain" : "special bytes"));
        PtyPair pty;
        TermiosLine line;
        ASSERT_TRUE(line.Open(pty.SlavePath()));
        ASSERT_TRUE(line.Configure({115200, Parity::None, StopBits::One, 8}));
        const ReadTimeouts timeouts{20, 1, 2000, c.frameEnd};
        // The sender runs beside the reads, so characters arrive while a read is waiting. It uses
        // pty and c by reference and therefore has to be joined before either goes out of scope.
        std::thread device([&] { SendPaced(pty, c.answer); });
        std::uint8_t buffer[32] = {};
        const int head = line.Read(buffer, 14, timeouts);
        // The rest is read only after a complete head. After a short one the offset of 14 would
        // leave a hole in the buffer and hide the real failure.
        const int rest = head == 14 ? line.Read(buffer + 14, c.answer.size() - 14, timeouts) : 0;
        device.join();
        EXPECT_EQ(head, 14);
        EXPECT_EQ(rest, static_cast<int>(c.answer.size()) - 14);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), c.answer.size()), c.answer);
        // Had the terminal echoed its input, the echo would show up at the master within these 50
        // ms.
        EXPECT_EQ(pty.Receive(1, 50), "");

        // There is no line end in this text. A terminal left in line mode would hold it back, so
        // receiving 3 characters shows that raw mode has returned.
        pty.Send("abc");
        EXPECT_EQ(line.Read(buffer, 3, {20, 1, 2000, std::nullopt}), 3);
    }
}

// The pause after sending gives the text time to reach the input queue. Without it the purge could
// run too early and the stale bytes would turn up in the read.
TEST(TermiosLine, PurgeDiscardsPendingInput) {
    PtyPair pty;
    TermiosLine line;
    ASSERT_TRUE(line.Open(pty.SlavePath()));
    pty.Send("stale");
    ::usleep(20000);
    EXPECT_TRUE(line.Purge());
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(line.Read(buffer, 5, {20, 1, 50, std::nullopt}), 0);
}

TEST(TermiosLine, HangUpIsAFailureNotASpin) {
    PtyPair pty;
    TermiosLine line;
    ASSERT_TRUE(line.Open(pty.SlavePath()));
    pty.CloseMaster();
    std::uint8_t buffer[16] = {};
    const std::int64_t start = MonotonicMs();
    // Either an error or an empty read is accepted here. What matters is the time: ending before
    // 2500 ms, below the 3000 ms total, shows that the hang-up ended the read and not the timeout.
    EXPECT_LE(line.Read(buffer, 14, {20, 1, 3000, std::nullopt}), 0);
    EXPECT_LT(MonotonicMs() - start, 2500);
}

// No port is opened, since the wait and the clock must work without one. Only the lower bound is
// checked, because the scheduler may always add time.
TEST(TermiosLine, PreciseWaitLastsAtLeastItsTime) {
    TermiosLine line;
    for (const std::int64_t micros : {120, 588, 1440, 5000}) {
        const std::int64_t start = line.NowMicros();
        line.Wait(micros);
        EXPECT_GE(line.NowMicros() - start, micros);
    }
}

} // namespace
} // namespace talisk::io
