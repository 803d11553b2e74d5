/*
 * Supplies the standard Qt message boxes, choosers, help, dialog and menu runners, and puts them
 * wherever the caller left a service unset. CompleteServices settles showHelp first, because the
 * choosers it may create next keep their own copy of it. The message boxes hold no state and share
 * one static instance, while the choosers are created per call and owned through standardPickers.
 */
#include "editor/editor_services.h"

#include "editor/font_dialog.h"
#include "editor/text_form.h"

#include <help/help_window.h>
#include <scheme/scheme_fonts.h>

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace ksv::editor {

namespace {

const QString kAttention = QStringLiteral("ВНИМАНИЕ!");
// Cells of the colour dialog's basic part.
constexpr int kStandardColourCells = 48;

void RussianButtons(QMessageBox& box) {
    // button() returns null for a button the box does not have, so a box with only one of the two
    // is handled as well.
    if (QAbstractButton* yes = box.button(QMessageBox::Yes)) {
        yes->setText(QStringLiteral("Да"));
    }
    if (QAbstractButton* no = box.button(QMessageBox::No)) {
        no->setText(QStringLiteral("Нет"));
    }
}

// A "Справка" button in a standard dialog's button row.
void AddHelpButton(QDialog& dialog, int context, const std::function<void(int)>& showHelp) {
    // Both callers switch to the non-native dialog first, so that there is a Qt button row to
    // find. If none is found, the dialog just gets no help button.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        buttons->addButton(QDialogButtonBox::Help)->setText(QStringLiteral("Справка"));
        // The lambda copies the context and the callback, so it does not depend on the caller's
        // reference staying alive.
        QObject::connect(buttons, &QDialogButtonBox::helpRequested, &dialog,
                         [context, showHelp] { showHelp(context); });
    }
}

class WidgetMessages final : public EditorMessages {
public:
    bool askYesNo(QWidget* parent, const QString& question) override {
        QApplication::beep();
        QMessageBox box(QMessageBox::Question, kAttention, question,
                        QMessageBox::Yes | QMessageBox::No, parent);
        // Enter confirms, in deletion questions too.
        box.setDefaultButton(QMessageBox::Yes);
        RussianButtons(box);
        // Anything but an explicit Yes, including closing the box with Escape, counts as a
        // refusal.
        return box.exec() == QMessageBox::Yes;
    }
    void warn(QWidget* parent, const QString& text) override {
        QApplication::beep();
        QMessageBox box(QMessageBox::Warning, kAttention, text, QMessageBox::Ok, parent);
        box.exec();
    }
    void error(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Critical, kAttention, text, QMessageBox::Ok, parent);
        box.exec();
    }
};

class WidgetPickers final : public EditorPickers {
public:
    explicit WidgetPickers(std::function<void(int)> showHelp) : showHelp_(std::move(showHelp)) {
        // The colour dialog's table is the program's, so it is filled once.
        [[maybe_unused]] static const bool basicColoursSet = [] {
            // The basic part of the colour dialog holds the 48 basic colours.
            const QList<std::int32_t>& basic = BasicColours();
            // Stops at the shorter of the colour list and the cell count; with a shorter list the
            // remaining cells keep Qt's own colours.
            for (int i = 0; i < basic.size() && i < kStandardColourCells; ++i) {
                QColorDialog::setStandardColor(i, scheme::ToQColor(basic.at(i)));
            }
            return true;
        }();
    }

    // An empty result means the dialog was cancelled, which the caller can tell apart from
    // confirming the initial colour again.
    std::optional<std::int32_t> chooseColour(QWidget* parent, std::int32_t initial) override {
        // Custom cell 0 is shared by the whole application, so each such colour replaces the one
        // put there before.
        if (!IsBasicColour(initial)) {
            // A colour outside the basic ones is offered among the custom colours.
            QColorDialog::setCustomColor(0, scheme::ToQColor(initial));
        }
        QColorDialog dialog(scheme::ToQColor(initial), parent);
        dialog.setObjectName(QStringLiteral("ColorDialog"));
        dialog.setWindowTitle(QStringLiteral("Цвет"));
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        AddHelpButton(dialog, kColourHelp, showHelp_);
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        return scheme::FromQColor(dialog.selectedColor());
    }

    std::optional<FontLook> chooseFont(QWidget* parent, const FontLook& initial) override {
        FontDialog dialog(initial, showHelp_, parent);
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        return dialog.font();
    }

    QString choosePictureFile(QWidget* parent) override {
        QFileDialog dialog(parent, QStringLiteral("Чтение фонового изображения из файла"));
        dialog.setObjectName(QStringLiteral("PictureDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(
            {QStringLiteral("Точечные изображения (*.bmp)"), QStringLiteral("Все файлы (*)")});
        AddHelpButton(dialog, kPictureFileHelp, showHelp_);
        // An empty string tells the caller that no file was chosen. The second test guards
        // constFirst(), which needs a non-empty list.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return {};
        }
        return dialog.selectedFiles().constFirst();
    }

private:
    std::function<void(int)> showHelp_;
};

} // namespace

// Works on its own copy of the services and returns it. Whatever the caller has already set is
// kept, so single services can be replaced without supplying the rest.
EditorServices CompleteServices(EditorServices services) {
    if (!services.showHelp) {
        services.showHelp = [](int context) { help::HelpWindow::shared().showTopic(context); };
    }
    if (services.messages == nullptr) {
        // The static object lives until the program ends, so the raw pointer stays valid in every
        // copy of the services.
        static WidgetMessages messages;
        services.messages = &messages;
    }
    if (services.pickers == nullptr) {
        // Each editor's choosers open its own help.
        services.standardPickers = std::make_shared<WidgetPickers>(services.showHelp);
        // The raw pointer borrows from standardPickers. Copies of the struct share that ownership,
        // so the two members have to travel together for the pointer to stay valid.
        services.pickers = services.standardPickers.get();
    }
    if (!services.runDialog) {
        services.runDialog = [](QDialog& dialog) { return dialog.exec(); };
    }
    if (!services.runMenu) {
        services.runMenu = [](QMenu& menu, QPoint at) { menu.exec(at); };
    }
    return services;
}

} // namespace ksv::editor
