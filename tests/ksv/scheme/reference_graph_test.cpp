/*
 * Checks the layout of a reference's graph against positions worked out from the box, the number
 * of points and the readings. Readings go in through runtime::AddPoint as text with a time,
 * ShownGraphPoints takes them out of the ring, ComputeGraphScale turns them and the limits into a
 * value scale, and PlanReferenceGraph gives the pixel positions. One test also paints the plan and
 * looks at the pixels. Expected label places are computed from the label font's metrics, since
 * text widths depend on the fonts installed.
 */
#include <scheme/reference_graph.h>
#include <scheme/scheme_fonts.h>

#include <runtime/graph_ring.h>

#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace ksv::scheme {
namespace {

const QDateTime kStart(QDate(2024, 12, 14), QTime(10, 0, 0));

// All four limits start unset, so the readings alone set the scale until a test switches a range
// on.
ReferenceRecord GraphReference(int graphPoints = 10) {
    ReferenceRecord r;
    r.Visible = true;
    r.Graph = 2;
    r.GraphPoint = static_cast<std::int16_t>(graphPoints);
    r.GraphColor = kColorBlue;
    r.ValColor = kColorGrey;
    r.Value1 = kLowerLimitUnset;
    r.Value2 = kUpperLimitUnset;
    r.Value3 = kLowerLimitUnset;
    r.Value4 = kUpperLimitUnset;
    return r;
}

// The first reading is stamped with kStart itself and each later one stepSeconds after the one
// before.
void AddReadings(ReferenceRecord& r, std::initializer_list<double> values, int stepSeconds = 1) {
    QDateTime at = kStart;
    for (double v : values) {
        runtime::AddPoint(r, QString::number(v), at);
        at = at.addSecs(stepSeconds);
    }
}

GraphPlan Plan(const ReferenceRecord& r, SchemeBox box = {0, 0, 200, 100}, int interval = 1) {
    return PlanReferenceGraph(r, box, interval, SchemeFontMetrics(GraphLabelFont()));
}

TEST(GraphScale, RangeWithoutReadingsIsPaddedByAnEighth) {
    ReferenceRecord r = GraphReference();
    r.Diapason1 = true;
    r.Value1 = 10;
    r.Value2 = 20;
    const GraphScale scale = ComputeGraphScale(r, {});
    EXPECT_DOUBLE_EQ(scale.minLabel, 10);
    EXPECT_DOUBLE_EQ(scale.maxLabel, 20);
    // The top is padded first: 20 + 10/8 = 21.25. The bottom then takes an eighth of the span
    // already widened: 10 - 11.25/8 = 8.59375. Padding both from the original span would give
    // 8.75.
    EXPECT_DOUBLE_EQ(scale.top, 21.25);
    EXPECT_DOUBLE_EQ(scale.bottom, 8.59375);
}

TEST(GraphScale, WithoutRangeTheReadingsSetIt) {
    ReferenceRecord r = GraphReference();
    AddReadings(r, {5, 7, 6});
    const ShownPoints shown = ShownGraphPoints(r);
    const GraphScale scale = ComputeGraphScale(r, shown.values);
    EXPECT_DOUBLE_EQ(scale.minLabel, 5);
    EXPECT_DOUBLE_EQ(scale.maxLabel, 7);
    // The same rule on the readings 5 to 7: the top is 7 + 2/8 = 7.25 and the bottom 5 - 2.25/8 =
    // 4.71875.
    EXPECT_DOUBLE_EQ(scale.bottom, 4.71875);
    EXPECT_DOUBLE_EQ(scale.top, 7.25);
}

TEST(GraphScale, WarningBandsAndReadingsWidenTheRange) {
    ReferenceRecord r = GraphReference();
    r.Diapason1 = true;
    r.Diapason3 = true;
    r.Value1 = 10;
    r.Value2 = 20;
    r.Value3 = 5;
    r.Value4 = 25;
    // The reading lies above both upper limits, so the top label follows it to 30, while the
    // bottom label stays at the lower warning limit, 5.
    AddReadings(r, {30});
    const GraphScale scale = ComputeGraphScale(r, ShownGraphPoints(r).values);
    EXPECT_DOUBLE_EQ(scale.minLabel, 5);
    EXPECT_DOUBLE_EQ(scale.maxLabel, 30);
}

TEST(GraphPoints, FewerReadingsThanPointsFillTheLeftPart) {
    ReferenceRecord r = GraphReference(10);
    AddReadings(r, {1, 2, 3, 4});
    const GraphPlan plan = Plan(r, {50, 20, 200, 100});
    ASSERT_EQ(plan.points.size(), 4U);
    EXPECT_EQ(plan.points.front().x(), 50);
    // Ten points make nine steps over the width less 2 pixels, so the fourth reading stands three
    // steps in: 50 + 3 * 198 / 9 = 116.
    EXPECT_EQ(plan.points.back().x(), 50 + 3 * 198 / 9); // a third of the width
    // The newest reading is the highest: at the padded top's eighth below the box top.
    EXPECT_LT(plan.points.back().y(), plan.points.front().y());
}

TEST(GraphPoints, AConstantReadingLiesOnTheMiddleLine) {
    ReferenceRecord r = GraphReference(5);
    AddReadings(r, {7, 7, 7});
    const GraphPlan plan = Plan(r, {0, 10, 100, 61});
    // Equal readings have no span to scale by, so the line is placed by the box alone: half of the
    // height 61, rounded down, below the top at 10.
    for (const QPoint& p : plan.points) {
        EXPECT_EQ(p.y(), 10 + 30);
    }
    EXPECT_EQ(plan.bands.size(), 1U); // only the green background
}

TEST(GraphPoints, TheRingKeepsTheNewestHundred) {
    ReferenceRecord r = GraphReference(100);
    for (int i = 1; i <= 101; ++i) {
        runtime::AddPoint(r, QString::number(i), kStart.addSecs(i));
    }
    // The 101st reading pushes out the first, so the head moves on by one and the values shown run
    // from 2 to 101.
    EXPECT_EQ(r.GraphHead, 2);
    const ShownPoints shown = ShownGraphPoints(r);
    ASSERT_EQ(shown.values.size(), 100U);
    EXPECT_DOUBLE_EQ(shown.values.front(), 2);
    EXPECT_DOUBLE_EQ(shown.values.back(), 101);
}

TEST(GraphBands, RangeAndWarningsAreMarkedInTheirColours) {
    ReferenceRecord r = GraphReference();
    r.Diapason1 = true;
    r.Diapason3 = true;
    r.Value1 = 10;
    r.Value2 = 20;
    r.Value3 = 5;
    r.Value4 = 25;
    const SchemeBox box{0, 0, 100, 200};
    const GraphPlan plan = Plan(r, box);
    QImage image = MakeSchemeImage(100, 200);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&image);
        DrawReferenceGraph(painter, plan, r);
    }
    // Samples the middle column at the height of a value. The reference has no readings, so no
    // curve can cover the bands.
    const auto colourAt = [&](double value) {
        return image.pixelColor(50, GraphY(plan.scale, box, value));
    };
    EXPECT_EQ(colourAt(15), QColor(128, 255, 128)) << "allowed";
    EXPECT_EQ(colourAt(22), QColor(255, 255, 128)) << "upper warning";
    EXPECT_EQ(colourAt(7), QColor(255, 255, 128)) << "lower warning";
    // 26 and 4 lie outside the warning limits 5 and 25 but still within the padded scale, so their
    // rows fall inside the picture.
    EXPECT_EQ(colourAt(26), QColor(255, 128, 128)) << "above the upper warning";
    EXPECT_EQ(colourAt(4), QColor(255, 128, 128)) << "below the lower warning";
}

TEST(GraphLevels, MinimumAndMaximumLinesWithTheirLabels) {
    ReferenceRecord r = GraphReference();
    r.MinVisible = true;
    r.MaxVisible = true;
    AddReadings(r, {0.5, 2, 1});
    const SchemeBox box{0, 0, 200, 100};
    const GraphPlan plan = Plan(r, box);
    ASSERT_TRUE(plan.minLine && plan.maxLine);
    // The label drops the zero before the decimal point.
    EXPECT_EQ(plan.minLine->text, QStringLiteral(".5"));
    EXPECT_EQ(plan.maxLine->text, QStringLiteral("2"));
    EXPECT_EQ(plan.minLine->y, GraphY(plan.scale, box, 0.5));
    const QFontMetrics metrics = SchemeFontMetrics(GraphLabelFont());
    // The minimum's label ends on its line, the maximum's starts on it at the right.
    EXPECT_EQ(plan.minLine->textAt, QPoint(1, plan.minLine->y - metrics.height()));
    EXPECT_EQ(plan.maxLine->textAt,
              QPoint(199 - metrics.horizontalAdvance(QStringLiteral("2")), plan.maxLine->y));
}

TEST(GraphTimeScale, LabelsAreSpacedSoTheyDoNotOverlap) {
    ReferenceRecord r = GraphReference(30);
    r.DrawTimeGrid = true;
    AddReadings(r, {1, 2, 3}, 2);
    const SchemeBox box{0, 0, 220, 80};
    const QFontMetrics metrics = SchemeFontMetrics(GraphLabelFont());
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral(" 00:00:00 "));
    // Thirty points make 29 steps, and k is the smallest whole number of steps at least as wide as
    // a label. A label of 60 pixels over steps of 220 / 29, about 7.6, gives k = 8.
    const int k = static_cast<int>(std::ceil(labelWidth / (220.0 / 29)));
    const GraphPlan plan = Plan(r, box, 2);
    ASSERT_GE(plan.timeMarks.size(), 2U);
    // Marks stand k points apart, each with the time of its point.
    const int pitch = plan.timeMarks[1].x - plan.timeMarks[0].x;
    // Positions use the width less 2 pixels and are cut to whole pixels one by one, so the
    // distance may be off by up to one.
    EXPECT_NEAR(pitch, k * 218.0 / 29, 1.0);
    // The first mark stands about half a label in, so that its text fits at the left edge.
    // nearbyint rounds a half to the even number by default: k = 8 gives 4.5 and so 4, k = 9 gives
    // 5.
    const int h = std::max(2, static_cast<int>(std::nearbyint(k / 2.0 + 0.5)));
    EXPECT_EQ(plan.timeMarks[0].x, static_cast<int>((h - 1) * 218 / 29));
    // The time is counted from the first reading in steps of the interval, 2 s here, so a mark can
    // also stand beyond the last of the three readings. With h = 4 it shows 10:00:06.
    EXPECT_EQ(plan.timeMarks[0].text,
              kStart.addSecs(2 * (h - 1)).time().toString(QStringLiteral("hh:mm:ss")));
    EXPECT_EQ(plan.timeMarks[0].lineBottom, 80 - metrics.height());
}

TEST(GraphTimeScale, LongIntervalsShowHoursAndMinutes) {
    ReferenceRecord r = GraphReference(10);
    r.DrawTimeGrid = true;
    AddReadings(r, {1, 2});
    const GraphPlan plan = Plan(r, {0, 0, 300, 80}, 60);
    ASSERT_FALSE(plan.timeMarks.empty());
    EXPECT_EQ(plan.timeMarks[0].text.size(), 5); // "hh:mm"
}

// Labels never cover each other, in graphs of the sizes the reference dialog allows: a time
// that would lie under the minimum's or the maximum's label is left out, its line kept; the
// others stay where the time scale puts them.
TEST(GraphLabels, NoLabelCoversAnother) {
    struct Case {
        int width, height, points, interval;
        bool range;
    };
    const Case cases[] = {{220, 40, 30, 10, false},  {220, 60, 10, 10, false},
                          {300, 100, 50, 10, false}, {120, 30, 3, 1, false},
                          {220, 40, 30, 1, true},    {400, 50, 100, 60, true},
                          {80, 24, 5, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.points
                                        << " points" << (c.range ? ", range 10..20" : ""));
        ReferenceRecord r = GraphReference(c.points);
        r.MinVisible = r.MaxVisible = r.DrawTimeGrid = true;
        if (c.range) {
            r.Diapason1 = true;
            r.Value1 = 10;
            r.Value2 = 20;
        }
        // The 24 readings fill the graphs of 3, 5 and 10 points and leave those of 30, 50 and 100
        // partly empty, so both kinds are laid out.
        AddReadings(r, {12.1, 14.5, 13.2, 17.8, 19.5, 12.0, 11.4, 15.5, 16.0, 13.3, 12.2, 14.4,
                        18.0, 11.0, 12.5, 13.5, 15.1, 16.2, 17.3, 12.9, 11.2, 14.8, 15.9, 16.6},
                    c.interval);
        const SchemeBox box{10, 20, static_cast<std::int16_t>(c.width),
                            static_cast<std::int16_t>(c.height)};
        const GraphPlan plan = Plan(r, box, c.interval);
        ASSERT_TRUE(plan.minLine && plan.maxLine);
        // The minimum's and maximum's labels take places 0 and 1 and the times follow, which tells
        // the numbers in a failure message apart.
        std::vector<QRect> labels{plan.minLine->textRect, plan.maxLine->textRect};
        int times = 0;
        for (const TimeMark& mark : plan.timeMarks) {
            if (!mark.text.isEmpty()) {
                ++times;
                labels.push_back(mark.textRect);
            }
        }
        for (std::size_t a = 0; a < labels.size(); ++a) {
            EXPECT_FALSE(labels[a].isEmpty());
            for (std::size_t b = a + 1; b < labels.size(); ++b) {
                EXPECT_FALSE(labels[a].intersects(labels[b])) << "label " << a << " and " << b;
            }
        }
        // At most one mark may lack its text. Without this check a plan that left out all the
        // times would pass the overlap test.
        EXPECT_GE(times + 1, static_cast<int>(plan.timeMarks.size()))
            << "more than the time under the minimum's label left out";
    }
}

} // namespace
} // namespace ksv::scheme
