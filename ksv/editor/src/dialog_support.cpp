/*
 * Builds and drives the widgets that the editor's dialogs have in common. LayOutDialog is the
 * usual frame: it creates the button row, places page and note, and installs the help key, while
 * the dialog itself connects OK. ShowValidation then carries each check result to the OK button
 * and the note. Widgets get a Qt parent that deletes them, so the returned pointers are not to be
 * deleted by callers. The list helpers block signals, which lets a dialog refill its lists without
 * setting off its own handlers.
 */
#include "dialog_support.h"

#include "editor/form_values.h"

#include <scheme/scheme_fonts.h>

#include <QAction>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ksv::editor {

void FillList(QComboBox* list, const QStringList& items) {
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItems(items);
    // Needed because Qt selects the first item by itself when items are added to an empty list.
    list->setCurrentIndex(-1);
}

void SetListIndex(QComboBox* list, int index) {
    const QSignalBlocker quiet(list);
    // An index past the end selects nothing, so a stored value that the list no longer offers
    // leaves it blank.
    list->setCurrentIndex(index < list->count() ? index : -1);
}

std::optional<int> ListIndex(const QComboBox* list) {
    const int index = list->currentIndex();
    return index < 0 ? std::nullopt : std::optional<int>(index);
}

QComboBox* MakeList(const QString& name, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setEditable(false);
    list->setMaxVisibleItems(16);
    return list;
}

// The accessible name is the caption without its mnemonic mark and final colon: "&Port:" becomes
// "Port". A name the control already has is kept. The buddy must not be null, as it is asked for
// its name.
QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    QString name = text;
    name.remove(QLatin1Char('&'));
    if (name.endsWith(QLatin1Char(':'))) {
        name.chop(1);
    }
    if (buddy->accessibleName().isEmpty()) {
        buddy->setAccessibleName(name.trimmed());
    }
    return label;
}

ColourSwatch::ColourSwatch(const QString& name, const QString& accessibleName, QWidget* parent)
    : QLabel(parent) {
    setObjectName(name);
    setAccessibleName(accessibleName);
    setFixedSize(36, 18);
    setFrameShape(QFrame::Box);
    // Without this Qt does not paint the label's background from the palette, and the colour set
    // below would not show.
    setAutoFillBackground(true);
    setColour(0);
}

// Keeps the number as given, so colour() returns exactly what was set and not a value converted
// back from the palette. The tooltip shows the colour as # and six hexadecimal digits.
void ColourSwatch::setColour(std::int32_t colour) {
    colour_ = colour;
    QPalette swatch = palette();
    swatch.setColor(QPalette::Window, scheme::ToQColor(colour));
    setPalette(swatch);
    setToolTip(scheme::ToQColor(colour).name(QColor::HexRgb).toUpper());
}

QToolButton* MakeToolButton(const QString& name, const QString& text, const QString& tooltip,
                            QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

// Draws four lines of unequal length, three pixels apart from y = 3 to y = 12. Any value other
// than 0 and 1 gives the centred form.
QIcon AlignmentIcon(int alignment) {
    QPixmap icon(16, 16);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setPen(QPen(Qt::black, 1));
    const int lengths[] = {14, 9, 12, 7};
    for (int line = 0; line < 4; ++line) {
        const int length = lengths[line];
        // Left-aligned lines start at x = 1 and right-aligned ones end at x = 14. For length 9 the
        // start is 1, 6 or, centred, 3.
        const int left = alignment == 0 ? 1 : alignment == 1 ? 15 - length : (16 - length) / 2;
        const int y = 3 + line * 3;
        painter.drawLine(left, y, left + length - 1, y);
    }
    return QIcon(icon);
}

// The connection keeps its own copy of showHelp and ends with the dialog. The function must hold a
// callable, since F1 calls it without a test.
void InstallHelpKey(QDialog* dialog, int context, std::function<void(int)> showHelp) {
    auto* help = new QAction(dialog);
    help->setObjectName(QStringLiteral("HelpKey"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(help, &QAction::triggered, dialog,
                     [context, showHelp = std::move(showHelp)] { showHelp(context); });
    // The shortcut works only once the action belongs to a widget; being a child object of the
    // dialog is not enough.
    dialog->addAction(help);
}

DialogButtons MakeDialogButtons(QDialog* dialog, const QString& okName, const QString& cancelName) {
    DialogButtons buttons;
    buttons.ok = new QPushButton(QStringLiteral("OK"), dialog);
    buttons.ok->setObjectName(okName);
    buttons.ok->setEnabled(false);
    buttons.ok->setDefault(true);
    buttons.cancel = new QPushButton(QStringLiteral("Отмена"), dialog);
    buttons.cancel->setObjectName(cancelName);
    // Only Cancel is wired here; OK has no effect until the dialog connects it.
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

// The note may be null. Call this once per dialog, as it sets the dialog's layout and adds the
// help action.
DialogButtons LayOutDialog(QDialog* dialog, QWidget* page, QLabel* note, int helpContext,
                           std::function<void(int)> showHelp) {
    const DialogButtons buttons =
        MakeDialogButtons(dialog, QStringLiteral("Command1"), QStringLiteral("Command2"));
    auto* buttonRow = new QHBoxLayout;
    // The buttons keep their width whether the note shows or not.
    if (note != nullptr)
        buttonRow->addWidget(note);
    buttonRow->addStretch(1);
    buttonRow->addWidget(buttons.ok);
    buttonRow->addWidget(buttons.cancel);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(page);
    layout->addLayout(buttonRow);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    InstallHelpKey(dialog, helpContext, std::move(showHelp));
    return buttons;
}

QString EditorText(const QString& stored) {
    QString text = stored;
    // The pairs have to go first. If single CRs were replaced before them, each CR LF would turn
    // into two line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString StoredText(const QString& edited) {
    // Passing through EditorText first brings mixed line ends to LF, so a CR LF already in the
    // text does not end up with a second CR.
    return EditorText(edited).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

QLabel* MakeNoteLabel(QWidget* parent) {
    auto* note = new QLabel(parent);
    note->setObjectName(QStringLiteral("LimitNote"));
    note->setWordWrap(true);
    QPalette red = note->palette();
    red.setColor(QPalette::WindowText, Qt::darkRed);
    note->setPalette(red);
    note->hide();
    return note;
}

// Both pointers must be set, although LayOutDialog itself accepts a missing note.
void ShowValidation(const FormValidation& validation, QPushButton* ok, QLabel* note) {
    ok->setEnabled(validation.ok);
    note->setText(validation.note);
    note->setVisible(!validation.note.isEmpty());
}

} // namespace ksv::editor
