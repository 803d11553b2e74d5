#pragma once

// Value texts of the viewer: the "0.###" pattern with a point as decimal separator.

#include <QString>

namespace els {

// At least one integer digit, at most three decimals rounded, the point kept also when no
// decimal follows: 25 -> "25.", 1.23456 -> "1.235", -0.5 -> "-0.5".
QString formatValue(double value);

// A value text read back as a number (point as separator); 0 for an empty text.
double readValue(const QString& text);

// The value text of a horizontal grid line: `value` formatted as above, cut (not rounded)
// to no more decimals than the more precise of `maxText` and `minText` has.
QString gridValueText(double value, const QString& maxText, const QString& minText);

} // namespace els
