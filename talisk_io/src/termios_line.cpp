#include "termios_line.h"

#include "deadline.h"
#include "kernel_termios.h"
#include "trace.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talisk::io {

namespace {

// A write that the driver does not take within this time has met a dead line; the
// bound only keeps a broken device from freezing the caller.
constexpr int kWriteStallLimitMs = 10000;
// Longest wait for the transmitter to empty after tcdrain (one character at 300 baud).
constexpr std::int64_t kTransmitterEmptyLimitMicros = 40000;
// The last stretch of a precise wait is spun rather than slept.
constexpr std::int64_t kSpinMicros = 200;

speed_t StandardSpeed(std::uint32_t baud) {
    switch (baud) {
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

// A pseudo-terminal keeps no parity or character size, and the C library reports that
// as EINVAL although everything else was applied; such a line is used as it is.
bool OnlyFramingRefused(int fd, const termios& wanted) {
    if (errno != EINVAL) {
        return false;
    }
    termios applied{};
    if (::tcgetattr(fd, &applied) != 0) {
        errno = EINVAL;
        return false;
    }
    const tcflag_t framing = PARENB | PARODD | CSIZE;
    const bool sameOtherwise = (applied.c_cflag & ~framing) == (wanted.c_cflag & ~framing) &&
                               ::cfgetospeed(&applied) == ::cfgetospeed(&wanted);
    if (!sameOtherwise) {
        errno = EINVAL;
        return false;
    }
    Trace("parity or character size not kept by this line (a pseudo-terminal?)");
    return true;
}

void SleepUntilMicros(std::int64_t targetMicros) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(targetMicros / 1000000);
    ts.tv_nsec = static_cast<long>((targetMicros % 1000000) * 1000);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

} // namespace

TermiosLine::~TermiosLine() {
    Close();
}

bool TermiosLine::Fail(int error) {
    lastError_ = error;
    return false;
}

bool TermiosLine::Open(const std::string& devicePath) {
    if (fd_ >= 0) {
        return Fail(EBUSY);
    }
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return Fail(errno);
    }
    int error = 0;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (!S_ISCHR(info.st_mode)) {
        error = ENOTTY;
    } else if (::ioctl(fd, TIOCEXCL) != 0) {
        error = errno;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? EBUSY : errno;
    } else if (::tcgetattr(fd, &saved_) != 0) {
        error = errno;
    }
    if (error == 0) {
        termios raw = saved_;
        ::cfmakeraw(&raw);
        raw.c_cflag |= CLOCAL | CREAD;
        raw.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | HUPCL);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
            error = errno;
        }
    }
    if (error != 0) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return Fail(error);
    }
    fd_ = fd;
    lastError_ = 0;
    rs485Changed_ = false;
    reader_ = CharacterReader{};
    Trace("opened %s", devicePath.c_str());
    return true;
}

void TermiosLine::Close() {
    if (fd_ < 0) {
        return;
    }
    // Restoring is best effort: the line is closed whatever the driver says.
    if (rs485Changed_) {
        ::ioctl(fd_, TIOCSRS485, &savedRs485_);
        rs485Changed_ = false;
    }
    ::tcsetattr(fd_, TCSANOW, &saved_);
    ::tcflush(fd_, TCIOFLUSH);
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    Trace("closed");
}

bool TermiosLine::Configure(const LineSettings& settings) {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {
        return Fail(errno);
    }
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= settings.dataBits == 7 ? CS7 : CS8;
    if (settings.parity != Parity::None) {
        tio.c_cflag |= PARENB;
        if (settings.parity == Parity::Odd) {
            tio.c_cflag |= PARODD;
        }
    }
    // termios has no 1.5 stop bits; two is the nearest that keeps the receiver in step.
    if (settings.stopBits != StopBits::One) {
        tio.c_cflag |= CSTOPB;
    }
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    const speed_t speed = StandardSpeed(settings.baud);
    if (speed != B0) {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    }
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0 && !OnlyFramingRefused(fd_, tio)) {
        return Fail(errno);
    }
    if (speed == B0 && !SetCustomBaud(fd_, settings.baud)) {
        return Fail(errno != 0 ? errno : EINVAL);
    }
    reader_.SetCharacterMicros(CharacterMicros(settings));
    return true;
}

bool TermiosLine::Write(const std::uint8_t* bytes, std::size_t count) {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return Fail(errno);
        }
        pollfd p{fd_, POLLOUT, 0};
        const int rc = ::poll(&p, 1, kWriteStallLimitMs);
        if (rc == 0) {
            return Fail(ETIMEDOUT);
        }
        if (rc < 0 && errno != EINTR) {
            return Fail(errno);
        }
        if (rc > 0 && (p.revents & (POLLERR | POLLNVAL)) != 0) {
            return Fail(EIO);
        }
    }
    return true;
}

int TermiosLine::Read(std::uint8_t* buffer, std::size_t want, const ReadTimeouts& timeouts) {
    if (fd_ < 0) {
        Fail(EBADF);
        return -1;
    }
    return reader_.Read(*this, buffer, want, timeouts);
}

int TermiosLine::TakeArrived(std::uint8_t* buffer, std::size_t max) {
    for (;;) {
        // Without VMIN and VTIME a read that finds nothing returns 0 at once; a line that
        // hung up is told by poll().
        const ssize_t n = ::read(fd_, buffer, max);
        if (n >= 0) {
            return static_cast<int>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN) {
            return 0;
        }
        Fail(errno);
        return -1;
    }
}

CharacterSource::Waited TermiosLine::WaitForCharacter(std::int64_t untilMicros) {
    const std::int64_t left = Deadline::At(untilMicros).RemainingMicros(MonotonicMicros());
    const timespec timeout{static_cast<time_t>(left / 1000000),
                           static_cast<long>((left % 1000000) * 1000)};
    pollfd p{fd_, POLLIN, 0};
    const int rc = ::ppoll(&p, 1, &timeout, nullptr);
    if (rc < 0) {
        if (errno == EINTR) {
            return Waited::TimedOut; // the caller looks at the clock and waits again
        }
        Fail(errno);
        return Waited::Failed;
    }
    if (rc == 0) {
        return Waited::TimedOut;
    }
    if ((p.revents & POLLIN) == 0) {
        // Hang-up or error without data: nothing more will come.
        Fail(EIO);
        return Waited::Failed;
    }
    return Waited::Arrived;
}

CharacterSource::Waited TermiosLine::WaitForFrameEnd(std::uint8_t end, std::int64_t untilMicros) {
    // In canonical mode the line discipline wakes a waiting reader only when a line ends,
    // so the characters of a frame come in without waking this thread. Only the wait runs
    // in that mode; characters are always taken in raw mode.
    Waited waited = Waited::TimedOut;
    switch (WithCanonicalInput(fd_, end, [&] { waited = WaitForCharacter(untilMicros); })) {
    case CanonicalWait::Done:
        return waited;
    case CanonicalWait::Refused:
        return WaitForCharacter(untilMicros);
    case CanonicalWait::NotRestored:
        break;
    }
    Fail(errno);
    return Waited::Failed;
}

void TermiosLine::SleepUntil(std::int64_t atMicros) {
    SleepUntilMicros(atMicros);
}

bool TermiosLine::Purge() {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    reader_.Forget();
    if (::tcflush(fd_, TCIOFLUSH) != 0) {
        return Fail(errno);
    }
    return true;
}

void TermiosLine::WaitTransmitterEmpty() {
    // Some drivers let tcdrain return while the last character is still in the
    // shift register; the line status register tells when it has really left.
    const std::int64_t limit = MonotonicMicros() + kTransmitterEmptyLimitMicros;
    while (MonotonicMicros() < limit) {
        unsigned int status = 0;
        if (::ioctl(fd_, TIOCSERGETLSR, &status) != 0) {
            return; // not offered by this driver: tcdrain is all there is
        }
        if ((status & TIOCSER_TEMT) != 0) {
            return;
        }
    }
}

bool TermiosLine::Drain() {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    while (::tcdrain(fd_) != 0) {
        if (errno != EINTR) {
            return Fail(errno);
        }
    }
    WaitTransmitterEmpty();
    return true;
}

bool TermiosLine::SetModemLine(int bit, bool raised) {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    if (::ioctl(fd_, raised ? TIOCMBIS : TIOCMBIC, &bit) != 0) {
        return Fail(errno);
    }
    return true;
}

bool TermiosLine::SetRts(bool raised) {
    return SetModemLine(TIOCM_RTS, raised);
}

bool TermiosLine::SetDtr(bool raised) {
    return SetModemLine(TIOCM_DTR, raised);
}

bool TermiosLine::EnableDriverRtsKeying(std::uint32_t leadMicros) {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    serial_rs485 current{};
    if (::ioctl(fd_, TIOCGRS485, &current) != 0) {
        return Fail(errno); // ENOTTY: no kernel RS-485 mode on this driver
    }
    serial_rs485 keyed = current;
    keyed.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    keyed.flags &= ~static_cast<__u32>(SER_RS485_RTS_AFTER_SEND | SER_RS485_RX_DURING_TX);
    keyed.delay_rts_before_send = (leadMicros + 999) / 1000;
    keyed.delay_rts_after_send = 0;
    if (::ioctl(fd_, TIOCSRS485, &keyed) != 0) {
        return Fail(errno);
    }
    savedRs485_ = current;
    rs485Changed_ = true;
    return true;
}

std::int64_t TermiosLine::NowMicros() {
    return MonotonicMicros();
}

void TermiosLine::Sleep(std::int64_t micros) {
    if (micros > 0) {
        SleepUntilMicros(MonotonicMicros() + micros);
    }
}

void TermiosLine::Wait(std::int64_t micros) {
    if (micros <= 0) {
        return;
    }
    const std::int64_t target = MonotonicMicros() + micros;
    if (micros > kSpinMicros) {
        SleepUntilMicros(target - kSpinMicros);
    }
    while (MonotonicMicros() < target) {
    }
}

} // namespace talisk::io
