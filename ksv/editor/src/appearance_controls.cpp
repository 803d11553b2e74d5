/*
 * Builds the font and colour controls and runs the pickers behind their buttons, writing an
 * accepted choice straight into the caller's field or font. A press goes from the Connect
 * function's lambda to PickColour or PickFont, which updates the field first and the widgets after
 * it. The caller's callback runs only when a value really changed, so a cancelled or repeated
 * choice causes no new preview.
 */
#include "appearance_controls.h"

#include <editor/text_form.h>

namespace ksv::editor {

QLabel* MakeFontNameLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMinimumWidth(150);
    // Plain text keeps a font name with markup characters from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAccessibleName(QStringLiteral("Шрифт"));
    return label;
}

void ShowFont(QLabel* nameLabel, ColourSwatch* colour, const FontLook& font) {
    nameLabel->setText(font.FontName);
    colour->setColour(font.FontColor);
}

bool PickColour(QWidget* parent, const EditorServices& services, std::int32_t& field,
                ColourSwatch* swatch) {
    // An empty result (nothing chosen) and the colour already held both leave field and swatch
    // alone.
    const std::optional<std::int32_t> chosen = services.pickers->chooseColour(parent, field);
    if (!chosen || *chosen == field) {
        return false;
    }
    field = *chosen;
    swatch->setColour(field);
    return true;
}

QString FontColourWarning() {
    return QStringLiteral("Для отображения текста ранее был задан цвет, выходящий за рамки "
                          "основных цветов шрифта. Этот цвет будет показан в окне выбора шрифта "
                          "как черный. Изменения цвета, сделанные в этом окне, не будут приняты во "
                          "внимание.");
}

bool PickFont(QWidget* parent, const EditorServices& services, FontLook& font, QLabel* nameLabel,
              ColourSwatch* colour) {
    // The picker starts from a copy, so painting an unsupported colour black for it never reaches
    // the stored font.
    FontLook initial = font;
    const bool ignoreColour = !IsBasicFontColour(font.FontColor);
    if (ignoreColour) {
        services.messages->warn(parent, FontColourWarning());
        initial.FontColor = kColorBlack;
    }
    const std::optional<FontLook> chosen = services.pickers->chooseFont(parent, initial);
    if (!chosen || !ApplyFontChoice(font, *chosen, ignoreColour)) {
        return false;
    }
    ShowFont(nameLabel, colour, font);
    return true;
}

void ConnectColourButton(QAbstractButton* button, QWidget* parent, const EditorServices& services,
                         std::int32_t& field, ColourSwatch* swatch, std::function<void()> changed) {
    // The lambda keeps references to services and field, so both must live as long as the
    // connection, which ends when parent or button is destroyed.
    QObject::connect(button, &QAbstractButton::clicked, parent,
                     [parent, &services, &field, swatch, changed = std::move(changed)] {
                         if (PickColour(parent, services, field, swatch))
                             changed();
                     });
}

void ConnectFontButton(QAbstractButton* button, QWidget* parent, const EditorServices& services,
                       FontLook& font, QLabel* nameLabel, ColourSwatch* colour,
                       std::function<void()> changed) {
    // As with the colour button, services and font are held by reference and must outlive the
    // connection.
    QObject::connect(button, &QAbstractButton::clicked, parent,
                     [parent, &services, &font, nameLabel, colour, changed = std::move(changed)] {
                         if (PickFont(parent, services, font, nameLabel, colour))
                             changed();
                     });
}

} // namespace ksv::editor
