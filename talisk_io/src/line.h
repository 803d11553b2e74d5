#pragma once

// The serial line as the exchange and the LN7 converter see it. Production uses
// MappedLine (mapped_line.h), which is a TermiosLine (termios_line.h) for a device path
// and a NetworkLine (network_line.h) for a serial device server; tests put a fake behind
// the same interface so that modem lines, purges, timing and bytes can be recorded.
//
// What other code may use:
//   Line                 the interface below; the port objects own one each
//   CreateLine()         a new, closed line of the kind currently installed
//   SetLineFactory(f)    tests install a fake (an empty function restores the real one)
//   CharacterMicros(s)   how long one character takes at settings s
//
// Times are microseconds on the line's own monotonic clock (Now, Sleep, Wait), so a
// fake can run them on a virtual clock.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace talisk::io {

enum class Parity { None, Even, Odd };
enum class StopBits { One, OneAndHalf, Two };

struct LineSettings {
    std::uint32_t baud = 9600;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    std::uint8_t dataBits = 8;

    bool operator==(const LineSettings&) const = default;
};

// Time one character takes on the line: start bit, data bits, parity bit and stop bits at
// the baud, in microseconds (rounded up).
std::int64_t CharacterMicros(const LineSettings& settings);

// A read of k characters ends when k have arrived, when k x perCharacterMs +
// constantMs have passed since it began, or when more than intervalMs pass between two
// characters after the first.
//
// frameEnd names the character that ends the answer being read, when it has one (the CR
// of a text frame). It changes none of the above; it lets the line sleep through the
// characters of a frame and wake when its end arrives.
struct ReadTimeouts {
    std::uint32_t intervalMs = 0;
    std::uint32_t perCharacterMs = 0;
    std::uint32_t constantMs = 0;
    std::optional<std::uint8_t> frameEnd;

    bool operator==(const ReadTimeouts&) const = default;
};

class Line {
public:
    virtual ~Line() = default;

    // Opens the device exclusively, keeps its settings for Close and applies raw mode
    // without any flow control. False on failure (LastError tells why).
    virtual bool Open(const std::string& devicePath) = 0;
    // Restores the settings found at Open, discards both buffers and closes.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    virtual bool Configure(const LineSettings& settings) = 0;

    // Writes all bytes (returns once the driver holds them). False on failure.
    virtual bool Write(const std::uint8_t* bytes, std::size_t count) = 0;
    // Reads up to `want` characters into `buffer` under the time-outs; returns the
    // number read (0 after a time-out) or -1 on failure.
    virtual int Read(std::uint8_t* buffer, std::size_t want, const ReadTimeouts& timeouts) = 0;
    // Discards unread input and unsent output.
    virtual bool Purge() = 0;
    // Blocks until every written character has left the transmitter.
    virtual bool Drain() = 0;

    // Modem lines. A line that has none (a pseudo-terminal) refuses; callers record
    // the failure and go on.
    virtual bool SetRts(bool raised) = 0;
    virtual bool SetDtr(bool raised) = 0;

    // Hands RTS keying of the transmitter to the driver (kernel RS-485 mode) with the
    // given lead time; false when the driver cannot, and the caller keys RTS itself.
    virtual bool EnableDriverRtsKeying(std::uint32_t leadMicros) = 0;

    // errno of the last failed call, 0 if none.
    virtual int LastError() const = 0;
    // Why the last Open failed, in words (UTF-8), when the line knows more than errno
    // tells (a network server's state); empty otherwise.
    virtual std::string FailureText() const { return {}; }

    // Monotonic time, an ordinary sleep, and a precise wait for sub-millisecond delays.
    virtual std::int64_t NowMicros() = 0;
    virtual void Sleep(std::int64_t micros) = 0;
    virtual void Wait(std::int64_t micros) = 0;
};

using LineFactory = std::function<std::unique_ptr<Line>()>;

std::unique_ptr<Line> CreateLine();
void SetLineFactory(LineFactory factory);

} // namespace talisk::io
