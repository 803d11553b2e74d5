/*
 * Supplies the values behind the text, font and zone dialogs: a new text with its defaults, the
 * ranges for its size and position, a caption, two colour tables and the test for a changed font.
 * The functions share no state, and the model is only read, so adding the new record is left to
 * the caller. Both colour lookups search the same tables that are handed out for display.
 */
#include "editor/text_form.h"

#include "editor/form_values.h"

#include <algorithm>

namespace ksv::editor {

TextRecord NewText(const ProjectModel& model) {
    TextRecord text;
    // The number is the current count plus one: with 2 texts in the list the sample reads "№ 3".
    // It is only caption text, not a key.
    text.Text = QStringLiteral("Пример текста № ") + QString::number(model.Texts.count() + 1);
    text.Frame = static_cast<std::int16_t>(model.CurrentZone);
    text.Font = model.DefaultFont;
    text.RamVisible = false;
    text.RamColor = kColorRed;
    text.ZalVisible = false;
    text.ZalColor = kColorWhite;
    text.Width = kNewTextWidth;
    text.Height = kNewTextHeight;
    // Width and height must be set before this call, because the box is centred by its size.
    const BoxPlace place = CentredOnLastClick(model, text.Width, text.Height);
    text.Left = place.Left;
    text.Top = place.Top;
    text.Alignment = 0;
    return text;
}

// Each triple is lower end, upper end, present value. Upper ends stretch to take in a text that
// exceeds the scheme: width 1000 on a scheme 800 wide gives 1000. Positions stretch downwards too,
// so Left -20 gives a range from -20 instead of 0.
TextBars TextDialogBars(const TextRecord& text, int schemeWidth, int schemeHeight, int minItemWidth,
                        int minItemHeight) {
    TextBars bars;
    bars.width = {minItemWidth, std::max<int>(schemeWidth, text.Width), text.Width};
    bars.height = {minItemHeight, std::max<int>(schemeHeight, text.Height), text.Height};
    bars.left = {std::min<int>(0, text.Left), std::max<int>(schemeWidth, text.Left), text.Left};
    bars.top = {std::min<int>(0, text.Top), std::max<int>(schemeHeight, text.Top), text.Top};
    return bars;
}

QString ZoneDialogCaption(int zone) {
    return QStringLiteral("Свойства отображения") +
           (zone > 0 ? QStringLiteral(" зоны № ") + QString::number(zone)
                     : QStringLiteral(" схемы процесса"));
}

const QList<std::int32_t>& BasicColours() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Red is in the low byte, as in RgbColor.
    static const QList<std::int32_t> colours = {
        0xC0C0C0, 0x808040, 0x8080FF, 0x80FFFF, 0x80FF80, 0x80FF00, 0xFFFF80, 0xFF8000,
        0xC080FF, 0xFF80FF, 0x00FFFF, 0x00FF80, 0x0000FF, 0x40FF00, 0xFFFF00, 0xC08000,
        0xC08080, 0xFF00FF, 0x404080, 0x4080FF, 0xFFFFFF, 0x400040, 0x00FF00, 0x808000,
        0x804000, 0xFF8080, 0x400080, 0x8000FF, 0x000080, 0x0080FF, 0x008000, 0x408000,
        0xFF0000, 0xA00000, 0x800080, 0xFF0080, 0x000040, 0x004080, 0x004000, 0x404000,
        0x800000, 0x400000, 0x400040, 0x800040, 0x000000, 0x008080, 0x408080, 0x808080};
    return colours;
}

bool IsBasicColour(std::int32_t colour) {
    return BasicColours().contains(colour);
}

const QList<NamedColour>& FontColours() {
    static const QList<NamedColour> colours = {
        {0x000000, QStringLiteral("Черный")},       {0x000080, QStringLiteral("Бордовый")},
        {0x008000, QStringLiteral("Зеленый")},      {0x008080, QStringLiteral("Оливковый")},
        {0x800000, QStringLiteral("Темно-синий")},  {0x800080, QStringLiteral("Фиолетовый")},
        {0x808000, QStringLiteral("Сине-зеленый")}, {0x808080, QStringLiteral("Серый")},
        {0xC0C0C0, QStringLiteral("Серебристый")},  {0x0000FF, QStringLiteral("Красный")},
        {0x00FF00, QStringLiteral("Ярко-зеленый")}, {0x00FFFF, QStringLiteral("Желтый")},
        {0xFF0000, QStringLiteral("Синий")},        {0xFF00FF, QStringLiteral("Лиловый")},
        {0xFFFF00, QStringLiteral("Голубой")},      {0xFFFFFF, QStringLiteral("Белый")}};
    return colours;
}

bool IsBasicFontColour(std::int32_t colour) {
    const QList<NamedColour>& colours = FontColours();
    return std::any_of(colours.begin(), colours.end(),
                       [&](const NamedColour& c) { return c.colour == colour; });
}

// Works on a copy so that the old colour can be put back before the comparison. With ignoreColour
// set, a choice that differs only in colour therefore returns false and leaves font untouched.
bool ApplyFontChoice(FontLook& font, const FontLook& chosen, bool ignoreColour) {
    FontLook next = chosen;
    if (ignoreColour) {
        next.FontColor = font.FontColor;
    }
    if (next == font) {
        return false;
    }
    font = next;
    return true;
}

} // namespace ksv::editor
