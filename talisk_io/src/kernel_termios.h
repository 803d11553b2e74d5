#pragma once

// Terminal settings reached through the kernel's own structures, for what the C library's
// termios calls cannot do or do at a cost. Lives apart because <asm/termbits.h> and
// <termios.h> define the same names and cannot share a translation unit.

#include <cstdint>
#include <functional>

namespace talisk::io {

// Applies a baud rate that has no Bxxx constant (14400, 28800); false when the driver
// refuses.
bool SetCustomBaud(int fd, std::uint32_t baud);

enum class CanonicalWait {
    Done,        // wait() ran in canonical mode and the settings are back as they were
    Refused,     // the line refused canonical mode: wait() did not run
    NotRestored, // wait() ran but the settings could not be put back (errno says why)
};

// Runs wait() with the line in canonical input mode, where the kernel wakes a reader only
// when `lineEnd` (or a newline) arrives, and no other character is special: nothing is
// echoed, erased, killed or taken as end-of-file or a signal. Whatever arrived stays in
// the input, a partial line included. One call reads the settings and one switches each
// way (tcsetattr would read them back after every change).
CanonicalWait WithCanonicalInput(int fd, std::uint8_t lineEnd, const std::function<void()>& wait);

} // namespace talisk::io
