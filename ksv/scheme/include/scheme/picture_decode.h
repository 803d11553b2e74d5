// Zone backgrounds and picture files decoded once, with the reason in Russian when they cannot
// be shown, and without the image library's own messages on the console: a picture that would
// need more memory than the decoder allows is refused by its declared size before decoding.
//
//   const DecodedPicture picture = DecodePicture(zone.Picture);
//   if (picture.image.isNull()) report("Рисунок " + picture.problem + ".");
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

namespace ksv::scheme {

struct DecodedPicture {
    QImage image; // null when it cannot be shown
    // Why not, to follow the picture's name: "не является изображением" or
    // "слишком велик (7900 × 7900 точек)"; empty when it can.
    QString problem;
};

// Decodes the bytes of a picture (any format the image library reads).
DecodedPicture DecodePicture(const QByteArray& bytes);
// The same for a picture file, turned as its file says (camera pictures).
DecodedPicture DecodePictureFile(const QString& path);

} // namespace ksv::scheme
