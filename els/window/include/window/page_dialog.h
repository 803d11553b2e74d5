#pragma once

// What the print dialog (`FormPr`, "Печать графика") and the copy dialog (`FormCp`,
// "Копирование графика") share: a tab strip of three pages, of which this class builds the
// line and grid page and the title and caption page, and the three buttons. Line colours,
// grids, texts and alignments reach the settings at a save (`SaveSet`); fonts and font
// colours change the settings at once, also when the dialog is left with "Отмена".

#include "window/line_settings.h"

#include <help/dialog_folders.h>

#include <graph/page_texts.h>
#include <reader/event_set.h>
#include <reader/settings_file.h>

#include <QDialog>
#include <QGroupBox>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace els::window {

// What the dialogs draw, and the settings file their saves write.
struct PageJob {
    std::shared_ptr<const EventSet> set;
    graph::PlaceholderValues values;
    QString settingsPath;
    // Where the file dialogs start and what they remember; a fresh one when null.
    std::shared_ptr<help::DialogFolders> folders;
};

using FontChooser = std::function<std::optional<QFont>(const QFont&)>;

// A font record: its name, the "Цвет >>" field and the buttons that change it at once.
class FontRow : public QWidget {
    Q_OBJECT
public:
    FontRow(FontLook& record, const QString& name, QWidget* parent);

    void setChoosers(FontChooser font, ColourChooser colour);
    void refresh();
    QLabel* nameLabel() const { return name_; }
    QFrame* colourField() const { return colour_; }
    QPushButton* fontButton() const { return fontButton_; }
    QPushButton* colourButton() const { return colourButton_; }

private:
    void chooseFont();
    void chooseColour();

    FontLook& record_;
    QLabel* name_ = nullptr;
    QFrame* colour_ = nullptr;
    QPushButton* fontButton_ = nullptr;
    QPushButton* colourButton_ = nullptr;
    FontChooser fontChooser_;
    ColourChooser colourChooser_;
};

// The frame of the title or of the caption.
class TextBlockBox : public QGroupBox {
    Q_OBJECT
public:
    TextBlockBox(const QString& title, const QString& checkCaption, TextBlockSpec& record,
                 int maxLength, const QString& name, QWidget* parent);

    // The record with the frame's check box, text and pending alignment.
    TextBlockSpec values() const;
    QCheckBox* check() const { return check_; }
    QLineEdit* text() const { return text_; }
    QToolButton* alignButton(int alignment) const;
    FontRow* font() const { return font_; }

private:
    void analyse();

    TextBlockSpec& record_;
    QCheckBox* check_ = nullptr;
    QLineEdit* text_ = nullptr;
    QButtonGroup* alignment_ = nullptr;
    FontRow* font_ = nullptr;
};

class PageDialog : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Print, Copy };

    QTabWidget* tabs() const { return tabs_; }
    LineColours* lineColours() const { return colours_; }
    QComboBox* thickness() const { return thickness_; }
    GridLinesBox* verticalLines() const { return vertical_; }
    GridLinesBox* horizontalLines() const { return horizontal_; }
    FontRow* gridFont() const { return gridFont_; }
    TextBlockBox* titleBox() const { return title_; }
    TextBlockBox* captionBox() const { return caption_; }
    QPushButton* previewButton() const { return preview_; }
    QPushButton* outputButton() const { return output_; }
    QPushButton* cancelButton() const { return cancel_; }

    // The standard dialogs; tests answer them themselves.
    void setChoosers(FontChooser font, ColourChooser colour);

protected:
    // `page` is the setting set this dialog edits, living as long as the dialog.
    PageDialog(Kind kind, PageSettings& page, const QList<int>& loggedReferences, PageJob job,
               QWidget* parent);

    // Page 1, which the dialog fills.
    QWidget* firstPage() const { return first_; }
    // The set with the dialog's values; fonts as they stand.
    PageSettings dialogSettings() const;
    // Takes the dialog's values into the settings; the caller writes them.
    void takeValues();
    void showError(const QString& text);

    PageSettings& page_;
    PageJob job_;

private:
    QTabWidget* tabs_ = nullptr;
    QWidget* first_ = nullptr;
    LineColours* colours_ = nullptr;
    QComboBox* thickness_ = nullptr;
    GridLinesBox* vertical_ = nullptr;
    GridLinesBox* horizontal_ = nullptr;
    FontRow* gridFont_ = nullptr;
    TextBlockBox* title_ = nullptr;
    TextBlockBox* caption_ = nullptr;
    QPushButton* preview_ = nullptr;
    QPushButton* output_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace els::window
