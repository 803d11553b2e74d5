/*
 * Checks the pictures, glyphs and icons against the layout code that draws over them. The device
 * tests walk the catalogue, fetch the picture of each used slot and compare it with the
 * catalogue's size or with the cell positions from the overlay layout. Glyphs and display windows
 * are judged by sampling single pixels, so a change to the artwork or to the layout constants can
 * break these tests independently.
 */
#include <scheme/artwork.h>

#include <families/connect_device.h>
#include <project/device_catalogue.h>

#include <QColor>

#include <gtest/gtest.h>

namespace ksv::scheme {
namespace {

// The black glass of a display window, where the digits land.
bool IsGlass(const QImage& image, QPoint at) {
    const QColor c = image.pixelColor(at);
    // Dark red still passes, as the red limit is 80 against 30 for green and blue; a brightly lit
    // segment does not.
    return c.red() < 80 && c.green() < 30 && c.blue() < 30;
}

TEST(Artwork, EveryCataloguePictureHasItsSize) {
    const DeviceCatalogue catalogue;
    const Artwork artwork(catalogue);
    // Slots are numbered from 1 and lastSlot is included; a slot with an empty Typ holds no device
    // and is skipped.
    for (int slot = 1; slot <= catalogue.lastSlot(); ++slot) {
        const ObjectRecord& entry = catalogue[slot];
        if (entry.Typ.isEmpty()) {
            continue;
        }
        const QImage& picture = artwork.DevicePicture(entry.PictureIndex);
        // A null picture ends the whole test here, while a wrong size is reported and the loop
        // goes on to the next type.
        ASSERT_FALSE(picture.isNull()) << entry.Typ.toStdString();
        EXPECT_EQ(picture.size(), QSize(entry.Width, entry.Height)) << entry.Typ.toStdString();
    }
    // Picture numbers without artwork must give a null image rather than fail.
    EXPECT_TRUE(artwork.DevicePicture(0).isNull());
    EXPECT_TRUE(artwork.DevicePicture(18).isNull());
    EXPECT_TRUE(artwork.DevicePicture(57).isNull());
}

// Every digit place that a type's overlay uses lies on a display window of its
// picture: the picture looks like the front panel the values are drawn on.
TEST(Artwork, DisplayWindowsLieWhereTheDigitsLand) {
    const DeviceCatalogue catalogue;
    const Artwork artwork(catalogue);
    for (int slot = 1; slot <= catalogue.lastSlot(); ++slot) {
        const ObjectRecord& entry = catalogue[slot];
        if (entry.Typ.isEmpty()) {
            continue;
        }
        const QImage& picture = artwork.DevicePicture(entry.PictureIndex);
        std::vector<QPoint> places;
        // The painter kind selects which layout function supplies the positions, so the test
        // follows the same cells as the value overlay.
        switch (families::ValuePainterOf(entry.Typ, entry.MaxChannel)) {
        case families::ValuePainter::MultiValue:
            for (int item = 1; item <= entry.MaxChannel; ++item) {
                // Four digit places per item, one kDigitPitch apart; the decimal point has no
                // place of its own.
                for (int j = 0; j < 4; ++j) {
                    places.push_back(MultiValueCell(entry, item) + QPoint(j * kDigitPitch, 0));
                }
            }
            break;
        case families::ValuePainter::SingleValue:
            // Only the first digit place of the single value is sampled.
            places.push_back(SingleValueCell());
            break;
        case families::ValuePainter::Counter:
        case families::ValuePainter::ValveMonitor:
            // Counters and valve monitors share the same three rows, and the first place of each
            // row is sampled.
            for (int item = 1; item <= 3; ++item) {
                places.push_back(CounterRow(item));
            }
            break;
        case families::ValuePainter::DiscreteInputs:
        // These kinds draw no digits, so places stays empty and nothing is sampled.
        case families::ValuePainter::None:
            break;
        }
        for (const QPoint& place : places) {
            // Between the segments of a digit place: glass.
            EXPECT_TRUE(IsGlass(picture, place + QPoint(5, 5)))
                << entry.Typ.toStdString() << " at " << place.x() << "," << place.y();
            EXPECT_TRUE(IsGlass(picture, place + QPoint(5, 15)))
                << entry.Typ.toStdString() << " at " << place.x() << "," << place.y();
        }
    }
}

TEST(Artwork, GlyphsHaveTheirSizesAndLitSegments) {
    const DeviceCatalogue catalogue;
    const Artwork artwork(catalogue);
    for (int d = 0; d < 10; ++d) {
        EXPECT_EQ(artwork.DigitGlyph(d).size(), QSize(kDigitWidth, kDigitHeight));
    }
    EXPECT_EQ(artwork.PointGlyph().size(), QSize(kPointSize, kPointSize));
    EXPECT_EQ(artwork.LampGlyph().size(), QSize(kLampSize, kLampSize));
    // "8" lights the middle bar, "0" does not; the minus lights only it.
    const QPoint middle(5, 9);
    EXPECT_GT(artwork.DigitGlyph(8).pixelColor(middle).red(), 200);
    EXPECT_LT(artwork.DigitGlyph(0).pixelColor(middle).red(), 100);
    EXPECT_GT(artwork.MinusGlyph().pixelColor(middle).red(), 200);
    EXPECT_LT(artwork.MinusGlyph().pixelColor(QPoint(5, 0)).red(), 100);
}

TEST(Artwork, EveryToolbarKeyHasAnIcon) {
    for (const char* key :
         {"New", "Open", "Save", "Print", "Test", "Start", "Pause", "Stop", "Frame0", "Frame1",
          "Frame2", "Frame3", "Frame4", "Frame5", "Alarm", "Tabl", "Graph"}) {
        const QImage icon = ToolbarIcon(QString::fromLatin1(key), 24);
        EXPECT_EQ(icon.size(), QSize(24, 24)) << key;
    }
    // An unknown key gives a null icon; the frame keys end at Frame5.
    EXPECT_TRUE(ToolbarIcon(QStringLiteral("Frame6"), 24).isNull());
    EXPECT_FALSE(ApplicationIcon(32).isNull());
}

} // namespace
} // namespace ksv::scheme
