/*
 * Turns numbers into short decimal text and back, and cuts grid values to the precision of two
 * limit texts.
 */
#include "reader/value_text.h"

#include <algorithm>
#include <cmath>

namespace els {

namespace {

qsizetype decimalsOf(const QString& text) {
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : text.size() - point - 1;
}

} // namespace

QString formatValue(double value) {
    QString text = QString::number(value, 'f', 3);
    // Stripping ends at the point, which stays: 100 gives "100.".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    // -0.0001 rounds to "-0.000"; zero must not show a sign.
    if (text == QStringLiteral("-0."))
        text = QStringLiteral("0.");
    return text;
}

double readValue(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Empty or unparsable text counts as 0.
    return ok ? value : 0.0;
}

QString gridValueText(double value, const QString& maxText, const QString& minText) {
    QString text = formatValue(value);
    const qsizetype allowed = std::max(decimalsOf(maxText), decimalsOf(minText));
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // Cuts without rounding: 1.29 with limits "2.5" and "0." gives "1.2".
    if (point >= 0 && decimalsOf(text) > allowed)
        text.truncate(point + 1 + allowed);
    return text;
}

} // namespace els
