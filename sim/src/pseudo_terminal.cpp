/*
 * Opens a pseudo-terminal pair through POSIX calls and owns both descriptors. open() builds the
 * pair step by step and closes what it already holds when a step fails, so it returns an object
 * only with both ends open and set up. A move hands the descriptors over and leaves -1 behind, and
 * close() skips -1, so no descriptor is closed twice.
 */
#include "pseudo_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace talisk::sim {

namespace {

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool MakeRaw(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return false;
    ::cfmakeraw(&settings);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

} // namespace

std::optional<PseudoTerminal> PseudoTerminal::open(std::string& error) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        error = SystemError("posix_openpt");
        return std::nullopt;
    }
    char path[128];
    // The slave cannot be opened until unlockpt has run on the master.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, path, sizeof path) != 0) {
        // Build the message before close(), which may change errno.
        error = SystemError("preparing the pseudo-terminal");
        ::close(master);
        return std::nullopt;
    }
    const int slave = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error = SystemError(std::string("opening ") + path);
        ::close(master);
        return std::nullopt;
    }
    // Raw on both sides until an opener sets its own line: no echo, no CR translation.
    const int flags = ::fcntl(master, F_GETFL);
    // O_NONBLOCK is added to the flags the master already has. A read with nothing waiting then
    // fails with EAGAIN instead of blocking.
    if (!MakeRaw(master) || !MakeRaw(slave) || flags < 0 ||
        ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = SystemError(std::string("setting up ") + path);
        ::close(slave);
        ::close(master);
        return std::nullopt;
    }
    return PseudoTerminal(master, slave, path);
}

PseudoTerminal::PseudoTerminal(int master, int slave, std::string slavePath)
    : master_(master), slave_(slave), slavePath_(std::move(slavePath)) {}

PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : master_(other.master_), slave_(other.slave_), slavePath_(std::move(other.slavePath_)) {
    other.master_ = -1;
    other.slave_ = -1;
}

PseudoTerminal& PseudoTerminal::operator=(PseudoTerminal&& other) noexcept {
    if (this != &other) {
        // Release the pair held so far, since the next lines overwrite its numbers. Without the
        // self-move test this would close the pair being moved.
        close();
        master_ = other.master_;
        slave_ = other.slave_;
        slavePath_ = std::move(other.slavePath_);
        other.master_ = -1;
        other.slave_ = -1;
    }
    return *this;
}

PseudoTerminal::~PseudoTerminal() {
    close();
}

void PseudoTerminal::close() {
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    slave_ = -1;
    master_ = -1;
}

} // namespace talisk::sim
