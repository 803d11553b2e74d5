/*
 * Builds small projects in memory, draws them with a SchemeCanvas and checks the pixels against
 * flat colours, the canvas's own glyphs or a second canvas drawn from the same data. A canvas
 * reads the model again at each repaint, so the tests change records or CurrentZone after building
 * it and then repaint. RepaintProcess(true) also draws the values stored in LastValues, while
 * RepaintProcess(false) leaves them out. The other tests call the text, check and extent functions
 * directly, without looking at pixels.
 */
#include <scheme/scheme_canvas.h>
#include <scheme/scheme_check.h>
#include <scheme/scheme_fonts.h>
#include <scheme/zone_view.h>

#include <project/device_catalogue.h>

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace ksv::scheme {
namespace {

// Pixels are compared for exact equality, so each sampled point has to lie in a flat area, clear
// of outlines and text.
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);

// Encodes an image of a single colour as the bytes a zone's Picture holds. BMP loses nothing, so
// the colour filled in here is exactly the one the tests read back from the canvas.
QByteArray Bitmap(QSize size, const QColor& colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// A scheme built in memory: ports, interfaces, devices, references.
class SchemeTest : public ::testing::Test {
protected:
    // Returns the index of the new port, which AddInterface needs. The lists count from 1: the
    // first reference and the first text are read back below as number 1.
    int AddPort(int number, int left, int top) {
        PortRecord port;
        port.Num = static_cast<std::int16_t>(number);
        port.Visible = true;
        port.Left = static_cast<std::int16_t>(left);
        port.Top = static_cast<std::int16_t>(top);
        port.Width = 30;
        port.Height = 14;
        return model.Ports.append(port);
    }
    // Num takes the port's index negated, whereas AddDevice stores its interface's index as it is,
    // so the two kinds of parent differ in sign. This works because no index is 0.
    int AddInterface(int port, const QString& key, int left, int top) {
        ObjectRecord interface;
        interface.Typ = key;
        interface.Num = static_cast<std::int16_t>(-port);
        interface.Visible = true;
        interface.Text = QStringLiteral("Адаптер\rLN8");
        interface.Left = static_cast<std::int16_t>(left);
        interface.Top = static_cast<std::int16_t>(top);
        interface.Width = 60;
        interface.Height = 30;
        return model.Objects.append(interface);
    }
    // Starts from a copy of the catalogue's record, which brings the size and picture of the type;
    // the catalogue itself stays as it was. The type has to be listed there, since the result of
    // the search is used as an index at once.
    int AddDevice(const QString& typ, int interface, int left, int top) {
        ObjectRecord device = catalogue[catalogue.FindByTyp(typ)];
        device.Num = static_cast<std::int16_t>(interface);
        device.NumPort = 1;
        device.Visible = true;
        device.Left = static_cast<std::int16_t>(left);
        device.Top = static_cast<std::int16_t>(top);
        return model.Objects.append(device);
    }
    // Ties a text box to one channel of a device and to one zone. The "#" in text marks where the
    // value goes, and filled = false leaves the box without a background of its own. The box
    // covers x 20 to 219 and y 30 to 69.
    int AddReference(int device, int channel, int zone, const QString& text, bool filled = true) {
        ReferenceRecord r;
        r.Visible = true;
        r.Num = static_cast<std::int16_t>(device);
        r.Channel = static_cast<std::int16_t>(channel);
        r.Frame = static_cast<std::int16_t>(zone);
        r.Text = text;
        r.Left = 20;
        r.Top = 30;
        r.Width = 200;
        r.Height = 40;
        r.ZalVisible = filled;
        r.ZalColor = RgbColor(255, 255, 220);
        r.Font = DefaultSchemeFont();
        r.GraphPoint = 3;
        return model.References.append(r);
    }
    // A port, an RS-485 interface and a device of type typ at (200, 50).
    int Plant(const QString& typ) {
        // The order matters, as each record needs the index of the one before. In an empty model
        // the interface becomes object 1 and the device object 2.
        const int port = AddPort(1, 10, 10);
        const int interface = AddInterface(port, QStringLiteral("RS485"), 60, 40);
        return AddDevice(typ, interface, 200, 50);
    }
    // The copy has its own pixels, so a region kept in a variable stays as it was while the canvas
    // goes on drawing.
    QImage Region(const SchemeCanvas& canvas, QRect rect) const {
        return canvas.image().copy(rect);
    }

    // Each TEST_F gets a new fixture object and so starts with an empty model.
    DeviceCatalogue catalogue;
    ProjectModel model;
};

TEST_F(SchemeTest, InterfaceIsABlueBoxJoinedToItsGreenPort) {
    const int port = AddPort(1, 10, 10);
    // Top 2 puts both middles at the same height, 10 + 14 / 2 = 17 and 2 + 30 / 2 = 17, so the
    // joining line is horizontal and can be sampled at one point.
    AddInterface(port, QStringLiteral("RS485"), 100, 2);
    SchemeCanvas canvas(model, catalogue, {400, 300});
    canvas.RepaintProcess(false);
    const QImage& image = canvas.image();
    // Both points lie near the lower right corner of their box, away from its text: the port ends
    // at (39, 23), the interface at (159, 31).
    EXPECT_EQ(image.pixelColor(38, 22), kGreen);
    EXPECT_EQ(image.pixelColor(150, 28), kBlue);
    // The line runs from the port's right middle (40, 17) to the interface's left middle (100, 17).
    EXPECT_EQ(image.pixelColor(70, 17), QColor(Qt::black));
}

TEST_F(SchemeTest, UnlistedTypeIsAYellowBoxAndStaysInZoneZero) {
    const int device = Plant(QStringLiteral("GL66"));
    // Renamed only after Plant, because AddDevice has to find the type in the catalogue.
    model.Objects[device].Typ = QStringLiteral("XX-99");
    model.Objects[device].Width = 80;
    model.Objects[device].Height = 40;
    SchemeCanvas canvas(model, catalogue, {400, 300});
    canvas.RepaintProcess(false);
    // The box covers x 200 to 279 and y 50 to 89, so this point is just inside its lower right
    // corner.
    EXPECT_EQ(canvas.image().pixelColor(275, 85), kYellow);
    // The same canvas sees the new zone at the next repaint and has to clear what it drew for zone
    // 0.
    model.CurrentZone = 1;
    canvas.RepaintProcess(false);
    EXPECT_EQ(canvas.image().pixelColor(275, 85), QColor(Qt::white));
}

TEST_F(SchemeTest, DeviceBehindLN7ShowsItsChannelInBlueLeftOfIt) {
    const int port = AddPort(3, 10, 10);
    const int interface = AddInterface(port, QStringLiteral("LN7"), 60, 40);
    const int device = AddDevice(QStringLiteral("GL41"), interface, 200, 50);
    model.Objects[device].Channel = 3;
    SchemeCanvas canvas(model, catalogue, {400, 300});
    canvas.RepaintProcess(false);
    bool blue = false;
    // The strip lies between the interface, which ends at x = 119, and the device, which starts at
    // 200. Blue found here can therefore not come from the interface box. One pixel is enough, as
    // the shape of the digit depends on the font.
    for (int x = 180; x < 200; ++x) {
        for (int y = 50; y < 100; ++y) {
            blue = blue || canvas.image().pixelColor(x, y) == kBlue;
        }
    }
    EXPECT_TRUE(blue);
}

TEST_F(SchemeTest, ValuesAreDrawnWithTheGlyphsAtTheirPlaces) {
    const int device = Plant(QStringLiteral("GL66"));
    SchemeCanvas canvas(model, catalogue, {400, 300});
    canvas.RepaintProcess(false);
    QRect changed;
    // Set after the full repaint, so that changed gathers only what the value painter reports.
    // Uniting with the empty rectangle it starts as gives the first reported rectangle unchanged.
    canvas.setChangeHandler([&](const QRect& rect) { changed |= rect; });
    // Each channel's item ends with a CR. The places of a row are 18 pixels apart, and the point
    // takes none: 1 stands at x = 8, 2 at 26, the point at 38 in the gap, and 3 at 8 + 2 * 18 =
    // 44.
    canvas.PaintGL_66(device, QStringLiteral("12.3 \r----\r"));
    const QPoint origin(200, 50);
    EXPECT_EQ(Region(canvas, QRect(origin + QPoint(8, 13), QSize(11, 21))),
              canvas.artwork().DigitGlyph(1));
    EXPECT_EQ(Region(canvas, QRect(origin + QPoint(44, 13), QSize(11, 21))),
              canvas.artwork().DigitGlyph(3));
    EXPECT_EQ(Region(canvas, QRect(origin + QPoint(38, 30), QSize(4, 4))),
              canvas.artwork().PointGlyph());
    // The fourth sign of the second channel: x = 8 + 3 * 18 = 62, one row of 26 pixels below the
    // first, y = 13 + 26 = 39.
    EXPECT_EQ(Region(canvas, QRect(origin + QPoint(62, 39), QSize(11, 21))),
              canvas.artwork().MinusGlyph());
    // The reported area is the whole device, one pixel wider and higher than its size, not just
    // the glyphs that were drawn.
    EXPECT_EQ(changed, QRect(origin, QSize(161, 115)).adjusted(0, 0, 1, 1));
}

TEST_F(SchemeTest, OffMarksAreRedTwoLineTexts) {
    const int device = Plant(QStringLiteral("GL66"));
    SchemeCanvas canvas(model, catalogue, {400, 300});
    canvas.RepaintProcess(false);
    const QRect deviceRect(200, 50, 161, 115);
    // "X" is the marker of a busy port and a blank that of a device not found, as the texts of
    // ZoneOffText show.
    canvas.PaintGL_66_Off(device, QStringLiteral("X"));
    const QImage busy = Region(canvas, deviceRect);
    int red = 0;
    for (int y = 0; y < busy.height(); ++y) {
        for (int x = 0; x < busy.width(); ++x) {
            red += busy.pixelColor(x, y) == kRed ? 1 : 0;
        }
    }
    // Only a lower bound, because the exact number of red pixels depends on the font.
    EXPECT_GT(red, 20);
    canvas.PaintGL_66_Off(device, QStringLiteral(" "));
    EXPECT_NE(Region(canvas, deviceRect), busy);
    // Switched off: the same mark whatever the marker.
    model.Objects[device].IsSwitchedOff = true;
    canvas.PaintGL_66_Off(device, QStringLiteral("X"));
    const QImage off = Region(canvas, deviceRect);
    canvas.PaintGL_66_Off(device, QStringLiteral(" "));
    // Equal images show two things: the switched-off state outranks the marker, and painting again
    // leaves nothing of the earlier mark.
    EXPECT_EQ(Region(canvas, deviceRect), off);
    EXPECT_NE(off, busy);
}

TEST_F(SchemeTest, RepaintDuringARunRedrawsTheStoredValuesAtOnce) {
    const int device = Plant(QStringLiteral("GL66"));
    model.Objects[device].LastValues = QStringLiteral("5.0 \r");
    SchemeCanvas canvas(model, catalogue, {400, 300});
    // The first digit place in canvas coordinates: the device at (200, 50) plus (8, 13).
    const QRect firstDigit(208, 63, 11, 21);
    canvas.RepaintProcess(true);
    EXPECT_EQ(Region(canvas, firstDigit), canvas.artwork().DigitGlyph(5));
    canvas.RepaintProcess(false);
    EXPECT_NE(Region(canvas, firstDigit), canvas.artwork().DigitGlyph(5));
}

// The stored values of every painter kind come back as the last poll drew them.
TEST_F(SchemeTest, StoredValuesUseThePainterOfTheType) {
    // One device type with its stored values and a single glyph to look for; place counts from the
    // device's upper left corner.
    struct Case {
        const char* typ;
        const char* stored;
        QPoint place; // of the glyph checked
        int digit;
    };
    // The glyph is chosen to show the layout. For the counter it is the 2 of 42, because right
    // alignment fixes the place of the last digit and lets the first one move.
    const Case cases[] = {
        {"GL-81", "7.0 \r", {2, 15}, 7},              // single value, its CR dropped
        {"WF-3", "42\r1\r 0.00.00.00", {168, 14}, 2}, // counter, right-aligned
        {"JE-5", "50.5\r12.5\r30", {42, 14}, 5},      // valve monitor
    };
    for (const Case& c : cases) {
        // Starting from an empty model keeps the devices of earlier cases, planted at the same
        // spot, out of this picture.
        model = ProjectModel();
        const int device = Plant(QString::fromLatin1(c.typ));
        model.Objects[device].LastValues = QString::fromLatin1(c.stored);
        SchemeCanvas canvas(model, catalogue, {500, 300});
        canvas.RepaintProcess(true);
        EXPECT_EQ(Region(canvas, QRect(QPoint(200, 50) + c.place, QSize(11, 21))),
                  canvas.artwork().DigitGlyph(c.digit))
            << c.typ;
    }
    model = ProjectModel();
    const int nk = Plant(QStringLiteral("NK-1"));
    // Twelve inputs in two rows of six. The first and the seventh are on, so the lamps at the
    // start of both rows are lit, 26 pixels apart, while the second input, 18 pixels to the right,
    // stays dark.
    model.Objects[nk].LastValues = QStringLiteral("1\r0\r0\r0\r0\r0\r1\r0\r0\r0\r0\r0\r");
    SchemeCanvas canvas(model, catalogue, {500, 300});
    canvas.RepaintProcess(true);
    EXPECT_EQ(Region(canvas, QRect(208, 68, 13, 13)), canvas.artwork().LampGlyph());
    EXPECT_EQ(Region(canvas, QRect(208, 94, 13, 13)), canvas.artwork().LampGlyph());
    EXPECT_NE(Region(canvas, QRect(226, 68, 13, 13)), canvas.artwork().LampGlyph());
}

TEST_F(SchemeTest, ZoneViewShowsTheChannelValueInPlaceOfTheMark) {
    const int device = Plant(QStringLiteral("GL66"));
    const int reference = AddReference(device, 3, 2, QStringLiteral("Значение # ед."));
    // The reference is tied to channel 3, so the third item has to be picked.
    model.Objects[device].LastValues = QStringLiteral("1.0 \r2.0 \r3.0 \r");
    model.CurrentZone = 2;
    SchemeCanvas canvas(model, catalogue, {400, 300});
    canvas.RepaintProcess(true);

    const QString expected =
        ZoneValueText(model.References[reference], QStringLiteral("3.0 "), false);
    // The value loses its own trailing blank and gets one on each side. Together with the blanks
    // around "#" this makes two before and two after.
    EXPECT_EQ(expected, QStringLiteral("Значение  3.0  ед."));
    // The second canvas is given the expected text outright. Comparing the two images checks the
    // text without tying the test to the pixels of a font.
    SchemeCanvas drawn(model, catalogue, {400, 300});
    drawn.RepaintProcess(true);
    drawn.RepaintReference(reference, expected);
    // The reference's box with a margin of 2 pixels at the left and top and 3 at the right and
    // bottom, so that its edges are compared too.
    const QRect box(18, 28, 205, 45);
    EXPECT_EQ(Region(canvas, box), Region(drawn, box));

    // Without a run the reference shows its own text.
    canvas.RepaintProcess(false);
    drawn.RepaintProcess(true);
    // An empty text makes the reference fall back to its own, replacing the value the run repaint
    // has just drawn.
    drawn.RepaintReference(reference, QString());
    EXPECT_EQ(Region(canvas, box), Region(drawn, box));
}

TEST_F(SchemeTest, ZoneViewTextsForMarkersAndInputs) {
    ReferenceRecord r;
    r.Text = QStringLiteral("Т = # °C");
    // For this marker and for missing data the message replaces the whole text, including the
    // words around "#".
    EXPECT_EQ(ZoneValueText(r, QStringLiteral(" . . . ."), false),
              QStringLiteral("ОШИБКА ДЕКОДИРОВАНИЯ ДАННЫХ"));
    EXPECT_EQ(ZoneValueText(r, QStringLiteral("----"), false),
              QStringLiteral("ИНФОРМАЦИЯ ОТСУТСТВУЕТ"));
    // The flag sets how many dashes mean missing data: eight with true, four with false. With
    // false, eight dashes are put in like an ordinary value.
    EXPECT_EQ(ZoneValueText(r, QStringLiteral("--------"), true),
              QStringLiteral("ИНФОРМАЦИЯ ОТСУТСТВУЕТ"));
    EXPECT_EQ(ZoneValueText(r, QStringLiteral("--------"), false),
              QStringLiteral("Т =  --------  °C"));
    EXPECT_EQ(ZoneOffText(QStringLiteral("X"), false), QStringLiteral("COM-ПОРТ ЗАНЯТ"));
    EXPECT_EQ(ZoneOffText(QStringLiteral(" "), false), QStringLiteral("ПРИБОР НЕ НАЙДЕН"));
    // Switched off wins over the marker here as well.
    EXPECT_EQ(ZoneOffText(QStringLiteral("X"), true), QStringLiteral("ПРИБОР ОТКЛЮЧЕН"));
    EXPECT_EQ(ZoneInputText(r, 1.0F), QStringLiteral("Т =  ВКЛ  °C"));
    r.Text = QStringLiteral("без значения");
    // Without a "#" there is no place for the value, and the text comes back unchanged.
    EXPECT_EQ(ZoneValueText(r, QStringLiteral("5.0 "), false), QStringLiteral("без значения"));
    // The last CR leaves an empty third item, which differs from an item that does not exist:
    // "1\r2\r" splits into "1", "2" and "", so item 4 has no value at all.
    EXPECT_EQ(ChannelItemOf(QStringLiteral("1\r2\r"), 3), QString());
    EXPECT_FALSE(ChannelItemOf(QStringLiteral("1\r2\r"), 4).has_value());
}

TEST_F(SchemeTest, AReferenceWithoutFillDoesNotPrintOverItsLastValue) {
    const int device = Plant(QStringLiteral("GL66"));
    const int reference = AddReference(device, 1, 1, QStringLiteral("#"), false);
    model.CurrentZone = 1;
    SchemeCanvas canvas(model, catalogue, {400, 300});
    canvas.RepaintProcess(true);
    // Draws only the final value and so shows what the other canvas should look like once the four
    // eights are gone.
    SchemeCanvas fresh(model, catalogue, {400, 300});
    fresh.RepaintProcess(true);
    canvas.PaintGL_66(device, QStringLiteral("8888\r"));
    canvas.PaintGL_66(device, QStringLiteral("1.0 \r"));
    fresh.PaintGL_66(device, QStringLiteral("1.0 \r"));
    // The area takes in the whole reference box, so a leftover of the wider text would show up at
    // either end.
    EXPECT_EQ(Region(canvas, QRect(0, 0, 300, 100)), Region(fresh, QRect(0, 0, 300, 100)));
    (void)reference;
}

TEST_F(SchemeTest, ZoneBackgroundStretchedOrAtItsOwnSize) {
    model.Zones[0].Picture = Bitmap({4, 4}, kRed);
    SchemeCanvas canvas(model, catalogue, {100, 80});
    canvas.RepaintProcess(false);
    EXPECT_EQ(canvas.image().pixelColor(1, 1), kRed);
    // The picture is 4 by 4 pixels and is drawn from the upper left corner, so this point stays
    // bare until it is stretched.
    EXPECT_EQ(canvas.image().pixelColor(50, 50), QColor(Qt::white));
    model.Zones[0].StretchPicture = true;
    canvas.RepaintProcess(false);
    EXPECT_EQ(canvas.image().pixelColor(50, 50), kRed);
    // The last pixel of the image: stretching has to reach the right and bottom edges.
    EXPECT_EQ(canvas.image().pixelColor(99, 79), kRed);
}

TEST_F(SchemeTest, ResizeRepaintsOnlyWhenTheImageGrowsOrTheBackgroundIsStretched) {
    model.Zones[0].Picture = Bitmap({4, 4}, kRed);
    SchemeCanvas canvas(model, catalogue, {100, 80});
    canvas.RepaintProcess(false);
    int repaints = 0;
    // Counts only changes that cover the whole image. The size is read when the handler runs, so a
    // repaint after growth is measured against the new image.
    canvas.setChangeHandler(
        [&](const QRect& rect) { repaints += rect == canvas.image().rect() ? 1 : 0; });
    canvas.Resize({50, 40}, false);
    EXPECT_EQ(repaints, 0) << "what is drawn stays valid";
    EXPECT_EQ(canvas.viewSize(), QSize(50, 40));
    // Shrinking changes the view only; the larger image is kept.
    EXPECT_EQ(canvas.image().size(), QSize(100, 80));
    canvas.Resize({200, 100}, false);
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(canvas.image().size(), QSize(200, 100));

    model.Zones[0].StretchPicture = true;
    // The view gets smaller, yet a stretched picture depends on its size and has to be drawn anew.
    canvas.Resize({150, 90}, false);
    EXPECT_EQ(repaints, 2);
    EXPECT_EQ(canvas.image().pixelColor(149, 89), kRed);
    // The image is still larger than the view, and the repaint has to clear the red that is now
    // outside it.
    EXPECT_EQ(canvas.image().pixelColor(160, 95), QColor(Qt::white)) << "beyond the view";
}

TEST_F(SchemeTest, ABackgroundThatIsNoImageIsSkippedAndReported) {
    model.Zones[2].Picture = QByteArrayLiteral("not a picture at all");
    model.CurrentZone = 2;
    SchemeCanvas canvas(model, catalogue, {100, 80});
    canvas.RepaintProcess(false);
    EXPECT_EQ(canvas.image().pixelColor(1, 1), QColor(Qt::white));
    // The report is made from the model and the artwork and does not depend on a repaint.
    const QStringList problems = CheckScheme(model, canvas.artwork());
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.first().contains(QStringLiteral("зоны отображения № 2")));
    // The bytes stay in the project: saving keeps them.
    EXPECT_EQ(model.Zones[2].Picture, QByteArrayLiteral("not a picture at all"));
}

TEST_F(SchemeTest, BadProjectDrawsWhatItCanAndSaysWhatItSkipped) {
    const int device = Plant(QStringLiteral("GL66"));
    model.Objects[device].PictureIndex = 99; // a picture that does not exist
    const int far = Plant(QStringLiteral("GL-70"));
    model.Objects[far].Left = -500;
    // Close to the largest value of a 16-bit coordinate, 32767.
    model.Objects[far].Top = 32000;
    for (int t = 0; t < 10000; ++t) {
        TextRecord text;
        text.Text = QStringLiteral("Текст № %1 с переносом строк").arg(t);
        // The remainder keeps the result between -100 and 29899, which fits 16 bits and puts texts
        // both inside and far outside the picture.
        text.Left = static_cast<std::int16_t>((t * 37) % 30000 - 100);
        text.Top = static_cast<std::int16_t>((t * 53) % 30000 - 100);
        text.Width = 60;
        text.Height = 20;
        text.Font = DefaultSchemeFont();
        text.Font.FontSize = t % 2 == 0 ? 0.0F : 500.0F;
        model.Texts.append(text);
    }
    // The model holds four objects, two from each Plant, so number 40 points to nothing.
    const int orphan = AddReference(40, 1, 1, QStringLiteral("#"));
    SchemeCanvas canvas(model, catalogue, {640, 480});
    canvas.RepaintProcess(false);
    // These calls carry no check of their own; they have to return normally for a device without a
    // picture and for one far outside the image.
    canvas.PaintGL_66(device, QStringLiteral("1.0 \r"));
    canvas.PaintGL_66(far, QStringLiteral("1.0 \r"));
    model.CurrentZone = 1;
    canvas.RepaintProcess(false);
    canvas.RepaintReference(orphan, QStringLiteral("x"));

    const QString report = CheckScheme(model, canvas.artwork()).join(QLatin1Char('\n'));
    EXPECT_TRUE(report.contains(QStringLiteral("Приборы без рисунка")));
    EXPECT_TRUE(report.contains(QStringLiteral("Порты, интерфейсы и приборы вне видимой части")));
    EXPECT_TRUE(report.contains(QStringLiteral("Тексты вне видимой части схемы")));
    EXPECT_TRUE(report.contains(QStringLiteral("Тексты с негодным размером шрифта")));
    // Size 0 falls on every even t, and with numbers from 1 that gives texts 1, 3, 5 and so on,
    // 5000 in all. The remaining 4990 match ten numbers written out.
    EXPECT_TRUE(report.contains(QStringLiteral("№ 1, 3, 5, 7")));
    EXPECT_TRUE(report.contains(QStringLiteral("и ещё 4990")));
    EXPECT_TRUE(report.contains(QStringLiteral("Ссылки на несуществующий прибор")));
    // Nothing of the model was changed by drawing it.
    EXPECT_EQ(model.Texts[1].Font.FontSize, 0.0F);
    EXPECT_EQ(model.Objects[far].Left, -500);
}

TEST_F(SchemeTest, RenderedExtentHoldsEverythingOfTheZone) {
    const int device = Plant(QStringLiteral("QJ39"));
    AddReference(device, 1, 3, QStringLiteral("#"));
    model.References[1].Left = 700;
    model.References[1].Graph = 5;
    // The device's right edge plus a margin of 10. The height of 50 + 167 + 10 = 227 is below the
    // minimum of 240, and the reference of zone 3 does not count here.
    EXPECT_EQ(SchemeExtent(model, 0), QSize(200 + 500 + 10, 240));
    model.Objects[device].Top = 400;
    EXPECT_EQ(SchemeExtent(model, 0), QSize(200 + 500 + 10, 400 + 167 + 10));
    // With Graph set the reference counts as 400 wide, not as its Width of 200. The device, now at
    // 400, does not raise the height of this zone.
    EXPECT_EQ(SchemeExtent(model, 3), QSize(700 + 400 + 10, 240));
    // A zone with nothing in it gets the minimum size.
    EXPECT_EQ(SchemeExtent(model, 4), QSize(320, 240));
}

} // namespace
} // namespace ksv::scheme
