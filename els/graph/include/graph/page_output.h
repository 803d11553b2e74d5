#pragma once

// Where the page goes: the copy picture (kept in a file or put on the clipboard by the
// caller), a printer or a PDF file, and the preview of a printed page.

#include "graph/page_drawing.h"

#include <QColor>
#include <QFileDevice>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

class QPagedPaintDevice;

namespace els::graph {

// Whether a copy picture of `size` can be made: at least 1 x 1, sides up to kMaxCopySide and
// at most kMaxCopyPixels pixels, and the memory for it.
inline constexpr qint64 kMaxCopyPixels = 100'000'000;
bool canMakePicture(QSize size);

// `CopyGraph`: the page drawn over `size` pixels of `background`; a null image when a
// picture of that size cannot be made.
QImage drawCopyPicture(const EventSet& set, const PageSettings& page,
                       const PlaceholderValues& values, QSize size, const QColor& background);

// Writes a picture as a Windows bitmap, or as PNG when the name ends in ".png" (any case).
// The file is written aside and renamed: a failure leaves the old file, or none. Returns the
// error text or empty.
QString savePicture(const QImage& picture, const QString& path);

// Why a file failed to take its bytes, in the operator's words where Qt tells the cause.
QString writeErrorText(const QFileDevice& file);

// `PrintGraph`: the page on a printer or a PDF writer, over its printable area at its
// resolution, as one document. False when the device refused to start.
bool drawPrintedPage(QPagedPaintDevice& device, const EventSet& set, const PageSettings& page,
                     const PlaceholderValues& values);

// `FitPageToPicture`: where the preview shows a sheet of `paper` whose printable part is
// `printable` (any one unit) within `area` pixels. The picture first takes the printable
// part's shape, as high as the area (or as wide, when that is too wide), centred; then it
// shrinks to the sheet's shape at the zoom (pixels per unit) that shows the whole sheet.
struct PreviewFit {
    QRectF picture;
    double zoom = 0;
};
PreviewFit fitPageToPicture(QSizeF area, QSizeF printable, QSizeF paper);

} // namespace els::graph
