/*
 * Builds the modal box that shows the program's title, version and legal text in blue beside the
 * application icon. The constructor does all the work: it makes the widgets, connects OK to
 * QDialog::accept and nests the layouts, so a caller only has to create the box and run it. The
 * finished box cannot be resized.
 */
#include "window/about_box.h"

#include <help/caption_width.h>
#include <project/recent_files.h>
#include <scheme/artwork.h>

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace ksv::window {

namespace {

QLabel* BlueLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // This palette is a copy, so it has to be set back on the label. WindowText is the role in
    // which QLabel draws its text.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label->setPalette(palette);
    return label;
}

} // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("О программе ") + QString::fromLatin1(kProgramTitle));
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap::fromImage(scheme::ApplicationIcon(48)));
    icon->setAlignment(Qt::AlignTop);

    QLabel* product = BlueLabel(QString::fromLatin1(kProgramTitle) + QStringLiteral("™"), this);
    product->setObjectName(QStringLiteral("lblTitle"));
    QFont productFont = product->font();
    productFont.setPointSize(12);
    product->setFont(productFont);
    QLabel* version = BlueLabel(QString::fromUtf16(kProductVersionText), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    QLabel* legal = BlueLabel(QString::fromUtf16(kLegalText), this);
    legal->setObjectName(QStringLiteral("lblLegal"));

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(product);
    texts->addWidget(version);
    texts->addWidget(legal);
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(line);
    layout->addWidget(buttons);
    // In a vertical layout a strut sets a least width, here the value CaptionWidth gives for this
    // dialog. SetFixedSize then keeps the dialog at the layout's size hint.
    layout->addStrut(help::CaptionWidth(*this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace ksv::window
