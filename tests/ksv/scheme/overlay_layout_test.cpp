/*
 * Pins the pixel positions at which device values are drawn over the pictures. A test takes a
 * device record from the catalogue or a bare value text, runs a layout function and compares the
 * resulting glyph spots with fixed coordinates. In the value text a carriage return ends an item,
 * a point sits between places without using one, and a blank uses a place but draws nothing. Digit
 * places are 18 pixels apart throughout, while start positions and row spacing depend on the kind
 * of display.
 */
#include <scheme/overlay_layout.h>

#include <project/device_catalogue.h>

#include <gtest/gtest.h>

namespace ksv::scheme {
namespace {

ObjectRecord Device(const QString& typ) {
    // The catalogue is built once, on the first call, and the record is copied out of it, so a
    // test may change its copy.
    static const DeviceCatalogue catalogue;
    ObjectRecord device = catalogue[catalogue.FindByTyp(typ)];
    // Catches a type that the catalogue lacks; the failure is not fatal, so the caller still
    // receives the record that was found.
    EXPECT_EQ(device.Typ, typ);
    return device;
}

// Keeps the spots of one glyph kind in drawing order, so comparing with a vector also checks their
// sequence.
std::vector<QPoint> Spots(const std::vector<GlyphSpot>& spots, Glyph glyph) {
    std::vector<QPoint> at;
    for (const GlyphSpot& spot : spots) {
        if (spot.glyph == glyph) {
            at.push_back(spot.at);
        }
    }
    return at;
}

TEST(MultiValueLayout, GL66ShowsFourRowsInEachOfTwoColumns) {
    const ObjectRecord gl66 = Device(QStringLiteral("GL66"));
    // Items run down the first column, then the second: rows are 26 pixels apart, so item 4 is at
    // 13 + 3 x 26 = 91 and item 5 starts again at the top, at x 88.
    const std::vector<QPoint> expected = {{8, 13},  {8, 39},  {8, 65},  {8, 91},
                                          {88, 13}, {88, 39}, {88, 65}, {88, 91}};
    for (int item = 1; item <= 8; ++item) {
        EXPECT_EQ(MultiValueCell(gl66, item), expected[static_cast<std::size_t>(item - 1)])
            << "item " << item;
    }
}

struct CellCase {
    const char* typ;
    int item;
    QPoint cell; // display offsets included
};

void PrintTo(const CellCase& c, std::ostream* out) {
    *out << c.typ << " item " << c.item;
}

class SpecialLayouts : public ::testing::TestWithParam<CellCase> {};

TEST_P(SpecialLayouts, PlaceTheFirstDigitOfAnItem) {
    const CellCase& c = GetParam();
    EXPECT_EQ(MultiValueCell(Device(QString::fromLatin1(c.typ)), c.item), c.cell);
}

// For GL65 and FL46 the row count noted below is the number of the item that opens the second
// column: GL65 with 4 puts item 4 at the top. FL46 item 10 is the fourth in its column: x is 124 +
// 35 = 159 and y is 13 + 12 + 3 x 26 + 11 = 114. QJ39 item 29 is the fifth in the fifth column: x
// is 26 + 4 x 100 = 426 and y is 13 + 4 x 26 = 117.
INSTANTIATE_TEST_SUITE_P(
    Types, SpecialLayouts,
    ::testing::Values(
        // GL-41: offset 35; GL-61: 7 rows, offset 19; GL62: 9 rows; GL65: 4 rows.
        CellCase{"GL41", 1, {43, 13}}, CellCase{"GL-61", 6, {27, 143}},
        CellCase{"GL62", 8, {27, 195}}, CellCase{"GL65", 3, {8, 65}}, CellCase{"GL65", 4, {88, 13}},
        // FL46: 7 rows, second column at 124, items 4..6 and 10.. 11 lower, offsets 35, 12.
        CellCase{"FL46", 3, {43, 77}}, CellCase{"FL46", 4, {43, 114}},
        CellCase{"FL46", 7, {159, 25}}, CellCase{"FL46", 10, {159, 114}},
        // QJ33: items after the fourth 5 further right; BD2: its second column 5 right.
        CellCase{"QJ33", 4, {8, 91}}, CellCase{"QJ33", 5, {93, 13}}, CellCase{"BD2", 5, {8, 117}},
        CellCase{"BD2", 6, {93, 13}},
        // QJ39: columns of six values, 100 pixels apart.
        CellCase{"QJ39", 1, {26, 13}}, CellCase{"QJ39", 6, {26, 143}},
        CellCase{"QJ39", 7, {126, 13}}, CellCase{"QJ39", 29, {426, 117}}));

TEST(MultiValueLayout, PointFollowsTheDigitsBeforeIt) {
    const std::vector<GlyphSpot> spots =
        LayoutMultiValue(Device(QStringLiteral("GL66")), QStringLiteral("12.3 \r"));
    EXPECT_EQ(Spots(spots, Glyph::Digit), (std::vector<QPoint>{{8, 13}, {26, 13}, {44, 13}}));
    // Two places precede the point: 8 + 2 x 18 - 6 = 38, and it sits 17 below the top of the
    // digits.
    EXPECT_EQ(Spots(spots, Glyph::Point), (std::vector<QPoint>{{38, 30}}));
    // The item's point comes first in the list, so its digits start at index 1.
    EXPECT_EQ(spots[1].digit, 1);
    EXPECT_EQ(spots[3].digit, 3);
}

TEST(MultiValueLayout, OverflowDrawsFourPointsAndNoDigits) {
    const std::vector<GlyphSpot> spots =
        LayoutMultiValue(Device(QStringLiteral("GL66")), QStringLiteral(" . . . ."));
    // The blanks still advance the position, which spreads the points 18 apart.
    EXPECT_TRUE(Spots(spots, Glyph::Digit).empty());
    EXPECT_EQ(Spots(spots, Glyph::Point),
              (std::vector<QPoint>{{20, 30}, {38, 30}, {56, 30}, {74, 30}}));
}

TEST(MultiValueLayout, UnreadChannelDrawsFourMinusGlyphs) {
    const std::vector<GlyphSpot> spots =
        LayoutMultiValue(Device(QStringLiteral("GL66")), QStringLiteral("1.0 \r----\r"));
    // The second item lies one row lower, at 13 + 26 = 39.
    EXPECT_EQ(Spots(spots, Glyph::Minus),
              (std::vector<QPoint>{{8, 39}, {26, 39}, {44, 39}, {62, 39}}));
}

TEST(MultiValueLayout, OtherCharactersDrawTheZeroDigit) {
    // The text has no closing carriage return, and the last item is still laid out.
    const std::vector<GlyphSpot> spots =
        LayoutMultiValue(Device(QStringLiteral("GL66")), QStringLiteral("7a"));
    ASSERT_EQ(spots.size(), 2U);
    EXPECT_EQ(spots[1].glyph, Glyph::Digit);
    EXPECT_EQ(spots[1].digit, 0);
    EXPECT_EQ(spots[1].at, QPoint(26, 13));
}

TEST(SingleValueLayout, DigitsAndPointOfTheOneValue) {
    const std::vector<GlyphSpot> spots = LayoutSingleValue(QStringLiteral("12.3 "));
    EXPECT_EQ(Spots(spots, Glyph::Digit), (std::vector<QPoint>{{2, 15}, {20, 15}, {38, 15}}));
    EXPECT_EQ(Spots(spots, Glyph::Point), (std::vector<QPoint>{{32, 32}}));
}

TEST(CounterLayout, CountIsRightAlignedToTheEighthPlace) {
    // Three blanks fill the five digits up to eight places; the point is not counted, so the
    // result has nine characters.
    EXPECT_EQ(RightAlignCounterItem(QStringLiteral("WF-3"), QStringLiteral("123.00")),
              QStringLiteral("   123.00"));
    const std::vector<GlyphSpot> spots =
        LayoutCounter(QStringLiteral("WF-3"), QStringLiteral("123.00\r5\r 5.07.33.12"));
    const std::vector<QPoint> row1 = [&] {
        // All three rows share one list, so the first row is picked out by its y of 14.
        std::vector<QPoint> at;
        for (const QPoint& p : Spots(spots, Glyph::Digit)) {
            if (p.y() == 14) {
                at.push_back(p);
            }
        }
        return at;
    }();
    // Places 4..8: j x 18 + 24.
    EXPECT_EQ(row1, (std::vector<QPoint>{{96, 14}, {114, 14}, {132, 14}, {150, 14}, {168, 14}}));
    // The point after six characters (three blanks and 123).
    EXPECT_EQ(Spots(spots, Glyph::Point).front(), QPoint(144, 31));
    // Row 2: a single digit on the eighth place.
    EXPECT_NE(std::find(spots.begin(), spots.end(), GlyphSpot{Glyph::Digit, 5, {168, 41}}),
              spots.end());
}

TEST(CounterLayout, ShortDisplaysAlignToFourPlaces) {
    // Three digits need one blank to fill four places, again without counting the point.
    EXPECT_EQ(RightAlignCounterItem(QStringLiteral("JE-5"), QStringLiteral("12.5")),
              QStringLiteral(" 12.5"));
    EXPECT_EQ(RightAlignCounterItem(QStringLiteral("GL-82"), QStringLiteral("7")),
              QStringLiteral("   7"));
    // Long items stay as they are.
    EXPECT_EQ(RightAlignCounterItem(QStringLiteral("WF-3"), QStringLiteral("123456789")),
              QStringLiteral("123456789"));
}

TEST(ValveMonitorLayout, ItemsStartAtTheFirstPlace) {
    const std::vector<GlyphSpot> spots = LayoutValveMonitor(QStringLiteral("50.5\r12.5\r30"));
    // No right alignment here: the first place is at 42, so the point after two digits is at 42 +
    // 2 x 18 - 6 = 72.
    EXPECT_EQ(spots.front(), (GlyphSpot{Glyph::Point, 0, {72, 31}}));
    EXPECT_NE(std::find(spots.begin(), spots.end(), GlyphSpot{Glyph::Digit, 3, {42, 68}}),
              spots.end());
}

TEST(DiscreteInputLayout, InputsOneAndSevenLightTheFirstLampOfEachRow) {
    // Twelve inputs lie in two rows of six, so indexes 0 and 6 start the rows and the last lamp is
    // at 8 + 5 x 18 = 98.
    std::vector<float> values(12, 0.0F);
    values[0] = 1.0F;
    values[6] = 1.0F;
    EXPECT_EQ(Spots(LayoutDiscreteInputs(values), Glyph::Lamp),
              (std::vector<QPoint>{{8, 18}, {8, 44}}));
    values.assign(12, 1.0F);
    EXPECT_EQ(LayoutDiscreteInputs(values).back().at, QPoint(98, 44));
}

TEST(OffMark, SwitchedOffWinsOverEveryMarker) {
    // The marker matters only while the device is switched on: X then reports a busy COM port and
    // a blank a device that was not found.
    for (const QString& marker : {QStringLiteral("X"), QStringLiteral(" ")}) {
        EXPECT_EQ(OffMarkText(marker, true),
                  (OffMarkLines{QStringLiteral("ПРИБОР"), QStringLiteral("ОТКЛЮЧЕН")}));
    }
    EXPECT_EQ(OffMarkText(QStringLiteral("X"), false),
              (OffMarkLines{QStringLiteral("COM-ПОРТ"), QStringLiteral("ЗАНЯТ")}));
    EXPECT_EQ(OffMarkText(QStringLiteral(" "), false),
              (OffMarkLines{QStringLiteral("ПРИБОР"), QStringLiteral("НЕ НАЙДЕН")}));
}

} // namespace
} // namespace ksv::scheme
