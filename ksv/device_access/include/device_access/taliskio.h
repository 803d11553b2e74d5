// TaliskIO: the one way the process manager reaches the device I/O library.
//
// A family read routine creates one instance per poll, opens the device's
// port (OpenPortWithSettings, or LN_OpenPort for the LN7 converter), reads,
// and lets the instance end: the destructor closes whatever is open.
//
// Numbering: ports are COM numbers (1 = COM1), converter channels count
// from 1; the class passes port - 1 and channel - 1 to the library.
//
// Errors:
// - library results come back as numbers (0 or negative); GetErrorDescription
//   explains the last library call in words;
// - the family reads (ReadGL4x .. ReadWF9) attempt every call of their list
//   and collapse any failure to kFamilyReadFailed (-100);
// - a second open on one instance raises DeviceAccessError 0x80040309 and
//   leaves the open port as it was;
// - a missing libtalisk_io.so or a missing export raises DeviceAccessError
//   (numbers 48 and 453) at the first call that needs it.
//
// The library keeps one port per thread (thread mode): an instance must be
// used on one thread from its first open to its end.
//
// Port probe for the port check (CheckPort): TaliskIO::CanOpenPort(portNumber)
// opens COM portNumber through the library and closes it again at once.
#pragma once

#include "device_access/device_access_error.h"
#include "device_access/talisk_library.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace ksv {

// Result of a family read in which any library call failed.
inline constexpr std::int32_t kFamilyReadFailed = -100;

// Text of LastErrToStr that marks a device that does not answer.
inline constexpr char16_t kDeviceNotAnsweringText[] = u"Устройство не отвечает";

// Converter modes of an interface (how the RS-485 transmitter is keyed).
inline constexpr std::int32_t kConverterRtsKeyed = 0;
inline constexpr std::int32_t kConverterAutomatic = 1;
inline constexpr std::int32_t kConverterDtrKeyed = 2;

// Line setting codes of the library's OpenPort.
struct PortSettingCodes {
    std::int32_t Speed = 2;    // 0..8 = 2400 .. 115200
    std::int32_t Parity = 0;   // 0 none, 1 even, 2 odd
    std::int32_t DataBits = 1; // 0 = 7, 1 = 8
    std::int32_t StopBits = 0; // 0 = 1, 1 = 1.5, 2 = 2
    bool operator==(const PortSettingCodes&) const = default;
};

// Splits a settings string such as "9600,E,8,2" into speed, parity, data bits
// and stop bits (elements 0..3 here; trimmed, upper-cased, "" when missing).
// Fewer than three commas lose the last field: "9600,E,8" gives "9600", "E", "", "".
std::array<QString, 4> ParseSettings(const QString& settings);

// Maps a settings string to OpenPort's codes; unknown values take the defaults
// 9600 baud, no parity, 8 data bits, 1 stop bit.
PortSettingCodes SettingsToCodes(const QString& settings);

class TaliskIO {
public:
    // Uses the program's library (TaliskLibrary::Default()), loaded at the first call.
    TaliskIO();
    // Uses the given library (tests); it must outlive the instance.
    explicit TaliskIO(const TaliskLibrary& library);
    ~TaliskIO(); // closes the open port, if any

    TaliskIO(const TaliskIO&) = delete;
    TaliskIO& operator=(const TaliskIO&) = delete;

    // 0 nothing open, 1 opened with OpenPort, 2 opened with LN_OpenPort.
    int OpenKind() const { return openKind_; }

    // True when COM portNumber can be opened now; opens and closes it at once.
    // Any failure (absent, busy, library missing) answers false: the port check
    // lists only the ports that open.
    static bool CanOpenPort(int portNumber);
    static bool CanOpenPort(int portNumber, const TaliskLibrary& library);

    std::int32_t OpenPortWithSettings(int port, const QString& settings,
                                      std::int32_t converterType);
    std::int32_t OpenPort(int port, std::int32_t speed, std::int32_t parity, std::int32_t dataBits,
                          std::int32_t stopBits, std::int32_t converterType);
    std::int32_t LN_OpenPort(int port);
    void ClosePort();

    // The library's extra answer time-out in ms, read by ports opened afterwards.
    std::int32_t SetTimeout(std::int32_t milliseconds);

    // Text of the last library call's result.
    QString GetErrorDescription();

    // Why this thread's last port open failed: the COM port, the device path from the port
    // map and the system's reason, with any port map problem, one finding per line; "" when
    // there is nothing to say or the library cannot tell (it lacks GetPortDiagnosis).
    QString GetPortDiagnosis();

    // Raw read of a text parameter; the instrument sends it last character first.
    std::int32_t ReadParameter(std::int32_t adr, std::int32_t adrType, const QString& commandName,
                               QString& text);

    // Typed reads; index -1 = none.
    std::int32_t ReadFloat24(std::int32_t adr, std::int32_t adrType, const QString& cmd,
                             std::int32_t index, float& value);
    std::int32_t ReadStoredDot(std::int32_t adr, std::int32_t adrType, const QString& cmd,
                               std::int32_t index, float& value);
    std::int32_t ReadUInt(std::int32_t adr, std::int32_t adrType, const QString& cmd,
                          std::int32_t index, std::int32_t& value);
    std::int32_t ReadIEEE32(std::int32_t adr, std::int32_t adrType, const QString& cmd,
                            std::int32_t index, float& value, std::int32_t& tm);

    // Family reads: 0 or kFamilyReadFailed. Converter reads write at most as many
    // elements as the span holds.
    std::int32_t ReadGL4x(int channel, int deviceType, std::span<float> values);
    std::int32_t ReadZN20SH4(int channel, int deviceType, std::span<float> values);
    std::int32_t ReadHD70(int channel, std::array<float, 4>& values);
    std::int32_t ReadHD70_LN7B(std::int32_t adr, std::int32_t adrType,
                               std::array<float, 4>& values);
    std::int32_t ReadJE5(std::int32_t adr, std::int32_t adrType, std::array<float, 3>& values);
    std::int32_t ReadJE5A(std::int32_t adr, std::int32_t adrType, std::array<float, 3>& values);
    std::int32_t ReadJE5B(std::int32_t adr, std::int32_t adrType, std::array<float, 3>& values);
    std::int32_t ReadWF3(std::int32_t adr, std::int32_t adrType,
                         std::array<std::int32_t, 6>& values);
    std::int32_t ReadWF9(std::int32_t adr, std::int32_t adrType, std::array<float, 3>& values);

private:
    const TaliskLibrary& Library() const;
    void RaiseIfOpen(const char* methodName) const;

    const TaliskLibrary* library_ = nullptr; // null = the program's library
    int openKind_ = 0;
};

} // namespace ksv
