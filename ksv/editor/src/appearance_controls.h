// The font and colour controls the text and reference dialogs share: a font
// name label with its colour swatch and the "Font" and "Color" buttons, and
// what pressing them does (the pickers with their warning).
#pragma once

#include "dialog_support.h"

#include <editor/editor_services.h>

#include <project/project_model.h>

#include <QAbstractButton>
#include <QLabel>

#include <functional>

namespace ksv::editor {

// The bordered label that shows a font's name.
QLabel* MakeFontNameLabel(const QString& name, QWidget* parent);
void ShowFont(QLabel* nameLabel, ColourSwatch* colour, const FontLook& font);

// The colour picker on a field; true when the field took another colour (the
// swatch shows it).
bool PickColour(QWidget* parent, const EditorServices& services, std::int32_t& field,
                ColourSwatch* swatch);

// The font picker on a font: a colour outside the font dialog's 16 is
// warned about first, shown as black and kept whatever is chosen. True when
// the font changed (its label and swatch show it).
bool PickFont(QWidget* parent, const EditorServices& services, FontLook& font, QLabel* nameLabel,
              ColourSwatch* colour);

// A "Color" or "Font" button wired to its picker; `changed` runs when the pick changed
// something.
void ConnectColourButton(QAbstractButton* button, QWidget* parent, const EditorServices& services,
                         std::int32_t& field, ColourSwatch* swatch, std::function<void()> changed);
void ConnectFontButton(QAbstractButton* button, QWidget* parent, const EditorServices& services,
                       FontLook& font, QLabel* nameLabel, ColourSwatch* colour,
                       std::function<void()> changed);

// The warning before the font dialog for such a colour.
QString FontColourWarning();

} // namespace ksv::editor
