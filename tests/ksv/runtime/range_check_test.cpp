/*
 * Checks how a device's display text becomes a judged value: SplitValueItems cuts it at CR,
 * ChannelItem picks a channel's part, ReadLeadingNumber turns a text into a number and
 * ClassifyValue places a number in the configured ranges. The functions are called directly with
 * literal input and share no state.
 */
#include "runtime/range_check.h"

#include <gtest/gtest.h>

namespace ksv::runtime {
namespace {

TEST(SplitValueItemsTest, SplitsAtCrAndMarksUnreadableItems) {
    // Four CRs make five items. Dashes of either length and the spaced dots become the same
    // no-value text, while the trailing blank of a readable item is kept.
    const QStringList items = SplitValueItems(QStringLiteral("12.3 \r----\r . . . .\r--------\r"));
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0], QStringLiteral("12.3 "));
    EXPECT_EQ(items[1], kNoValueText);
    EXPECT_EQ(items[2], kNoValueText);
    EXPECT_EQ(items[3], kNoValueText);
    EXPECT_EQ(items[4], QString()); // the text after the last CR is an (empty) item
}

TEST(SplitValueItemsTest, ChannelBeyondTheItemsHasNoValue) {
    const QStringList items = SplitValueItems(QStringLiteral("1.0 \r2.0 "));
    // Channels count from 1, so with two items both 0 and 3 lie outside.
    EXPECT_EQ(ChannelItem(items, 2), QStringLiteral("2.0 "));
    EXPECT_EQ(ChannelItem(items, 3), kNoValueText);
    EXPECT_EQ(ChannelItem(items, 0), kNoValueText);
}

TEST(ReadLeadingNumberTest, ReadsTheLeadingPartOfDisplayTexts) {
    struct Case {
        const char* text;
        double expected;
    };
    // Reading stops where the number ends: "12.07.33" stops at the second dot, and the exponent of
    // "2e" is dropped for want of digits. Text without a number gives 0.0, the same as a real
    // zero.
    const Case cases[] = {
        {"12.3 ", 12.3}, {"0.0  ", 0.0}, {"-5.0 ", -5.0}, {"1234", 1234.0},    {"-999", -999.0},
        {"  7.5", 7.5},  {"25.", 25.0},  {".5", 0.5},     {"1.5e2x", 150.0},   {"2e", 2.0},
        {"abc", 0.0},    {"", 0.0},      {"1", 1.0},      {"12.07.33", 12.07},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ReadLeadingNumber(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

RangeSettings Allowed(double low, double high) {
    RangeSettings r;
    r.checkOn = true;
    r.allowedRangeOn = true;
    r.low = low;
    r.high = high;
    return r;
}

RangeSettings WithWarnings(double low, double high, double warnLow, double warnHigh) {
    RangeSettings r = Allowed(low, high);
    r.warningsOn = true;
    r.warnLow = warnLow;
    r.warnHigh = warnHigh;
    return r;
}

TEST(ClassifyValueTest, AllowedRangeWithoutWarnings) {
    const RangeSettings r = Allowed(10, 20);
    // Both limits belong to the range, so 10 and 20 are inside and 9.9 is not.
    EXPECT_EQ(ClassifyValue(r, 15), kInside);
    EXPECT_EQ(ClassifyValue(r, 10), kInside);
    EXPECT_EQ(ClassifyValue(r, 20), kInside);
    EXPECT_EQ(ClassifyValue(r, 25), kOutside);
    EXPECT_EQ(ClassifyValue(r, 9.9), kOutside);
}

TEST(ClassifyValueTest, WarningBands) {
    // The bands reach from 5 up to 10 and from 20 to 25. Their outer edges count as warnings; the
    // inner ones are inside the range.
    const RangeSettings r = WithWarnings(10, 20, 5, 25);
    EXPECT_EQ(ClassifyValue(r, 7), kLowWarning);
    EXPECT_EQ(ClassifyValue(r, 5), kLowWarning);
    EXPECT_EQ(ClassifyValue(r, 3), kOutside);
    EXPECT_EQ(ClassifyValue(r, 22), kHighWarning);
    EXPECT_EQ(ClassifyValue(r, 25), kHighWarning);
    EXPECT_EQ(ClassifyValue(r, 26), kOutside);
    // A band left unset is no band.
    EXPECT_EQ(ClassifyValue(WithWarnings(10, 20, 9999, 25), 7), kOutside);
    // The same 22 is a high warning when the limit is 25. Each band is switched off by itself.
    EXPECT_EQ(ClassifyValue(WithWarnings(10, 20, 5, -9999), 22), kOutside);
}

TEST(ClassifyValueTest, SettingsThatDisableChecking) {
    RangeSettings r = Allowed(20, 10); // high not above low
    EXPECT_EQ(ClassifyValue(r, 15), kNoClass);
    // Equal limits disable the check too, even for a value that lies exactly on them.
    r = Allowed(10, 10);
    EXPECT_EQ(ClassifyValue(r, 10), kNoClass);
    r = Allowed(9999, 20);
    EXPECT_EQ(ClassifyValue(r, 15), kNoClass);
    r = Allowed(10, -9999);
    EXPECT_EQ(ClassifyValue(r, 15), kNoClass);
    // 25 would be outside this range, so kNoClass shows that either switch alone stops the
    // judging.
    r = Allowed(10, 20);
    r.checkOn = false;
    EXPECT_EQ(ClassifyValue(r, 25), kNoClass);
    r = Allowed(10, 20);
    r.allowedRangeOn = false;
    EXPECT_EQ(ClassifyValue(r, 25), kNoClass);
}

} // namespace
} // namespace ksv::runtime
