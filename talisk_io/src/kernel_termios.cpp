#include "kernel_termios.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace talisk::io {

namespace {

// The disabled value of a special character (_POSIX_VDISABLE, from <unistd.h>'s side of
// the clash).
constexpr cc_t kDisabled = 0;

} // namespace

bool SetCustomBaud(int fd, std::uint32_t baud) {
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) {
        return false;
    }
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}

CanonicalWait WithCanonicalInput(int fd, std::uint8_t lineEnd, const std::function<void()>& wait) {
    struct termios resting {};
    if (::ioctl(fd, TCGETS, &resting) != 0) {
        return CanonicalWait::Refused;
    }
    struct termios framed = resting;
    framed.c_lflag |= ICANON;
    framed.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
    framed.c_cc[VEOL] = lineEnd;
    framed.c_cc[VEOL2] = kDisabled;
    framed.c_cc[VEOF] = kDisabled;
    framed.c_cc[VERASE] = kDisabled;
    framed.c_cc[VKILL] = kDisabled;
    if (::ioctl(fd, TCSETS, &framed) != 0) {
        return CanonicalWait::Refused;
    }
    wait();
    // Leaving canonical mode hands over everything that arrived, a partial line included.
    return ::ioctl(fd, TCSETS, &resting) == 0 ? CanonicalWait::Done : CanonicalWait::NotRestored;
}

} // namespace talisk::io
