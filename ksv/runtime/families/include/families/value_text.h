// Display texts of readings, as the device overlays and the post-poll handler
// read them back: "." is always the decimal point, whatever the locale.
#pragma once

#include <QString>

#include <cstdint>

namespace ksv::families {

// A value that does not fit the four-digit display (eight characters).
inline constexpr char kOverflowText[] = " . . . .";
// A channel or value that could not be read.
inline constexpr char kUnreadText[] = "----";
// A pulse-counter value that could not be read.
inline constexpr char kUnreadCounterText[] = "--------";
// LastValues of a device whose port cannot be opened / that does not answer.
inline constexpr char kPortBusyMarker[] = "X";
inline constexpr char kSilentDeviceMarker[] = " ";

// Whether a device's value text is one of those two markers: the device gave no answer.
inline bool IsNoAnswerMarker(const QString& valueText) {
    return valueText == QLatin1String(kPortBusyMarker) ||
           valueText == QLatin1String(kSilentDeviceMarker);
}

// The leading number of a text (blanks skipped, sign, digits, "." and an
// exponent); 0 when the text does not start with a number. Used for Corrector.
double LeadingNumber(const QString& text);

// Address type of a device: 1 for 11-bit addresses (AddrLen 11), else 0.
std::int32_t AddrType(std::int32_t addrLen);

// Four-digit display text of a reading multiplied by the correction factor:
// |value| < 0.1 shows 0, one decimal rounded half to even, at most four digits
// before the point (the decimal is dropped then), " . . . ." when it does not fit;
// padded right to 5 characters with a point, else to 4 (0.05 -> "0.0  ",
// 12 -> "12.0 ", 1234.56 -> "1234", 123 -> "123 ").
QString BytToString(float value, double corrector);

// Shortest decimal form with at most 7 significant digits, "." as point, no
// leading blank (the counters' and valve monitors' form).
QString GeneralNumberText(double value);

// A stored-dot counter integer: below 10,000,000 in magnitude it is the number
// itself; otherwise the ten-millions give the number of decimals and the rest the
// digits (20012300 -> 123 shown "123.00"; 10000005 -> 0.5 shown "0.5").
struct StoredDotReading {
    float Value = 0.0F;
    QString Text;
};
StoredDotReading StoredDotToText(std::int32_t n);

// Operating time "h.mm.ss.hh" of a counter, right-aligned to eight digits while
// short, cut after more than six digits; plus the time in whole seconds.
struct OperatingTime {
    QString Text;
    std::int64_t Seconds = 0;
};
OperatingTime MakeTimeTo10(std::int32_t hours, std::int32_t minutes, std::int32_t seconds,
                           std::int32_t hundredths);

} // namespace ksv::families
