/*
 * Renders a graph page into an in-memory picture or onto a paged device, writes pictures to disk,
 * and works out where a page preview sits. Both renderers go through drawGraphPage and differ in
 * the surface they describe to it. Nothing is shared between calls, and failure comes back as a
 * null image, false or a non-empty error text.
 */
#include "graph/page_output.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QSaveFile>

namespace els::graph {

namespace {

// Copy pictures keep the screen's 96 dots an inch, so their fonts look as on screen.
constexpr int kScreenDotsPerMeter = 3780;

} // namespace

bool canMakePicture(QSize size) {
    // The sides are checked first, and the product is taken in 64 bits so that it can't overflow
    // int.
    return size.width() >= 1 && size.height() >= 1 && size.width() <= kMaxCopySide &&
           size.height() <= kMaxCopySide &&
           qint64(size.width()) * qint64(size.height()) <= kMaxCopyPixels;
}

QImage drawCopyPicture(const EventSet& set, const PageSettings& page,
                       const PlaceholderValues& values, QSize size, const QColor& background) {
    if (!canMakePicture(size))
        return {};
    QImage picture(size, QImage::Format_RGB32);
    // QImage is null when its memory can't be allocated, even for a size that passed the check.
    if (picture.isNull())
        return {};
    // Set before the painter begins, because font sizes in points are scaled by the picture's
    // resolution.
    picture.setDotsPerMeterX(kScreenDotsPerMeter);
    picture.setDotsPerMeterY(kScreenDotsPerMeter);
    picture.fill(background);
    QPainter painter(&picture);
    drawGraphPage(painter, set, page, values, pictureSurface(QSizeF(size)));
    return picture;
}

QString writeErrorText(const QFileDevice& file) {
    // Qt tells a full disk apart from other failures to write.
    return file.error() == QFileDevice::ResourceError ? QStringLiteral("на диске нет места")
                                                      : file.errorString();
}

// Returns an empty string on success. Any suffix other than png, in either case, or none at all,
// gives BMP data.
QString savePicture(const QImage& picture, const QString& path) {
    const bool png =
        QFileInfo(path).suffix().compare(QStringLiteral("png"), Qt::CaseInsensitive) == 0;
    // Encoded in memory first: the encoder knows nothing of why a file refuses its bytes.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, png ? "png" : "bmp");
    if (!writer.write(picture))
        return writer.errorString();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // QSaveFile's commit takes no notice of a failure of its last flush: flush first.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        // The text is taken before cancelWriting, while the file still holds the error of the
        // failed step.
        const QString why = writeErrorText(file);
        file.cancelWriting();
        return why;
    }
    return {};
}

bool drawPrintedPage(QPagedPaintDevice& device, const EventSet& set, const PageSettings& page,
                     const PlaceholderValues& values) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const int dpi = device.logicalDpiX();
    const QRect area = device.pageLayout().paintRectPixels(dpi);
    drawGraphPage(painter, set, page, values, printSurface(QSizeF(area.size()), double(dpi)));
    return painter.end();
}

PreviewFit fitPageToPicture(QSizeF area, QSizeF printable, QSizeF paper) {
    PreviewFit fit;
    if (area.isEmpty() || printable.isEmpty() || paper.isEmpty())
        return fit;
    const double aspect = printable.width() / printable.height();
    QRectF picture(0, 0, area.height() * aspect, area.height());
    if (picture.width() > area.width())
        picture = QRectF(0, 0, area.width(), area.width() / aspect);
    picture.moveLeft((area.width() - picture.width()) / 2);
    picture.moveTop((area.height() - picture.height()) / 2);
    // The smaller ratio keeps the whole paper inside the fitted rectangle: a 200 x 200 rectangle
    // and 100 x 125 paper give min(1.6, 2) = 1.6, so the picture becomes 160 x 200.
    fit.zoom = std::min(picture.height() / paper.height(), picture.width() / paper.width());
    picture.setSize(paper * fit.zoom);
    fit.picture = picture;
    return fit;
}

} // namespace els::graph
