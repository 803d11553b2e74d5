#pragma once

// The LN7 multiplexing converter: up to eight instruments, one per channel, reached
// through the converter's own byte protocol. A channel is selected by pulsing DTR
// (channel c gets c pulses after an RTS reset); the converter echoes every byte it
// receives; a block of raw readings follows a 0x71/0x55 handshake and ends with a
// rotate-and-add checksum.
//
// ConverterPort holds the line and the channel selected last; the family reads below
// (one per instrument family) select the channel, run the transaction and convert the
// readings. Each returns 0 or a negative result code (-1 channel, -102 no answer,
// -106 wrong echo, count or handshake, -103 checksum) and writes its outputs only on
// success. The conversions themselves (Tenths13, Scaled16, Hd70Float, ln7Checksum) are
// pure and live in value_codec.h.

#include "line.h"
#include "port_object.h"
#include "value_codec.h"

#include <array>
#include <cstdint>
#include <memory>

namespace talisk::io {

// Family type codes: they choose the line settings applied at a channel switch.
enum class Ln7Family : std::int32_t {
    Hd70 = 1,
    GL41 = 8,
    GL42 = 9,
    GL43 = 10,
    GL44ZN20TU = 11,
    ZN20IU = 12,
    ZN20Res = 13,
    ZN20Trp = 14,
};

inline constexpr std::int32_t kLn7ChannelCount = 8;
inline constexpr std::int32_t kLn7UnknownChannel = -1;

// Bytes of the converter protocol.
inline constexpr std::uint8_t kLn7Handshake = 0x71;
inline constexpr std::uint8_t kLn7HandshakeAnswer = 0x55;
inline constexpr std::uint8_t kLn7Hd70Request = 0x55;
inline constexpr std::uint8_t kLn7MeasurementBlock = 0xA0;
inline constexpr std::uint8_t kLn7SettingBlock = 0xC0;
inline constexpr std::uint8_t kLn7Block16 = 3; // size code of a 16-byte block
inline constexpr std::uint8_t kLn7Block32 = 4; // size code of a 32-byte block
inline constexpr std::size_t kLn7Hd70AnswerSize = 12;

// Timing of a channel switch and of the ZN-20 reads, in milliseconds.
inline constexpr std::int64_t kLn7PulseMs = 10;
inline constexpr std::int64_t kLn7SettleMs = 100;
inline constexpr std::int64_t kLn7Zn20PauseMs = 600;

// Line time-outs of a converter port (the constant part gains the extra time-out).
inline constexpr std::uint32_t kLn7IntervalMs = 400;
inline constexpr std::uint32_t kLn7PerCharacterMs = 1;
inline constexpr std::uint32_t kLn7ConstantMs = 800;

// Baud of a speed argument s: 300 x 2^(s+3) (0 -> 2400 .. 4 -> 38400); 0 when s is so far
// out of range that no baud results.
std::uint32_t Ln7BaudOfSpeed(std::int32_t speed);

// Number of data bytes of a block size code: 16 for code 3, 32 otherwise.
std::size_t Ln7BlockDataSize(std::uint8_t sizeCode);

class ConverterPort final : public PortObject {
public:
    explicit ConverterPort(std::unique_ptr<Line> line);
    ~ConverterPort() override;

    PortKind Kind() const override { return PortKind::Converter; }
    bool IsOpen() const override;
    void Close() override;

    // Opens COM portNumber+1 at 9600 baud, 8 data bits, even parity, 2 stop bits; the
    // read time-out takes the library's extra time-out of this moment. False leaves the
    // line closed.
    bool Open(std::uint32_t portNumber);

    // Selects the channel (0..7) for an instrument of the family, switching only when
    // another channel was selected last; then discards the line's buffers. A refused
    // settings or modem-line change is recorded as the last OS error and the switch
    // goes on.
    void SelectChannel(std::int32_t channel, std::int32_t speed, Ln7Family family);

    // Sends `out`, expects its echo and then answer.size() bytes, which it fills.
    std::int32_t ExchangeBytes(ByteView out, std::span<std::uint8_t> answer);

    // The handshake and one block of the given command and size code, checksum checked,
    // repeated as a whole up to retry count + 1 times. data gets the block's data bytes.
    std::int32_t ReadBlock(std::uint8_t command, std::uint8_t sizeCode, Bytes& data);

    // The 12 bytes of an HD-70 answer, repeated like a block (no handshake, no checksum).
    std::int32_t ReadHd70Bytes(std::array<std::uint8_t, kLn7Hd70AnswerSize>& bytes);

    std::int32_t CurrentChannel() const { return currentChannel_; }
    int LastOsError() const { return lastOsError_; }
    const LineSettings& Settings() const { return settings_; }
    const ReadTimeouts& Timeouts() const { return timeouts_; }
    Line& GetLine() { return *line_; }

private:
    template <typename Attempt> std::int32_t Repeat(Attempt&& attempt);
    std::int32_t BlockAttempt(std::uint8_t command, std::uint8_t sizeCode, Bytes& data);
    void ApplyFamilySettings(std::int32_t speed, Ln7Family family);
    void SleepMs(std::int64_t ms);
    void Purge();
    void SetRts(bool raised);
    void SetDtr(bool raised);
    void NoteFailure();

    std::unique_ptr<Line> line_;
    std::int32_t currentChannel_ = kLn7UnknownChannel;
    LineSettings settings_;
    ReadTimeouts timeouts_;
    int lastOsError_ = 0;
    Bytes receive_; // echo of the transmitted bytes followed by the answer
};

// ---- family reads --------------------------------------------------------------------

std::int32_t Ln7ReadHd70(ConverterPort& port, std::int32_t channel, std::int32_t speed,
                         std::array<float, 4>& values);
// Tenths13 of words 0..6; word 7 as an unsigned integer.
std::int32_t Ln7ReadGL41(ConverterPort& port, std::int32_t channel, std::array<float, 7>& values,
                         std::int32_t& word8);
// Tenths13 of words 0..10 and 12.
std::int32_t Ln7ReadGL42(ConverterPort& port, std::int32_t channel, std::array<float, 12>& values);
// Tenths13 of words 0..3 and 8..15.
std::int32_t Ln7ReadGL43(ConverterPort& port, std::int32_t channel, std::array<float, 12>& values);
// Scaled16 (10) of words 0..15.
std::int32_t Ln7ReadGL44ZN20TU(ConverterPort& port, std::int32_t channel,
                               std::array<float, 16>& values);
// family is ZN20IU, ZN20Trp or ZN20Res: the setting block gives the divisors and values
// 17..24, the measurement block after a pause values 1..16.
std::int32_t Ln7ReadZN20(ConverterPort& port, std::int32_t channel, std::int32_t speed,
                         Ln7Family family, std::array<float, 24>& values);

} // namespace talisk::io
