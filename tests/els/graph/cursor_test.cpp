#include "event_builder.h"
#include "print_helpers.h"

#include <graph/cursor.h>

#include <gtest/gtest.h>

namespace els::graph {
namespace {

const QDateTime kTen(QDate(2009, 2, 14), QTime(10, 0));

TEST(Readout, DescribesTheRecord) {
    const auto set = EventBuilder(kTen)
                         .at(900)
                         .value(1, 12.5F)
                         .at(960)
                         .event("Запуск процесса")
                         .at(1000)
                         .value(1, 25.0F)
                         .build();
    EXPECT_EQ(readoutText(*set, 0),
              "Время: 10:15:00, 14.02.2009. Событие: сохранение значения 12.5");
    EXPECT_EQ(readoutText(*set, 1), "Время: 10:16:00, 14.02.2009. Событие: запуск процесса");
    EXPECT_EQ(readoutText(*set, 2),
              "Время: 10:16:40, 14.02.2009. Событие: сохранение значения 25.");
}

TEST(CursorPosition, ValuesOnTheirRowOtherEventsAboveThePlot) {
    const auto set = EventBuilder(kTen)
                         .at(0)
                         .value(1, 10.0F)
                         .at(50)
                         .event("Запуск процесса")
                         .at(100)
                         .value(1, 20.0F)
                         .build();
    const ScreenScales scales(*set, QSize(101, 100), 16, 80);
    EXPECT_EQ(cursorPosition(*set, scales, 0), QPoint(0, 80));
    EXPECT_EQ(cursorPosition(*set, scales, 1), QPoint(50, -10));
    EXPECT_EQ(cursorPosition(*set, scales, 2), QPoint(100, 16));
    const ScreenScales atTop(*set, QSize(101, 100), 0, 80);
    EXPECT_EQ(cursorPosition(*set, atTop, 2), QPoint(100, -10)); // a y of 0 goes above too
}

// Events every 10 s on a plot of 1001 pixels over 1000 s: event i lies at x = 10 i.
class ClickTest : public ::testing::Test {
protected:
    ClickTest() {
        EventBuilder b(kTen);
        for (int i = 0; i <= 100; ++i)
            b.at(10 * i).value(1, float(i));
        set = b.build();
    }
    qsizetype click(qsizetype current, int x) const {
        const ScreenScales scales(*set, QSize(1001, 100), 16, 80);
        return recordForClick(*set, scales, current, x);
    }
    std::unique_ptr<EventSet> set;
};

TEST_F(ClickTest, LandsOnTheNearestEvent) {
    EXPECT_EQ(click(50, 503), 50);
    EXPECT_EQ(click(50, 506), 51);
    EXPECT_EQ(click(50, 497), 50);
    EXPECT_EQ(click(50, 494), 49);
    EXPECT_EQ(click(50, 500), 50);
    EXPECT_EQ(click(50, 612), 61);
    // Left of the middle between the plot's start and the cursor: from the first record on.
    EXPECT_EQ(click(50, 100), 10);
    EXPECT_EQ(click(50, 2), 0);
    // Nearer to the right edge than to the cursor: from the last record back.
    EXPECT_EQ(click(10, 977), 98);
    EXPECT_EQ(click(10, 1000), 100);
    EXPECT_EQ(click(100, 1200), 100);
}

} // namespace
} // namespace els::graph
