#include "window/user_dialogs.h"

#include <device_access/protocol_helpers.h>
#include <help/help_window.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace ksv::window {

namespace {

constexpr int kOpenHelpContext = 23;
constexpr int kSaveHelpContext = 22;
const QString kProjectFilter = QStringLiteral("Файлы процессов (*.ksv);;Все файлы (*)");
// Errors of one kind in a row are not shown again and again.
constexpr int kMaxErrorLines = 20;

QString Title() {
    return QString::fromUtf16(kAttentionTitle);
}

// The box's standard buttons with Russian captions, whatever the translations installed.
void RussianButtons(QMessageBox& box) {
    const std::pair<QMessageBox::StandardButton, const char16_t*> captions[] = {
        {QMessageBox::Yes, u"Да"},
        {QMessageBox::No, u"Нет"},
        {QMessageBox::Cancel, u"Отмена"},
        {QMessageBox::Ok, u"OK"},
    };
    // button() gives null for a standard button that the box lacks, so one table serves every
    // combination used here.
    for (const auto& [button, caption] : captions) {
        if (QAbstractButton* b = box.button(button)) {
            b->setText(QString::fromUtf16(caption));
        }
    }
}

QMessageBox::StandardButton Ask(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, Title(), text, buttons, parent);
    box.setDefaultButton(defaultButton);
    RussianButtons(box);
    // exec() returns the value of the pressed standard button. Closing the box with Escape counts
    // as Cancel where there is one, and as OK in a box with only that button.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// A file dialog with a help button on the topic of the dialog.
QString ChooseFile(QWidget* parent, QFileDialog::AcceptMode mode, const QString& title,
                   const QString& directory, const QString& fileName, int helpContext) {
    QFileDialog dialog(parent, title, directory, kProjectFilter);
    dialog.setObjectName(mode == QFileDialog::AcceptOpen ? QStringLiteral("OpenDialog")
                                                         : QStringLiteral("SaveDialog"));
    // The help button below is added to the dialog's own button box, which exists as a child only
    // in Qt's widget dialog and not in a native one.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    if (mode == QFileDialog::AcceptOpen) {
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setFileMode(QFileDialog::AnyFile);
        // A name typed without a suffix gets one: "plant" is returned as "plant.ksv", while a name
        // that already has a suffix is kept.
        dialog.setDefaultSuffix(QStringLiteral("ksv"));
        if (!fileName.isEmpty()) {
            dialog.selectFile(fileName);
        }
    }
    // If no button box is found, the dialog still works, only without the help button.
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        box->addButton(QDialogButtonBox::Help)->setText(QStringLiteral("Справка"));
        QObject::connect(box, &QDialogButtonBox::helpRequested, &dialog,
                         [helpContext] { help::HelpWindow::shared().showTopic(helpContext); });
    }
    // An empty result means that nothing was chosen, and callers have to tell it from a path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

QMessageBox* Modeless(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    auto* box = new QMessageBox(icon, Title(), text, QMessageBox::Ok, parent);
    // The box frees itself when closed, so a pointer kept beyond the current call must be a
    // QPointer, as in showError().
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    RussianButtons(*box);
    box->show();
    return box;
}

} // namespace

QString SaveNewProjectQuestion() {
    return QStringLiteral("Вы создали новый процесс. Для запуска процесса необходимо сохранить "
                          "его на диске.\n\nСохранить созданный процесс?");
}

QString StopRunAndExitQuestion() {
    return QStringLiteral("Процесс выполняется. Остановить опрос и выйти?");
}

bool WidgetDialogs::askStopRunAndExit(QWidget* parent) {
    return Ask(parent, QMessageBox::Question, StopRunAndExitQuestion(),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

SaveAnswer WidgetDialogs::askSaveChanges(QWidget* parent) {
    switch (Ask(parent, QMessageBox::Warning, UnsavedChangesQuestion(),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes:
        return SaveAnswer::Yes;
    case QMessageBox::No:
        return SaveAnswer::No;
    // Closing the box without a choice also lands here, so it neither saves nor discards the
    // changes.
    default:
        return SaveAnswer::Cancel;
    }
}

bool WidgetDialogs::askSaveNewProject(QWidget* parent) {
    return Ask(parent, QMessageBox::Question, SaveNewProjectQuestion(),
               QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
}

QString WidgetDialogs::chooseProjectToOpen(QWidget* parent, const QString& directory) {
    return ChooseFile(parent, QFileDialog::AcceptOpen, QStringLiteral("Чтение процесса"), directory,
                      QString(), kOpenHelpContext);
}

QString WidgetDialogs::chooseProjectToSave(QWidget* parent, const QString& directory,
                                           const QString& fileName) {
    return ChooseFile(parent, QFileDialog::AcceptSave, QStringLiteral("Запись процесса"), directory,
                      fileName, kSaveHelpContext);
}

void WidgetDialogs::warn(QWidget* parent, const QString& text) {
    // Blocks until the box is closed. The result is of no interest, since OK is the only button.
    Ask(parent, QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
}

void WidgetDialogs::showUnfinishedNotice(QWidget* parent) {
    QApplication::beep();
    Ask(parent, QMessageBox::Critical, QString::fromUtf16(kUnfinishedNoticeText), QMessageBox::Ok,
        QMessageBox::Ok);
}

void WidgetDialogs::showError(QWidget* parent, const QString& text) {
    // One box gathers the errors until the operator closes it.
    static QPointer<QMessageBox> open;
    // The QPointer turns null by itself once the closed box is deleted, and the next error then
    // opens a new one. While a box is open the parent argument has no effect.
    if (open != nullptr) {
        QStringList lines = open->text().split(QLatin1Char('\n'));
        // A text already listed is not added again. A box with 19 lines takes one more, and from
        // 20 lines on further errors are dropped until it is closed.
        if (!lines.contains(text) && lines.size() < kMaxErrorLines) {
            lines.append(text);
            open->setText(lines.join(QLatin1Char('\n')));
        }
        return;
    }
    open = Modeless(parent, QMessageBox::Critical, text);
}

void WidgetDialogs::showProblems(QWidget* parent, const QString& summary,
                                 const QStringList& details) {
    QMessageBox* box = Modeless(parent, QMessageBox::Warning, summary);
    // The box is already visible but cannot be deleted before control returns to the event loop,
    // so the pointer is still valid here. An empty list gives an empty text, for which Qt offers
    // no details button.
    box->setDetailedText(details.join(QLatin1Char('\n')));
}

} // namespace ksv::window
