/*
 * Measures text of one or more lines by asking a TextMeasurer for each line, taking the widest
 * width and the summed heights.
 */
#include "project/text_measurer.h"

#include <QRegularExpression>

#include <algorithm>

namespace ksv {

TextExtent MeasureText(const TextMeasurer& measurer, const QString& text) {
    // CR LF comes first in the pattern, so "a\r\nb" is two lines, not three.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    TextExtent total;
    int height = 0;
    int width = 0;
    for (const QString& line : text.split(lineBreak)) {
        const TextExtent extent = measurer.lineExtent(line);
        width = std::max(width, static_cast<int>(extent.Width));
        height += extent.Height;
    }
    // Totals are summed in int and capped here, since the int16 fields would wrap above 32767.
    total.Width = static_cast<std::int16_t>(std::min(width, 32767));
    total.Height = static_cast<std::int16_t>(std::min(height, 32767));
    return total;
}

} // namespace ksv

namespace ksv {

// The product is widened before multiplying, then clamped to int16 range.
TextExtent FixedTextMeasurer::lineExtent(const QString& line) const {
    const long long width = static_cast<long long>(line.size()) * characterWidth_;
    return {static_cast<std::int16_t>(std::clamp<long long>(width, 0, 32767)),
            static_cast<std::int16_t>(std::clamp(lineHeight_, 0, 32767))};
}

} // namespace ksv
