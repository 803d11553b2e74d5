#pragma once

// Every text the library explains its results with, in one place: the general table
// of result codes, the device error texts (by the error code a device sends; id 256 for
// a thread without a port) and the exception texts (by extended error key). The texts
// are UTF-8 here; LastErrToStr hands them out in cp1251.

#include <cstdint>
#include <string>

namespace talisk::io {

inline constexpr std::int32_t kNoPortTextId = 256;

// nullptr when the table has no text for the key.
const char* GeneralText(std::int32_t code);
const char* DeviceErrorText(std::int32_t id);
const char* ExceptionText(std::int32_t key);

struct LastResultInfo {
    bool hasPort = false;
    std::int32_t lastResult = 0;
    std::int32_t deviceErrorCode = 0;
    std::int32_t extendedErrorKey = 0;
};

// The UTF-8 text that explains a thread's last result.
std::string DescribeLastResult(const LastResultInfo& info);

} // namespace talisk::io
