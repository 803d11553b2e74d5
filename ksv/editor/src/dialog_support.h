// Helpers the editor's dialogs share: drop-down lists filled and selected
// without their reactions, captions that are their control's buddy, colour
// swatches, tool buttons, the F1 key and the OK / Отмена row.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QStringList>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <optional>

class QDialogButtonBox;
class QPushButton;

namespace ksv::editor {

struct FormValidation;

// Fills a list quietly; nothing is selected afterwards.
void FillList(QComboBox* list, const QStringList& items);
// Selects an item quietly (-1: none).
void SetListIndex(QComboBox* list, int index);
// The selected item, none for -1.
std::optional<int> ListIndex(const QComboBox* list);

// A drop-down list with an object name, accessible by its caption.
QComboBox* MakeList(const QString& name, QWidget* parent);

// A caption whose buddy is the control (and the control's accessible name).
QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent);

// A small box in a colour, beside the caption "Цвет >>".
class ColourSwatch : public QLabel {
public:
    ColourSwatch(const QString& name, const QString& accessibleName, QWidget* parent);
    void setColour(std::int32_t colour);
    std::int32_t colour() const { return colour_; }

private:
    std::int32_t colour_ = 0;
};

// A tool button with text, tooltip (also its accessible name) and object name.
QToolButton* MakeToolButton(const QString& name, const QString& text, const QString& tooltip,
                            QWidget* parent);

// The alignment icons: 0 left, 1 right, 2 centre.
QIcon AlignmentIcon(int alignment);

// F1 anywhere in the dialog opens its help topic.
void InstallHelpKey(QDialog* dialog, int context, std::function<void(int)> showHelp);

// The "OK" and "Отмена" buttons under a dialog's page; OK starts disabled.
struct DialogButtons {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};
DialogButtons MakeDialogButtons(QDialog* dialog, const QString& okName, const QString& cancelName);

// Lays a dialog out: its page above a row of the note (when there is one) and the buttons
// "Command1" (OK) and "Command2" (Отмена); the dialog keeps its size and F1 opens its help
// topic. OK is left unconnected: each dialog decides what it does.
DialogButtons LayOutDialog(QDialog* dialog, QWidget* page, QLabel* note, int helpContext,
                           std::function<void(int)> showHelp);

// A multi-line text as an edit box shows it (line ends LF) and as the project
// keeps it (line ends CR LF, as the texts of the scheme always had).
QString EditorText(const QString& stored);
QString StoredText(const QString& edited);

// A label that says why "OK" stays disabled when a text is too long.
QLabel* MakeNoteLabel(QWidget* parent);

// Enables "OK" as the validation says and shows its note (hidden when empty).
void ShowValidation(const FormValidation& validation, QPushButton* ok, QLabel* note);

} // namespace ksv::editor
