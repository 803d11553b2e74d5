#pragma once

// Typed reads and writes of one instrument parameter over a SerialPort: each builds one
// request, runs one exchange and checks and decodes the answer's data field. The
// exports add the name and current-port checks and store the result.
//
// Every operation returns 0 or a negative result code and writes its output only on
// success. Exchange results are returned as they are; an answer of the wrong size or
// form gives -101; a Float24 or IEEE32 exception answer sets the port's extended error
// key (device error code -1) and gives -105; a value that cannot be encoded gives -9
// before any I/O.

#include "serial_port.h"
#include "value_codec.h"

#include <cstdint>
#include <optional>
#include <string>

namespace talisk::io {

struct ParameterRequest {
    std::int32_t address = 0;
    std::int32_t addressType = 0;
    std::uint16_t hash = 0;
    std::int32_t index = kNoIndex;
};

// Fixed parameter names of the time counter, clock and 4-digit setting.
inline constexpr const char* kTimeCounterName = "DTMR";
inline constexpr const char* kClockName = "RTC";
inline constexpr const char* kSettingName = "CSET";
// Highest value WriteCSET accepts.
inline constexpr std::int32_t kSettingMaxValue = 1000;

std::int32_t ReadIntegerParameter(SerialPort& port, const ParameterRequest& request,
                                  std::uint32_t& value);
// Sends value bytes (then the index) in a write request; the answer is not examined.
std::int32_t WriteBytesParameter(SerialPort& port, const ParameterRequest& request,
                                 ByteView valueBytes);

std::int32_t ReadFloat24Parameter(SerialPort& port, const ParameterRequest& request, float& value);
std::int32_t WriteFloat24Parameter(SerialPort& port, const ParameterRequest& request, float value);

std::int32_t ReadIeee32Parameter(SerialPort& port, const ParameterRequest& request,
                                 bool withTimeMark, Ieee32Reading& reading);
std::int32_t WriteIeee32Parameter(SerialPort& port, const ParameterRequest& request, float value);

std::int32_t ReadStoredDotParameter(SerialPort& port, const ParameterRequest& request,
                                    StoredDot& value);
// Without places the encoder chooses them; given places must be 0..7 (else -9).
std::int32_t WriteStoredDotParameter(SerialPort& port, const ParameterRequest& request, float value,
                                     std::optional<std::int32_t> places);

// The BCD reads are never indexed: the caller passes kNoIndex.
std::int32_t ReadJeBcdParameter(SerialPort& port, const ParameterRequest& request, float& value);
std::int32_t ReadWf3BcdParameter(SerialPort& port, const ParameterRequest& request,
                                 std::int32_t& value);

// The fixed-name operations take only the address.
std::int32_t ReadTimeCounter(SerialPort& port, std::int32_t address, std::int32_t addressType,
                             TimeCounter& counter);
// text gets the clock text, "" on any failure.
std::int32_t ReadClock(SerialPort& port, std::int32_t address, std::int32_t addressType,
                       std::string& text);
// value must be 0..kSettingMaxValue, else -1 before any I/O.
std::int32_t WriteSetting(SerialPort& port, std::int32_t address, std::int32_t addressType,
                          std::int32_t value);

} // namespace talisk::io
