/*
 * Converts between numbers and the text shown for readings: settings text is parsed to a number,
 * scaled values become short padded strings, and packed decimals and operating times are unpacked.
 * The functions keep no state and do not call each other, so they can be used in any order. Input
 * that cannot be used or shown gives a fixed result, zero or the overflow text, rather than an
 * error.
 */
#include "families/value_text.h"

#include <cmath>
#include <cstdlib>

namespace ksv::families {

double LeadingNumber(const QString& text) {
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) {
        ++i;
    }
    const qsizetype start = i;
    if (i < size && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        ++i;
    }
    qsizetype digits = 0;
    while (i < size && text[i].isDigit()) {
        ++i;
        ++digits;
    }
    if (i < size && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < size && text[i].isDigit()) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0.0;
    }
    qsizetype end = i;
    if (i < size && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < size && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-'))) {
            ++j;
        }
        // An exponent counts only with a digit after it, so "12e" is still read as 12.
        if (j < size && text[j].isDigit()) {
            while (j < size && text[j].isDigit()) {
                ++j;
            }
            end = j;
        }
    }
    const double value = text.mid(start, end - start).toDouble();
    return std::isfinite(value) ? value : 0.0;
}

std::int32_t AddrType(std::int32_t addrLen) {
    return addrLen == 11 ? 1 : 0;
}

QString BytToString(float value, double corrector) {
    // Near-zero readings are flattened before scaling, so a large corrector cannot magnify them.
    if (value > -0.1F && value < 0.1F) {
        value = 0.0F;
    }
    const double product = static_cast<double>(value) * corrector;
    // Far beyond four digits (and NaN or infinity): no display form at all.
    if (!std::isfinite(product) || std::fabs(product) >= 1e12) {
        return QString::fromLatin1(kOverflowText);
    }
    // One decimal, halves to even (nearbyint rounds half to even by default).
    const auto tenths = static_cast<long long>(std::nearbyint(product * 10.0));
    const long long magnitude = std::llabs(tenths);
    // The sign comes from the rounded tenths, so -0.04 shows no minus.
    QString text = tenths < 0 ? QStringLiteral("-") : QString();
    text += QString::number(magnitude / 10);
    if (magnitude % 10 != 0) {
        text += QLatin1Char('.') + QString::number(magnitude % 10);
    }

    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // The point's position counts the characters before it, minus included. 1234.5 is cut to
    // "1234", while 12345.6 and -1234.5 overflow.
    if (point >= 0) {
        if (point >= 5) {
            return QString::fromLatin1(kOverflowText);
        }
        if (point == 4) {
            text.truncate(4);
        }
    } else if (text.size() > 4) {
        return QString::fromLatin1(kOverflowText);
    }
    const bool hasPoint = text.contains(QLatin1Char('.'));
    // Short whole numbers gain a decimal, 25 becoming "25.0", but "100" stays as it is.
    if (!hasPoint && text.size() < 3) {
        text += QStringLiteral(".0");
    }
    return text.leftJustified(text.contains(QLatin1Char('.')) ? 5 : 4, QLatin1Char(' '));
}

QString GeneralNumberText(double value) {
    if (value == 0.0) {
        return QStringLiteral("0"); // also for -0
    }
    return QString::number(value, 'g', 7).toUpper();
}

StoredDotReading StoredDotToText(std::int32_t n) {
    constexpr long long kDecimalsUnit = 10000000;
    // Widened first, since the magnitude of the smallest 32-bit value does not fit in 32 bits.
    const long long m = std::llabs(static_cast<long long>(n));
    if (m < kDecimalsUnit) {
        return {static_cast<float>(n), QString::number(n)};
    }
    // The part above seven digits is the count of decimals: 20001234 gives 2 and 1234, hence
    // 12.34.
    const long long decimals = m / kDecimalsUnit;
    const long long digits = m - decimals * kDecimalsUnit;
    const double value =
        static_cast<double>(digits) / std::pow(10.0, static_cast<double>(decimals));
    // The digits with the point set "decimals" places from the right, zeros filled in.
    QString number = QString::number(digits).rightJustified(decimals + 1, QLatin1Char('0'));
    number.insert(number.size() - decimals, QLatin1Char('.'));
    if (n < 0) {
        number.prepend(QLatin1Char('-'));
    }
    return {static_cast<float>(n < 0 ? -value : value), number};
}

OperatingTime MakeTimeTo10(std::int32_t hours, std::int32_t minutes, std::int32_t seconds,
                           std::int32_t hundredths) {
    QString text = QString::number(hours);
    auto digitCount = [&text] { return text.size() - text.count(QLatin1Char('.')); };
    const QString parts[] = {QString::number(minutes), QString::number(seconds),
                             QString::number(hundredths).left(2)};
    for (const QString& part : parts) {
        text += QLatin1Char('.') + part.rightJustified(2, QLatin1Char('0'));
        // Parts are added until more than six digits stand: 123 h 30 min 15 s stops at
        // "123.30.15", without hundredths.
        if (digitCount() > 6) {
            break;
        }
    }
    if (text.size() <= 10) {
        const qsizetype spaces = 8 - digitCount();
        if (spaces > 0) {
            text.prepend(QString(spaces, QLatin1Char(' ')));
        }
    }
    // The total keeps seconds even when the text dropped them, and ignores hundredths.
    return {text, std::int64_t{hours} * 3600 + std::int64_t{minutes} * 60 + seconds};
}

} // namespace ksv::families
