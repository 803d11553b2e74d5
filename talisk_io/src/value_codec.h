#pragma once

// Value encodings of the device protocol's data field and of the LN7 converter's
// readings. Pure functions only: no I/O, no port or library state, so the
// simulator links them too (static target talisk_proto) to build its answers.
//
// What this file offers (namespace talisk::io), every form in both directions:
//
//   Index          indexBytes(index)            -> 0 or 2 bytes, high byte first
//                  valueBytesOfAnswer(data, indexed) -> data without the trailing index
//   Integer        decodeInteger(bytes)         -> unsigned big-endian, last 4 bytes survive
//                  encodeInteger(value, width)  -> width 1..4 bytes
//   Float24        decodeFloat24 / encodeFloat24  (top 3 bytes of an IEEE single)
//   IEEE32         decodeIeee32 / encodeIeee32
//                  decodeIeee32Answer(bytes, withTimeMark) -> value and time mark
//                  encodeIeee32WithTimeMark / encodeFloat24WithTimeMark
//   Exception      isExceptionAnswer, exceptionKey, encodeExceptionAnswer(key, size)
//   Stored dot     decodeStoredDot (1..4 bytes) -> value and places
//                  packStoredDot(mantissa, places, negative)
//                  encodeStoredDotAuto(value), encodeStoredDotWithPlaces(value, places)
//   BCD            bcd(byte), toBcd(0..99)
//                  decodeJeBcd / encodeJeBcd, decodeWf3Bcd / encodeWf3Bcd
//   Time counter   decodeTimeCounter (6 bytes used) / encodeTimeCounter (7 bytes, "DTMR")
//   4-digit        decodeCset / encodeCset ("CSET")
//   Clock          decodeClockText(bytes) -> text, encodeClock(fields, lowest index),
//                  encodeClockTime(ClockTime) -> full 8-byte form ("RTC")
//   Buffer decoders  getBufferByte .. getBufferDTMR: the checks and results of the
//                  GetBuffer* exports (length 0, null pointers -> -8, short -> -7)
//   LN7 readings   Tenths13 / encodeTenths13, Scaled16 / encodeScaled16,
//                  Hd70Float / encodeHd70Float, ln7Checksum, ln7Word (little-endian
//                  word of a block), kLn7Invalid (-300)
//
// Decoders that can meet a wrong size or form return std::nullopt; encoders that can
// meet a value they cannot represent return std::nullopt too. Fixed-size decoders use
// the first bytes of a longer input and refuse a shorter one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace talisk::io {

using ByteView = std::span<const std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;

// ---- index ---------------------------------------------------------------------------

inline constexpr std::int32_t kNoIndex = -1;

// The two request bytes of an index (high byte first); none for kNoIndex.
Bytes indexBytes(std::int32_t index);

// Answer data with the two trailing index bytes removed when the request was indexed;
// nullopt when an indexed answer is shorter than two bytes.
std::optional<ByteView> valueBytesOfAnswer(ByteView answer, bool indexed);

// ---- integer -------------------------------------------------------------------------

// Unsigned concatenation, first byte most significant; of a longer input only the last
// four bytes survive. An empty input gives 0.
std::uint32_t decodeInteger(ByteView bytes);

// The low `width` bytes of value, most significant first; nullopt unless width is 1..4.
std::optional<Bytes> encodeInteger(std::uint32_t value, std::size_t width);

// ---- Float24 and IEEE32 --------------------------------------------------------------

std::optional<float> decodeFloat24(ByteView bytes); // first 3 bytes
// Drops the least significant mantissa byte without rounding.
std::array<std::uint8_t, 3> encodeFloat24(float value);

std::optional<float> decodeIeee32(ByteView bytes); // first 4 bytes
std::array<std::uint8_t, 4> encodeIeee32(float value);

struct Ieee32Reading {
    float value = 0.0f;
    std::int32_t timeMark = -1; // -1 when the answer carries none
};

// The value bytes of an IEEE32 read (index already removed). With withTimeMark, 5 or 6
// bytes carry a trailing 16-bit time mark; the rest must be 3 (Float24) or 4 (IEEE32).
std::optional<Ieee32Reading> decodeIeee32Answer(ByteView bytes, bool withTimeMark);

Bytes encodeIeee32WithTimeMark(float value, std::uint16_t timeMark);  // 6 bytes
Bytes encodeFloat24WithTimeMark(float value, std::uint16_t timeMark); // 5 bytes

// ---- exception answers of Float24 / IEEE32 operations --------------------------------

// The first byte has 0xF in its high nibble.
bool isExceptionAnswer(ByteView bytes);

// ((byte 0 AND 0x0F) << 8) OR byte 1; a missing byte counts as 0.
std::int32_t exceptionKey(ByteView bytes);

// An exception answer of `size` bytes (at least 2) carrying the low 12 bits of key;
// nullopt for a size below 2 or a key that does not fit 12 bits.
std::optional<Bytes> encodeExceptionAnswer(std::int32_t key, std::size_t size);

// ---- stored dot ----------------------------------------------------------------------

struct StoredDot {
    float value = 0.0f;
    std::int32_t places = 0;
};

inline constexpr std::uint32_t kStoredDotMaxMantissa = 9999;
inline constexpr std::int32_t kStoredDotMaxPlaces = 7;

// 1..4 bytes, else nullopt.
std::optional<StoredDot> decodeStoredDot(ByteView bytes);

// 1, 2 or 3 bytes for a mantissa up to 15, 4095, 9999; nullopt above 9999 or for places
// outside 0..7.
std::optional<Bytes> packStoredDot(std::uint32_t mantissa, std::int32_t places, bool negative);

// Chooses the decimal places itself (as many as the value needs, at most 7, keeping the
// mantissa within 9999; the fraction beyond is cut). nullopt when not encodable
// (|value| > 9999, not finite).
std::optional<Bytes> encodeStoredDotAuto(float value);

// nullopt when places is outside 0..7, or the mantissa exceeds 9999, or value is not finite.
std::optional<Bytes> encodeStoredDotWithPlaces(float value, std::int32_t places);

// ---- BCD forms -----------------------------------------------------------------------

// (b >> 4) * 10 + (b AND 0x0F); nibbles are not checked.
constexpr std::int32_t bcd(std::uint8_t b) {
    return (b >> 4) * 10 + (b & 0x0F);
}

// Two BCD digits of 0..99; nullopt outside.
std::optional<std::uint8_t> toBcd(std::int32_t value);

// JeBCD: byte 0 ignored, bcd(byte 1) * 10 + bcd(byte 2) / 10. First 3 bytes.
std::optional<float> decodeJeBcd(ByteView bytes);
// 0.0 .. 999.9, rounded to tenths; byte 0 is 0. nullopt outside.
std::optional<Bytes> encodeJeBcd(float value);

// Wf3BCD: bit 7 of byte 0 is the sign, then eight BCD digits. First 4 bytes.
std::optional<std::int32_t> decodeWf3Bcd(ByteView bytes);
// |value| up to 79999999; nullopt outside.
std::optional<Bytes> encodeWf3Bcd(std::int32_t value);

// ---- time counter ("DTMR") -----------------------------------------------------------

struct TimeCounter {
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t milliseconds = 0;
};

inline constexpr std::size_t kTimeCounterAnswerSize = 7;

// First 6 bytes (the 7th is ignored by the instrument's form).
std::optional<TimeCounter> decodeTimeCounter(ByteView bytes);
// 7 bytes; hours 0..999999, minutes and seconds 0..99, milliseconds 0..990 (kept in
// tens, the units are cut). nullopt outside.
std::optional<Bytes> encodeTimeCounter(const TimeCounter& counter);

// ---- 4-digit setting ("CSET") --------------------------------------------------------

std::optional<std::int32_t> decodeCset(ByteView bytes); // first 2 bytes
std::optional<Bytes> encodeCset(std::int32_t value);    // 0..9999, nullopt outside

// ---- clock ("RTC") -------------------------------------------------------------------

// Buffer size the clock text needs: 22 characters and the terminating zero.
inline constexpr std::size_t kClockTextCapacity = 23;

// The clock text of 2..8 data bytes (fields and a trailing descriptor); nullopt when the
// bytes do not decode. A field set reaching above the year decodes to "".
std::optional<std::string> decodeClockText(ByteView bytes);

// Clock field indices, least significant first.
enum class ClockField : std::int32_t {
    Hundredths = 0,
    Second = 1,
    Minute = 2,
    Hour = 3,
    Day = 4,
    Month = 5,
    Year = 6,
};

// Raw field bytes (most significant first) followed by the descriptor (count << 4 OR
// lowest index). nullopt for 0 or more than 7 fields or a lowest index above 6.
std::optional<Bytes> encodeClock(ByteView fieldsMostSignificantFirst, ClockField lowest);

struct ClockTime {
    std::int32_t year = 2000;    // 2000..2099
    std::int32_t month = 1;      // 1..12
    std::int32_t day = 1;        // 1..31
    std::int32_t hour = 0;       // 0..23
    std::int32_t minute = 0;     // 0..59
    std::int32_t second = 0;     // 0..59
    std::int32_t hundredths = 0; // 0..99
};

// All seven fields and descriptor 0x70 (8 bytes); nullopt when a field is out of range.
std::optional<Bytes> encodeClockTime(const ClockTime& time);

// ---- buffer decoders (the GetBuffer* exports) ----------------------------------------
//
// Each returns the number of bytes used or a negative result code; outputs are written
// only on success. A null output pointer is refused like null data (-8); a negative
// length is refused as too small (-7).

inline constexpr std::int32_t kBufferTooSmall = -7;
inline constexpr std::int32_t kBadPointer = -8;
inline constexpr std::int32_t kBadDataForm = -101;

std::int32_t getBufferByte(const std::uint8_t* data, std::int32_t length, char* value);
std::int32_t getBufferWord(const std::uint8_t* data, std::int32_t length, std::uint16_t* value);
std::int32_t getBufferInteger(const std::uint8_t* data, std::int32_t length, std::int32_t* value);
std::int32_t getBufferFloat24(const std::uint8_t* data, std::int32_t length, float* value);
std::int32_t getBufferIEEE32(const std::uint8_t* data, std::int32_t length, float* value);
// A length above 4 does not decode: kBadDataForm, output untouched.
std::int32_t getBufferStoredDot(const std::uint8_t* data, std::int32_t length, float* value);
std::int32_t getBufferJeBCD(const std::uint8_t* data, std::int32_t length, float* value);
std::int32_t getBufferWf3BCD(const std::uint8_t* data, std::int32_t length, std::int32_t* value);
// text must hold kClockTextCapacity bytes; it gets "" when the bytes do not decode.
std::int32_t getBufferRTC(const std::uint8_t* data, std::int32_t length, char* text);
std::int32_t getBufferDTMR(const std::uint8_t* data, std::int32_t length, std::int32_t* hours,
                           std::int32_t* minutes, std::int32_t* seconds,
                           std::int32_t* milliseconds);

// ---- LN7 converter readings (16-bit words little-endian) -----------------------------

inline constexpr float kLn7Invalid = -300.0f;
inline constexpr std::uint16_t kLn7InvalidWord = 0xAAAA; // also 0xBBBB marks invalid

// 13-bit tenths with a sign flag in bit 12; below -200.0 or marked invalid -> -300.
float Tenths13(std::uint16_t word);
// Inverse for -200.0 .. 409.5 (rounded to tenths); other values give kLn7InvalidWord.
std::uint16_t encodeTenths13(float value);

// Two's-complement 16-bit over divisor; below -2000 raw or marked invalid -> -300.
float Scaled16(std::uint16_t word, float divisor);
// Inverse for raw -2000 .. 32767 after multiplying by divisor and rounding; other values
// give kLn7InvalidWord.
std::uint16_t encodeScaled16(float value, float divisor);

// HD-70 value: 16-bit mantissa (low byte first) times 2^((b2 AND 0x3F) - 16), sign in
// bit 7 of b2; b2 = 0x3F or a value outside -273 .. 5000 -> -300.
float Hd70Float(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2);
// Nearest representation of value; outside -273 .. 5000 or not finite gives the invalid
// marker b2 = 0x3F.
std::array<std::uint8_t, 3> encodeHd70Float(float value);

// Block checksum: s = rotate-left-8(s) + d, modulo 256, from 0.
std::uint8_t ln7Checksum(ByteView bytes);

// Little-endian 16-bit word at byte offset 2 * index; the caller guarantees the size.
constexpr std::uint16_t ln7Word(ByteView bytes, std::size_t index) {
    return static_cast<std::uint16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

} // namespace talisk::io
