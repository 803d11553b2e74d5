/*
 * Lets the user choose a zone's background picture and whether it scales with the window. The
 * constructor copies the zone's current settings into widgets and picture_, and the load and
 * delete handlers change only those copies. The model is never written here: settings() reads the
 * copies back as a new ZoneSettings for the caller to apply. OK stays disabled until the user
 * makes a change.
 */
#include "editor/zone_dialog.h"

#include "dialog_support.h"

#include <editor/text_form.h>
#include <scheme/picture_decode.h>

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ksv::editor {

// Returns either BMP bytes or an error text, with the other one empty. Whatever the source format,
// the result is re-encoded as BMP in memory, so the picture no longer depends on the file.
LoadedPicture LoadPictureAsBmp(const QString& path) {
    // The picture as drawn, whatever its file says about rotation.
    const scheme::DecodedPicture picture = scheme::DecodePictureFile(path);
    const QImage& image = picture.image;
    if (image.isNull()) {
        return {{},
                QStringLiteral("Файл «%1» %2.\n\nФоновое изображение не изменено.")
                    .arg(QDir::toNativeSeparators(path), picture.problem)};
    }
    QByteArray bytes;
    // The buffer writes straight into bytes, so the encoded picture is there as soon as save
    // succeeds.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP")) {
        return {{},
                QStringLiteral("Изображение из файла «%1» не удалось сохранить в процессе.\n\n"
                               "Фоновое изображение не изменено.")
                    .arg(QDir::toNativeSeparators(path))};
    }
    return {bytes, {}};
}

ZoneDialog::ZoneDialog(const ProjectModel& model, const EditorServices& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    setObjectName(QStringLiteral("FormProp"));
    setModal(true);
    setWindowTitle(ZoneDialogCaption(model.CurrentZone));
    // Clamping keeps the array index valid: a current zone of -1 opens zone 0, and one past the
    // end opens the last. The caption above still gets the unclamped number.
    const int zone = std::clamp(model.CurrentZone, 0, kZoneCount - 1);
    const ZoneSettings& current = model.Zones[static_cast<std::size_t>(zone)];

    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("Общие свойства"));
    auto* frame = new QGroupBox(QStringLiteral("Фоновое изображение"), page);
    file_ = new QLabel(frame);
    file_->setObjectName(QStringLiteral("FileName"));
    file_->setFrameShape(QFrame::StyledPanel);
    file_->setFrameShadow(QFrame::Sunken);
    file_->setWordWrap(true);
    // Plain text keeps a path containing characters like < from being rendered as markup. The
    // label also holds the file name that settings() returns.
    file_->setTextFormat(Qt::PlainText);
    file_->setMinimumSize(300, 40);
    file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stretch_ = new QCheckBox(QStringLiteral("&Масштабировать относительно окна"), frame);
    stretch_->setObjectName(QStringLiteral("StretchPicture"));
    auto* tools = new QToolBar(frame);
    QToolButton* load = MakeToolButton(QStringLiteral("Load"), QStringLiteral("Загрузить..."),
                                       QStringLiteral("Ввести изображение с диска"), tools);
    delete_ = MakeToolButton(QStringLiteral("Delete"), QStringLiteral("Удалить"),
                             QStringLiteral("Удалить изображение"), tools);
    tools->addWidget(load);
    tools->addWidget(delete_);
    auto* frameLayout = new QVBoxLayout(frame);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(Caption(QStringLiteral("Файл:"), file_, frame));
    fileRow->addWidget(file_, 1);
    frameLayout->addLayout(fileRow);
    frameLayout->addWidget(stretch_);
    frameLayout->addWidget(tools);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(frame);

    const DialogButtons buttons = LayOutDialog(this, tabs, nullptr, kZoneHelp, services_.showHelp);
    ok_ = buttons.ok;
    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);

    // The initial state is set before toggled is connected; otherwise checking the box here would
    // count as a user edit and enable OK.
    stretch_->setChecked(current.StretchPicture);
    file_->setText(current.FileName);
    picture_ = current.Picture;
    delete_->setEnabled(!picture_.isEmpty());
    ok_->setEnabled(false);

    // Any toggle enables OK, and toggling back does not disable it again, since the state is not
    // compared with the original.
    connect(stretch_, &QCheckBox::toggled, this, [this] { ok_->setEnabled(true); });
    connect(load, &QToolButton::clicked, this, &ZoneDialog::LoadPicture);
    connect(delete_, &QToolButton::clicked, this, &ZoneDialog::DeletePicture);
}

void ZoneDialog::LoadPicture() {
    const QString path = services_.pickers->choosePictureFile(this);
    // An empty path means no file was chosen, so the current picture and the buttons stay as they
    // were.
    if (path.isEmpty()) {
        return;
    }
    const LoadedPicture loaded = LoadPictureAsBmp(path);
    // Empty bytes signal failure. Returning before any member changes keeps the old picture and
    // its name together.
    if (loaded.bmp.isEmpty()) {
        services_.messages->error(this, loaded.error);
        return;
    }
    // The file has already been read through the original path, so upper-casing affects only the
    // shown name and the FileName that settings() returns.
    file_->setText(path.trimmed().toUpper());
    picture_ = loaded.bmp;
    delete_->setEnabled(true);
    ok_->setEnabled(true);
}

// Clears the name and the bytes together so that settings() never pairs a name with a removed
// picture. The scaling choice is kept, and cancelling the dialog leaves the model's picture in
// place.
void ZoneDialog::DeletePicture() {
    file_->clear();
    picture_.clear();
    delete_->setEnabled(false);
    ok_->setEnabled(true);
}

// Builds the result from the widgets at the time of the call, so it reflects unconfirmed edits
// too; the caller has to check that the dialog was accepted.
ZoneSettings ZoneDialog::settings() const {
    ZoneSettings settings;
    settings.StretchPicture = stretch_->isChecked();
    settings.FileName = file_->text();
    settings.Picture = picture_;
    return settings;
}

} // namespace ksv::editor
