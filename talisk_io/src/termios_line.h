#pragma once

// The production line: a tty opened exclusively (TIOCEXCL plus flock), raw termios
// without flow control, reads under ppoll() and timed sleeps on the monotonic clock
// (character_reader.h), waits for a frame end in canonical mode, modem lines via
// TIOCMBIS/TIOCMBIC, optional kernel RS-485 keying of RTS.

#include "character_reader.h"
#include "line.h"

#include <termios.h>

#include <linux/serial.h>

namespace talisk::io {

class TermiosLine final : public Line, private CharacterSource {
public:
    TermiosLine() = default;
    ~TermiosLine() override;

    bool Open(const std::string& devicePath) override;
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    bool Configure(const LineSettings& settings) override;
    bool Write(const std::uint8_t* bytes, std::size_t count) override;
    int Read(std::uint8_t* buffer, std::size_t want, const ReadTimeouts& timeouts) override;
    bool Purge() override;
    bool Drain() override;
    bool SetRts(bool raised) override;
    bool SetDtr(bool raised) override;
    bool EnableDriverRtsKeying(std::uint32_t leadMicros) override;
    int LastError() const override { return lastError_; }
    std::int64_t NowMicros() override;
    void Sleep(std::int64_t micros) override;
    void Wait(std::int64_t micros) override;

private:
    // CharacterSource, for the reader (NowMicros serves both interfaces).
    int TakeArrived(std::uint8_t* buffer, std::size_t max) override;
    Waited WaitForCharacter(std::int64_t untilMicros) override;
    Waited WaitForFrameEnd(std::uint8_t end, std::int64_t untilMicros) override;
    void SleepUntil(std::int64_t atMicros) override;

    bool Fail(int error);
    bool SetModemLine(int bit, bool raised);
    void WaitTransmitterEmpty();

    int fd_ = -1;
    int lastError_ = 0;
    termios saved_{};
    bool rs485Changed_ = false;
    serial_rs485 savedRs485_{};
    CharacterReader reader_;
};

} // namespace talisk::io
