// The artwork, drawn by code: the device pictures of the catalogue (one per
// picture index, at the size the catalogue gives, looking like the
// instrument's front panel with its display windows exactly where the value
// overlays put their digits), the seven-segment glyphs, the lamp, the toolbar
// icons and the program's icon.
#pragma once

#include "scheme/overlay_layout.h"

#include <project/device_catalogue.h>

#include <QImage>
#include <QString>

#include <map>

namespace ksv::scheme {

class Artwork {
public:
    // The catalogue tells which types show on each picture and so where the
    // picture's display windows go. It must outlive the artwork.
    explicit Artwork(const DeviceCatalogue& catalogue);

    // Picture pictureIndex of the catalogue; a null image for an index no
    // catalogue entry uses. Drawn on first use and kept.
    const QImage& DevicePicture(int pictureIndex) const;

    // Seven-segment glyphs 11 x 21, point 4 x 4, lit lamp 13 x 13.
    const QImage& DigitGlyph(int digit) const;
    const QImage& MinusGlyph() const { return minus_; }
    const QImage& PointGlyph() const { return point_; }
    const QImage& LampGlyph() const { return lamp_; }
    const QImage& GlyphImage(const GlyphSpot& spot) const;

private:
    QImage DrawDevicePicture(int pictureIndex) const;

    const DeviceCatalogue& catalogue_;
    QImage digits_[10];
    QImage minus_;
    QImage point_;
    QImage lamp_;
    mutable std::map<int, QImage> pictures_;
};

// Toolbar icons by toolbar key ("New", "Open", "Save", "Print", "Test",
// "Start", "Pause", "Stop", "Frame0".."Frame5", "Alarm", "Tabl", "Graph"),
// square, size pixels; a null image for an unknown key.
QImage ToolbarIcon(const QString& key, int size);

// The program's icon.
QImage ApplicationIcon(int size);

} // namespace ksv::scheme
