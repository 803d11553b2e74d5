// Known answers of the display-text formatters.
#include <families/value_text.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ksv::families {
namespace {

// The value is multiplied by the corrector, rounded to tenths and fitted to the display. A minus
// sign takes up a place, so 1234 fits but -1234 gives the overflow dots, and 123.4 keeps its tenth
// while -123.4 loses it.
TEST(BytToStringTest, FourDigitDisplayTable) {
    struct Case {
        float value;
        double corrector;
        const char* text;
    };
    // Whole numbers keep ".0" only while short: 12 gives "12.0 ", but 123 and -12 drop it. From
    // 1000 up the tenth is cut off, not rounded into the units, so 1234.56 stays 1234. Infinity
    // and NaN show the same dots as overflow.
    const Case cases[] = {
        {0.05F, 1.0, "0.0  "}, // below 0.1 shows zero
        {-0.09F, 1.0, "0.0  "},
        {-0.1F, 1.0, "-0.1 "}, // the bound itself is a value
        {0.5F, 1.0, "0.5  "},
        {-0.5F, 1.0, "-0.5 "},
        {5.0F, 1.0, "5.0  "},
        {-5.0F, 1.0, "-5.0 "},
        {12.0F, 1.0, "12.0 "},
        {12.3F, 1.0, "12.3 "},
        {123.0F, 1.0, "123 "},
        {-12.0F, 1.0, "-12 "},
        {123.4F, 1.0, "123.4"},
        {-12.3F, 1.0, "-12.3"},
        {1234.0F, 1.0, "1234"},
        {1234.5F, 1.0, "1234"},
        {1234.56F, 1.0, "1234"},
        {-123.4F, 1.0, "-123"},
        {-1234.0F, 1.0, " . . . ."},
        {-1234.5F, 1.0, " . . . ."},
        {9999.96F, 1.0, " . . . ."}, // rounds to 10000
        {12345678.0F, 1.0, " . . . ."},
        {3.3F, 2.0, "6.6  "}, // the correction factor applies
        {0.3F, 0.1, "0.0  "}, // 0.03 after correction: no "-0"
        {-0.3F, 0.1, "0.0  "},
        {0.25F, 1.0, "0.2  "}, // halves go to the even tenth
        {0.75F, 1.0, "0.8  "},
        {999.96F, 1.0, "1000"},
        {std::numeric_limits<float>::infinity(), 1.0, " . . . ."},
        {std::numeric_limits<float>::quiet_NaN(), 1.0, " . . . ."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BytToString(c.value, c.corrector), QString::fromLatin1(c.text))
            << c.value << " x " << c.corrector;
    }
}

TEST(GeneralNumberTextTest, ShortestFormUpToSevenDigits) {
    // Negative zero must lose its sign.
    EXPECT_EQ(GeneralNumberText(0.0), QStringLiteral("0"));
    EXPECT_EQ(GeneralNumberText(-0.0), QStringLiteral("0"));
    // Widened to double, 12.3F is about 12.3000002; seven significant digits hide that float
    // error.
    EXPECT_EQ(GeneralNumberText(static_cast<double>(12.3F)), QStringLiteral("12.3"));
    EXPECT_EQ(GeneralNumberText(static_cast<double>(3.3F) * 2.0), QStringLiteral("6.6"));
    EXPECT_EQ(GeneralNumberText(1234567.0), QStringLiteral("1234567"));
    EXPECT_EQ(GeneralNumberText(-0.5), QStringLiteral("-0.5"));
    // Ten digits before the point exceed the seven allowed, so the text turns to exponent form;
    // 1234567 still fits as it is.
    EXPECT_EQ(GeneralNumberText(4294967295.0), QStringLiteral("4.294967E+09"));
}

// The quotient by 10000000 is the number of decimals and the remainder holds the digits: 20012300
// gives 2 and 12300, so 123.00. Trailing zeros stay in the text.
TEST(StoredDotToTextTest, TenMillionsGiveTheDecimals) {
    struct Case {
        std::int32_t n;
        float value;
        const char* text;
    };
    // A negative number carries its sign over both parts: -20012345 gives -123.45. Missing places
    // are filled with zeros, so three decimals with digit 5 give 0.005.
    const Case cases[] = {
        {2 * 10000000 + 12300, 123.0F, "123.00"},
        {10000000 + 5, 0.5F, "0.5"},
        {3 * 10000000 + 5, 0.005F, "0.005"},
        {-(2 * 10000000 + 12345), -123.45F, "-123.45"},
        {9999999, 9999999.0F, "9999999"},
        {-42, -42.0F, "-42"},
        {0, 0.0F, "0"},
        {7 * 10000000 + 9999999, 0.9999999F, "0.9999999"},
    };
    for (const Case& c : cases) {
        const StoredDotReading reading = StoredDotToText(c.n);
        EXPECT_EQ(reading.Text, QString::fromLatin1(c.text)) << c.n;
        // Values such as 123.45 have no exact float form, so the comparison allows a few units in
        // the last place.
        EXPECT_FLOAT_EQ(reading.Value, c.value) << c.n;
    }
}

TEST(MakeTimeTo10Test, OperatingTimeTable) {
    struct Case {
        std::int32_t hours, minutes, seconds, hundredths;
        const char* text;
        std::int64_t totalSeconds;
    };
    // As the hours grow, the smallest fields drop out: hundredths from 100 hours, seconds from
    // 10000. An odd number of hour digits gets a leading space. The total still counts dropped
    // seconds, but not hundredths; 999999 hours exceed 32 bits in seconds, hence the LL factors.
    const Case cases[] = {
        {5, 7, 33, 12, " 5.07.33.12", 5 * 3600 + 7 * 60 + 33},
        {12, 7, 33, 12, "12.07.33.12", 12 * 3600 + 7 * 60 + 33},
        {123, 7, 33, 12, " 123.07.33", 123 * 3600 + 7 * 60 + 33},
        {0, 0, 0, 0, " 0.00.00.00", 0},
        {1234, 5, 6, 7, "1234.05.06", 1234 * 3600 + 5 * 60 + 6},
        {12345, 5, 6, 7, " 12345.05", 12345 * 3600LL + 5 * 60 + 6},
        {999999, 59, 59, 99, "999999.59", 999999 * 3600LL + 59 * 60 + 59},
    };
    for (const Case& c : cases) {
        const OperatingTime time = MakeTimeTo10(c.hours, c.minutes, c.seconds, c.hundredths);
        EXPECT_EQ(time.Text, QString::fromLatin1(c.text)) << c.hours;
        EXPECT_EQ(time.Seconds, c.totalSeconds) << c.hours;
    }
}

// Reading stops at the first character that can't continue the number: "1,5" gives 1 because a
// comma is no decimal point, and "3e" gives 3 because no exponent digits follow. Text without a
// number gives 0.
TEST(LeadingNumberTest, ReadsTheNumberAtTheStart) {
    EXPECT_DOUBLE_EQ(LeadingNumber(QStringLiteral("1.0")), 1.0);
    EXPECT_DOUBLE_EQ(LeadingNumber(QStringLiteral(" 2.5x")), 2.5);
    EXPECT_DOUBLE_EQ(LeadingNumber(QStringLiteral("-0.5")), -0.5);
    EXPECT_DOUBLE_EQ(LeadingNumber(QStringLiteral("1e1")), 10.0);
    EXPECT_DOUBLE_EQ(LeadingNumber(QStringLiteral("3e")), 3.0);
    EXPECT_DOUBLE_EQ(LeadingNumber(QStringLiteral(".5")), 0.5);
    EXPECT_DOUBLE_EQ(LeadingNumber(QStringLiteral("1,5")), 1.0);
    EXPECT_DOUBLE_EQ(LeadingNumber(QStringLiteral("abc")), 0.0);
    EXPECT_DOUBLE_EQ(LeadingNumber(QString()), 0.0);
}

TEST(AddrTypeTest, ElevenBitAddressesOnly) {
    EXPECT_EQ(AddrType(11), 1);
    EXPECT_EQ(AddrType(8), 0);
    EXPECT_EQ(AddrType(0), 0);
}

} // namespace
} // namespace ksv::families
