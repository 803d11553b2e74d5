/*
 * Turns picture bytes or a picture file into a QImage, or into a short Russian reason why it
 * cannot be shown. Both entry points set up a QImageReader and hand it to Decode, which checks the
 * format and the memory needed before decoding. The result holds either an image or a reason, not
 * both.
 */
#include "scheme/picture_decode.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPixelFormat>

namespace ksv::scheme {

namespace {

const QString kNotAPicture = QStringLiteral("не является изображением");

// The memory the decoder would allocate for the picture, as the image library counts it.
qint64 DecodedBytes(const QSize& size, QImage::Format format) {
    const int depth = format == QImage::Format_Invalid
                          ? 32
                          : static_cast<int>(QImage::toPixelFormat(format).bitsPerPixel());
    // Widened before multiplying, so large sides do not overflow int: 4000 x 3000 at 32 bits gives
    // 48000000 bytes.
    return static_cast<qint64>(size.width()) * size.height() * depth / 8;
}

DecodedPicture Decode(QImageReader& reader) {
    if (!reader.canRead()) {
        return {{}, kNotAPicture};
    }
    const QSize size = reader.size();
    const qint64 limit = static_cast<qint64>(QImageReader::allocationLimit()) * 1024 * 1024;
    // A limit of 0 means none. A format that does not tell its size up front is left for read() to
    // judge.
    if (size.isValid() && limit > 0 && DecodedBytes(size, reader.imageFormat()) > limit) {
        return {
            {},
            QStringLiteral("слишком велик (%1 × %2 точек)").arg(size.width()).arg(size.height())};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {{}, kNotAPicture};
    }
    return {std::move(image), {}};
}

} // namespace

DecodedPicture DecodePicture(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return Decode(reader);
}

DecodedPicture DecodePictureFile(const QString& path) {
    const QFileInfo file(path);
    if (!file.exists()) {
        return {{}, QStringLiteral("не найден")};
    }
    if (!file.isFile() || !file.isReadable()) {
        return {{}, QStringLiteral("не читается")};
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return Decode(reader);
}

} // namespace ksv::scheme
