/*
 * Turns a device's value text into channel items and numbers, and sorts a number into a class by
 * its limits. The text holds the channels one after another with carriage returns between them:
 * SplitValueItems cuts it, ChannelItem picks an item by channel number from 1, and
 * ReadLeadingNumber takes the number out of it. ClassifyValue compares a number with the limits
 * once RangeCheckEnabled has accepted the settings. The functions keep no state.
 */
#include "runtime/range_check.h"

namespace ksv::runtime {

namespace {

bool IsNoValueMarker(const QString& item) {
    return item == QLatin1String(" . . . .") || item == QLatin1String("----") ||
           item == QLatin1String("--------");
}

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

// Empty parts are kept so that positions still match channels: "1\r\r3" gives three items, and an
// empty text gives one empty item.
QStringList SplitValueItems(const QString& valueText) {
    QStringList items = valueText.split(QLatin1Char('\r'));
    for (QString& item : items) {
        if (IsNoValueMarker(item)) {
            item = kNoValueText;
        }
    }
    return items;
}

QString ChannelItem(const QStringList& items, int channel) {
    if (channel < 1 || channel > items.size()) {
        return kNoValueText;
    }
    return items.at(channel - 1);
}

// Takes the longest numeric prefix, so " 12.5 C" gives 12.5 and "7e" gives 7. Text without a digit
// gives 0.0, the same result as a real zero.
double ReadLeadingNumber(const QString& text) {
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n && (text.at(pos) == QLatin1Char(' ') || text.at(pos) == QLatin1Char('\t'))) {
        ++pos;
    }
    const qsizetype start = pos;
    if (pos < n && (text.at(pos) == QLatin1Char('-') || text.at(pos) == QLatin1Char('+'))) {
        ++pos;
    }
    qsizetype digits = 0;
    while (pos < n && IsDigit(text.at(pos))) {
        ++pos;
        ++digits;
    }
    if (pos < n && text.at(pos) == QLatin1Char('.')) {
        ++pos;
        while (pos < n && IsDigit(text.at(pos))) {
            ++pos;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0.0;
    }
    qsizetype end = pos;
    // An exponent counts only when at least one digit follows it.
    if (pos < n && (text.at(pos) == QLatin1Char('e') || text.at(pos) == QLatin1Char('E'))) {
        qsizetype e = pos + 1;
        if (e < n && (text.at(e) == QLatin1Char('-') || text.at(e) == QLatin1Char('+'))) {
            ++e;
        }
        const qsizetype expStart = e;
        while (e < n && IsDigit(text.at(e))) {
            ++e;
        }
        if (e > expStart) {
            end = e;
        }
    }
    QString number = text.mid(start, end - start);
    if (number.endsWith(QLatin1Char('.'))) {
        number.chop(1);
    }
    bool ok = false;
    // An exponent too large for a double clears ok, so "1e400" gives 0.0 and not infinity.
    const double value = number.toDouble(&ok); // QString::toDouble uses the C locale
    return ok ? value : 0.0;
}

// A low of 9999 or a high of -9999 marks a limit that is not set. Equal limits switch the check
// off too.
bool RangeCheckEnabled(const RangeSettings& range) {
    return range.low != 9999 && range.high != -9999 && range.high > range.low && range.checkOn &&
           range.allowedRangeOn;
}

// A positive margin narrows the range and the warning limits from both ends. With range 14..26,
// warnings 12..28 and margin 0.5, the value 14.5 is inside, 14.2 is a low warning and 12.4 is
// outside.
int ClassifyValue(const RangeSettings& range, double v, double margin) {
    if (!RangeCheckEnabled(range)) {
        return kNoClass;
    }
    const double low = range.low + margin;
    const double high = range.high - margin;
    if (low <= v && v <= high) {
        return kInside;
    }
    if (!range.warningsOn) {
        return kOutside;
    }
    if (v < low && range.warnLow < 9999 && v >= range.warnLow + margin) {
        return kLowWarning;
    }
    if (v > high && range.warnHigh > -9999 && v <= range.warnHigh - margin) {
        return kHighWarning;
    }
    return kOutside;
}

} // namespace ksv::runtime
