// Known-answer tests of the value encodings, both directions.

#include "byte_list.h"
#include "value_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace talisk::io {
namespace {

// ---- index and integers --------------------------------------------------------------

TEST(ValueCodecIndex, IndexGoesHighByteFirstAndIsStrippedFromAnswers) {
    // kNoIndex yields an empty list, so joining the result to a request adds nothing to it.
    EXPECT_EQ(indexBytes(kNoIndex), Bytes{});
    EXPECT_EQ(indexBytes(3), B({0x00, 0x03}));
    EXPECT_EQ(indexBytes(0x1234), B({0x12, 0x34}));

    // The last two bytes hold index 3, so with the flag set only 01 2C is left as the value; with
    // it clear, all four bytes count as value.
    const Bytes answer = B({0x01, 0x2C, 0x00, 0x03});
    const auto value = valueBytesOfAnswer(answer, true);
    ASSERT_TRUE(value);
    EXPECT_EQ(Bytes(value->begin(), value->end()), B({0x01, 0x2C}));
    EXPECT_EQ(valueBytesOfAnswer(answer, false)->size(), 4u);
    // One byte cannot hold a two-byte index, so the result is no value rather than an empty one.
    EXPECT_FALSE(valueBytesOfAnswer(B({0x01}), true));
}

// Bytes shift in from the right of a 32-bit result, so 01 2C gives 1 * 256 + 44 = 300. There is no
// sign extension: FF FF is 65535, not -1.
TEST(ValueCodecInteger, DecodesBigEndianAndKeepsTheLastFourBytes) {
    EXPECT_EQ(decodeInteger(B({0x01, 0x2C})), 300u);
    EXPECT_EQ(decodeInteger(B({0xFF})), 255u);
    EXPECT_EQ(decodeInteger(B({0xFF, 0xFF})), 65535u);
    // The leading 01 falls out of the 32 bits and 02 03 04 05 remains, which is 33752069.
    EXPECT_EQ(decodeInteger(B({0x01, 0x02, 0x03, 0x04, 0x05})), 33752069u);
    // An empty answer reads as zero, so a caller that must tell "nothing" from 0 has to check the
    // size itself.
    EXPECT_EQ(decodeInteger(Bytes{}), 0u);
}

TEST(ValueCodecInteger, EncodesTheLowBytesOfTheGivenWidth) {
    EXPECT_EQ(encodeInteger(300, 2), B({0x01, 0x2C}));
    EXPECT_EQ(encodeInteger(0x12345678, 4), B({0x12, 0x34, 0x56, 0x78}));
    // Bits above the width are dropped silently: 0x1FF in one byte becomes 0xFF. Only a width
    // outside 1 to 4 is refused.
    EXPECT_EQ(encodeInteger(0x1FF, 1), B({0xFF}));
    EXPECT_FALSE(encodeInteger(1, 0));
    EXPECT_FALSE(encodeInteger(1, 5));
}

// ---- Float24 and IEEE32 --------------------------------------------------------------

TEST(ValueCodecFloat, Float24TakesTheTopThreeBytesWithoutRounding) {
    // The three bytes become the top of a 32-bit float pattern whose low byte is zero. No
    // arithmetic takes place, so the result can be compared exactly by its bits.
    const auto decoded = decodeFloat24(B({0x42, 0xF6, 0xE9}));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, std::bit_cast<float>(0x42F6E900u));
    EXPECT_NEAR(*decoded, 123.455078f, 1e-6f);

    // 123.456 is 42 F6 E9 79: the low byte is dropped, not rounded.
    const auto encoded = encodeFloat24(123.456f);
    EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), B({0x42, 0xF6, 0xE9}));
    EXPECT_FALSE(decodeFloat24(B({0x42, 0xF6})));
}

TEST(ValueCodecFloat, Ieee32RoundTrips) {
    const auto encoded = encodeIeee32(123.456f);
    EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), B({0x42, 0xF6, 0xE9, 0x79}));
    EXPECT_EQ(decodeIeee32(B({0x42, 0xF6, 0xE9, 0x79})), 123.456f);
    // C1 20 00 00 has the sign bit set, exponent 130 - 127 = 3 and mantissa 1.25, hence -(1.25 *
    // 8) = -10.
    EXPECT_EQ(decodeIeee32(B({0xC1, 0x20, 0x00, 0x00})), -10.0f);
    EXPECT_FALSE(decodeIeee32(B({0x42, 0xF6, 0xE9})));
}

// One answer and its expected reading. A timeMark of -1 means the answer carried no mark; value
// and timeMark are not looked at when decodes is false.
struct Ieee32AnswerCase {
    Bytes bytes;
    bool withTimeMark;
    bool decodes;
    float value;
    std::int32_t timeMark;
};

TEST(ValueCodecFloat, Ieee32AnswerFormsWithAndWithoutTimeMark) {
    const float f24 = std::bit_cast<float>(0x42F6E900u);
    // The length selects the form. With the flag set, 3 or 4 bytes are a bare Float24 or IEEE32
    // and 5 or 6 bytes are the same with a two-byte mark; without the flag only 3 and 4 decode.
    // The FF FF row shows that a mark of 65535 stays distinct from the -1 for "no mark".
    const std::vector<Ieee32AnswerCase> cases{
        {B({0x42, 0xF6, 0xE9, 0x79, 0x01, 0x2C}), true, true, 123.456f, 300},
        {B({0x42, 0xF6, 0xE9, 0x79}), true, true, 123.456f, -1},
        {B({0x42, 0xF6, 0xE9, 0x01, 0x2C}), true, true, f24, 300},
        {B({0x42, 0xF6, 0xE9, 0x79, 0xFF, 0xFF}), true, true, 123.456f, 65535},
        {B({0x42, 0xF6, 0xE9}), true, true, f24, -1},
        {B({0x42, 0xF6, 0xE9, 0x79}), false, true, 123.456f, -1},
        {B({0x42, 0xF6, 0xE9}), false, true, f24, -1},
        {B({0x42, 0xF6, 0xE9, 0x79, 0x01, 0x2C}), false, false, 0, 0},
        {B({0x42, 0xF6, 0xE9, 0x79, 0x01}), false, false, 0, 0},
        {B({0x42, 0xF6, 0xE9, 0x79, 0x01, 0x2C, 0x00}), true, false, 0, 0},
        {B({0x42, 0xF6}), true, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes) + (c.withTimeMark ? " tm" : ""));
        const auto reading = decodeIeee32Answer(c.bytes, c.withTimeMark);
        // This has to be an ASSERT, because the checks below dereference reading. It leaves the
        // whole test on a mismatch, so later rows are not tried.
        ASSERT_EQ(reading.has_value(), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(reading->value, c.value);
            EXPECT_EQ(reading->timeMark, c.timeMark);
        }
    }
    EXPECT_EQ(encodeIeee32WithTimeMark(123.456f, 300), B({0x42, 0xF6, 0xE9, 0x79, 0x01, 0x2C}));
    EXPECT_EQ(encodeFloat24WithTimeMark(123.456f, 300), B({0x42, 0xF6, 0xE9, 0x01, 0x2C}));
}

// Byte zero marks an exception when its high nibble is F. The key has 12 bits: FD 07 gives 0xD *
// 256 + 7 = 0x0D07. EF fails because its high nibble is E.
TEST(ValueCodecException, KeyIsTheLowNibbleOfByteZeroAndByteOne) {
    const Bytes answer = B({0xFD, 0x07, 0x00});
    EXPECT_TRUE(isExceptionAnswer(answer));
    EXPECT_EQ(exceptionKey(answer), 0x0D07);
    EXPECT_FALSE(isExceptionAnswer(B({0xEF, 0x07, 0x00})));
    EXPECT_FALSE(isExceptionAnswer(Bytes{}));

    EXPECT_EQ(encodeExceptionAnswer(0x0D07, 3), B({0xFD, 0x07, 0x00}));
    // The second argument is the total answer size. Key 13 leaves the low nibble of byte zero
    // empty, and the bytes after the key are filled with zeros.
    EXPECT_EQ(encodeExceptionAnswer(13, 4), B({0xF0, 0x0D, 0x00, 0x00}));
    // 0x1000 needs a thirteenth bit, and a size of 1 has no room for the key's second byte.
    EXPECT_FALSE(encodeExceptionAnswer(0x1000, 3));
    EXPECT_FALSE(encodeExceptionAnswer(1, 1));
}

// ---- stored dot ----------------------------------------------------------------------

TEST(ValueCodecStoredDot, DecodesSignPlacesAndMantissa) {
    struct Case {
        Bytes bytes;
        float value;
        std::int32_t places;
    };
    // The first byte holds the sign in bit 7, the decimal places in the next three bits and the
    // top four mantissa bits below them. For 90 7B that is negative, 1 place and mantissa 0x07B =
    // 123, so -12.3. For 3C 45 it is 3 places and 0xC45 = 3141, so 3.141.
    const std::vector<Case> cases{
        {B({0x90, 0x7B}), -12.3f, 1},
        {B({0x3C, 0x45}), 3.141f, 3},
        {B({0x05}), 5.0f, 0},
        {B({0x00, 0x10, 0x00}), 4096.0f, 0},
        {B({0x0F, 0xFF, 0xFF, 0xFF}), 268435455.0f, 0},
        {B({0xF1}), -0.0000001f, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const auto decoded = decodeStoredDot(c.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_FLOAT_EQ(decoded->value, c.value);
        EXPECT_EQ(decoded->places, c.places);
    }
    EXPECT_FALSE(decodeStoredDot(Bytes{}));
    // Four bytes carry at most a 28-bit mantissa, and a fifth byte is refused rather than cut off.
    EXPECT_FALSE(decodeStoredDot(B({1, 2, 3, 4, 5})));
}

TEST(ValueCodecStoredDot, AutomaticPlacesKnownAnswers) {
    struct Case {
        float value;
        std::optional<Bytes> bytes;
    };
    // The encoder keeps as many decimal places as the value needs while the mantissa stays within
    // 9999, and cuts the rest. 3.14159 becomes 3141 with 3 places, since a fourth would give
    // 31415; 1234.5 becomes 1234 with none, since one place would give 12345. Values too small for
    // seven places become zero, while 9999.5 is refused although cutting it would give 9999.
    const std::vector<Case> cases{
        {12.3f, B({0x10, 0x7B})},
        {-12.3f, B({0x90, 0x7B})},
        {25.0f, B({0x00, 0x19})},
        {5.0f, B({0x05})},
        {0.1f, B({0x11})},
        {4096.0f, B({0x00, 0x10, 0x00})},
        {3.14159f, B({0x3C, 0x45})},
        {1234.5f, B({0x04, 0xD2})},
        {100.25f, B({0x13, 0xEA})},
        {9999.0f, B({0x00, 0x27, 0x0F})},
        {0.00000005f, B({0x00})},
        {0.0f, B({0x00})},
        {9999.5f, std::nullopt},
        {10000.0f, std::nullopt},
        {-10000.0f, std::nullopt},
        {std::numeric_limits<float>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<float>::infinity(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Comparing whole optionals checks the bytes and the refusals with one line.
        EXPECT_EQ(encodeStoredDotAuto(c.value), c.bytes);
    }
}

TEST(ValueCodecStoredDot, GivenPlacesKnownAnswers) {
    struct Case {
        float value;
        std::int32_t places;
        std::optional<Bytes> bytes;
    };
    // The given places are kept even where fewer would do: 12.3 with 2 places is stored as 1230,
    // which is 0x4CE. The same value can therefore fit or not depending on the places: 9.999 with
    // 3 gives 9999, but 10.0 with 3 gives 10000 and is refused.
    const std::vector<Case> cases{
        {12.3f, 1, B({0x10, 0x7B})},
        {12.3f, 2, B({0x24, 0xCE})},
        {-0.5f, 3, B({0xB1, 0xF4})},
        {123.4f, 0, B({0x00, 0x7B})},
        {9.999f, 3, B({0x30, 0x27, 0x0F})},
        {10.0f, 3, std::nullopt},
        {1.0f, 8, std::nullopt},
        {1.0f, -1, std::nullopt},
        {std::numeric_limits<float>::quiet_NaN(), 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " places " << c.places);
        EXPECT_EQ(encodeStoredDotWithPlaces(c.value, c.places), c.bytes);
    }
}

// The mantissa sets the length: up to 15 fits the first byte's low nibble, up to 4095 takes two
// bytes, and larger ones take three. In A0 10 the first byte is the sign 0x80 plus 2 places as
// 0x20, and the mantissa 16 follows.
TEST(ValueCodecStoredDot, PackingChoosesTheShortestForm) {
    EXPECT_EQ(packStoredDot(15, 2, false), B({0x2F}));
    EXPECT_EQ(packStoredDot(16, 2, true), B({0xA0, 0x10}));
    EXPECT_EQ(packStoredDot(4095, 0, false), B({0x0F, 0xFF}));
    EXPECT_EQ(packStoredDot(4096, 7, false), B({0x70, 0x10, 0x00}));
    // Encoding stops at 9999 although three bytes could hold more; decoding has no such limit.
    EXPECT_FALSE(packStoredDot(10000, 0, false));
    EXPECT_FALSE(packStoredDot(1, 8, false));
}

TEST(ValueCodecStoredDot, EncodedValuesDecodeBack) {
    for (float value : {0.0f, 1.5f, -7.25f, 42.0f, 999.9f, -0.001f, 9999.0f, 0.0001234f}) {
        SCOPED_TRACE(value);
        const auto bytes = encodeStoredDotAuto(value);
        ASSERT_TRUE(bytes);
        const auto decoded = decodeStoredDot(*bytes);
        ASSERT_TRUE(decoded);
        // Cutting to four digits loses less than one part in a thousand, which the relative term
        // allows. The 1e-7 term covers values near zero, where the seventh decimal place is the
        // finest step.
        EXPECT_NEAR(decoded->value, value, std::fabs(value) * 1e-3f + 1e-7f);
    }
}

// ---- BCD forms, time counter, setting ------------------------------------------------

TEST(ValueCodecBcd, JeBcdAndWf3BcdBothWays) {
    EXPECT_EQ(bcd(0x45), 45);
    EXPECT_EQ(bcd(0xFF), 165); // nibbles are not checked
    EXPECT_EQ(toBcd(99), 0x99);
    // One byte holds two decimal digits, so 99 is the largest value that fits.
    EXPECT_FALSE(toBcd(100));

    // The first byte is ignored on decoding, here 0x77, and written as zero on encoding. The other
    // two hold four digits in tenths: 12 34 is 1234 / 10 = 123.4. There is no sign, so the range
    // is 0 to 999.9.
    EXPECT_FLOAT_EQ(*decodeJeBcd(B({0x77, 0x12, 0x34})), 123.4f);
    EXPECT_EQ(encodeJeBcd(123.4f), B({0x00, 0x12, 0x34}));
    EXPECT_EQ(encodeJeBcd(999.9f), B({0x00, 0x99, 0x99}));
    EXPECT_FALSE(encodeJeBcd(-0.1f));
    EXPECT_FALSE(encodeJeBcd(1000.0f));
    EXPECT_FALSE(decodeJeBcd(B({0x00, 0x12})));

    EXPECT_EQ(decodeWf3Bcd(B({0x12, 0x34, 0x56, 0x78})), 12345678);
    EXPECT_EQ(decodeWf3Bcd(B({0x80, 0x12, 0x34, 0x56})), -123456);
    EXPECT_EQ(encodeWf3Bcd(-123456), B({0x80, 0x12, 0x34, 0x56}));
    // The top bit of the first byte marks a negative number, so a positive value may not start
    // with the digit 8 or 9. That makes 79999999 the largest one.
    EXPECT_EQ(encodeWf3Bcd(79999999), B({0x79, 0x99, 0x99, 0x99}));
    EXPECT_FALSE(encodeWf3Bcd(80000000));
    EXPECT_FALSE(decodeWf3Bcd(B({0x12, 0x34, 0x56})));
}

TEST(ValueCodecTimeCounter, SevenBytesBothWays) {
    // Three BCD bytes give the hours, then come minutes, seconds and hundredths: 99 hundredths are
    // 990 milliseconds. The seventh byte is a zero filler.
    const Bytes bytes = B({0x01, 0x23, 0x45, 0x59, 0x58, 0x99, 0x00});
    const auto counter = decodeTimeCounter(bytes);
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->hours, 12345);
    EXPECT_EQ(counter->minutes, 59);
    EXPECT_EQ(counter->seconds, 58);
    EXPECT_EQ(counter->milliseconds, 990);
    EXPECT_EQ(encodeTimeCounter(*counter), bytes);
    EXPECT_FALSE(decodeTimeCounter(B({1, 2, 3, 4, 5})));
    // Hours have six digits and minutes two, so one more digit in either is refused.
    EXPECT_FALSE(encodeTimeCounter({1000000, 0, 0, 0}));
    EXPECT_FALSE(encodeTimeCounter({0, 100, 0, 0}));
}

// Two bytes always hold four digits, with zeros in front: 25 becomes 00 25. Negative numbers and a
// fifth digit are refused.
TEST(ValueCodecCset, FourBcdDigits) {
    EXPECT_EQ(encodeCset(1000), B({0x10, 0x00}));
    EXPECT_EQ(encodeCset(25), B({0x00, 0x25}));
    EXPECT_EQ(encodeCset(999), B({0x09, 0x99}));
    EXPECT_EQ(decodeCset(B({0x09, 0x99})), 999);
    EXPECT_FALSE(encodeCset(-1));
    EXPECT_FALSE(encodeCset(10000));
}

// ---- clock ---------------------------------------------------------------------------

TEST(ValueCodecClock, TextsOfKnownAnswers) {
    struct Case {
        Bytes bytes;
        std::optional<std::string> text;
    };
    // The last byte describes the others: its high nibble counts the fields and its low nibble is
    // the index of the lowest one, from 0 for hundredths up to 6 for the year. So 31 means three
    // fields ending at seconds. Months and days are stored from zero and years from 2000: 63 0B 1E
    // is 99, 11, 30, read as 2099/12/31.
    const std::vector<Case> cases{
        {B({0x17, 0x04, 0x10, 0x0D, 0x1E, 0x2D, 0x07, 0x70}), "2023/05/17/13:30:45.07"},
        {B({0x0D, 0x1E, 0x2D, 0x31}), "13:30:45"},
        {B({0x2D, 0x07, 0x20}), "45.07"},
        {B({0x07, 0x10}), "0.07"},
        {B({0x63, 0x0B, 0x1E, 0x34}), "2099/12/31"},
        {B({0xAA, 0x0D, 0x1E, 0x22}), "13:30"},            // earlier bytes ignored
        {B({0x01, 0x02, 0x26}), ""},                       // fields above the year
        {B({0x05, 0x00}), std::nullopt},                   // no fields
        {B({0x05, 0x20}), std::nullopt},                   // more fields than bytes
        {B({0x05, 0x17}), std::nullopt},                   // lowest index above 6
        {B({0x0C, 0x15}), std::nullopt},                   // month 12
        {B({0x3C, 0x12}), std::nullopt},                   // minute 60
        {B({0x70}), std::nullopt},                         // too short
        {B({0, 0, 0, 0, 0, 0, 0, 0, 0x10}), std::nullopt}, // too long
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        // An empty text and no text are different results: the first means the bytes decoded but
        // held nothing to show, the second that they were refused.
        EXPECT_EQ(decodeClockText(c.bytes), c.text);
    }
}

TEST(ValueCodecClock, EncodedClocksDecodeBack) {
    // The caller passes an ordinary calendar date; the encoder takes one off month and day and
    // 2000 off the year, so 2023, 5, 17 become 17 04 10.
    const auto full = encodeClockTime({2023, 5, 17, 13, 30, 45, 7});
    EXPECT_EQ(full, B({0x17, 0x04, 0x10, 0x0D, 0x1E, 0x2D, 0x07, 0x70}));
    EXPECT_FALSE(encodeClockTime({2023, 13, 1, 0, 0, 0, 0}));
    // The year byte counts from 2000, so 1999 cannot be expressed.
    EXPECT_FALSE(encodeClockTime({1999, 1, 1, 0, 0, 0, 0}));

    // encodeClock takes raw field bytes, highest field first, and the name of the lowest. The
    // field count comes from the list size, which must be 1 to 7.
    const auto timeOnly = encodeClock(B({13, 30, 45}), ClockField::Second);
    ASSERT_TRUE(timeOnly);
    EXPECT_EQ(decodeClockText(*timeOnly), "13:30:45");
    EXPECT_FALSE(encodeClock(Bytes{}, ClockField::Second));
    EXPECT_FALSE(encodeClock(B({1, 2, 3, 4, 5, 6, 7, 8}), ClockField::Hundredths));
}

// ---- buffer decoders -----------------------------------------------------------------

TEST(ValueCodecBuffers, ByteAndWord) {
    const Bytes data = B({0xAB, 0xCD});
    char c = 'x';
    // A size of zero is no error here: the output is set to 0 and 0 bytes are reported as used. On
    // success the return value is the number of bytes used.
    EXPECT_EQ(getBufferByte(data.data(), 0, &c), 0);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(getBufferByte(nullptr, 1, &c), kBadPointer);
    EXPECT_EQ(getBufferByte(data.data(), 2, &c), 1);
    // char may be signed, in which case 0xAB would compare as a negative number without the cast.
    EXPECT_EQ(static_cast<std::uint8_t>(c), 0xAB);

    std::uint16_t w = 7;
    EXPECT_EQ(getBufferWord(data.data(), 0, &w), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(getBufferWord(nullptr, 2, &w), kBadPointer);
    w = 7;
    // A failed call leaves the output alone, which is why w is set to 7 just before and checked
    // after.
    EXPECT_EQ(getBufferWord(data.data(), 1, &w), kBufferTooSmall);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(getBufferWord(data.data(), 2, &w), 2);
    EXPECT_EQ(w, 0xABCD);
    EXPECT_EQ(getBufferWord(data.data(), 2, nullptr), kBadPointer);
}

TEST(ValueCodecBuffers, IntegersUseEveryByte) {
    const Bytes five = B({0x01, 0x02, 0x03, 0x04, 0x05});
    std::int32_t v = 1;
    EXPECT_EQ(getBufferInteger(five.data(), 0, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(getBufferInteger(nullptr, 2, &v), kBadPointer);
    // All five bytes are reported as used although only the last four shape the value.
    EXPECT_EQ(getBufferInteger(five.data(), 5, &v), 5);
    EXPECT_EQ(v, 33752069);
    const Bytes ffff = B({0xFF, 0xFF});
    EXPECT_EQ(getBufferInteger(ffff.data(), 2, &v), 2);
    EXPECT_EQ(v, 65535);
    EXPECT_EQ(getBufferInteger(ffff.data(), -1, &v), kBufferTooSmall);
}

TEST(ValueCodecBuffers, FloatForms) {
    // The trailing 55 shows that each decoder uses only its own width: Float24 reports 3 and
    // IEEE32 reports 4, even when five bytes are offered.
    const Bytes data = B({0x42, 0xF6, 0xE9, 0x79, 0x55});
    float f = 1.0f;
    EXPECT_EQ(getBufferFloat24(data.data(), 0, &f), 0);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(getBufferFloat24(nullptr, 3, &f), kBadPointer);
    EXPECT_EQ(getBufferFloat24(data.data(), 2, &f), kBufferTooSmall);
    EXPECT_EQ(getBufferFloat24(data.data(), 5, &f), 3);
    EXPECT_EQ(f, std::bit_cast<float>(0x42F6E900u));

    f = 1.0f;
    EXPECT_EQ(getBufferIEEE32(data.data(), 0, &f), 0);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(getBufferIEEE32(nullptr, 4, &f), kBadPointer);
    EXPECT_EQ(getBufferIEEE32(data.data(), 3, &f), kBufferTooSmall);
    EXPECT_EQ(getBufferIEEE32(data.data(), 5, &f), 4);
    EXPECT_EQ(f, 123.456f);
}

TEST(ValueCodecBuffers, StoredDotRefusesMoreThanFourBytes) {
    const Bytes data = B({0x90, 0x7B, 0x00, 0x00, 0x00});
    float f = 1.0f;
    EXPECT_EQ(getBufferStoredDot(data.data(), 0, &f), 0);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(getBufferStoredDot(nullptr, 2, &f), kBadPointer);
    EXPECT_EQ(getBufferStoredDot(data.data(), 2, &f), 2);
    EXPECT_FLOAT_EQ(f, -12.3f);
    f = 1.0f;
    // The stored dot form has no fixed width, so the whole size is taken as one value. A fifth
    // byte is therefore a bad form, not an unused rest, and f keeps its old value.
    EXPECT_EQ(getBufferStoredDot(data.data(), 5, &f), kBadDataForm);
    EXPECT_EQ(f, 1.0f);
}

TEST(ValueCodecBuffers, BcdAndTimeCounterHaveNoEmptyCase) {
    // One buffer serves three decoders that read the leading 80 differently: JeBCD ignores it,
    // Wf3BCD takes it as the minus sign, and DTMR reads it as the two highest digits of the hours.
    const Bytes data = B({0x80, 0x12, 0x34, 0x56, 0x59, 0x99, 0x00});
    float f = 1.0f;
    std::int32_t i = 1;
    EXPECT_EQ(getBufferJeBCD(data.data(), 0, &f), kBufferTooSmall);
    EXPECT_EQ(getBufferJeBCD(nullptr, 3, &f), kBadPointer);
    EXPECT_EQ(getBufferJeBCD(data.data(), 2, &f), kBufferTooSmall);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(getBufferJeBCD(data.data(), 7, &f), 3);
    EXPECT_FLOAT_EQ(f, 123.4f);

    EXPECT_EQ(getBufferWf3BCD(data.data(), 0, &i), kBufferTooSmall);
    EXPECT_EQ(getBufferWf3BCD(nullptr, 4, &i), kBadPointer);
    EXPECT_EQ(getBufferWf3BCD(data.data(), 3, &i), kBufferTooSmall);
    EXPECT_EQ(getBufferWf3BCD(data.data(), 7, &i), 4);
    EXPECT_EQ(i, -123456);

    // No BCD digits decode to -5, so finding it after the failed calls shows that the output was
    // not written.
    std::int32_t h = -5, m = -5, s = -5, ms = -5;
    EXPECT_EQ(getBufferDTMR(data.data(), 0, &h, &m, &s, &ms), kBufferTooSmall);
    EXPECT_EQ(getBufferDTMR(nullptr, 6, &h, &m, &s, &ms), kBadPointer);
    EXPECT_EQ(getBufferDTMR(data.data(), 5, &h, &m, &s, &ms), kBufferTooSmall);
    EXPECT_EQ(h, -5);
    // Six of the seven bytes are used: 80 12 34 are 801234 hours, then 56 minutes, 59 seconds and
    // 99 hundredths, which are 990 milliseconds.
    EXPECT_EQ(getBufferDTMR(data.data(), 7, &h, &m, &s, &ms), 6);
    EXPECT_EQ(h, 801234);
    EXPECT_EQ(m, 56);
    EXPECT_EQ(s, 59);
    EXPECT_EQ(ms, 990);
}

TEST(ValueCodecBuffers, ClockTextIsEmptyWhenBytesDoNotDecode) {
    const Bytes good = B({0x0D, 0x1E, 0x2D, 0x31});
    const Bytes bad = B({0x0D, 0x00});
    char text[kClockTextCapacity];
    // Filling the text with 'x' leaves no terminator behind, so the comparison below holds only if
    // the call writes its own.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(getBufferRTC(good.data(), 4, text), 4);
    EXPECT_STREQ(text, "13:30:45");
    // Undecodable bytes still return their size and leave an empty text, so a caller has to look
    // at the text, not at the return value, to notice them.
    EXPECT_EQ(getBufferRTC(bad.data(), 2, text), 2);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(getBufferRTC(nullptr, 2, text), kBadPointer);
    EXPECT_EQ(getBufferRTC(good.data(), 4, nullptr), kBadPointer);

    // The longest text has 22 characters, so kClockTextCapacity must be at least 23 to hold the
    // terminator.
    const auto longest = encodeClockTime({2099, 12, 31, 23, 59, 59, 99});
    ASSERT_TRUE(longest);
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(getBufferRTC(longest->data(), 8, text), 8);
    EXPECT_STREQ(text, "2099/12/31/23:59:59.99");
}

// ---- LN7 readings --------------------------------------------------------------------

TEST(ValueCodecLn7, Tenths13KnownAnswers) {
    EXPECT_EQ(Tenths13(0x00FA), 25.0f);
    EXPECT_FLOAT_EQ(Tenths13(0x1FFF), -0.1f);
    // The low 13 bits are a signed number of tenths: 0x1830 is 6192 - 8192 = -2000, so -200.0, the
    // lowest accepted reading. 0x1800 gives -204.8 and is invalid.
    EXPECT_EQ(Tenths13(0x1830), -200.0f);
    EXPECT_EQ(Tenths13(0x1800), kLn7Invalid);
    // Cut to 13 bits, AAAA would read as 273.0 and BBBB as -109.3, both within range, so these
    // words have to be recognised whole.
    EXPECT_EQ(Tenths13(0xAAAA), kLn7Invalid);
    EXPECT_EQ(Tenths13(0xBBBB), kLn7Invalid);

    for (float value : {0.0f, 25.0f, -0.1f, -200.0f, 409.5f, 123.4f}) {
        SCOPED_TRACE(value);
        EXPECT_FLOAT_EQ(Tenths13(encodeTenths13(value)), value);
    }
    EXPECT_EQ(encodeTenths13(-200.1f), kLn7InvalidWord);
    // 409.5 is 4095 tenths, the largest positive 13-bit value; 409.6 would run into the sign bit.
    EXPECT_EQ(encodeTenths13(409.6f), kLn7InvalidWord);
}

TEST(ValueCodecLn7, Scaled16KnownAnswers) {
    // The word is a signed 16-bit number divided by the second argument: 0xFFF6 is -10, so -1.0.
    // The lower limit of -200 applies after the division, so 0xF800 with 10 gives -204.8 and is
    // invalid.
    EXPECT_EQ(Scaled16(0xFFF6, 10.0f), -1.0f);
    EXPECT_EQ(Scaled16(0xF800, 10.0f), kLn7Invalid);
    EXPECT_EQ(Scaled16(0xF830, 10.0f), -200.0f);
    EXPECT_EQ(Scaled16(0x7FFF, 1.0f), 32767.0f);
    EXPECT_EQ(Scaled16(0xAAAA, 1.0f), kLn7Invalid);
    EXPECT_FLOAT_EQ(Scaled16(12345, 1000.0f), 12.345f);

    EXPECT_EQ(encodeScaled16(-1.0f, 10.0f), 0xFFF6);
    EXPECT_EQ(encodeScaled16(12.345f, 1000.0f), 12345);
    EXPECT_EQ(encodeScaled16(-200.1f, 10.0f), kLn7InvalidWord);
    // 3276.8 * 10 is 32768, one more than a signed 16-bit word can hold.
    EXPECT_EQ(encodeScaled16(3276.8f, 10.0f), kLn7InvalidWord);
}

TEST(ValueCodecLn7, Hd70FloatKnownAnswers) {
    EXPECT_EQ(Hd70Float(0x00, 0x19, 0x10), kLn7Invalid); // 6400 is above 5000
    // The first two bytes are the mantissa, low byte first. The third holds the sign in bit 7 and
    // an exponent biased by 16: 0x10 scales by 1 and 0x0F by one half, so 100 becomes 50.
    EXPECT_EQ(Hd70Float(0x64, 0x00, 0x10), 100.0f);
    EXPECT_EQ(Hd70Float(0x64, 0x00, 0x90), -100.0f);
    EXPECT_EQ(Hd70Float(0x64, 0x00, 0x0F), 50.0f);
    EXPECT_EQ(Hd70Float(0x12, 0x34, 0x3F), kLn7Invalid);
    EXPECT_EQ(Hd70Float(0x12, 0x01, 0x90), kLn7Invalid); // -274 is below -273
    EXPECT_EQ(Hd70Float(0x11, 0x01, 0x90), -273.0f);

    for (float value : {0.0f, 100.0f, -100.0f, 4999.5f, -273.0f, 0.001f, 36.6f}) {
        SCOPED_TRACE(value);
        const auto bytes = encodeHd70Float(value);
        // 16 mantissa bits; the finest step is 2^-16.
        EXPECT_NEAR(Hd70Float(bytes[0], bytes[1], bytes[2]), value,
                    std::max(std::fabs(value) / 65536.0f, 1.0f / 131072.0f));
    }
    // The encoder has no separate failure result; out of range it returns bytes that decode as
    // invalid. Checking through the decoder leaves the exact bytes open.
    const auto invalid = encodeHd70Float(5001.0f);
    EXPECT_EQ(Hd70Float(invalid[0], invalid[1], invalid[2]), kLn7Invalid);
}

TEST(ValueCodecLn7, ChecksumRotatesBeforeAdding) {
    EXPECT_EQ(ln7Checksum(Bytes{}), 0);
    // The sum is rotated left by one bit before each byte is added: 1, then 2 + 2 = 4, then 8 + 3
    // = 11. The order of the bytes therefore matters.
    EXPECT_EQ(ln7Checksum(B({1, 2, 3})), 11);
    // The top bit of 0x80 comes round to bit 0, giving 1 + 1 = 2; a plain shift would lose it.
    EXPECT_EQ(ln7Checksum(B({0x80, 0x01})), 2);
    EXPECT_EQ(ln7Checksum(B({0xFF, 0xFF})), 0xFE);
    // The second argument counts words, not bytes, and the low byte comes first: word 1 is 78 56,
    // read as 0x5678.
    EXPECT_EQ(ln7Word(B({0x34, 0x12, 0x78, 0x56}), 1), 0x5678);
}

} // namespace
} // namespace talisk::io
