/*
 * Checks how event sets become a pixel plot, by painting small hand-made sets and probing single
 * pixels and label texts at positions worked out in advance. EventBuilder collects values and
 * events at second offsets from a start time; the built set goes to ScreenScales, which maps times
 * to columns and values to rows, and then to paintScreenGraph with a style. The probes rest on the
 * shared plot size and the two limit rows: the last of 553 columns is 552, so the middle of the
 * time span is x = 276. The last test compares whole images of random sets instead.
 */
#include "event_builder.h"
#include "print_helpers.h"

#include <graph/screen_graph.h>

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace els::graph {
namespace {

const QDateTime kTen(QDate(2009, 2, 14), QTime(10, 0));
const QSize kPlot(553, 281); // 8295 x 4215 twips at 15 twips a pixel
constexpr int kMaxY = 16;    // 240 twips below the top
constexpr int kMinY = 264;   // 255 twips above the bottom
// Pauses are outlined in the page colour, so it has to differ from the white plot background for a
// probe to tell outline from empty plot.
const QColor kPage(200, 100, 50);

// Settings other than the grid keep their defaults, which the colour checks against
// defaultPalette() rely on.
ScreenGraphStyle style(GridSettings grid = {}) {
    ScreenGraphStyle s;
    s.settings.grid = grid;
    s.font = QFont("DejaVu Sans", 8);
    s.plotBackground = Qt::white;
    s.pageBackground = kPage;
    return s;
}

// The minimum line moves with the plot height: 281 - 17 = 264, which is kMinY, while a height of
// 150 gives 133. Probes at kMinY therefore fit the default plot size only.
ScreenGraph paint(const EventSet& set, const ScreenGraphStyle& s = style(),
                  RepeatedPoints repeated = RepeatedPoints::Skip, QSize plot = kPlot) {
    return paintScreenGraph(set, ScreenScales(set, plot, kMaxY, plot.height() - 17), s, {},
                            repeated);
}

// Entries count from 1 while the palette is indexed from 0; entry 0 would turn into a huge index
// through size_t.
QColor paletteColor(int entry) {
    return toColor(defaultPalette()[size_t(entry - 1)]);
}

// The set spans 1104 seconds over 552 pixel steps, so its two events land on the first and last
// columns. Rows grow downwards: the larger value gets the smaller row, and 15, halfway between the
// values, gets (16 + 264) / 2 = 140.
TEST(ScreenScales, PixelsOfTimesAndValues) {
    const auto set = EventBuilder(kTen).at(0).value(1, 10.0F).at(1104).value(1, 20.0F).build();
    const ScreenScales scales(*set, kPlot, kMaxY, kMinY);
    EXPECT_EQ(scales.x(set->at(0)), 0);
    EXPECT_EQ(scales.x(set->at(1)), 552);
    EXPECT_EQ(scales.y(20.0), kMaxY);
    EXPECT_EQ(scales.y(10.0), kMinY);
    EXPECT_EQ(scales.y(15.0), (kMaxY + kMinY) / 2);
    // Halves to even: 552 / 1104 = 0.5 pixels a second.
    const auto half = EventBuilder(kTen)
                          .at(0)
                          .value(1, 1)
                          .at(1)
                          .value(1, 1)
                          .at(3)
                          .value(1, 1)
                          .at(1104)
                          .value(1, 1)
                          .build();
    const ScreenScales h(*half, kPlot, kMaxY, kMinY);
    // Rounding halves up would give 1 here, and cutting off the fraction would give 1 on the next
    // line, so the pair rules out both.
    EXPECT_EQ(h.x(half->at(1)), 0); // 0.5
    EXPECT_EQ(h.x(half->at(2)), 2); // 1.5
}

// The 248 rows between the limit lines are split in four, 62 rows each: 16 + 62 = 78, then 140 and
// 202. The values fall by 5.125 a line to 25.375, 20.25 and 15.125; cutting matters for the first,
// which rounding would turn into 25.4.
TEST(ScreenGraph, HorizontalGridAtQuarterStepsWithValueTexts) {
    const auto set = EventBuilder(kTen).at(0).value(1, 10.0F).at(600).value(1, 30.5F).build();
    GridSettings grid;
    grid.hVisible = true;
    grid.hLin = 5;
    grid.hPix = 3;
    grid.value = true;
    const ScreenGraph g = paint(*set, style(grid));
    const int rows[] = {78, 140, 202};
    for (int y : rows) {
        // Twelve columns cover two full periods of three grey and three white pixels, counted from
        // column 0. The value line crosses these rows at about x = 414, 276 and 138, clear of the
        // probes.
        for (int x = 100; x < 112; ++x) {
            const bool greyDash = x % 6 < 3;
            EXPECT_EQ(pixel(g.plot, x, y), greyDash ? QColor(192, 192, 192) : QColor(Qt::white))
                << x << "," << y;
        }
    }
    EXPECT_EQ(pixel(g.plot, 100, 79), QColor(Qt::white));
    ASSERT_EQ(g.valueLabels.size(), 3);
    EXPECT_EQ(g.valueLabels[0].y, 78);
    // 30.5 - 20.5 / 4 = 25.375, cut to the one decimal of "30.5"
    EXPECT_EQ(g.valueLabels[0].text, "25.3");
    EXPECT_EQ(g.valueLabels[1].text, "20.2");
    EXPECT_EQ(g.valueLabels[2].text, "15.1");
}

// Equal values leave no range to scale by: the points go to the maximum row, and the grid lines
// get no texts although value texts are switched on.
TEST(ScreenGraph, AllValuesEqualLieOnTheMaximumLineWithoutTexts) {
    const auto set = EventBuilder(kTen).at(0).value(1, 25.0F).at(600).value(1, 25.0F).build();
    EXPECT_EQ(set->minText, "");
    GridSettings grid;
    grid.hVisible = true;
    grid.value = true;
    const ScreenGraph g = paint(*set, style(grid));
    EXPECT_EQ(pixel(g.plot, 276, kMaxY), paletteColor(1));     // the line between the squares
    EXPECT_EQ(pixel(g.plot, 551, kMaxY - 1), paletteColor(1)); // the last square's corner
    EXPECT_TRUE(g.valueLabels.isEmpty());
}

TEST(ScreenGraph, PausesAreOutlinedAndLinesJoinAcrossThem) {
    const auto set = EventBuilder(kTen)
                         .at(0)
                         .value(1, 10.0F)
                         .value(2, 20.0F)
                         .at(1000)
                         .event("Приостановка процесса")
                         .at(2000)
                         .event("Запуск процесса")
                         .at(4000)
                         .value(1, 10.0F)
                         .value(2, 20.0F)
                         .build();
    const ScreenGraph g = paint(*set);
    const ScreenScales s(*set, kPlot, kMaxY, kMinY);
    // Each value and each event is an entry of its own, so 0 and 1 are the first two values, 2
    // starts the pause and 3 ends it. Seconds 1000 and 2000 of 4000 give 552 / 4 = 138 and 276.
    const int x1 = s.x(set->at(2));
    const int x2 = s.x(set->at(3));
    EXPECT_EQ(x1, 138);
    EXPECT_EQ(x2, 276);
    // The probes start below the maximum line and stop above the minimum line, because the value
    // lines run along those two rows.
    for (int y = kMaxY + 2; y < kMinY - 1; y += 20) {
        EXPECT_EQ(pixel(g.plot, x1, y), kPage) << y;
        EXPECT_EQ(pixel(g.plot, x2, y), kPage) << y;
        EXPECT_EQ(pixel(g.plot, (x1 + x2) / 2 + 1, y), QColor(Qt::white)) << y;
    }
    EXPECT_EQ(pixel(g.plot, (x1 + x2) / 2, kMaxY - 1), QColor(Qt::white));
    // Reference 2 (20) lies on the maximum line, reference 1 (10) on the minimum line; their
    // lines join the points before and after the pause.
    EXPECT_EQ(pixel(g.plot, 400, kMaxY), paletteColor(2));
    EXPECT_EQ(pixel(g.plot, 400, kMinY), paletteColor(1));
}

// The event at second 500 of 1000 falls on column 276, between the value points. White there on
// both limit rows means that neither reference's line crosses it.
TEST(ScreenGraph, OtherEventsBreakTheLinesButNotTheClosingOfMessages) {
    const auto broken = EventBuilder(kTen)
                            .at(0)
                            .value(1, 5.0F)
                            .value(2, 1.0F)
                            .at(500)
                            .event("Создание файла протокола")
                            .at(1000)
                            .value(1, 5.0F)
                            .value(2, 1.0F)
                            .build();
    const ScreenGraph b = paint(*broken);
    EXPECT_EQ(pixel(b.plot, 276, kMaxY), QColor(Qt::white));
    EXPECT_EQ(pixel(b.plot, 276, kMinY), QColor(Qt::white));

    // An acknowledged alarm does not break them either.
    for (const char* text : {"Закрытие окна сообщений", "Квитирование тревоги (ivanov)"}) {
        // Only the event text differs from the broken set. The second text ends in a bracketed
        // suffix, and the lines must join with it too.
        const auto joined = EventBuilder(kTen)
                                .at(0)
                                .value(1, 5.0F)
                                .value(2, 1.0F)
                                .at(500)
                                .event(text)
                                .at(1000)
                                .value(1, 5.0F)
                                .value(2, 1.0F)
                                .build();
        const ScreenGraph j = paint(*joined);
        EXPECT_EQ(pixel(j.plot, 276, kMaxY), paletteColor(1)) << text;
        EXPECT_EQ(pixel(j.plot, 276, kMinY), paletteColor(2)) << text;
    }
}

// Reference 13 wraps round to entry 1, and 14 shares entry 2 with reference 2. The values 5, 3 and
// 1 keep the three lines on separate rows: maximum, middle and minimum.
TEST(ScreenGraph, ReferencesTakeTheirPaletteEntry) {
    const auto set = EventBuilder(kTen)
                         .at(0)
                         .value(13, 5.0F)
                         .value(14, 1.0F)
                         .value(2, 3.0F)
                         .at(1000)
                         .value(13, 5.0F)
                         .value(14, 1.0F)
                         .value(2, 3.0F)
                         .build();
    ScreenGraphStyle s = style();
    // Index 1 is entry 2, so both references that use it change colour while entry 1 keeps its
    // default.
    s.settings.colors[1] = rgbValue(1, 2, 3);
    const ScreenGraph g = paint(*set, s);
    EXPECT_EQ(pixel(g.plot, 276, kMaxY), paletteColor(1));               // 13 -> entry 1
    EXPECT_EQ(pixel(g.plot, 276, kMinY), QColor(1, 2, 3));               // 14 -> entry 2
    EXPECT_EQ(pixel(g.plot, 276, (kMaxY + kMinY) / 2), QColor(1, 2, 3)); // 2 -> entry 2
}

// The pause lasts from second 100 to 200 of a 200-second span, columns 276 to 552. Its left edge
// is expected at the maximum row even though no value defines a scale.
TEST(ScreenGraph, WithoutValuesOnlyThePausesAreDrawn) {
    const auto set = EventBuilder(kTen)
                         .at(0)
                         .event("Запуск процесса")
                         .at(100)
                         .event("Завершение процесса")
                         .at(200)
                         .event("Запуск процесса")
                         .build();
    EXPECT_EQ(set->maxText, "");
    const ScreenGraph g = paint(*set);
    EXPECT_EQ(pixel(g.plot, 276, kMaxY), kPage);
    EXPECT_EQ(pixel(g.plot, 300, 100), QColor(Qt::white));
}

// Leaving out points whose pixels are already painted gives the very same picture.
TEST(ScreenGraph, SkippingRepeatedPointsChangesNoPixel) {
    for (quint32 seed : {1u, 7u, 42u}) {
        QRandomGenerator random(seed);
        EventBuilder b(kTen);
        // The seeds 1, 7 and 42 give 2, 8 and 11 references. They are numbered from 1, so level[0]
        // stays unused.
        const int references = 1 + int(seed % 16);
        std::vector<double> level(size_t(references) + 1, 50.0);
        qint64 t = 0;
        for (int i = 0; i < 20000; ++i) {
            // Steps of 0 to 2 seconds let events share a time. The 20000 events average about 100
            // a column on the 200-pixel plot and 36 on the wider one, so many points fall on
            // pixels already painted.
            t += random.bounded(3);
            b.at(t);
            const int roll = random.bounded(1000);
            if (roll == 0)
                b.event("Создание файла протокола");
            else if (roll == 1)
                b.event("Приостановка процесса");
            else if (roll == 2)
                b.event("Запуск процесса");
            else if (roll == 3)
                b.event("Закрытие окна сообщений");
            else {
                const int r = 1 + random.bounded(references);
                // Steps of -3 to 3 keep neighbouring points close, while the occasional jump of 40
                // makes the value range grow.
                level[size_t(r)] += random.bounded(7) - 3 + (random.bounded(50) == 0 ? 40 : 0);
                b.value(r, float(level[size_t(r)]));
            }
        }
        const auto set = b.build();
        for (QSize plot : {QSize(200, 150), kPlot}) {
            const ScreenGraph skipped = paint(*set, style(), RepeatedPoints::Skip, plot);
            const ScreenGraph drawn = paint(*set, style(), RepeatedPoints::Draw, plot);
            EXPECT_EQ(skipped.plot, drawn.plot) << "seed " << seed;
        }
    }
}

} // namespace
} // namespace els::graph
