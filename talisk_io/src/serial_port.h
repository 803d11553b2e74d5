#pragma once

// One opened serial line speaking the device protocol: line settings, read time-out,
// transmit with optional RTS/DTR keying, receive with frame scanning, the exchange with
// retries, and the debug output.
//
// What typed operations call, on the thread's current port (CurrentSerialPort()):
//   port.ResetRequest();                         before building a new request
//   port.Frame().data / dataLength               put the request data in
//   port.BuildRequest(hash, read, address, addressType);
//   int32_t r = port.Exchange();                 0 or -102..-106; retries included
//   port.Frame().data / dataLength               the answer's data field after r == 0
//   port.SetExtendedErrorKey(key); port.SetDeviceErrorCode(code);  exception answers
// Receive() collects one answer without sending (Listen).

#include "codec.h"
#include "line.h"
#include "port_object.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace talisk::io {

// Converter (direction control) modes of a port.
enum ConverterMode : std::int32_t {
    ConverterRtsKeyed = 0,
    ConverterAutomatic = 1,
    ConverterDtrKeyed = 2,
};

// Debug flags of a port.
enum DebugFlag : std::int32_t {
    DebugFrameText = 0x01,
    DebugSendBytes = 0x02,
    DebugRecvBytes = 0x04,
    DebugReceivedData = 0x08,
    DebugStatus = 0x10,
    DebugRecvRaw = 0x20,
};

struct SerialSettings {
    LineSettings line;
    std::int32_t converterMode = ConverterAutomatic;

    bool operator==(const SerialSettings&) const = default;
};

// The settings selected by the codes of OpenPort / SetupPort; unknown codes take the
// defaults (9600 baud, no parity, 8 data bits, 1 stop bit).
SerialSettings SettingsFromCodes(std::int32_t speed, std::int32_t parity, std::int32_t dataBits,
                                 std::int32_t stopBits, std::int32_t converter);

// Read time-out T in ms: 528000 / baud + 260 + extra (never below 0).
std::uint32_t ReadTimeoutMs(std::uint32_t baud, std::int32_t extraTimeoutMs);

// Pacing of keyed converters: the delay before the first character and after each one.
inline constexpr std::int64_t kLeadDelayMicros = 588;  // half of the 1.175 ms lead window
std::int64_t CharacterDelayMicros(std::uint32_t baud); // 0.12 ms x 115200 / baud

// Interval allowed between two answer characters.
inline constexpr std::uint32_t kAnswerCharIntervalMs = 20;
// Characters asked for by the first read of an answer (a frame without data).
inline constexpr int kFirstReadLength = kMinFrameText;

class SerialPort final : public PortObject {
public:
    explicit SerialPort(std::unique_ptr<Line> line);
    ~SerialPort() override;

    PortKind Kind() const override { return PortKind::Serial; }
    bool IsOpen() const override;
    void Close() override;

    // Opens COM portNumber+1 with the settings; the read time-out takes the library's
    // extra time-out of this moment. False leaves the line closed.
    bool Open(std::uint32_t portNumber, const SerialSettings& settings);
    // Closes and opens the same port again with new settings (SetupPort).
    bool Reopen(const SerialSettings& settings);

    // Start of a new request: data length, request hash, received count, decoded fields,
    // device error code and extended error key become 0 (and the receive text is cleared
    // when any debug flag is set).
    void ResetRequest();
    void BuildRequest(std::uint16_t hash, bool requestBit, std::int32_t address,
                      std::int32_t addressType);
    // Sends the built request and receives, with the library's retry count.
    std::int32_t Exchange();
    // Collects and validates one answer without sending; the attempt's result code.
    std::int32_t Receive();

    FrameBuffers& Frame() { return frame_; }
    const FrameBuffers& Frame() const { return frame_; }

    std::int32_t DeviceErrorCode() const { return deviceErrorCode_; }
    void SetDeviceErrorCode(std::int32_t code) { deviceErrorCode_ = code; }
    std::int32_t ExtendedErrorKey() const { return extendedErrorKey_; }
    void SetExtendedErrorKey(std::int32_t key) { extendedErrorKey_ = key; }
    RxStatus LastReceiveStatus() const { return lastReceiveStatus_; }

    std::int32_t DebugFlags() const { return debugFlags_; }
    void SetDebugFlags(std::int32_t flags) { debugFlags_ = flags; }
    // Where the debug texts go (standard output unless a test redirects them).
    void SetDebugOutput(std::FILE* out) { debugOut_ = out; }

    std::uint32_t ReadTimeout() const { return readTimeoutMs_; }
    const SerialSettings& CurrentSettings() const { return settings_; }
    std::uint32_t PortNumber() const { return portNumber_; }
    const std::string& DeviceName() const { return deviceName_; }
    Line& GetLine() { return *line_; }
    // errno of the last modem-line call that the line refused (0 if none).
    int LastModemLineError() const { return lastModemLineError_; }

private:
    bool OpenLine();
    void Send();
    void SendKeyed();
    void SetKeyLine(bool raised);
    int ReadAppend(int want);
    std::int32_t ResultOfStatus(RxStatus status);
    void PrintAfterScan(RxStatus status);
    void PrintBeforeSend();

    std::unique_ptr<Line> line_;
    SerialSettings settings_;
    std::uint32_t portNumber_ = 0;
    std::string deviceName_;
    std::uint32_t readTimeoutMs_ = 0;
    bool driverKeysRts_ = false;
    std::int32_t deviceErrorCode_ = 0;
    std::int32_t extendedErrorKey_ = 0;
    std::int32_t debugFlags_ = 0;
    RxStatus lastReceiveStatus_ = RxIncomplete;
    int lastModemLineError_ = 0;
    FrameBuffers frame_;
    std::array<char, kMaxFrameText> raw_{}; // characters as read, for the raw trace
    int rawCount_ = 0;
    std::FILE* debugOut_ = stdout;
};

} // namespace talisk::io
