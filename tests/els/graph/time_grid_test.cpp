/*
 * Checks where time and day lines fall and what their texts say, first as computed lists and
 * finally as painted pixels. A time span is a start and a length in seconds, which is spread over
 * the width of a box. timeGridLines takes a fixed line count or, when that is 0, works from the
 * number of texts that fit; chooseTimeStep is tested by itself, and drawTimeGrid on a small image.
 */
#include "print_helpers.h"

#include <graph/time_grid.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace els::graph {
namespace {

const QDateTime kTen(QDate(2009, 2, 14), QTime(10, 0));

QStringList textsOf(const QList<GridLine>& lines) {
    QStringList texts;
    for (const GridLine& l : lines)
        texts.append(l.text);
    return texts;
}

TEST(TimeStep, SecondsMinutesHoursThenTheQuotient) {
    // Both total and step are in seconds. For the 40-day case, 3,456,000 / 12 = 288,000 seconds,
    // which is 80 hours.
    const struct {
        qint64 total;
        int fitting;
        qint64 step;
    } cases[] = {
        {90, 12, 10},                // 12 x 10 > 90
        {5, 12, 1},                  // 12 x 1 > 5
        {300, 12, 30},               // 12 x 30 > 300
        {10800, 12, 1800},           // 3 h: no seconds fit; in minutes 15 x 30 > 180
        {3600, 12, 300},             // 1 h: 60 minutes, 15 x 5 > 60
        {86400, 12, 7200},           // a day: 24 hours, 15 x 2 > 24
        {40 * 86400, 12, 80 * 3600}, // nothing fits: the span over the count
        {100, 0, 60},                // no room counts as one text: 2 minutes, 15 x 1 > 2
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseTimeStep(c.total, c.fitting), c.step) << c.total << " " << c.fitting;
}

// A count of 10 includes the left edge, which gets no line, so nine lines divide the box into
// steps of 100. Over 7200 seconds a step is 800 seconds, or 13:20 minutes, and the text drops the
// seconds: "10:13".
TEST(TimeGridLines, FixedCountEndsOnTheRightEdge) {
    const GridBox box{0, 0, 900, 100};
    const auto lines = timeGridLines({kTen, 90}, box, 10, 0);
    ASSERT_EQ(lines.size(), 9);
    EXPECT_DOUBLE_EQ(lines.front().x, 100);
    EXPECT_DOUBLE_EQ(lines.back().x, 900);
    EXPECT_EQ(lines.front().text, "10:00:10");
    EXPECT_EQ(lines.back().text, "10:01:30");

    const auto hours = timeGridLines({kTen, 7200}, box, 10, 0);
    ASSERT_EQ(hours.size(), 9);
    EXPECT_EQ(hours.front().text, "10:13");
    EXPECT_EQ(hours.back().text, "12:00");
}

TEST(TimeGridLines, AutomaticFromTheNextRoundTime) {
    const QDateTime begin(QDate(2009, 2, 14), QTime(10, 10));
    // The third number is the right edge, not a width: 1120 - 40 = 1080 units carry 10800 seconds.
    const GridBox box{40, 0, 1120, 100}; // 10 s per unit
    const auto lines = timeGridLines({begin, 10800}, box, 0, 12);
    EXPECT_EQ(textsOf(lines), (QStringList{"10:30", "11:00", "11:30", "12:00", "12:30", "13:00"}));
    // From 10:10 to the first half hour is 1200 seconds, or 120 units; 13:00 comes after 10200
    // seconds, or 1020 units.
    EXPECT_DOUBLE_EQ(lines.front().x, 40 + 120);
    EXPECT_DOUBLE_EQ(lines.back().x, 40 + 1020);
    // Seconds in the texts below a minute's step.
    EXPECT_EQ(textsOf(timeGridLines({kTen.addSecs(3), 60}, box, 0, 12)).front(), "10:00:10");
    EXPECT_TRUE(timeGridLines({kTen, 0}, box, 0, 12).isEmpty());
}

// Midnight is two of the four hours in, hence x = 200 of 400. Texts are day/month without leading
// zeros, and three days from noon contain three midnights.
TEST(DayLines, EachMidnightWithTheNewDay) {
    const QDateTime evening(QDate(2009, 2, 14), QTime(22, 0));
    const auto lines = dayLines({evening, 4 * 3600}, {0, 0, 400, 100});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_DOUBLE_EQ(lines[0].x, 200);
    EXPECT_EQ(lines[0].text, "15/2");
    EXPECT_EQ(
        dayLines({QDateTime(QDate(2009, 3, 4), QTime(12, 0)), 3 * 86400}, {0, 0, 300, 10}).size(),
        3);
    EXPECT_EQ(
        textsOf(dayLines({QDateTime(QDate(2009, 3, 4), QTime(12, 0)), 86400}, {0, 0, 300, 10})),
        QStringList{"5/3"});
}

TEST(DrawTimeGrid, DottedGreyLinesAndSolidDayLinesThePenRestored) {
    QImage image(400, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(QFont("DejaVu Sans", 8));
    // A pen unlike the grey grid and day lines, so that a pen left behind by the drawing would
    // fail the comparison.
    const QPen before(Qt::red, 3, Qt::DashLine);
    painter.setPen(before);
    const QDateTime evening(QDate(2009, 2, 14), QTime(22, 0));
    TimeGridStyle style;
    style.lines = 4;
    style.times = true;
    drawTimeGrid(painter, {evening, 4 * 3600}, {0, 0, 400, 100}, style);
    EXPECT_EQ(painter.pen(), before);
    painter.end();
    // Fixed lines every 80 minutes: x = 133.3 and 266.7; the day line at 200.
    int grey = 0;
    int white = 0;
    for (int y = 0; y < 60; ++y) {
        const QColor c = image.pixelColor(133, y);
        grey += c == QColor(128, 128, 128);
        white += c == Qt::white;
    }
    EXPECT_GT(grey, 10);
    EXPECT_GT(white, 10); // dotted
    for (int y = 20; y < 60; ++y)
        EXPECT_EQ(image.pixelColor(200, y), QColor(192, 192, 192)) << y;
    // Time texts in black near the bottom, inside.
    bool blackText = false;
    // The columns surround the first fixed line at x = 133, whose time is 22:00 plus 80 minutes,
    // 23:20.
    for (int y = 80; y < 100; ++y) {
        for (int x = 110; x < 160; ++x)
            blackText = blackText || image.pixelColor(x, y) == Qt::black;
    }
    EXPECT_TRUE(blackText);
}

} // namespace
} // namespace els::graph
