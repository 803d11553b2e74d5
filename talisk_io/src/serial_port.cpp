/*
 * Carries request and answer frames over one serial line and turns each outcome into a result
 * code. Opening applies the settings, fixes the read time-out and decides who keys the
 * transmitter; Exchange then repeats Send and Receive until an answer settles the matter or the
 * attempts run out. Both directions share frame_: the request text in it survives a failed attempt
 * and is sent again, while the answer fields are reset by each Receive. The line must be open and
 * a request built before Exchange; Send and Receive do not check for either.
 */
#include "serial_port.h"

#include "library_settings.h"
#include "port_diagnosis.h"
#include "port_map.h"
#include "trace.h"

#include <algorithm>

namespace talisk::io {

namespace {

// Indexed by the speed code, so the order is part of the interface: code 2 is 9600, code 8 is
// 115200.
constexpr std::array<std::uint32_t, 9> kBaudBySpeedCode = {2400,  4800,  9600,  14400, 19200,
                                                           28800, 38400, 57600, 115200};

// Serves the default branch of PrintAfterScan; statuses reported with values from the frame are
// formatted there.
const char* StatusText(RxStatus status) {
    switch (status) {
    case RxOk:
        return "recv ok\n";
    case RxBadSize:
        return "invalid frame size or end of frame marker (0x0D) is missed\n";
    case RxNoStart:
        return "begin of frame marker (#) is missed\n";
    default:
        return "unknown error in recv data\n";
    }
}

} // namespace

SerialSettings SettingsFromCodes(std::int32_t speed, std::int32_t parity, std::int32_t dataBits,
                                 std::int32_t stopBits, std::int32_t converter) {
    SerialSettings s;
    // The range check keeps codes such as -1 or 9 from indexing outside the table.
    s.line.baud = speed >= 0 && speed < static_cast<std::int32_t>(kBaudBySpeedCode.size())
                      ? kBaudBySpeedCode[static_cast<std::size_t>(speed)]
                      : 9600;
    s.line.parity = parity == 1 ? Parity::Even : parity == 2 ? Parity::Odd : Parity::None;
    s.line.dataBits = dataBits == 0 ? 7 : 8;
    s.line.stopBits = stopBits == 1   ? StopBits::OneAndHalf
                      : stopBits == 2 ? StopBits::Two
                                      : StopBits::One;
    // Stored unchecked: a value outside ConverterMode is sent character by character like a keyed
    // one, but SetKeyLine then moves no line.
    s.converterMode = converter;
    return s;
}

std::uint32_t ReadTimeoutMs(std::uint32_t baud, std::int32_t extraTimeoutMs) {
    // At 9600 baud with no extra this is 55 + 260 = 315 ms; at 115200 the division truncates to 4,
    // giving 264. The sum is 64-bit so that a large extra cannot overflow, and an extra of -500 at
    // 9600 clamps to 0.
    const std::int64_t t = static_cast<std::int64_t>(528000 / (baud == 0 ? 9600 : baud)) + 260 +
                           static_cast<std::int64_t>(extraTimeoutMs);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(t, 0, INT32_MAX));
}

std::int64_t CharacterDelayMicros(std::uint32_t baud) {
    // 1440 microseconds at 9600 baud, 120 at 115200. A 10-bit character takes about 1042 at 9600,
    // so it has left before the next one is written.
    return 13824000 / static_cast<std::int64_t>(baud == 0 ? 9600 : baud);
}

SerialPort::SerialPort(std::unique_ptr<Line> line) : line_(std::move(line)) {}

SerialPort::~SerialPort() {
    Close();
}

bool SerialPort::IsOpen() const {
    return line_ && line_->IsOpen();
}

void SerialPort::Close() {
    if (IsOpen()) {
        line_->Close();
        Trace("%s closed", deviceName_.c_str());
    }
}

bool SerialPort::Open(std::uint32_t portNumber, const SerialSettings& settings) {
    portNumber_ = portNumber;
    deviceName_ = ComName(portNumber);
    settings_ = settings;
    return OpenLine();
}

bool SerialPort::Reopen(const SerialSettings& settings) {
    // OpenLine refuses a line that is already open, so it is closed first. If opening then fails,
    // the port stays closed with the new settings stored.
    Close();
    settings_ = settings;
    return OpenLine();
}

bool SerialPort::OpenLine() {
    if (!line_ || IsOpen()) {
        return false;
    }
    const auto path = OpenMappedLine(*line_, portNumber_);
    if (!path) {
        return false;
    }
    if (!line_->Configure(settings_.line)) {
        NoteSettingsRefused(portNumber_, *path, line_->LastError());
        line_->Close();
        return false;
    }
    // Fixed here for as long as the line stays open; a later change of the extra time-out counts
    // from the next Open or Reopen.
    readTimeoutMs_ = ReadTimeoutMs(settings_.line.baud, ExtraTimeoutMs());
    // Both lines start low, which leaves a keyed converter's transmitter off. A refusal is only
    // remembered, not treated as a failed open, so a device without modem lines remains usable; if
    // both calls fail, the DTR error is the one kept.
    lastModemLineError_ = 0;
    if (!line_->SetRts(false)) {
        lastModemLineError_ = line_->LastError();
    }
    if (!line_->SetDtr(false)) {
        lastModemLineError_ = line_->LastError();
    }
    if (!line_->Purge()) {
        NoteOpenFailure(portNumber_, *path, line_->LastError());
        line_->Close();
        return false;
    }
    // Tried for RTS keying alone. If the driver declines, the flag stays false and Send falls back
    // to SendKeyed. TermiosLine rounds the lead up to whole milliseconds, so 588 microseconds
    // become 1 ms.
    driverKeysRts_ = settings_.converterMode == ConverterRtsKeyed &&
                     line_->EnableDriverRtsKeying(static_cast<std::uint32_t>(kLeadDelayMicros));
    // Every successful open clears the debug flags, so they have to be set after Open or Reopen.
    debugFlags_ = 0;
    if (lastModemLineError_ != 0) {
        Trace("%s: modem lines not available (errno %d)", deviceName_.c_str(), lastModemLineError_);
    }
    Trace("%s (%s) open at %u baud, converter %d, read time-out %u ms%s", deviceName_.c_str(),
          path->c_str(), settings_.line.baud, settings_.converterMode, readTimeoutMs_,
          driverKeysRts_ ? ", RTS keyed by the driver" : "");
    return true;
}

void SerialPort::ResetRequest() {
    frame_.Reset(debugFlags_ != 0);
    rawCount_ = 0;
    deviceErrorCode_ = 0;
    extendedErrorKey_ = 0;
}

void SerialPort::BuildRequest(std::uint16_t hash, bool requestBit, std::int32_t address,
                              std::int32_t addressType) {
    BuildFrame(frame_, hash, requestBit, address, addressType);
}

void SerialPort::SetKeyLine(bool raised) {
    bool ok = true;
    if (settings_.converterMode == ConverterRtsKeyed) {
        ok = line_->SetRts(raised);
    } else if (settings_.converterMode == ConverterDtrKeyed) {
        ok = line_->SetDtr(raised);
    }
    // A refused line does not stop the transmission; the error is kept for LastModemLineError().
    if (!ok) {
        lastModemLineError_ = line_->LastError();
    }
}

void SerialPort::Send() {
    // Drops leftovers of an earlier attempt, so that a late answer already received is not taken
    // for the answer to this request.
    line_->Purge();
    const auto* text = reinterpret_cast<const std::uint8_t*>(frame_.textOut.data());
    const auto length = static_cast<std::size_t>(frame_.textOutLength);
    // Nobody has to switch direction from here, so the text goes out in one piece without pacing.
    if (settings_.converterMode == ConverterAutomatic || driverKeysRts_) {
        line_->Write(text, length);
        return;
    }
    SendKeyed();
}

void SerialPort::SendKeyed() {
    // The transmitter is switched on before the first character and released as soon
    // as the last one has left the line; the characters go out one by one, paced.
    const std::int64_t characterDelay = CharacterDelayMicros(settings_.line.baud);
    SetKeyLine(true);
    line_->Wait(kLeadDelayMicros);
    for (int i = 0; i < frame_.textOutLength; ++i) {
        const auto c = static_cast<std::uint8_t>(frame_.textOut[static_cast<std::size_t>(i)]);
        line_->Write(&c, 1);
        line_->Wait(characterDelay);
    }
    // Lowering the key line before the transmitter is empty would cut off the last character.
    line_->Drain();
    SetKeyLine(false);
}

int SerialPort::ReadAppend(int want) {
    // Both reads of an answer share raw_, so the space left shrinks. A full buffer or nothing left
    // to ask for returns 0, which Receive treats like silence.
    const int space = kMaxFrameText - rawCount_;
    want = std::min(want, space);
    if (want <= 0) {
        return 0;
    }
    const ReadTimeouts timeouts{kAnswerCharIntervalMs, 1, readTimeoutMs_,
                                static_cast<std::uint8_t>(kFrameEnd)};
    auto* target = reinterpret_cast<std::uint8_t*>(raw_.data() + rawCount_);
    const int got = line_->Read(target, static_cast<std::size_t>(want), timeouts);
    if (got > 0) {
        rawCount_ += got;
    }
    return got;
}

std::int32_t SerialPort::ResultOfStatus(RxStatus status) {
    switch (status) {
    case RxOk:
        return 0;
    case RxDeviceError:
        // The first data byte of an exception answer is the device's error code; -1 stands for an
        // answer without one.
        deviceErrorCode_ = frame_.dataLength > 0 ? frame_.data[0] : -1;
        return -104;
    case RxBadCrc:
        return -103;
    default:
        return -106;
    }
}

std::int32_t SerialPort::Receive() {
    // Stays -1 unless the device reports a code or the answer times out, which sets it to 0.
    deviceErrorCode_ = -1;
    frame_.ResetAnswer();
    rawCount_ = 0;
    int want = kFirstReadLength;
    // Two reads are enough: the first asks for a frame without data, the second for what the
    // length character adds.
    for (int read = 0; read < 2; ++read) {
        const int start = rawCount_;
        const int got = ReadAppend(want);
        if (got <= 0) {
            break;
        }
        // Only the new characters are passed; the scan continues from the state held in frame_.
        const RxStatus status =
            FrameScanner(frame_, raw_.data() + start, static_cast<std::size_t>(got));
        if (status != RxIncomplete) {
            lastReceiveStatus_ = status;
            PrintAfterScan(status);
            return ResultOfStatus(status);
        }
        want -= got;
        // The character at index 4 holds the data length in its low nibble, and each data byte
        // takes two characters. If the first read was filled and the length is 3, want becomes 0 +
        // 6. With length 0 it stays 0 and the next ReadAppend ends the loop.
        if (frame_.recvCount > 4) {
            const int n = (frame_.recvText[4] - kNibbleBase) & 0x0F;
            want += 2 * n;
        }
    }
    lastReceiveStatus_ = RxIncomplete;
    deviceErrorCode_ = 0;
    if ((debugFlags_ & DebugStatus) != 0) {
        std::fputs("recv timed out\n", debugOut_);
    }
    return -102;
}

std::int32_t SerialPort::Exchange() {
    const int attempts = RetryCount() + 1;
    // Returned only if the loop makes no attempt at all.
    std::int32_t result = -100;
    for (int i = 0; i < attempts; ++i) {
        PrintBeforeSend();
        Send();
        result = Receive();
        Trace("%s attempt %d of %d: %d", deviceName_.c_str(), i + 1, attempts, result);
        // A device error (-104) is a complete answer, so asking again is pointless. Time-outs
        // (-102), bad checksums (-103) and malformed or foreign answers (-106) are retried.
        if (result == 0 || result == -101 || result == -104 || result == -105) {
            break;
        }
        // The pause grows with each failure: 10 ms, 20 ms, 30 ms. It also follows the last
        // attempt.
        line_->Sleep(10000LL * (i + 1));
    }
    if (debugFlags_ != 0) {
        std::fputs("\n", debugOut_);
        std::fflush(debugOut_);
    }
    return result;
}

void SerialPort::PrintBeforeSend() {
    if ((debugFlags_ & DebugSendBytes) != 0) {
        // The bytes of the request itself: after a failed attempt the port's frame
        // bytes hold the rejected answer, so they are read back from the text.
        std::fputs("send data ", debugOut_);
        // Skips the start marker and stops before the end marker: for a text of 6 characters the
        // pairs are 1-2 and 3-4. Nibbles 4 and 1 print as 41.
        for (int i = 1; i + 1 < frame_.textOutLength; i += 2) {
            const auto high =
                static_cast<unsigned>(frame_.textOut[static_cast<std::size_t>(i)] - kNibbleBase);
            const auto low = static_cast<unsigned>(frame_.textOut[static_cast<std::size_t>(i + 1)] -
                                                   kNibbleBase);
            std::fprintf(debugOut_, " %02X", ((high & 0x0F) << 4) | (low & 0x0F));
        }
        std::fputs("\n", debugOut_);
    }
    if ((debugFlags_ & DebugFrameText) != 0) {
        // The real end marker is left off and shown as the literal text \x0D. max() matters
        // because printf ignores a negative precision and would print up to a NUL.
        std::fprintf(debugOut_, "send frame %.*s\\x0D\n", std::max(frame_.textOutLength - 1, 0),
                     frame_.textOut.data());
    }
}

void SerialPort::PrintAfterScan(RxStatus status) {
    if ((debugFlags_ & DebugRecvRaw) != 0) {
        std::fputs("recv raw   ", debugOut_);
        // Covers both reads of the answer, including characters the scanner rejected. Spaces and
        // control characters appear as hex, so 0x0D prints as \x0D.
        for (int i = 0; i < rawCount_; ++i) {
            const auto c = static_cast<unsigned char>(raw_[static_cast<std::size_t>(i)]);
            if (c > 0x20) {
                std::fprintf(debugOut_, "%c", c);
            } else {
                std::fprintf(debugOut_, "\\x%02X", c);
            }
        }
        std::fputs("\n", debugOut_);
    }
    if ((debugFlags_ & DebugFrameText) != 0 && status == RxOk) {
        std::fprintf(debugOut_, "recv frame %.*s\\x0D\n", std::max(frame_.recvCount - 1, 0),
                     frame_.recvText.data());
    }
    if ((debugFlags_ & DebugRecvBytes) != 0) {
        std::fputs("recv data ", debugOut_);
        for (int i = 0; i < frame_.frameByteCount; ++i) {
            std::fprintf(debugOut_, " %02X", frame_.frame[static_cast<std::size_t>(i)]);
        }
        std::fputs("\n", debugOut_);
    }
    if ((debugFlags_ & DebugReceivedData) != 0) {
        std::fputs("SHOW_RVCED_DATA not supported\n", debugOut_);
    }
    if ((debugFlags_ & DebugStatus) != 0) {
        switch (status) {
        case RxDeviceError:
            break;
        case RxHashMismatch:
            std::fprintf(debugOut_, "local id mismatch: send (%X) recv (%X)\n", frame_.requestHash,
                         frame_.hash);
            break;
        case RxBadCrc:
            std::fprintf(debugOut_, "wrong crc: declared (%04X) must be (%04X)\n",
                         frame_.declaredCrc, frame_.computedCrc);
            break;
        case RxBadLength:
            std::fprintf(debugOut_, "wrong data field size: declared (%d) must be (%d)\n",
                         frame_.declaredLength, frame_.frameByteCount - kFrameOverhead);
            break;
        case RxBadChar:
            std::fprintf(debugOut_, "illegal character %X at frame position %d\n",
                         static_cast<unsigned char>(frame_.badChar), frame_.badCharPosition);
            break;
        default:
            std::fputs(StatusText(status), debugOut_);
            break;
        }
    }
}

} // namespace talisk::io
