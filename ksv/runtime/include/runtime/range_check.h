#pragma once

#include <QString>
#include <QStringList>

namespace ksv::runtime {

// The text that stands for "no value" in the post-poll handling.
inline const QString kNoValueText = QStringLiteral("-999");

// Splits a device's value text at each CR into items numbered from 1 (index 0 of the list is
// item 1). The text after the last CR, possibly empty, is the last item. The markers of an
// unreadable value or of one that does not fit the display become "-999".
QStringList SplitValueItems(const QString& valueText);

// Item number `channel` (1-based) of the split text, or "-999" when there is no such item.
QString ChannelItem(const QStringList& items, int channel);

// The leading number of a text: leading blanks skipped, then sign, digits, "." as decimal
// point and an optional exponent; reading stops at the first character that cannot continue
// the number. A text without a leading number reads as 0.
double ReadLeadingNumber(const QString& text);

// Range settings of one reference, with the "not set" values 9999 and -9999.
struct RangeSettings {
    bool checkOn = false;        // Diapason1
    bool allowedRangeOn = false; // Diapason2
    bool warningsOn = false;     // Diapason3
    double low = 9999;           // Value1
    double high = -9999;         // Value2
    double warnLow = 9999;       // Value3
    double warnHigh = -9999;     // Value4
};

// Range states of a reference (AlarmState).
enum AlarmClass : int {
    kNoClass = 0,
    kInside = 1,
    kLowWarning = 2,
    kHighWarning = 3,
    kOutside = 4,
};

// Whether the settings allow classification at all.
bool RangeCheckEnabled(const RangeSettings& range);

// Class of the value `v`; kNoClass when the settings disable checking. With a `margin`, every
// limit is moved that far towards the inside of its band (the deadband of a value coming back).
int ClassifyValue(const RangeSettings& range, double v, double margin = 0.0);

} // namespace ksv::runtime
