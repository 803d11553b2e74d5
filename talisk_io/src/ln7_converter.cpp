/*
 * Drives a byte-echoing multiplexer on a serial line and turns its raw blocks into floats. Each
 * family read checks the channel, lets SelectChannel change the line settings and pulse the modem
 * lines if needed, then runs its transfer through Repeat, which retries ExchangeBytes or a whole
 * BlockAttempt. ExchangeBytes is the one place that writes and reads the line, so its purge, echo
 * check and time-outs apply to each transfer. The port must be open before a read. currentChannel_
 * links the calls: it spares a repeated switch and returns to unknown when the line is opened or
 * closed.
 */
#include "ln7_converter.h"

#include "library_settings.h"
#include "port_diagnosis.h"
#include "talisk_io.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

namespace talisk::io {

namespace {

constexpr std::int64_t kMicrosPerMs = 1000;

// Rejecting negative channels also keeps -1 out of SelectChannel, where it would equal
// kLn7UnknownChannel and pass for a channel already selected.
bool IsValidChannel(std::int32_t channel) {
    return channel >= 0 && channel < kLn7ChannelCount;
}

// Divisor 10^(5 - code) of a ZN-20 current/voltage channel.
float PowerOfTenDivisor(std::uint8_t code) {
    // Code 3 gives 10^2 = 100 and code 5 gives 1; codes above 5 make the exponent negative, so
    // code 6 gives 0.1.
    return static_cast<float>(std::pow(10.0, 5 - static_cast<int>(code)));
}

} // namespace

std::uint32_t Ln7BaudOfSpeed(std::int32_t speed) {
    // 300 x 2^(s+3) stays within 32 bits up to s = 20; below s = -3 it is no baud at all.
    if (speed < -3 || speed > 20) {
        return 0;
    }
    // The range check keeps the shift between 0 and 23: speed -3 gives 300, speed 2 gives 300 << 5
    // = 9600, and speed 20 gives 2516582400, the last value that fits.
    return 300u << (speed + 3);
}

std::size_t Ln7BlockDataSize(std::uint8_t sizeCode) {
    return sizeCode == kLn7Block16 ? 16 : 32;
}

ConverterPort::ConverterPort(std::unique_ptr<Line> line) : line_(std::move(line)) {}

ConverterPort::~ConverterPort() {
    Close();
}

bool ConverterPort::IsOpen() const {
    return line_ && line_->IsOpen();
}

void ConverterPort::Close() {
    if (IsOpen()) {
        line_->Close();
    }
    // The converter's position is not assumed to survive a reopen, so the next SelectChannel goes
    // through the full reset and pulses.
    currentChannel_ = kLn7UnknownChannel;
}

bool ConverterPort::Open(std::uint32_t portNumber) {
    if (!line_) {
        return false;
    }
    const auto path = OpenMappedLine(*line_, portNumber);
    if (!path) {
        NoteFailure();
        return false;
    }
    settings_ = LineSettings{9600, Parity::Even, StopBits::Two, 8};
    if (!line_->Configure(settings_)) {
        // The error is taken before the line is closed, because LastError describes the last
        // failed call and closing could replace it.
        NoteFailure();
        NoteSettingsRefused(portNumber, *path, lastOsError_);
        line_->Close();
        return false;
    }
    const std::int32_t extra = ExtraTimeoutMs();
    // The sum is made in 64 bits and clamped below, so a negative extra cannot wrap to a huge
    // time-out: an extra of -1000 gives -200, which becomes 0.
    const std::int64_t constant = static_cast<std::int64_t>(kLn7ConstantMs) + extra;
    // The converter's binary frames have no end character to wait for.
    timeouts_ = ReadTimeouts{kLn7IntervalMs, kLn7PerCharacterMs,
                             static_cast<std::uint32_t>(std::clamp<std::int64_t>(
                                 constant, 0, std::numeric_limits<std::uint32_t>::max())),
                             std::nullopt};
    currentChannel_ = kLn7UnknownChannel;
    return true;
}

// Call this right after the failing line call. A later success does not clear the value, so
// LastOsError tells of the latest recorded failure, not of the latest call.
void ConverterPort::NoteFailure() {
    if (line_) {
        lastOsError_ = line_->LastError();
    }
}

void ConverterPort::SleepMs(std::int64_t ms) {
    line_->Sleep(ms * kMicrosPerMs);
}

void ConverterPort::Purge() {
    if (!line_->Purge()) {
        NoteFailure();
    }
}

void ConverterPort::SetRts(bool raised) {
    if (!line_->SetRts(raised)) {
        NoteFailure();
    }
}

void ConverterPort::SetDtr(bool raised) {
    if (!line_->SetDtr(raised)) {
        NoteFailure();
    }
}

// Starts from the settings the line accepted last. settings_ is replaced only after Configure
// succeeds, so a refused change leaves the record as it was.
void ConverterPort::ApplyFamilySettings(std::int32_t speed, Ln7Family family) {
    LineSettings wanted = settings_;
    switch (family) {
    case Ln7Family::Hd70:
        wanted.baud = Ln7BaudOfSpeed(speed);
        wanted.stopBits = StopBits::One;
        break;
    case Ln7Family::GL41:
    case Ln7Family::GL42:
    case Ln7Family::GL43:
    case Ln7Family::GL44ZN20TU:
        // The speed argument plays no part for these families; ReadMeasurements passes 0 for it.
        wanted.baud = 9600;
        wanted.stopBits = StopBits::Two;
        break;
    case Ln7Family::ZN20IU:
    case Ln7Family::ZN20Res:
    case Ln7Family::ZN20Trp:
        wanted.baud = Ln7BaudOfSpeed(speed);
        wanted.stopBits = StopBits::Two;
        break;
    default:
        return; // other types leave the line as it is
    }
    wanted.dataBits = 8;
    wanted.parity = Parity::Even;
    if (wanted.baud == 0) {
        // A speed argument that names no baud fails like a refused settings change.
        lastOsError_ = EINVAL;
        return;
    }
    if (!line_->Configure(wanted)) {
        NoteFailure();
        return;
    }
    settings_ = wanted;
}

// Speed and family count only when the channel changes; a call for the current channel just
// discards the buffers. A switch to channel 3 sleeps 10 + 3 x 20 + 100 = 170 ms in all.
void ConverterPort::SelectChannel(std::int32_t channel, std::int32_t speed, Ln7Family family) {
    if (channel != currentChannel_) {
        ApplyFamilySettings(speed, family);
        // Stays unknown until the last pulse is done, so a switch cut short by an exception is not
        // taken for a finished one.
        currentChannel_ = kLn7UnknownChannel;
        Purge();
        // RTS low then high resets the converter to channel 0; each DTR pulse steps on.
        SetDtr(false);
        SetRts(false);
        SleepMs(kLn7PulseMs);
        SetRts(true);
        for (std::int32_t pulse = 0; pulse < channel; ++pulse) {
            SleepMs(kLn7PulseMs);
            SetDtr(true);
            SleepMs(kLn7PulseMs);
            SetDtr(false);
        }
        // Channel 0 gets no DTR pulse, so for it this delay follows the rise of RTS directly.
        SleepMs(kLn7SettleMs);
        currentChannel_ = channel;
    }
    Purge();
}

// Echo and answer come back as one stream and are read in one call. A 32-byte block request sends
// 2 bytes and expects 33, so total is 35 and the read may last up to 35 x 1 + 800 ms plus the
// extra time-out. The purge first keeps stale bytes from being taken for the echo. The answer span
// is written only when count and echo are right.
std::int32_t ConverterPort::ExchangeBytes(ByteView out, std::span<std::uint8_t> answer) {
    Purge();
    const std::size_t total = out.size() + answer.size();
    receive_.assign(total, 0);
    if (!line_->Write(out.data(), out.size())) {
        // Nothing was sent, so nothing can answer.
        NoteFailure();
        return TALISK_IO_NO_ANSWER;
    }
    const int count = line_->Read(receive_.data(), total, timeouts_);
    if (count <= 0) {
        if (count < 0) {
            NoteFailure();
        }
        return TALISK_IO_NO_ANSWER;
    }
    // A short read ends here: some bytes but fewer than total make a bad answer, while no byte at
    // all was reported as no answer above.
    if (static_cast<std::size_t>(count) != total ||
        !std::equal(out.begin(), out.end(), receive_.begin())) {
        return TALISK_IO_BAD_ANSWER;
    }
    std::copy(receive_.begin() + static_cast<std::ptrdiff_t>(out.size()), receive_.end(),
              answer.begin());
    return TALISK_IO_OK;
}

// The attempt must be able to run again from its start. With a retry count of 2 it runs up to 3
// times, with sleeps of 10 and 20 ms between the runs and none after the last. Each failure code
// is retried, and the last attempt's code is returned; if the count allows no attempt,
// TALISK_IO_EXCHANGE_FAILED stays.
template <typename Attempt> std::int32_t ConverterPort::Repeat(Attempt&& attempt) {
    const std::int32_t attempts = RetryCount() + 1;
    std::int32_t result = TALISK_IO_EXCHANGE_FAILED;
    for (std::int32_t i = 0; i < attempts; ++i) {
        result = attempt();
        if (result == TALISK_IO_OK) {
            break;
        }
        if (i + 1 < attempts) {
            SleepMs(kLn7PulseMs * (i + 1));
        }
    }
    return result;
}

// Handshake and request form one unit: a failure at either, or at the checksum, makes Repeat start
// again from the handshake. The caller's data stays untouched until the checksum matches.
std::int32_t ConverterPort::BlockAttempt(std::uint8_t command, std::uint8_t sizeCode, Bytes& data) {
    const std::uint8_t handshake[] = {kLn7Handshake};
    std::uint8_t handshakeAnswer[1] = {};
    if (const std::int32_t r = ExchangeBytes(handshake, handshakeAnswer); r != TALISK_IO_OK) {
        return r;
    }
    if (handshakeAnswer[0] != kLn7HandshakeAnswer) {
        return TALISK_IO_BAD_ANSWER;
    }
    const std::uint8_t request[] = {sizeCode, command};
    // One byte more than the data, for the trailing checksum: 17 bytes for size code 3, 33 for
    // size code 4.
    Bytes block(Ln7BlockDataSize(sizeCode) + 1);
    if (const std::int32_t r = ExchangeBytes(request, block); r != TALISK_IO_OK) {
        return r;
    }
    const ByteView payload = ByteView(block).first(block.size() - 1);
    if (ln7Checksum(payload) != block.back()) {
        return TALISK_IO_BAD_CRC;
    }
    data.assign(payload.begin(), payload.end());
    return TALISK_IO_OK;
}

std::int32_t ConverterPort::ReadBlock(std::uint8_t command, std::uint8_t sizeCode, Bytes& data) {
    return Repeat([&] { return BlockAttempt(command, sizeCode, data); });
}

std::int32_t ConverterPort::ReadHd70Bytes(std::array<std::uint8_t, kLn7Hd70AnswerSize>& bytes) {
    const std::uint8_t request[] = {kLn7Hd70Request};
    std::array<std::uint8_t, kLn7Hd70AnswerSize> answer{};
    const std::int32_t r = Repeat([&] { return ExchangeBytes(request, answer); });
    if (r == TALISK_IO_OK) {
        bytes = answer;
    }
    return r;
}

// ---- family reads --------------------------------------------------------------------

std::int32_t Ln7ReadHd70(ConverterPort& port, std::int32_t channel, std::int32_t speed,
                         std::array<float, 4>& values) {
    if (!IsValidChannel(channel)) {
        return TALISK_IO_BAD_ARGUMENT;
    }
    port.SelectChannel(channel, speed, Ln7Family::Hd70);
    std::array<std::uint8_t, kLn7Hd70AnswerSize> bytes{};
    if (const std::int32_t r = port.ReadHd70Bytes(bytes); r != TALISK_IO_OK) {
        return r;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Each value takes three bytes in a row: value 2 comes from bytes 6, 7 and 8, and the four
        // values use up the 12 bytes.
        values[i] = Hd70Float(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
    }
    return TALISK_IO_OK;
}

namespace {

// Selects the channel and reads one measurement block of 9600-baud families.
std::int32_t ReadMeasurements(ConverterPort& port, std::int32_t channel, Ln7Family family,
                              std::uint8_t sizeCode, Bytes& block) {
    if (!IsValidChannel(channel)) {
        return TALISK_IO_BAD_ARGUMENT;
    }
    port.SelectChannel(channel, 0, family);
    return port.ReadBlock(kLn7MeasurementBlock, sizeCode, block);
}

// Twelve tenths values of a 32-byte measurement block, taken from the given words.
std::int32_t ReadTenthsOfWords(ConverterPort& port, std::int32_t channel, Ln7Family family,
                               const std::array<std::size_t, 12>& words,
                               std::array<float, 12>& values) {
    // The word indexes must stay below 16, as a 32-byte block holds sixteen two-byte words.
    Bytes block;
    if (const std::int32_t r = ReadMeasurements(port, channel, family, kLn7Block32, block);
        r != TALISK_IO_OK) {
        return r;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = Tenths13(ln7Word(block, words[i]));
    }
    return TALISK_IO_OK;
}

} // namespace

std::int32_t Ln7ReadGL41(ConverterPort& port, std::int32_t channel, std::array<float, 7>& values,
                         std::int32_t& word8) {
    Bytes block;
    if (const std::int32_t r = ReadMeasurements(port, channel, Ln7Family::GL41, kLn7Block16, block);
        r != TALISK_IO_OK) {
        return r;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = Tenths13(ln7Word(block, i));
    }
    // The last word of the 16-byte block is passed on as it is, without the Tenths13 conversion.
    word8 = ln7Word(block, 7);
    return TALISK_IO_OK;
}

std::int32_t Ln7ReadGL42(ConverterPort& port, std::int32_t channel, std::array<float, 12>& values) {
    // Word 11 is left out, so values[11] comes from word 12.
    constexpr std::array<std::size_t, 12> kWords{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12};
    return ReadTenthsOfWords(port, channel, Ln7Family::GL42, kWords, values);
}

std::int32_t Ln7ReadGL43(ConverterPort& port, std::int32_t channel, std::array<float, 12>& values) {
    // Words 4 to 7 are skipped: values[3] is word 3 and values[4] is word 8.
    constexpr std::array<std::size_t, 12> kWords{0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15};
    return ReadTenthsOfWords(port, channel, Ln7Family::GL43, kWords, values);
}

std::int32_t Ln7ReadGL44ZN20TU(ConverterPort& port, std::int32_t channel,
                               std::array<float, 16>& values) {
    Bytes block;
    if (const std::int32_t r =
            ReadMeasurements(port, channel, Ln7Family::GL44ZN20TU, kLn7Block32, block);
        r != TALISK_IO_OK) {
        return r;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = Scaled16(ln7Word(block, i), 10.0f);
    }
    return TALISK_IO_OK;
}

// The setting block must be read first, because its codes scale the readings of both blocks.
// Results gather in a local array, so a failed second read leaves values untouched although the
// first one succeeded.
std::int32_t Ln7ReadZN20(ConverterPort& port, std::int32_t channel, std::int32_t speed,
                         Ln7Family family, std::array<float, 24>& values) {
    if (!IsValidChannel(channel)) {
        return TALISK_IO_BAD_ARGUMENT;
    }
    port.SelectChannel(channel, speed, family);

    const std::uint8_t settingSize = family == Ln7Family::ZN20Res ? kLn7Block16 : kLn7Block32;
    Bytes settings;
    if (const std::int32_t r = port.ReadBlock(kLn7SettingBlock, settingSize, settings);
        r != TALISK_IO_OK) {
        return r;
    }
    // Bytes 16..23 of the setting block hold one code per channel, pairwise swapped.
    std::array<float, 8> divisors{};
    for (std::size_t k = 0; k < divisors.size(); ++k) {
        // This test must come before the code lookup: the block read for this family has only 16
        // bytes, so bytes 16 to 23 do not exist.
        if (family == Ln7Family::ZN20Res) {
            divisors[k] = 10.0f;
            continue;
        }
        // k ^ 1 swaps neighbours: k = 0 reads byte 17, k = 1 reads byte 16, k = 2 reads byte 19.
        const std::uint8_t code = settings[16 + (k ^ 1)];
        if (family == Ln7Family::ZN20Trp) {
            divisors[k] = (code == 4 || code == 32) ? 10.0f : 1.0f;
        } else {
            divisors[k] = PowerOfTenDivisor(code);
        }
    }
    std::array<float, 24> result{};
    for (std::size_t k = 0; k < 8; ++k) {
        result[16 + k] = Scaled16(ln7Word(settings, k), divisors[k]);
    }

    // The pause lies outside Repeat, so it runs once however often either block is retried.
    port.GetLine().Sleep(kLn7Zn20PauseMs * kMicrosPerMs);

    Bytes measurements;
    if (const std::int32_t r = port.ReadBlock(kLn7MeasurementBlock, kLn7Block32, measurements);
        r != TALISK_IO_OK) {
        return r;
    }
    // Words k and 8 + k share the divisor of channel k: for k = 2, words 2 and 10 fill result[2]
    // and result[10], while result[18] already came from the setting block.
    for (std::size_t k = 0; k < 8; ++k) {
        result[k] = Scaled16(ln7Word(measurements, k), divisors[k]);
        result[8 + k] = Scaled16(ln7Word(measurements, 8 + k), divisors[k]);
    }
    values = result;
    return TALISK_IO_OK;
}

} // namespace talisk::io
