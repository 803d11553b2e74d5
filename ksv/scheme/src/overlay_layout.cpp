/*
 * Turns value texts into glyph spots, each a glyph with its pixel position in the device picture.
 * Where a device shows several values, the text is split at CR, a cell function gives the first
 * digit place of each item, and PlaceInRow sets the characters from there. The drawn pictures take
 * their windows from the same cell functions, so a change there moves both. Results depend on the
 * arguments alone.
 */
#include "scheme/overlay_layout.h"

#include <QStringList>

namespace ksv::scheme {

namespace {

const QChar kCr(u'\r');

// Places one value text: points first, then the characters. digitAt(j) is the
// top-left of digit place j, pointAt(len) of the point after len characters.
template <typename DigitAt, typename PointAt>
void PlaceValueText(QString text, DigitAt digitAt, PointAt pointAt, std::vector<GlyphSpot>& out) {
    // Points are placed first and cut out because they take no digit place. In 12.5 the dot has
    // index 2, so the point follows two characters and the rest is set as 125 in places 1 to 3.
    for (qsizetype dot = text.indexOf(QLatin1Char('.')); dot >= 0;
         dot = text.indexOf(QLatin1Char('.'))) {
        out.push_back({Glyph::Point, 0, pointAt(static_cast<int>(dot))});
        text.remove(dot, 1);
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QPoint at = digitAt(static_cast<int>(i) + 1);
        // A blank uses up its place without a glyph, so the picture's dark segments stay visible
        // there.
        if (c == QLatin1Char(' ')) {
            continue;
        }
        if (c == QLatin1Char('-')) {
            out.push_back({Glyph::Minus, 0, at});
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            out.push_back({Glyph::Digit, c.unicode() - u'0', at});
        } else {
            // Any other character shows as 0, so the characters after it keep their places.
            out.push_back({Glyph::Digit, 0, at});
        }
    }
}

// Offsets of a point glyph from the top-left of the digit place it follows.
constexpr int kPointDx = 12;
constexpr int kPointDy = 17;

// Places text with digit place 1 at `first`.
void PlaceInRow(const QString& text, QPoint first, std::vector<GlyphSpot>& out) {
    PlaceValueText(
        text, [first](int j) { return first + QPoint((j - 1) * kDigitPitch, 0); },
        [first](int len) { return first + QPoint((len - 1) * kDigitPitch + kPointDx, kPointDy); },
        out);
}

} // namespace

// One more than the number of items in the first column: 5 means that items 1 to 4 stand there.
int RowsPerColumn(const QString& typ) {
    if (typ == QLatin1String("GL62")) {
        return 9;
    }
    if (typ == QLatin1String("BD2")) {
        return 6;
    }
    if (typ == QLatin1String("FL46") || typ == QLatin1String("QJ39") ||
        typ == QLatin1String("GL-61") || typ == QLatin1String("GL63")) {
        return 7;
    }
    if (typ == QLatin1String("GL65")) {
        return 4;
    }
    return 5;
}

QPoint MultiValueCell(const ObjectRecord& device, int item) {
    const QString& typ = device.Typ;
    const int l = RowsPerColumn(typ);
    int a = 0;
    int w = 0;
    if (typ == QLatin1String("QJ39")) {
        // Columns of six: item 6 lies at (26, 143) and item 7 opens the next column at (126, 13),
        // before the display offsets.
        const int o = item - 1;
        const int m = l - 1;
        a = (o / m) * 100 + 26;
        w = (o % m) * 26 + 13;
    } else {
        // With l = 5, item 4 lies at (8, 91) and item 5 opens the second column at (88, 13). Later
        // items continue down that column.
        const bool firstColumn = item < l;
        if (firstColumn) {
            a = 8;
            w = item * 26 - 13;
        } else {
            a = typ == QLatin1String("FL46") ? 124 : 88;
            w = (item - l) * 26 + 13;
        }
        // The lower items of both columns move down together and stay level: items 4 and 10 both
        // get y 102.
        if (typ == QLatin1String("FL46") && (item >= 10 || (item >= 4 && item <= 6))) {
            w += 11;
        }
        if (typ == QLatin1String("QJ33") && item > 4) {
            a += 5;
        }
        if (typ == QLatin1String("BD2") && !firstColumn) {
            a += 5;
        }
    }
    return {a + device.DisplayOffsetX, w + device.DisplayOffsetY};
}

std::vector<GlyphSpot> LayoutMultiValue(const ObjectRecord& device, const QString& text) {
    std::vector<GlyphSpot> spots;
    const QStringList items = text.split(kCr);
    // An empty item yields no glyphs but still counts, so later items keep their cells.
    for (qsizetype i = 0; i < items.size(); ++i) {
        PlaceInRow(items.at(i), MultiValueCell(device, static_cast<int>(i) + 1), spots);
    }
    return spots;
}

QPoint SingleValueCell() {
    return {2, 15};
}

std::vector<GlyphSpot> LayoutSingleValue(const QString& text) {
    std::vector<GlyphSpot> spots;
    PlaceInRow(text, SingleValueCell(), spots);
    return spots;
}

QPoint CounterRow(int item) {
    return {42, (item - 1) * 27 + 14};
}

QString RightAlignCounterItem(const QString& typ, const QString& item) {
    const bool shortDisplay = typ == QLatin1String("JE-5") || typ == QLatin1String("GL-82");
    const qsizetype limit = shortDisplay ? 5 : 9;
    const qsizetype places = shortDisplay ? 4 : 8;
    // Nothing to pad: on a 4-place display 123.4 has five characters and fills the four places.
    if (item.size() >= limit) {
        return item;
    }
    QString aligned = item.rightJustified(places, QLatin1Char(' '));
    // The point takes no digit place, so one more blank is needed: on a 4-place display 12.5
    // becomes five characters, which fill four places.
    if (aligned.contains(QLatin1Char('.'))) {
        aligned.prepend(QLatin1Char(' '));
    }
    return aligned;
}

std::vector<GlyphSpot> LayoutCounter(const QString& typ, const QString& text) {
    std::vector<GlyphSpot> spots;
    const QStringList items = text.split(kCr);
    for (qsizetype i = 0; i < items.size(); ++i) {
        PlaceInRow(RightAlignCounterItem(typ, items.at(i)), CounterRow(static_cast<int>(i) + 1),
                   spots);
    }
    return spots;
}

// Shares the counter's rows but not its alignment, so items start at digit place 1.
std::vector<GlyphSpot> LayoutValveMonitor(const QString& text) {
    std::vector<GlyphSpot> spots;
    const QStringList items = text.split(kCr);
    for (qsizetype i = 0; i < items.size(); ++i) {
        PlaceInRow(items.at(i), CounterRow(static_cast<int>(i) + 1), spots);
    }
    return spots;
}

// Inputs count from 0, six to a row; input 7 is the second lamp of the row at y 44.
QPoint LampSpot(int input) {
    return {8 + kDigitPitch * (input % 6), input < 6 ? 18 : 44};
}

std::vector<GlyphSpot> LayoutDiscreteInputs(const std::vector<float>& values) {
    std::vector<GlyphSpot> spots;
    for (int k = 0; k < kDiscreteInputs && k < static_cast<int>(values.size()); ++k) {
        // Unlit lamps belong to the device picture, so they need no spot. The value must equal 1
        // exactly, and inputs beyond the end of values stay dark.
        if (values[static_cast<std::size_t>(k)] == 1.0F) {
            spots.push_back({Glyph::Lamp, 0, LampSpot(k)});
        }
    }
    return spots;
}

// switchedOff wins over the marker. Any marker other than X, an empty one included, reads as not
// found.
OffMarkLines OffMarkText(const QString& marker, bool switchedOff) {
    if (switchedOff) {
        return {QStringLiteral("ПРИБОР"), QStringLiteral("ОТКЛЮЧЕН")};
    }
    if (marker == QLatin1String("X")) {
        return {QStringLiteral("COM-ПОРТ"), QStringLiteral("ЗАНЯТ")};
    }
    return {QStringLiteral("ПРИБОР"), QStringLiteral("НЕ НАЙДЕН")};
}

} // namespace ksv::scheme
