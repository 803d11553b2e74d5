/*
 * Shows a small box with the program's name, its version and an OK button that accepts the dialog.
 */
#include "window/about_dialog.h"

#include <help/caption_width.h>

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace els::window {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("О программе Talisk Report Viewer"));
    auto* title = new QLabel(QStringLiteral("Talisk Report Viewer"), this);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.5);
    title->setFont(big);
    auto* version = new QLabel(QStringLiteral("Версия 1.2"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(version, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // In a vertical layout a strut is a minimum width. With SetFixedSize below, the window takes
    // its layout's size hint and the user cannot widen it, so without the strut the short labels
    // and the button alone would set the width.
    layout->addStrut(help::CaptionWidth(*this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace els::window
