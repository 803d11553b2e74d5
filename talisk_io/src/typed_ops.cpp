/*
 * Runs each instrument parameter operation as one request and one answer on a serial port.
 * Transact fills the port's frame and performs the exchange; a read then has the answer's length
 * checked, here or in a decoder from value_codec.h, before it uses the value. The Float24 and
 * IEEE32 operations also recognise exception answers, while the other forms treat the same bits as
 * data. No state is kept here: the frame and the extended error codes belong to the port.
 */
#include "typed_ops.h"

#include "codec.h"
#include "talisk_io.h"

#include <algorithm>

namespace talisk::io {

namespace {

constexpr bool kRead = true;
constexpr bool kWrite = false;

// One request and its exchange: the value bytes, then the index, form the data field.
std::int32_t Transact(SerialPort& port, const ParameterRequest& request, bool read,
                      ByteView valueBytes) {
    port.ResetRequest();
    FrameBuffers& frame = port.Frame();
    const Bytes index = indexBytes(request.index);
    // Values are at most 4 bytes and the index 2, well within the 15-byte data field.
    auto end = std::copy(valueBytes.begin(), valueBytes.end(), frame.data.begin());
    // The index follows the value directly, so three value bytes with index 5 are followed by 00
    // 05 and the length is 5. A read passes no value and sends at most the index.
    end = std::copy(index.begin(), index.end(), end);
    frame.dataLength = static_cast<int>(end - frame.data.begin());
    port.BuildRequest(request.hash, read, request.address, request.addressType);
    return port.Exchange();
}

// Exchange leaves the answer in the same frame that carried the request. The view points into that
// buffer, so it must be decoded before the next Transact on this port overwrites it.
ByteView AnswerData(const SerialPort& port) {
    const FrameBuffers& frame = port.Frame();
    return ByteView(frame.data.data(), static_cast<std::size_t>(frame.dataLength));
}

bool IsIndexed(const ParameterRequest& request) {
    return request.index != kNoIndex;
}

// The answer size a fixed-size value needs, with the index bytes when indexed.
std::size_t ExpectedSize(const ParameterRequest& request, std::size_t valueSize) {
    // An indexed answer carries the index after the value, so a 3-byte value then needs 5 bytes.
    return valueSize + (IsIndexed(request) ? 2 : 0);
}

// Stores the 12-bit key on the port, so that a caller who gets the exception code can look up the
// reason. The key sits in the first two answer bytes: F1 23 gives 0x123.
std::int32_t ExceptionResult(SerialPort& port, ByteView data) {
    port.SetExtendedErrorKey(exceptionKey(data));
    port.SetDeviceErrorCode(-1);
    return TALISK_IO_DEVICE_EXCEPTION;
}

// A fixed-size value write: accepted by an answer of the value's size, or refused with an
// exception answer.
std::int32_t WriteFixedSize(SerialPort& port, const ParameterRequest& request, ByteView encoded) {
    if (const std::int32_t r = Transact(port, request, kWrite, encoded); r != TALISK_IO_OK) {
        return r;
    }
    const ByteView data = AnswerData(port);
    // The size is tested before the exception mark because an exception answer fills the same
    // length as a value; another length is bad data whatever its first byte holds.
    if (data.size() != ExpectedSize(request, encoded.size())) {
        return TALISK_IO_BAD_DATA;
    }
    if (isExceptionAnswer(data)) {
        return ExceptionResult(port, data);
    }
    return TALISK_IO_OK;
}

ParameterRequest FixedNameRequest(std::int32_t address, std::int32_t addressType,
                                  const char* name) {
    return ParameterRequest{address, addressType, NameHash(name), kNoIndex};
}

} // namespace

std::int32_t ReadIntegerParameter(SerialPort& port, const ParameterRequest& request,
                                  std::uint32_t& value) {
    if (const std::int32_t r = Transact(port, request, kRead, {}); r != TALISK_IO_OK) {
        return r;
    }
    const auto bytes = valueBytesOfAnswer(AnswerData(port), IsIndexed(request));
    // An integer may start with any byte, so a leading F0 or above is ordinary data here and no
    // exception check is made.
    if (!bytes || bytes->empty() || bytes->size() > 4) {
        return TALISK_IO_BAD_DATA;
    }
    value = decodeInteger(*bytes);
    return TALISK_IO_OK;
}

std::int32_t WriteBytesParameter(SerialPort& port, const ParameterRequest& request,
                                 ByteView valueBytes) {
    return Transact(port, request, kWrite, valueBytes);
}

std::int32_t ReadFloat24Parameter(SerialPort& port, const ParameterRequest& request, float& value) {
    if (const std::int32_t r = Transact(port, request, kRead, {}); r != TALISK_IO_OK) {
        return r;
    }
    const ByteView data = AnswerData(port);
    if (data.size() != ExpectedSize(request, 3)) {
        return TALISK_IO_BAD_DATA;
    }
    if (isExceptionAnswer(data)) {
        return ExceptionResult(port, data);
    }
    // The size check above guarantees the three bytes the decoder needs, so the optional is never
    // empty; index bytes after them are ignored.
    value = *decodeFloat24(data);
    return TALISK_IO_OK;
}

std::int32_t WriteFloat24Parameter(SerialPort& port, const ParameterRequest& request, float value) {
    return WriteFixedSize(port, request, encodeFloat24(value));
}

std::int32_t ReadIeee32Parameter(SerialPort& port, const ParameterRequest& request,
                                 bool withTimeMark, Ieee32Reading& reading) {
    if (const std::int32_t r = Transact(port, request, kRead, {}); r != TALISK_IO_OK) {
        return r;
    }
    const ByteView data = AnswerData(port);
    // This is a lower bound and not an exact size, because a time mark may add two bytes;
    // decodeIeee32Answer settles which lengths are valid. With an index, 6 bytes are a plain value
    // and 8 a value with its mark.
    if (data.size() < ExpectedSize(request, 4)) {
        return TALISK_IO_BAD_DATA;
    }
    if (isExceptionAnswer(data)) {
        return ExceptionResult(port, data);
    }
    const auto decoded =
        decodeIeee32Answer(*valueBytesOfAnswer(data, IsIndexed(request)), withTimeMark);
    if (!decoded) {
        return TALISK_IO_BAD_DATA;
    }
    reading = *decoded;
    return TALISK_IO_OK;
}

std::int32_t WriteIeee32Parameter(SerialPort& port, const ParameterRequest& request, float value) {
    return WriteFixedSize(port, request, encodeIeee32(value));
}

std::int32_t ReadStoredDotParameter(SerialPort& port, const ParameterRequest& request,
                                    StoredDot& value) {
    if (const std::int32_t r = Transact(port, request, kRead, {}); r != TALISK_IO_OK) {
        return r;
    }
    const auto bytes = valueBytesOfAnswer(AnswerData(port), IsIndexed(request));
    // This is empty only when an indexed answer is too short to hold the index; the length of the
    // value itself is checked by decodeStoredDot.
    if (!bytes) {
        return TALISK_IO_BAD_DATA;
    }
    const auto decoded = decodeStoredDot(*bytes);
    if (!decoded) {
        return TALISK_IO_BAD_DATA;
    }
    value = *decoded;
    return TALISK_IO_OK;
}

std::int32_t WriteStoredDotParameter(SerialPort& port, const ParameterRequest& request, float value,
                                     std::optional<std::int32_t> places) {
    const auto encoded =
        places ? encodeStoredDotWithPlaces(value, *places) : encodeStoredDotAuto(value);
    if (!encoded) {
        return TALISK_IO_VALUE_OUT_OF_RANGE;
    }
    return Transact(port, request, kWrite, *encoded);
}

std::int32_t ReadJeBcdParameter(SerialPort& port, const ParameterRequest& request, float& value) {
    if (const std::int32_t r = Transact(port, request, kRead, {}); r != TALISK_IO_OK) {
        return r;
    }
    const ByteView data = AnswerData(port);
    if (data.size() != 3) {
        return TALISK_IO_BAD_DATA;
    }
    value = *decodeJeBcd(data);
    return TALISK_IO_OK;
}

std::int32_t ReadWf3BcdParameter(SerialPort& port, const ParameterRequest& request,
                                 std::int32_t& value) {
    if (const std::int32_t r = Transact(port, request, kRead, {}); r != TALISK_IO_OK) {
        return r;
    }
    const ByteView data = AnswerData(port);
    if (data.size() != 4) {
        return TALISK_IO_BAD_DATA;
    }
    value = *decodeWf3Bcd(data);
    return TALISK_IO_OK;
}

std::int32_t ReadTimeCounter(SerialPort& port, std::int32_t address, std::int32_t addressType,
                             TimeCounter& counter) {
    const ParameterRequest request = FixedNameRequest(address, addressType, kTimeCounterName);
    if (const std::int32_t r = Transact(port, request, kRead, {}); r != TALISK_IO_OK) {
        return r;
    }
    const ByteView data = AnswerData(port);
    if (data.size() != kTimeCounterAnswerSize) {
        return TALISK_IO_BAD_DATA;
    }
    counter = *decodeTimeCounter(data);
    return TALISK_IO_OK;
}

std::int32_t ReadClock(SerialPort& port, std::int32_t address, std::int32_t addressType,
                       std::string& text) {
    // Cleared first so that each early return below leaves an empty text.
    text.clear();
    const ParameterRequest request = FixedNameRequest(address, addressType, kClockName);
    if (const std::int32_t r = Transact(port, request, kRead, {}); r != TALISK_IO_OK) {
        return r;
    }
    // A descriptor whose fields run past the year decodes to an empty text, which counts as
    // success and not as bad data.
    const auto decoded = decodeClockText(AnswerData(port));
    if (!decoded) {
        return TALISK_IO_BAD_DATA;
    }
    text = *decoded;
    return TALISK_IO_OK;
}

std::int32_t WriteSetting(SerialPort& port, std::int32_t address, std::int32_t addressType,
                          std::int32_t value) {
    // This limit lies inside the 0 to 9999 that encodeCset accepts, which is why its result is
    // dereferenced without a test below.
    if (value < 0 || value > kSettingMaxValue) {
        return TALISK_IO_BAD_ARGUMENT;
    }
    const ParameterRequest request = FixedNameRequest(address, addressType, kSettingName);
    if (const std::int32_t r = Transact(port, request, kWrite, *encodeCset(value));
        r != TALISK_IO_OK) {
        return r;
    }
    // Only the length of the answer is checked; its digits are not compared with the value sent.
    if (AnswerData(port).size() != 2) {
        return TALISK_IO_BAD_DATA;
    }
    return TALISK_IO_OK;
}

} // namespace talisk::io
