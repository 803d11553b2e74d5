// Where the value overlays put their glyphs, relative to the device picture's
// top-left corner (the device's Left, Top). Plain geometry, drawn by the canvas.
//
// Every value text is placed the same way: each "." is taken out first and a
// point glyph goes after the characters before it (12 pixels right of the left
// edge of that digit place, 17 below its top); then the remaining characters
// take the digit places 1, 2, ...: a digit its glyph, "-" the minus glyph, a
// blank nothing, any other character the glyph of digit 0.
#pragma once

#include <project/project_model.h>

#include <QPoint>
#include <QString>

#include <vector>

namespace ksv::scheme {

enum class Glyph { Digit, Minus, Point, Lamp };

struct GlyphSpot {
    Glyph glyph = Glyph::Digit;
    int digit = 0; // for Glyph::Digit
    QPoint at;     // top-left corner, relative to the picture
    bool operator==(const GlyphSpot&) const = default;
};

inline constexpr int kDigitWidth = 11;
inline constexpr int kDigitHeight = 21;
inline constexpr int kPointSize = 4;
inline constexpr int kLampSize = 13;
inline constexpr int kDigitPitch = 18;
inline constexpr int kDiscreteInputs = 12;

// Rows per column of the multi-value display of a type.
int RowsPerColumn(const QString& typ);

// Top-left of digit place 1 of item i (from 1) of the multi-value display,
// display offsets included.
QPoint MultiValueCell(const ObjectRecord& device, int item);

// PaintGL_66: CR-separated items in one or two columns (QJ39: columns of six).
std::vector<GlyphSpot> LayoutMultiValue(const ObjectRecord& device, const QString& text);
// Paint50: one value.
std::vector<GlyphSpot> LayoutSingleValue(const QString& text);
// PaintWF3: items right-aligned, one row each.
std::vector<GlyphSpot> LayoutCounter(const QString& typ, const QString& text);
// PaintJE5: items as they are, one row each.
std::vector<GlyphSpot> LayoutValveMonitor(const QString& text);
// PaintNK: a lamp for every input whose value is 1.
std::vector<GlyphSpot> LayoutDiscreteInputs(const std::vector<float>& values);

// A counter item right-aligned to its display (spaces in front).
QString RightAlignCounterItem(const QString& typ, const QString& item);

// Top-left of digit place 1 of row i (from 1) of the counter and valve displays.
QPoint CounterRow(int item);
// Top-left of digit place 1 of the single-value display.
QPoint SingleValueCell();
// Top-left of lamp k (0..11).
QPoint LampSpot(int input);

// The two lines of the red off mark of a device.
struct OffMarkLines {
    QString first;
    QString second;
    bool operator==(const OffMarkLines&) const = default;
};
OffMarkLines OffMarkText(const QString& marker, bool switchedOff);

} // namespace ksv::scheme
