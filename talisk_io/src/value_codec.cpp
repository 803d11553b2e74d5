/*
 * Converts between C++ values and the byte layouts used in instrument data, without I/O or stored
 * state. An empty optional signals input that a form cannot represent. The getBuffer functions
 * wrap the same decoders for raw pointers and return the number of bytes consumed or an error
 * code. Binary numbers are big-endian except the Hd70 mantissa, which comes low byte first. The
 * LN7 functions report unusable readings through reserved values instead of an optional.
 */
#include "value_codec.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace talisk::io {

namespace {

std::uint32_t floatBits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

float floatFromBits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// The caller must have checked that bytes holds at least count bytes. With count 3 the result lies
// in the low 24 bits: 3F 80 00 gives 0x003F8000.
std::uint32_t bigEndian(ByteView bytes, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// 10^-places in single precision, by repeated multiplication as the instruments do.
float negativePowerOfTen(std::int32_t places) {
    float scale = 1.0f;
    for (std::int32_t i = 0; i < places; ++i) {
        scale *= 0.1f;
    }
    return scale;
}

// Powers of ten up to 10^10 are exact in single precision, so unlike the scale above this one has
// no rounding error for 0 to 7 places.
float positivePowerOfTen(std::int32_t places) {
    float scale = 1.0f;
    for (std::int32_t i = 0; i < places; ++i) {
        scale *= 10.0f;
    }
    return scale;
}

bool hasFraction(float x) {
    return std::trunc(x) != x;
}

void appendTimeMark(Bytes& bytes, std::uint16_t timeMark) {
    bytes.push_back(static_cast<std::uint8_t>(timeMark >> 8));
    bytes.push_back(static_cast<std::uint8_t>(timeMark & 0xFF));
}

// limit is the highest raw byte accepted for a field. Day and month count from zero, which is why
// they stop at 30 and 11.
struct ClockFieldForm {
    std::int32_t limit;
    const char* separatorBefore; // when the field is not the first one printed
};

// Indexed by ClockField.
constexpr std::array<ClockFieldForm, 7> kClockForms{{
    {99, ""},  // hundredths
    {59, ":"}, // second
    {59, ":"}, // minute
    {23, "/"}, // hour
    {30, "/"}, // day
    {11, "/"}, // month
    {99, ""},  // year (always the first field printed)
}};

std::string formatClockField(std::int32_t index, std::int32_t value, bool first) {
    char text[16] = {};
    switch (static_cast<ClockField>(index)) {
    case ClockField::Year:
        std::snprintf(text, sizeof text, "%d", value + 2000);
        break;
    case ClockField::Month:
    case ClockField::Day:
        std::snprintf(text, sizeof text, "%02d", value + 1);
        break;
    case ClockField::Hundredths:
        // Hundredths bring their own decimal point, so 45 prints as .45 after seconds but as 0.45
        // when it is the only field.
        std::snprintf(text, sizeof text, "%s.%02d", first ? "0" : "", value);
        break;
    default:
        std::snprintf(text, sizeof text, "%02d", value);
        break;
    }
    return std::string(first ? "" : kClockForms[static_cast<std::size_t>(index)].separatorBefore) +
           text;
}

ByteView viewOf(const std::uint8_t* data, std::int32_t length) {
    return ByteView(data, static_cast<std::size_t>(length));
}

} // namespace

// ---- index ---------------------------------------------------------------------------

Bytes indexBytes(std::int32_t index) {
    // No index adds no bytes to the data field; otherwise the low 16 bits go high byte first, so
    // index 300 gives 01 2C.
    if (index == kNoIndex) {
        return {};
    }
    return {static_cast<std::uint8_t>((index >> 8) & 0xFF),
            static_cast<std::uint8_t>(index & 0xFF)};
}

// Strips the two index bytes that follow the value in an indexed answer. The result is a view and
// lives no longer than the answer buffer.
std::optional<ByteView> valueBytesOfAnswer(ByteView answer, bool indexed) {
    if (!indexed) {
        return answer;
    }
    if (answer.size() < 2) {
        return std::nullopt;
    }
    return answer.first(answer.size() - 2);
}

// ---- integer -------------------------------------------------------------------------

std::uint32_t decodeInteger(ByteView bytes) {
    std::uint32_t value = 0;
    // No bytes give 0, and beyond four bytes the earlier ones are shifted out, leaving the last
    // four.
    for (std::uint8_t b : bytes) {
        value = (value << 8) | b;
    }
    return value;
}

std::optional<Bytes> encodeInteger(std::uint32_t value, std::size_t width) {
    if (width < 1 || width > 4) {
        return std::nullopt;
    }
    // Fills from the last byte backwards: 0x1234 in width 3 gives 00 12 34. Value bits above the
    // width are dropped, so width 1 gives 34.
    Bytes bytes(width);
    for (std::size_t i = 0; i < width; ++i) {
        bytes[width - 1 - i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// ---- Float24 and IEEE32 --------------------------------------------------------------

std::optional<float> decodeFloat24(ByteView bytes) {
    if (bytes.size() < 3) {
        return std::nullopt;
    }
    // The three bytes are the top 24 bits of an IEEE single, so the shift puts sign and exponent
    // back in place and sets the lowest eight mantissa bits to zero.
    return floatFromBits(bigEndian(bytes, 3) << 8);
}

std::array<std::uint8_t, 3> encodeFloat24(float value) {
    // Dropping the low byte truncates toward zero instead of rounding: 0.1 is 3DCCCCCD, becomes 3D
    // CC CC and reads back as about 0.0999985.
    const std::uint32_t bits = floatBits(value);
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8)};
}

std::optional<float> decodeIeee32(ByteView bytes) {
    if (bytes.size() < 4) {
        return std::nullopt;
    }
    return floatFromBits(bigEndian(bytes, 4));
}

std::array<std::uint8_t, 4> encodeIeee32(float value) {
    const std::uint32_t bits = floatBits(value);
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

std::optional<Ieee32Reading> decodeIeee32Answer(ByteView bytes, bool withTimeMark) {
    Ieee32Reading reading;
    std::size_t n = bytes.size();
    // Lengths 5 and 6 are a 3-byte or 4-byte value plus a two-byte mark. A bare value is still
    // accepted when a mark was asked for, and timeMark then keeps its default.
    if (withTimeMark && (n == 5 || n == 6)) {
        reading.timeMark = static_cast<std::int32_t>((bytes[n - 2] << 8) | bytes[n - 1]);
        n -= 2;
    }
    if (n == 4) {
        reading.value = *decodeIeee32(bytes);
    } else if (n == 3) {
        reading.value = *decodeFloat24(bytes);
    } else {
        return std::nullopt;
    }
    return reading;
}

Bytes encodeIeee32WithTimeMark(float value, std::uint16_t timeMark) {
    const auto ieee = encodeIeee32(value);
    Bytes bytes(ieee.begin(), ieee.end());
    appendTimeMark(bytes, timeMark);
    return bytes;
}

Bytes encodeFloat24WithTimeMark(float value, std::uint16_t timeMark) {
    const auto f24 = encodeFloat24(value);
    Bytes bytes(f24.begin(), f24.end());
    appendTimeMark(bytes, timeMark);
    return bytes;
}

// ---- exception answers ---------------------------------------------------------------

bool isExceptionAnswer(ByteView bytes) {
    // A top nibble of F marks an exception. As a float it would be negative with a magnitude of at
    // least 2^97, or a NaN, so ordinary readings do not collide with it.
    return !bytes.empty() && (bytes[0] & 0xF0) == 0xF0;
}

std::int32_t exceptionKey(ByteView bytes) {
    // The key is the low nibble of the first byte followed by the second byte, so F1 23 gives
    // 0x123. Missing bytes count as zero.
    const std::int32_t high = bytes.empty() ? 0 : (bytes[0] & 0x0F);
    const std::int32_t low = bytes.size() < 2 ? 0 : bytes[1];
    return (high << 8) | low;
}

std::optional<Bytes> encodeExceptionAnswer(std::int32_t key, std::size_t size) {
    if (size < 2 || key < 0 || key > 0x0FFF) {
        return std::nullopt;
    }
    Bytes bytes(size, 0);
    bytes[0] = static_cast<std::uint8_t>(0xF0 | (key >> 8));
    bytes[1] = static_cast<std::uint8_t>(key & 0xFF);
    return bytes;
}

// ---- stored dot ----------------------------------------------------------------------

std::optional<StoredDot> decodeStoredDot(ByteView bytes) {
    if (bytes.empty() || bytes.size() > 4) {
        return std::nullopt;
    }
    // The first byte holds the sign in bit 7, the places in bits 4 to 6 and the top four mantissa
    // bits in the low nibble. For 24 D2 the places are 2 and the mantissa is 0x4D2, or 1234,
    // giving about 12.34.
    std::uint32_t mantissa = bytes[0] & 0x0Fu;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        mantissa = (mantissa << 8) | bytes[i];
    }
    StoredDot result;
    result.places = (bytes[0] >> 4) & 7;
    result.value = static_cast<float>(mantissa) * negativePowerOfTen(result.places);
    if ((bytes[0] & 0x80) != 0) {
        result.value = -result.value;
    }
    return result;
}

std::optional<Bytes> packStoredDot(std::uint32_t mantissa, std::int32_t places, bool negative) {
    if (mantissa > kStoredDotMaxMantissa || places < 0 || places > kStoredDotMaxPlaces) {
        return std::nullopt;
    }
    const auto head = static_cast<std::uint8_t>(places << 4);
    Bytes bytes;
    // The shortest form is chosen by how many mantissa bits fit beside the head nibble: mantissa
    // 10 with 1 place gives the single byte 1A, and 1234 with 2 places gives 24 D2.
    if (mantissa <= 0x0F) {
        bytes = {static_cast<std::uint8_t>(head | mantissa)};
    } else if (mantissa <= 0x0FFF) {
        bytes = {static_cast<std::uint8_t>(head | (mantissa >> 8)),
                 static_cast<std::uint8_t>(mantissa & 0xFF)};
    } else {
        // Up to 9999 the top nibble of a 20-bit mantissa is always 0.
        bytes = {head, static_cast<std::uint8_t>((mantissa >> 8) & 0xFF),
                 static_cast<std::uint8_t>(mantissa & 0xFF)};
    }
    if (negative) {
        bytes[0] |= 0x80;
    }
    return bytes;
}

std::optional<Bytes> encodeStoredDotAuto(float value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const float limit = static_cast<float>(kStoredDotMaxMantissa);
    float x = std::fabs(value);
    if (x > limit) {
        return std::nullopt;
    }
    std::int32_t places = 0;
    // Scales by ten until no fraction remains, the places run out or x passes the limit. 12.5
    // becomes 125 after one step and is stored as mantissa 125 with 1 place.
    while (places != kStoredDotMaxPlaces && hasFraction(x) && !(x > limit)) {
        x = x * 10.0f;
        ++places;
    }
    // x stays below 10^5 here, so the conversion is exact for the integer part.
    auto mantissa = static_cast<std::uint32_t>(x);
    // A value too small to show within the available places is stored with 0 places and not with
    // 7.
    if (mantissa == 0) {
        places = 0;
    }
    // 1234.5 scales to 12345, which is over the limit, so it falls back to mantissa 1234 with 0
    // places and the fraction is cut off.
    if (mantissa > kStoredDotMaxMantissa) {
        // The last multiplication overshot: take one place back.
        x = x / 10.0f;
        mantissa = static_cast<std::uint32_t>(x);
        --places;
    }
    return packStoredDot(mantissa, places, value < 0.0f);
}

std::optional<Bytes> encodeStoredDotWithPlaces(float value, std::int32_t places) {
    if (places < 0 || places > kStoredDotMaxPlaces || !std::isfinite(value)) {
        return std::nullopt;
    }
    const float scaled = std::fabs(value) * positivePowerOfTen(places);
    // The bound is 10000 and not 9999, so with 0 places 9999.6 passes and is truncated to 9999,
    // whereas encodeStoredDotAuto refuses it.
    if (!(scaled < static_cast<float>(kStoredDotMaxMantissa) + 1.0f)) {
        return std::nullopt;
    }
    return packStoredDot(static_cast<std::uint32_t>(scaled), places, value < 0.0f);
}

// ---- BCD forms -----------------------------------------------------------------------

std::optional<std::uint8_t> toBcd(std::int32_t value) {
    if (value < 0 || value > 99) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10));
}

std::optional<float> decodeJeBcd(ByteView bytes) {
    if (bytes.size() < 3) {
        return std::nullopt;
    }
    // The first byte is not used. The second holds hundreds and tens and the third units and
    // tenths, so 12 34 in those two gives 120 + 3.4 = 123.4.
    return static_cast<float>(bcd(bytes[1]) * 10) + static_cast<float>(bcd(bytes[2])) / 10.0f;
}

std::optional<Bytes> encodeJeBcd(float value) {
    // The upper bound keeps the rounded tenths at four digits: 999.94 gives 9999, while 10000
    // would need 100 in one BCD byte.
    if (!std::isfinite(value) || value < 0.0f || value > 999.94f) {
        return std::nullopt;
    }
    const auto tenths = static_cast<std::int32_t>(std::lround(value * 10.0f));
    return Bytes{0, *toBcd(tenths / 100), *toBcd(tenths % 100)};
}

std::optional<std::int32_t> decodeWf3Bcd(ByteView bytes) {
    if (bytes.size() < 4) {
        return std::nullopt;
    }
    // The top bit of the first byte is the sign, so it is masked off before the digits are read:
    // 81 23 45 67 gives -1234567.
    const std::int32_t magnitude = bcd(bytes[0] & 0x7F) * 1000000 + bcd(bytes[1]) * 10000 +
                                   bcd(bytes[2]) * 100 + bcd(bytes[3]);
    return (bytes[0] & 0x80) != 0 ? -magnitude : magnitude;
}

std::optional<Bytes> encodeWf3Bcd(std::int32_t value) {
    // The leading digit can be at most 7 because its highest bit carries the sign. The range check
    // also ensures that negating value below cannot overflow.
    constexpr std::int32_t kMax = 79999999;
    if (value < -kMax || value > kMax) {
        return std::nullopt;
    }
    const std::int32_t magnitude = value < 0 ? -value : value;
    Bytes bytes{*toBcd(magnitude / 1000000), *toBcd((magnitude / 10000) % 100),
                *toBcd((magnitude / 100) % 100), *toBcd(magnitude % 100)};
    if (value < 0) {
        bytes[0] |= 0x80;
    }
    return bytes;
}

// ---- time counter --------------------------------------------------------------------

std::optional<TimeCounter> decodeTimeCounter(ByteView bytes) {
    if (bytes.size() < 6) {
        return std::nullopt;
    }
    TimeCounter counter;
    // Hours span three BCD bytes, so 01 23 45 is 12345 hours. The sixth byte counts hundredths of
    // a second, so 25 becomes 250 milliseconds.
    counter.hours = bcd(bytes[0]) * 10000 + bcd(bytes[1]) * 100 + bcd(bytes[2]);
    counter.minutes = bcd(bytes[3]);
    counter.seconds = bcd(bytes[4]);
    counter.milliseconds = bcd(bytes[5]) * 10;
    return counter;
}

std::optional<Bytes> encodeTimeCounter(const TimeCounter& counter) {
    if (counter.hours < 0 || counter.hours > 999999 || counter.milliseconds < 0 ||
        counter.milliseconds > 999) {
        return std::nullopt;
    }
    const auto minutes = toBcd(counter.minutes);
    const auto seconds = toBcd(counter.seconds);
    if (!minutes || !seconds) {
        return std::nullopt;
    }
    // Milliseconds are cut to hundredths by integer division, so 259 is stored as 25 and reads
    // back as 250. decodeTimeCounter does not read the trailing zero byte.
    return Bytes{*toBcd(counter.hours / 10000),
                 *toBcd((counter.hours / 100) % 100),
                 *toBcd(counter.hours % 100),
                 *minutes,
                 *seconds,
                 *toBcd(counter.milliseconds / 10),
                 0};
}

// ---- 4-digit setting -----------------------------------------------------------------

std::optional<std::int32_t> decodeCset(ByteView bytes) {
    if (bytes.size() < 2) {
        return std::nullopt;
    }
    return bcd(bytes[0]) * 100 + bcd(bytes[1]);
}

std::optional<Bytes> encodeCset(std::int32_t value) {
    if (value < 0 || value > 9999) {
        return std::nullopt;
    }
    return Bytes{*toBcd(value / 100), *toBcd(value % 100)};
}

// ---- clock ---------------------------------------------------------------------------

std::optional<std::string> decodeClockText(ByteView bytes) {
    const std::size_t n = bytes.size();
    if (n < 2 || n > 8) {
        return std::nullopt;
    }
    // The last byte describes the rest: the high nibble is the number of fields and the low nibble
    // the least significant one. 34 means three fields from day upward, so the bytes 18 00 0E 34
    // print as 2024/01/15.
    const std::uint8_t descriptor = bytes[n - 1];
    const std::int32_t count = descriptor >> 4;
    const std::int32_t lowest = descriptor & 0x0F;
    if (count == 0 || static_cast<std::size_t>(count) > n - 1 || lowest > 6) {
        return std::nullopt;
    }
    const std::int32_t top = lowest + count - 1;
    // A field range running past the year gives an empty text and not a decoding failure.
    if (top > 6) {
        return std::string();
    }
    std::string text;
    // The fields sit directly before the descriptor, and extra leading bytes are skipped. The most
    // significant field comes first, so position rises while index falls.
    std::size_t position = n - 1 - static_cast<std::size_t>(count);
    for (std::int32_t index = top; index >= lowest; --index, ++position) {
        const std::int32_t value = bytes[position];
        if (value > kClockForms[static_cast<std::size_t>(index)].limit) {
            return std::nullopt;
        }
        text += formatClockField(index, value, index == top);
    }
    return text;
}

std::optional<Bytes> encodeClock(ByteView fieldsMostSignificantFirst, ClockField lowest) {
    const std::size_t count = fieldsMostSignificantFirst.size();
    const auto lowestIndex = static_cast<std::int32_t>(lowest);
    if (count < 1 || count > 7 || lowestIndex < 0 || lowestIndex > 6) {
        return std::nullopt;
    }
    Bytes bytes(fieldsMostSignificantFirst.begin(), fieldsMostSignificantFirst.end());
    bytes.push_back(
        static_cast<std::uint8_t>((count << 4) | static_cast<std::size_t>(lowestIndex)));
    return bytes;
}

std::optional<Bytes> encodeClockTime(const ClockTime& time) {
    const std::array<std::int32_t, 7> fields{time.year - 2000, time.month - 1, time.day - 1,
                                             time.hour,        time.minute,    time.second,
                                             time.hundredths};
    std::array<std::uint8_t, 7> raw{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // fields runs from the year down while the table runs from hundredths up, so the matching
        // row is 6 - i.
        const std::int32_t limit = kClockForms[6 - i].limit;
        if (fields[i] < 0 || fields[i] > limit) {
            return std::nullopt;
        }
        raw[i] = static_cast<std::uint8_t>(fields[i]);
    }
    return encodeClock(raw, ClockField::Hundredths);
}

// ---- buffer decoders -----------------------------------------------------------------

namespace {

// The checks the lenient buffer decoders share: a null result or a negative length is
// refused, an empty buffer decodes as zero, and a shorter one than the value needs is too
// small. Returns the code to give back, or nothing when there is a value to decode.
template <typename T>
std::optional<std::int32_t> checkBuffer(const std::uint8_t* data, std::int32_t length, T* value,
                                        std::int32_t minimum = 1) {
    // value is tested first because an empty buffer still writes a zero through it. data is tested
    // later, so a null data pointer is accepted when length is 0.
    if (value == nullptr) {
        return kBadPointer;
    }
    if (length < 0) {
        return kBufferTooSmall;
    }
    if (length == 0) {
        *value = T{};
        return 0;
    }
    if (data == nullptr) {
        return kBadPointer;
    }
    if (length < minimum) {
        return kBufferTooSmall;
    }
    return std::nullopt;
}

} // namespace

std::int32_t getBufferByte(const std::uint8_t* data, std::int32_t length, char* value) {
    if (const auto early = checkBuffer(data, length, value)) {
        return *early;
    }
    *value = static_cast<char>(data[0]);
    return 1;
}

std::int32_t getBufferWord(const std::uint8_t* data, std::int32_t length, std::uint16_t* value) {
    if (const auto early = checkBuffer(data, length, value, 2)) {
        return *early;
    }
    *value = static_cast<std::uint16_t>((data[0] << 8) | data[1]);
    return 2;
}

std::int32_t getBufferInteger(const std::uint8_t* data, std::int32_t length, std::int32_t* value) {
    if (const auto early = checkBuffer(data, length, value)) {
        return *early;
    }
    *value = static_cast<std::int32_t>(decodeInteger(viewOf(data, length)));
    return length;
}

std::int32_t getBufferFloat24(const std::uint8_t* data, std::int32_t length, float* value) {
    if (const auto early = checkBuffer(data, length, value, 3)) {
        return *early;
    }
    *value = *decodeFloat24(viewOf(data, 3));
    return 3;
}

std::int32_t getBufferIEEE32(const std::uint8_t* data, std::int32_t length, float* value) {
    if (const auto early = checkBuffer(data, length, value, 4)) {
        return *early;
    }
    *value = *decodeIeee32(viewOf(data, 4));
    return 4;
}

std::int32_t getBufferStoredDot(const std::uint8_t* data, std::int32_t length, float* value) {
    if (const auto early = checkBuffer(data, length, value)) {
        return *early;
    }
    const auto decoded = decodeStoredDot(viewOf(data, length));
    if (!decoded) {
        return kBadDataForm;
    }
    *value = decoded->value;
    return length;
}

std::int32_t getBufferJeBCD(const std::uint8_t* data, std::int32_t length, float* value) {
    // Unlike the decoders that use checkBuffer, this one refuses an empty buffer: length 0 is too
    // small and value stays unwritten.
    if (data == nullptr || value == nullptr) {
        return kBadPointer;
    }
    if (length < 3) {
        return kBufferTooSmall;
    }
    *value = *decodeJeBcd(viewOf(data, 3));
    return 3;
}

std::int32_t getBufferWf3BCD(const std::uint8_t* data, std::int32_t length, std::int32_t* value) {
    if (data == nullptr || value == nullptr) {
        return kBadPointer;
    }
    if (length < 4) {
        return kBufferTooSmall;
    }
    *value = *decodeWf3Bcd(viewOf(data, 4));
    return 4;
}

std::int32_t getBufferRTC(const std::uint8_t* data, std::int32_t length, char* text) {
    if (data == nullptr || text == nullptr) {
        return kBadPointer;
    }
    if (length < 0) {
        return kBufferTooSmall;
    }
    // Bytes that cannot be decoded become an empty text and the call still returns length, so the
    // return value alone does not tell whether decoding worked.
    const std::string decoded = decodeClockText(viewOf(data, length)).value_or(std::string());
    // Texts are at most 22 characters, so the copy always fits the caller's 23 bytes.
    std::memcpy(text, decoded.c_str(), decoded.size() + 1);
    return length;
}

std::int32_t getBufferDTMR(const std::uint8_t* data, std::int32_t length, std::int32_t* hours,
                           std::int32_t* minutes, std::int32_t* seconds,
                           std::int32_t* milliseconds) {
    if (data == nullptr || hours == nullptr || minutes == nullptr || seconds == nullptr ||
        milliseconds == nullptr) {
        return kBadPointer;
    }
    if (length < 6) {
        return kBufferTooSmall;
    }
    const TimeCounter counter = *decodeTimeCounter(viewOf(data, 6));
    *hours = counter.hours;
    *minutes = counter.minutes;
    *seconds = counter.seconds;
    *milliseconds = counter.milliseconds;
    return 6;
}

// ---- LN7 converter readings ----------------------------------------------------------

namespace {

constexpr std::int32_t kLn7LowestRaw = -2000;

// These patterns must be tested before the numeric decoding: in Tenths13, AAAA has the sign bit
// clear and would otherwise read as 4369.0, and BBBB would read as -109.3.
bool isMarkedInvalid(std::uint16_t word) {
    return word == 0xAAAA || word == 0xBBBB;
}

} // namespace

float Tenths13(std::uint16_t word) {
    if (isMarkedInvalid(word)) {
        return kLn7Invalid;
    }
    if ((word & 0x1000) == 0) {
        return static_cast<float>(word) / 10.0f;
    }
    // Recovers a negative number from the low 12 bits in two's complement: 1FFF gives -1 and so
    // -0.1, and 1830 gives -2000, the lowest accepted value, which is -200.0.
    const std::int32_t raw = -((-static_cast<std::int32_t>(word)) & 0x0FFF);
    if (raw < kLn7LowestRaw) {
        return kLn7Invalid;
    }
    return static_cast<float>(raw) / 10.0f;
}

std::uint16_t encodeTenths13(float value) {
    if (!std::isfinite(value) || std::fabs(value) > 1.0e6f) {
        return kLn7InvalidWord;
    }
    const long tenths = std::lround(value * 10.0f);
    if (tenths >= 0 && tenths <= 0x0FFF) {
        return static_cast<std::uint16_t>(tenths);
    }
    if (tenths < 0 && tenths >= kLn7LowestRaw) {
        return static_cast<std::uint16_t>(0x1000 | (tenths & 0x0FFF));
    }
    return kLn7InvalidWord;
}

float Scaled16(std::uint16_t word, float divisor) {
    if (isMarkedInvalid(word)) {
        return kLn7Invalid;
    }
    if ((word & 0x8000) == 0) {
        return static_cast<float>(word) / divisor;
    }
    // Undoes 16-bit two's complement: FFCE is 65486, so raw is -50, and a divisor of 10 gives
    // -5.0.
    const std::int32_t raw = static_cast<std::int32_t>(word) - 65536;
    if (raw < kLn7LowestRaw) {
        return kLn7Invalid;
    }
    return static_cast<float>(raw) / divisor;
}

std::uint16_t encodeScaled16(float value, float divisor) {
    const float scaled = value * divisor;
    if (!std::isfinite(scaled) || std::fabs(scaled) > 1.0e6f) {
        return kLn7InvalidWord;
    }
    const long raw = std::lround(scaled);
    if (raw < kLn7LowestRaw || raw > 0x7FFF) {
        return kLn7InvalidWord;
    }
    return static_cast<std::uint16_t>(raw & 0xFFFF);
}

float Hd70Float(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    if (b2 == 0x3F) {
        return kLn7Invalid;
    }
    // The mantissa comes low byte first and the exponent is stored with 16 added: 00 CC 05 is
    // 52224 times 2^-11, or 25.5. Bit 7 of b2 is the sign.
    const auto mantissa = static_cast<std::int32_t>(b0 | (b1 << 8));
    const std::int32_t exponent = (b2 & 0x3F) - 16;
    float x = std::ldexp(static_cast<float>(mantissa), exponent);
    if ((b2 & 0x80) != 0) {
        x = -x;
    }
    if (x > 5000.0f || x < -273.0f) {
        return kLn7Invalid;
    }
    return x;
}

std::array<std::uint8_t, 3> encodeHd70Float(float value) {
    constexpr std::array<std::uint8_t, 3> kInvalid{0, 0, 0x3F};
    if (!std::isfinite(value) || value > 5000.0f || value < -273.0f) {
        return kInvalid;
    }
    const float magnitude = std::fabs(value);
    // The smallest exponent whose mantissa still fits 16 bits keeps the most precision.
    for (std::int32_t exponent = -16; exponent <= 16; ++exponent) {
        // For 25.5 the exponent -12 gives 104448, which is too large, and -11 gives 52224, which
        // fits. A mantissa rounded up to 65536 also moves on to the next exponent.
        const long mantissa = std::lround(std::ldexp(magnitude, -exponent));
        if (mantissa <= 0xFFFF) {
            auto b2 = static_cast<std::uint8_t>(exponent + 16);
            // A negative value that rounds to zero loses its sign, so no negative zero is encoded.
            if (value < 0.0f && mantissa != 0) {
                b2 |= 0x80;
            }
            return {static_cast<std::uint8_t>(mantissa & 0xFF),
                    static_cast<std::uint8_t>((mantissa >> 8) & 0xFF), b2};
        }
    }
    return kInvalid;
}

std::uint8_t ln7Checksum(ByteView bytes) {
    std::uint32_t sum = 0;
    for (std::uint8_t d : bytes) {
        // Rotates the 8-bit sum left before each addition, so the byte order matters: 80 01 gives
        // 02 but 01 80 gives 82.
        sum = ((sum << 1) | (sum >> 7)) & 0xFF;
        sum = (sum + d) & 0xFF;
    }
    return static_cast<std::uint8_t>(sum);
}

} // namespace talisk::io
