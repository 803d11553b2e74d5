/*
 * Shows a graph in a dialog before it is printed or copied. For printing, PagePreviewArea fits the
 * sheet into the window and runs a supplied drawing function into an image; repainting merely
 * copies that image to the screen. For copying, a finished picture is shown at its own size inside
 * a scroll area. Both windows take the size of their first showing as their minimum.
 */
#include "window/preview_windows.h"

#include "window/help_key.h"

#include <graph/page_output.h>

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace els::window {

namespace {

const QString kPreviewTitle = QStringLiteral("Предварительный просмотр графика");

// A bar moves ten pixels a page, and only when there is something to scroll.
void setUpBar(QScrollBar* bar) {
    bar->setPageStep(10);
    bar->setEnabled(bar->maximum() > bar->minimum());
    // The bars are set up before the scroll area has its widget, so the range tested above is not
    // final; this connection enables or disables the bar whenever the range changes.
    QObject::connect(bar, &QScrollBar::rangeChanged, bar,
                     [bar](int min, int max) { bar->setEnabled(max > min); });
}

QPushButton* okButton(QDialog* window, QBoxLayout* layout) {
    auto* ok = new QPushButton(QStringLiteral("OK"), window);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, window, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addStretch();
    layout->addLayout(row);
    return ok;
}

} // namespace

// `MkPicture`: the sheet at the zoom that fits the area, drawn again at every settled size.
class PagePreviewArea : public QWidget {
public:
    PagePreviewArea(const QPrinter& printer, std::function<void(QPainter&)> drawPage,
                    QWidget* parent)
        : QWidget(parent), drawPage_(std::move(drawPage)) {
        setObjectName(QStringLiteral("Picture1"));
        setAccessibleName(kPreviewTitle);
        // The printer is read here and not kept, so later changes to it do not reach an open
        // preview.
        paper_ = printer.paperRect(QPrinter::DevicePixel);
        printable_ = printer.pageRect(QPrinter::DevicePixel);
        dpi_ = printer.resolution();
        // Each start() begins the 50 ms wait again: sizes arriving at 0, 20 and 40 ms lead to one
        // drawing at about 90 ms.
        settle_.setSingleShot(true);
        settle_.setInterval(50);
        connect(&settle_, &QTimer::timeout, this, [this] { makePicture(); });
    }

    QRect pictureRect() const { return picture_; }
    const QImage& picture() const { return image_; }

protected:
    // A big protocol takes long to draw and a dragged edge sends a size at every step:
    // the page is drawn once the size has settled, and at once for the size it shows at.
    void resizeEvent(QResizeEvent*) override {
        if (isVisible())
            settle_.start();
        else
            makePicture();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Until the size has settled, this shows the previous image at its previous place on the
        // dark ground. A null image draws nothing.
        p.fillRect(rect(), palette().color(QPalette::Dark));
        p.drawImage(picture_.topLeft(), image_);
    }

private:
    // Rebuilds image_ for the present size, with the paper in white and the page drawn on it at
    // the zoom that fits.
    void makePicture() {
        const graph::PreviewFit fit =
            graph::fitPageToPicture(QSizeF(size()), printable_.size(), paper_.size());
        picture_ = fit.picture.toRect();
        // A QPainter cannot draw on an image without pixels. The old picture is dropped as well,
        // so picture() returns a null image and not one of another size.
        if (picture_.isEmpty()) {
            image_ = QImage();
            return;
        }
        image_ = QImage(picture_.size(), QImage::Format_RGB32);
        // Fonts are measured at the printer's resolution, so the lines break as they print.
        const int dotsPerMeter = int(std::lround(dpi_ / 0.0254));
        // A metre has 1 / 0.0254 inches, so 600 dpi gives 23622 dots per metre. It is set before
        // the painter is opened, because text is measured by the resolution of the device.
        image_.setDotsPerMeterX(dotsPerMeter);
        image_.setDotsPerMeterY(dotsPerMeter);
        image_.fill(Qt::white);
        QPainter painter(&image_);
        painter.setRenderHint(QPainter::Antialiasing);
        // The scale comes first, so the shift that follows is counted in printer pixels: with a
        // zoom of 0.1, a margin of 100 moves the drawing by 10 image pixels. The drawing function
        // can then use the printable area's corner as its origin, as on the printer.
        painter.scale(fit.zoom, fit.zoom);
        painter.translate(printable_.topLeft() - paper_.topLeft());
        drawPage_(painter);
        update();
    }

    // Runs again after each settled resize, so whatever it captures must live as long as this
    // widget.
    std::function<void(QPainter&)> drawPage_;
    QRectF paper_;
    QRectF printable_;
    int dpi_ = 96;
    // In the coordinates of this widget; PrintPreviewWindow::pictureRect() shifts it into those of
    // the window.
    QRect picture_;
    QImage image_;
    QTimer settle_;
};

PrintPreviewWindow::PrintPreviewWindow(const QPrinter& printer,
                                       std::function<void(QPainter&)> drawPage, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("PreView"));
    setWindowTitle(kPreviewTitle);
    area_ = new PagePreviewArea(printer, std::move(drawPage), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(area_, 1);
    okButton(this, layout);
    resize(720, 620);
    installHelpKey(this, 127);
}

QRect PrintPreviewWindow::pictureRect() const {
    return area_->pictureRect().translated(area_->pos());
}

QImage PrintPreviewWindow::picture() const {
    return area_->picture();
}

void PrintPreviewWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Done once, since a window enlarged by the user and shown again would otherwise take the
    // larger size as its minimum.
    if (!shownOnce_) {
        shownOnce_ = true;
        setMinimumSize(size());
    }
}

CopyPreviewWindow::CopyPreviewWindow(const QImage& picture, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PreVie1"));
    setWindowTitle(kPreviewTitle);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns and deletes it.
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("Picture1"));
    label->setPixmap(QPixmap::fromImage(picture));
    label->setFixedSize(picture.size());
    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignCenter);
    // The bars stay visible even when the picture fits; setUpBar() disables them in that case.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUpBar(scroll_->horizontalScrollBar());
    setUpBar(scroll_->verticalScrollBar());
    scroll_->setWidget(label);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll_, 1);
    okButton(this, layout);
    resize(720, 560);
    installHelpKey(this, 127);
}

void CopyPreviewWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shownOnce_) {
        // The same rule as in the print preview: the minimum is taken from the first showing only.
        shownOnce_ = true;
        setMinimumSize(size());
    }
}

} // namespace els::window
