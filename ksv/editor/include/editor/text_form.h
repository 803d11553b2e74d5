// What the text dialog (FormText) and the zone properties dialog (FormProp)
// start from: a new text, the ranges of the text's position and size bars,
// the zone dialog's caption; and the colour tables the pickers test against.
#pragma once

#include <project/project_model.h>

#include <QList>
#include <QString>

#include <cstdint>

namespace ksv::editor {

// The size of the text dialog's text box, which a new text takes.
inline constexpr int kNewTextWidth = 161;
inline constexpr int kNewTextHeight = 57;
// Large step of the position and size bars.
inline constexpr int kBarPageStep = 10;

// The text a new one starts from: "Пример текста № n" in the default font,
// red border and white fill both hidden, centred on the last click (not above
// or left of the scheme), in the zone shown.
TextRecord NewText(const ProjectModel& model);

struct BarRange {
    int minimum = 0;
    int maximum = 0;
    int value = 0;
    bool operator==(const BarRange&) const = default;
};

// The bars of the text dialog for a scheme picture of schemeWidth x
// schemeHeight pixels: the sizes from the size of "ПРОБА" up to the picture
// (or the text's own larger size), the place from 0 (or the text's own
// negative place) up to the picture. A value below its bar's minimum shows at
// the minimum but stays stored until the bar moves.
struct TextBars {
    BarRange left;   // HPol
    BarRange top;    // VPol
    BarRange width;  // HRazm
    BarRange height; // VRazm
};
TextBars TextDialogBars(const TextRecord& text, int schemeWidth, int schemeHeight, int minItemWidth,
                        int minItemHeight);

// "Свойства отображения зоны № 2", "Свойства отображения схемы процесса".
QString ZoneDialogCaption(int zone);

// The 48 colours of the colour dialog's basic part, in the order tested
// (0xBBGGRR; one colour occurs twice).
const QList<std::int32_t>& BasicColours();
bool IsBasicColour(std::int32_t colour);

// The 16 colours the font dialog offers, with their names.
struct NamedColour {
    std::int32_t colour;
    QString name;
};
const QList<NamedColour>& FontColours();
bool IsBasicFontColour(std::int32_t colour);

// What "OK" in the font dialog does to a font: the font takes name, size,
// bold, italic, colour (unless ignored: a colour outside the 16 the dialog
// offers), underline and strikethrough. True when anything changed.
bool ApplyFontChoice(FontLook& font, const FontLook& chosen, bool ignoreColour);

} // namespace ksv::editor
