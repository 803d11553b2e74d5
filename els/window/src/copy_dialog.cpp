/*
 * Adds the picture's size and destination to the first page of the shared page dialog, and makes
 * the picture for the preview, the clipboard or a file. analCp() follows each edit and enables the
 * two output buttons. Both commands then go the same way: test the size, save the settings, draw
 * from the saved settings, and show or deliver the result. The size is not kept in a field but
 * read from the two texts whenever it is needed.
 */
#include "window/copy_dialog.h"

#include "window/help_key.h"
#include "window/preview_windows.h"

#include <graph/page_output.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace els::window {

namespace {

// The number a text starts with, as the platform's Val reads it; 0 for none.
int numberOf(const QString& text) {
    // At most nine digits are taken, so toInt() cannot overflow. "640px" gives 640; an empty text,
    // "abc" or "-5" has no match and gives 0, which analCp() treats as too small.
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,9}"));
    return re.match(text.trimmed()).captured(0).toInt();
}

} // namespace

CopyDialog::CopyDialog(ViewerSettings& settings, const QList<int>& loggedReferences, PageJob job,
                       QWidget* parent)
    : PageDialog(Kind::Copy, settings.copy, loggedReferences, std::move(job), parent),
      settings_(settings) {
    setObjectName(QStringLiteral("FormCp"));
    setWindowTitle(QStringLiteral("Копирование графика"));

    auto* frame = new QGroupBox(QStringLiteral("Размеры"), firstPage());
    width_ = new QLineEdit(frame);
    width_->setObjectName(QStringLiteral("Text3"));
    height_ = new QLineEdit(frame);
    height_->setObjectName(QStringLiteral("Text4"));
    auto* grid = new QGridLayout(frame);
    auto* widthLabel = new QLabel(QStringLiteral("&Ширина"), frame);
    widthLabel->setBuddy(width_);
    auto* heightLabel = new QLabel(QStringLiteral("&Высота"), frame);
    heightLabel->setBuddy(height_);
    grid->addWidget(widthLabel, 0, 0);
    grid->addWidget(width_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("пикселей"), frame), 0, 2);
    grid->addWidget(heightLabel, 1, 0);
    grid->addWidget(height_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("пикселей"), frame), 1, 2);
    sizeNote_ = new QLabel(
        QStringLiteral("Ширина и высота рисунка — не менее %1 пикселей.").arg(kMinCopySide), frame);
    sizeNote_->setObjectName(QStringLiteral("SizeNote"));
    sizeNote_->setWordWrap(true);
    QPalette red = sizeNote_->palette();
    red.setColor(QPalette::WindowText, Qt::darkRed);
    sizeNote_->setPalette(red);
    grid->addWidget(sizeNote_, 2, 0, 1, 3);
    dest_ = new QComboBox(firstPage());
    dest_->setObjectName(QStringLiteral("Combo6"));
    // The file's name chooses its format: the chooser offers both.
    dest_->addItems({QStringLiteral("в файл BMP"), QStringLiteral("в буфер обмена")});
    auto* destLabel = new QLabel(QStringLiteral("&Копировать рисунок"), firstPage());
    destLabel->setBuddy(dest_);
    auto* destRow = new QHBoxLayout;
    destRow->addWidget(destLabel);
    destRow->addWidget(dest_);
    destRow->addStretch();
    auto* pageLayout = new QVBoxLayout(firstPage());
    pageLayout->addWidget(frame);
    pageLayout->addLayout(destRow);
    pageLayout->addStretch();

    // A size of the file below the smallest side in both directions gives the default one.
    const CopyTarget& target = settings_.copyTarget;
    // One side that is large enough keeps both as stored. With a valid width and a stored height
    // of 0, the box shows 0, and analCp() brings up the note and disables the buttons until it is
    // corrected.
    const bool stored = target.width >= kMinCopySide || target.height >= kMinCopySide;
    width_->setText(QString::number(stored ? target.width : kDefaultCopyWidth));
    height_->setText(QString::number(stored ? target.height : kDefaultCopyHeight));
    // The index of the box doubles as the CopyTarget destination: saveSet() stores it and
    // copyCommand() compares it with BmpFile, so the order of the items must match those values. A
    // stored value other than Clipboard selects the file.
    dest_->setCurrentIndex(target.dest == CopyTarget::Clipboard ? 1 : 0);

    fileChooser_ = [this] {
        QFileDialog dialog(this, QStringLiteral("Запись файла"),
                           job_.folders->startFolder(help::FileDialogKind::CopyToFile),
                           QStringLiteral("Рисунки (*.bmp);;Рисунки PNG (*.png);;Все файлы (*)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("bmp"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // The default suffix is added to a name typed without one, so it has to follow the chosen
        // filter; "Все файлы" returns it to bmp.
        connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
            dialog.setDefaultSuffix(f.contains(QStringLiteral("*.png")) ? QStringLiteral("png")
                                                                        : QStringLiteral("bmp"));
        });
        installHelpKey(&dialog, 18);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    previewShower_ = [](QDialog& window) { window.exec(); };

    connect(width_, &QLineEdit::textChanged, this, &CopyDialog::analCp);
    connect(height_, &QLineEdit::textChanged, this, &CopyDialog::analCp);
    connect(dest_, &QComboBox::currentIndexChanged, this, &CopyDialog::analCp);
    connect(previewButton(), &QPushButton::clicked, this, &CopyDialog::previewCommand);
    connect(outputButton(), &QPushButton::clicked, this, &CopyDialog::copyCommand);
    // The texts were set before the signals were connected, so the first state has to be computed
    // here.
    analCp();
    installHelpKey(this, 131);
}

void CopyDialog::setFileChooser(std::function<QString()> chooser) {
    fileChooser_ = std::move(chooser);
}

void CopyDialog::setPreviewShower(std::function<void(QDialog&)> shower) {
    previewShower_ = std::move(shower);
}

// Tests only the lower limit of the size. Whether a picture can be made at all is tested when a
// button is pressed. The note speaks of the size alone; a box without a selection disables the
// buttons but does not show it.
void CopyDialog::analCp() {
    const bool sizeOk =
        numberOf(width_->text()) >= kMinCopySide && numberOf(height_->text()) >= kMinCopySide;
    const bool on = sizeOk && dest_->currentIndex() >= 0;
    sizeNote_->setVisible(!sizeOk);
    previewButton()->setEnabled(on);
    outputButton()->setEnabled(on);
}

QSize CopyDialog::chosenSize() const {
    return {numberOf(width_->text()), numberOf(height_->text())};
}

// The buttons stay disabled until a size text or the destination changes, which runs analCp()
// again.
void CopyDialog::refuseSize() {
    previewButton()->setEnabled(false);
    outputButton()->setEnabled(false);
    showError(copyPictureTooLargeMessage());
}

// A null result has already been reported through refuseSize(), so callers simply return.
QImage CopyDialog::copyGraph() {
    QImage picture;
    if (job_.set)
        picture = graph::drawCopyPicture(*job_.set, settings_.copy, job_.values, chosenSize(),
                                         QApplication::palette().color(QPalette::Base));
    if (picture.isNull())
        refuseSize();
    return picture;
}

// takeValues() must come first: it brings the dialog's values into settings_.copy, which is then
// written. A failed write is shown but does not stop the preview or the copy, since the settings
// in memory are already up to date.
void CopyDialog::saveSet() {
    takeValues();
    settings_.copy.pix = 1;
    settings_.copyTarget = {chosenSize().width(), chosenSize().height(), dest_->currentIndex()};
    const QString error = writeCopySettings(job_.settingsPath, settings_.copy, width_->text(),
                                            height_->text(), dest_->currentIndex());
    if (!error.isEmpty())
        showError(error);
}

void CopyDialog::previewCommand() {
    // Tested before saving, so that a size refused here does not reach the settings.
    if (!graph::canMakePicture(chosenSize())) {
        refuseSize();
        return;
    }
    // Has to precede copyGraph(), which draws from settings_.copy and not from the widgets.
    saveSet();
    const QImage picture = copyGraph();
    if (picture.isNull())
        return;
    // The window is a local object, so a shower must be done with it before returning, as the
    // modal exec() is.
    CopyPreviewWindow window(picture, this);
    previewShower_(window);
}

void CopyDialog::copyCommand() {
    if (!graph::canMakePicture(chosenSize())) {
        refuseSize();
        return;
    }
    const bool toFile = dest_->currentIndex() == CopyTarget::BmpFile;
    QString path;
    if (toFile) {
        // The name is asked before anything is saved or drawn. An empty or blank one means the
        // chooser was cancelled, and the dialog stays as it was.
        path = fileChooser_();
        if (path.trimmed().isEmpty())
            return;
        job_.folders->remember(help::FileDialogKind::CopyToFile, path);
    }
    saveSet();
    const QImage picture = copyGraph();
    if (picture.isNull())
        return;
    if (!toFile) {
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setImage(picture);
    } else if (!graph::savePicture(picture, path).isEmpty()) {
        // The dialog stays open for another name.
        showError(QStringLiteral("Не удается создать файл с указанным именем. Измените имя "
                                 "файла и попробуйте еще раз."));
        return;
    }
    // Reached only when the picture has been put on the clipboard or written to the file; each
    // earlier return leaves the dialog open.
    accept();
}

} // namespace els::window
