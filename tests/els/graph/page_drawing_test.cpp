/*
 * Lays out and paints graph pages from small event sets made in memory, then checks wrapped texts,
 * positions and pixel colours. The layout tests go through layOut, which gives the layout a 96 dpi
 * picture to measure fonts on, and work out their expected positions from font measures of that
 * same picture. The pixel tests paint first and then lay the same set and settings out again to
 * learn where on the picture to look. Two faster methods are checked against plain ones: the
 * wrapping against wrapTheLongWay, and the painting that skips repeated points against the one
 * that draws them.
 */
#include "event_builder.h"
#include "print_helpers.h"

#include <graph/page_drawing.h>
#include <graph/page_output.h>
#include <graph/page_texts.h>
#include <graph/screen_graph.h>
#include <reader/selection_query.h>

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace els::graph {
namespace {

const QDateTime kTen(QDate(2009, 2, 14), QTime(10, 0));
// Fixed texts for the codes, in another date format than the axis texts: a title shows
// "02/14/2009" where the axis shows "14.02.2009", so findText cannot take one for the other.
const PlaceholderValues kValues{"02/14/2009", "10:00", "02/14/2009", "11:00"};

// --- texts ----------------------------------------------------------------------------

TEST(ExpandPlaceholders, CodesAndWhatStaysAsWritten) {
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"Протокол %d1 %t1 - %d2 %t2", "Протокол 02/14/2009 10:00 - 02/14/2009 11:00"},
        {"Конец %", "Конец %"},     // "%" alone at the end
        {"Конец %d", "Конец %d"},   // one character after it
        {"%x1 и %D1", "%x1 и %D1"}, // other codes, and codes are case-sensitive
        {"%%d1", "%02/14/2009"},    // the scan goes on after a "%" that is no code
        {"100% %t2", "100% 11:00"}, //
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandPlaceholders(QString::fromUtf8(c.text), kValues),
                  QString::fromUtf8(c.expanded))
            << c.text;
}

TEST(ExpandPlaceholders, TimeWindowOrRangeOfTheFile) {
    SelectionState selection;
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // The time filter is still off here, so the values come from the four dates and times passed
    // in, written in the given locale with seconds.
    const PlaceholderValues range = placeholderValues(selection, QDate(2009, 2, 14), QTime(10, 0),
                                                      QDate(2009, 2, 15), QTime(8, 0, 30), russian);
    EXPECT_EQ(range.d1, "14.02.2009");
    EXPECT_EQ(range.t1, "10:00:00");
    EXPECT_EQ(range.d2, "15.02.2009");
    EXPECT_EQ(range.t2, "08:00:30");
    // With the filter on, the selection's own texts are taken as they were entered: "8:00" gets no
    // leading zero and no seconds, and the file's range passed below goes unused.
    selection.timeFilterOn = true;
    selection.fromDate = "02/14/2009";
    selection.fromTime = "10:05";
    selection.toDate = "02/15/2009";
    selection.toTime = "8:00";
    const PlaceholderValues window = placeholderValues(selection, QDate(2009, 2, 14), QTime(10, 0),
                                                       QDate(2009, 2, 15), QTime(8, 0), russian);
    EXPECT_EQ(expandPlaceholders("%d1 %t1 - %d2 %t2", window),
              "02/14/2009 10:05 - 02/15/2009 8:00");
}

TEST(WrapText, LinesOfTitlesAndCaptions) {
    // One unit a character.
    const auto width = [](const QString& s) { return double(s.size()); };
    // The limit is inclusive: "12.34," is exactly six units wide and fits in 6. A space at the
    // break does not count: "aaa bbb " has eight characters, but the line is measured without its
    // last space and fits in 7.
    const struct {
        const char* text;
        double maxWidth;
        QStringList lines;
    } cases[] = {
        {"Котел\r\nТемпература", 100, {"Котел", "Температура"}},
        {"  Котел  \r\n\r\n  \r\n", 100, {"Котел"}},  // trailing line breaks go
        {"A\r\n\r\nB", 100, {"A", "", "B"}},          // a break at the start: an empty line
        {"aaa bbb ccc", 7, {"aaa bbb", "ccc"}},       // the last space it fits up to
        {"12.34,56", 6, {"12.34,", "56"}},            // "." and "," break too
        {"abcdefghij klm", 5, {"abcdefghij", "klm"}}, // none fits: at the first space
        {"abcdefghij", 5, {"abcdefghij"}},            // no space at all
        {"   ", 5, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapText(QString::fromUtf8(c.text), c.maxWidth, width), c.lines) << c.text;
}

// The search the wrapping makes, done the long way: from the last-but-one character back to
// the first break up to which the line fits, measuring the whole rest every time.
QStringList wrapTheLongWay(const QString& text, double maxWidth,
                           const std::function<double(const QString&)>& width) {
    // Spaces go first, as they would hide a line break at the end of the text. The loop trims
    // again after each break for the same reason: in "Котел\r\n  \r\n" the first break shows only
    // once the two spaces after it are gone.
    QString rest = trimSpaces(text);
    while (rest.endsWith("\r\n"))
        rest = trimSpaces(rest.chopped(2));
    QStringList lines;
    // Each pass takes one line off the front. It either ends the loop or removes at least one
    // character, so the loop ends for any text and width.
    for (rest = trimSpaces(rest); !rest.isEmpty(); rest = trimSpaces(rest)) {
        // Written breaks come before any measuring, so the part in front of one is taken whole,
        // however wide it is. "A\r\n\r\nB" gives "A", then a break at position 0 and so an empty
        // line, then "B".
        const qsizetype crlf = rest.indexOf("\r\n");
        if (crlf >= 0) {
            lines.append(crlf == 0 ? QString() : trimSpaces(rest.left(crlf)));
            rest = rest.mid(crlf + 2);
            continue;
        }
        if (width(rest) <= maxWidth) {
            lines.append(rest);
            break;
        }
        // The number of characters to take, the break character included; -1 while no break fits.
        // The search starts at the last but one character, because a cut after the last one would
        // give the whole rest again, which is known to be too wide.
        qsizetype cut = -1;
        for (qsizetype i = rest.size() - 2; i >= 0 && cut < 0; --i) {
            // Trimmed before measuring. For "aaa bbb ccc" in 7 units the space at index 7 gives a
            // cut of 8, and "aaa bbb" without that space is 7 wide and fits.
            if (QString(" .,").contains(rest[i]) && width(trimSpaces(rest.left(i + 1))) <= maxWidth)
                cut = i + 1;
        }
        // No break fits, so the line will be too wide in any case. Only a space may end it now:
        // "abcdefghij klm" in 5 units is cut after index 10, while a word with dots or commas but
        // no space stays whole. The rest is trimmed, so the first space is never at index 0 and
        // the line is never empty.
        if (cut < 0) {
            const qsizetype space = rest.indexOf(' ');
            if (space < 0) {
                lines.append(rest);
                break;
            }
            cut = space + 1;
        }
        lines.append(trimSpaces(rest.left(cut)));
        rest = rest.mid(cut);
    }
    return lines;
}

// In a real font the letters differ in width, so a line's width no longer follows from its number
// of characters as it does in the other wrapping tests. Here wrapText must still choose the very
// breaks of the plain search.
TEST(WrapText, SameBreaksAsTheSearchFromTheEndInARealFont) {
    QFont font("DejaVu Sans");
    font.setPointSizeF(10);
    const QFontMetricsF m(font);
    const auto width = [&m](const QString& s) { return m.horizontalAdvance(s); };
    const char* titles[] = {
        "Протокол котельной № 2 за %d1, смена с %t1 до %t2. Температура, давление, расход",
        "Температура   подачи,давления.расходы   и   уровни  ",
        "Очень_длинное_слово_без_пробелов_которое_не_помещается_ни_в_одну_строку и хвост",
        "Строка один\r\n  Строка два, длиннее первой и с запятыми, точками. И пробелами\r\n\r\n",
        "a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z a,b,c,d,e,f,g,h,i,j,k,l,m",
        "Заголовок графика",
        "  ",
        "WWWWWWWWWW iiiiiiiiii WWWWWWWWWW iiiiiiiiii . , . , WWWW",
    };
    for (const char* title : titles) {
        const QString text = QString::fromUtf8(title);
        // The widths go from one too narrow for a word, which forces the cut at the first space,
        // to one that takes the short titles whole.
        for (const double maxWidth : {1.0, 40.0, 90.0, 150.0, 333.0, 1000.0})
            EXPECT_EQ(wrapText(text, maxWidth, width), wrapTheLongWay(text, maxWidth, width))
                << title << " in " << maxWidth;
    }
}

TEST(WrapText, TitleOfAHundredThousandCharacters) {
    // Words of nine letters and a space, one unit a character: lines of seven words where
    // 75 units fit; then a long word without a space ends the title on one line.
    const auto width = [](const QString& s) { return double(s.size()); };
    QString title;
    for (int i = 0; i < 10000; ++i)
        title += QStringLiteral("слово%1 ").arg(i % 10000, 4, 10, QLatin1Char('0'));
    title += QString(1000, QLatin1Char('x'));
    const QStringList lines = wrapText(title, 75, width);
    // Seven words take 7 * 10 - 1 = 69 units and eight would take 79, more than 75. 10000 words
    // therefore give 1428 full lines and one of the 4 words left over; the long word adds the last
    // line, 1430 in all.
    ASSERT_EQ(lines.size(), 10000 / 7 + 1 + 1);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const qsizetype words = i < 10000 / 7 ? 7 : 10000 % 7;
        ASSERT_EQ(lines[i].size(), words * 10 - 1) << i;
        ASSERT_TRUE(
            lines[i].startsWith(QStringLiteral("слово%1").arg(i * 7, 4, 10, QLatin1Char('0'))))
            << qPrintable(lines[i]);
    }
    EXPECT_EQ(lines.back(), QString(1000, QLatin1Char('x')));
}

// --- layout -----------------------------------------------------------------------------

const QSize kPicture(1000, 700);

// Values of 10, 20 and 15.5 at the start, the middle and the end of one hour. The layout tests
// look for the texts that follow from them: "20." for the maximum, "10:00:00" and "11:00:00" for
// the ends.
std::unique_ptr<EventSet> hourOfValues() {
    return EventBuilder(kTen)
        .at(0)
        .event("Запуск процесса")
        .value(1, 10.0F)
        .at(1800)
        .value(1, 20.0F)
        .at(3600)
        .value(1, 15.5F)
        .build();
}

// Title and caption get the page's own font, so that the one line height and space width kept in
// Laid hold for them as well. Tests that need a title, a caption or a grid switch it on in their
// copy.
PageSettings plainPage() {
    PageSettings page;
    page.font = {"DejaVu Sans", 10, false, false, false, false, 0};
    page.title.font = page.font;
    page.caption.font = page.font;
    return page;
}

// A layout together with the device it was measured on. Tests that measure a text themselves must
// use this picture, since font measures depend on its resolution.
struct Laid {
    QImage picture{kPicture, QImage::Format_RGB32};
    PageLayout layout;
    double lineHeight = 0;
    double space = 0;
};

Laid layOut(const EventSet& set, const PageSettings& page) {
    // 3780 dots a metre are 96 dpi (3780 * 0.0254 = 96.01). The resolution is set before the
    // layout, because fonts sized in points get their pixel size from it.
    Laid l;
    l.picture.setDotsPerMeterX(3780);
    l.picture.setDotsPerMeterY(3780);
    l.layout = layoutGraphPage(set, page, kValues, pictureSurface(QSizeF(kPicture)), &l.picture);
    const QFontMetricsF m(pageFont(page.font), &l.picture);
    l.lineHeight = m.height();
    l.space = m.horizontalAdvance(' ');
    return l;
}

// Gives the first text that matches exactly, or nullptr. The pointer leads into the layout passed
// in, so that layout must outlive it.
const PlacedText* findText(const PageLayout& layout, const QString& text) {
    for (const PlacedText& t : layout.texts) {
        if (t.text == text)
            return &t;
    }
    return nullptr;
}

TEST(PageLayout, WithoutTitleAndCaptionThePlotLeavesRoomForTheTimes) {
    const auto set = hourOfValues();
    const Laid l = layOut(*set, plainPage());
    // On this height of 700 the plot starts at 70, the left axis at 35 and the time texts at 665.
    // The date stands one line above the time, which leaves one and a half lines between it and
    // the plot's bottom.
    const double h = 700;
    EXPECT_DOUBLE_EQ(l.layout.plotTop, 0.1 * h);
    EXPECT_DOUBLE_EQ(l.layout.titleY, 0.05 * h); // the left axis starts here
    EXPECT_NEAR(l.layout.plotBottom, 0.95 * h - 2.5 * l.lineHeight, 1e-9);
    // The time under the date, the date one line above it.
    const PlacedText* time = findText(l.layout, "10:00:00");
    const PlacedText* date = findText(l.layout, "14.02.2009");
    ASSERT_NE(time, nullptr);
    ASSERT_NE(date, nullptr);
    EXPECT_DOUBLE_EQ(time->topLeft.y(), 0.95 * h);
    EXPECT_NEAR(date->topLeft.y(), 0.95 * h - l.lineHeight, 1e-9);
    // Value texts end at L, the plot starts a space after it.
    const PlacedText* max = findText(l.layout, "20.");
    ASSERT_NE(max, nullptr);
    EXPECT_NEAR(l.layout.plotLeft, l.layout.labelEdge + l.space, 1e-9);
    // The text of the maximum is centred on the plot's top edge, so it starts half a line above
    // it.
    EXPECT_NEAR(max->topLeft.y(), l.layout.plotTop - l.lineHeight / 2, 1e-9);
    // The end time and date are centred on the plot's right edge, which the wider of them
    // keeps within the page.
    const PlacedText* end = findText(l.layout, "11:00:00");
    ASSERT_NE(end, nullptr);
    const QFontMetricsF m(end->font, &l.picture);
    EXPECT_NEAR(end->topLeft.x() + m.horizontalAdvance("11:00:00") / 2, l.layout.right, 1e-9);
    EXPECT_NEAR(l.layout.right + m.horizontalAdvance("14.02.2009") / 2, 1000, 1e-9);
}

TEST(PageLayout, TitleLinesBlankLineAndAlignment) {
    const auto set = hourOfValues();
    PageSettings page = plainPage();
    page.title.visible = true;
    page.title.text = "Котел №1\r\nс %d1 %t1";
    for (int alignment : {kAlignLeft, kAlignCentre, kAlignRight}) {
        page.title.alignment = alignment;
        const Laid l = layOut(*set, page);
        // Two lines, then one blank line before the plot.
        EXPECT_NEAR(l.layout.plotTop, 0.05 * 700 + 3 * l.lineHeight, 1e-9);
        // Found by its expanded form: the codes must have been replaced by the time the line is
        // placed.
        const PlacedText* second = findText(l.layout, "с 02/14/2009 10:00");
        ASSERT_NE(second, nullptr) << alignment;
        EXPECT_NEAR(second->topLeft.y(), 0.05 * 700 + l.lineHeight, 1e-9);
        const double w = QFontMetricsF(second->font, &l.picture).horizontalAdvance(second->text);
        // A title may touch the page's edges: 0 on the left, 1000 on the right. The caption
        // differs, as it keeps one space from the right edge.
        const double expected = alignment == kAlignLeft    ? 0.0
                                : alignment == kAlignRight ? 1000.0 - w
                                                           : (1000.0 - w) / 2;
        EXPECT_NEAR(second->topLeft.x(), expected, 1e-9) << alignment;
    }
}

TEST(PageLayout, CaptionStandsOneSpaceFromTheRightEdge) {
    const auto set = hourOfValues();
    PageSettings page = plainPage();
    page.caption.visible = true;
    page.caption.text = "Подпись";
    page.caption.alignment = kAlignRight;
    const Laid l = layOut(*set, page);
    const PlacedText* caption = findText(l.layout, "Подпись");
    ASSERT_NE(caption, nullptr);
    const double w = QFontMetricsF(caption->font, &l.picture).horizontalAdvance("Подпись");
    EXPECT_NEAR(caption->topLeft.x(), 1000 - l.space - w, 1e-9);
    // The caption begins at 665 - 1 line and pushes the times up: they stand at 665 - 2 lines
    // here, against 665 on a page without a caption.
    EXPECT_NEAR(caption->topLeft.y(), 0.95 * 700 - l.lineHeight, 1e-9);
    // Under the caption's blank first line the time texts begin.
    const PlacedText* time = findText(l.layout, "10:00:00");
    ASSERT_NE(time, nullptr);
    EXPECT_NEAR(time->topLeft.y(), 0.95 * 700 - 2 * l.lineHeight, 1e-9);
}

TEST(PageLayout, VisibleTitleWithoutTextTakesOneLine) {
    const auto set = hourOfValues();
    PageSettings page = plainPage();
    page.title.visible = true;
    page.title.text = "  ";
    const Laid l = layOut(*set, page);
    // A text of spaces wraps to no lines, yet the blank line between title and plot stays. The
    // plot starts one line below 35 and not at 70, where it starts when the title is hidden.
    EXPECT_NEAR(l.layout.plotTop, 0.05 * 700 + l.lineHeight, 1e-9);
}

TEST(PageLayout, GridValueTextsWiderThanTheLimitsStayOnThePage) {
    // "9326.638" is wider than "12432." and "10.551": L makes room for it.
    const auto set = EventBuilder(kTen).at(0).value(1, 12432.0F).at(60).value(2, 10.551F).build();
    // The limits have six characters each and the grid's text has eight, so room made for the
    // limits alone would not do. These checks keep the case from losing its point should the
    // number texts change.
    ASSERT_EQ(set->maxText, "12432.");
    ASSERT_EQ(set->minText, "10.551");
    PageSettings page = plainPage();
    page.grid.hVisible = true;
    page.grid.value = true;
    page.grid.hLin = 5;
    const Laid l = layOut(*set, page);
    // Five lines count the plot's two edges, which leaves three inside, from the top down. The
    // first lies at three quarters of the scale: 10.551 + 0.75 * (12432 - 10.551) = 9326.638.
    ASSERT_EQ(l.layout.valueTexts.size(), 3);
    EXPECT_EQ(l.layout.valueTexts[0].text, "9326.638");
    EXPECT_EQ(l.layout.valueRows.size(), 3);
    const QFontMetricsF m(pageFont(page.font), &l.picture);
    // These texts end at labelEdge, so one that is wider than labelEdge would begin left of the
    // page.
    for (const ValueLabel& label : l.layout.valueTexts)
        EXPECT_LE(m.horizontalAdvance(label.text), l.layout.labelEdge) << label.text.toStdString();
    EXPECT_NEAR(l.layout.valueRows[1], (l.layout.plotTop + l.layout.plotBottom) / 2, 1e-9);
}

// The texts of a page never run into each other, nor the grid's texts into the plot where
// the value squares stick out of it: on pictures and a printed page, over spans from a
// minute and a half to forty days, with the grid's lines automatic or fixed.
TEST(PageLayout, TextsStayClearOfEachOtherAndOfThePlot) {
    struct Surface {
        const char* name;
        QSize size;
        double dpi;
    };
    // The last size is A4 across less a margin of 10 mm on each side: 277 mm and 190 mm at 1200
    // dpi make 13086 and 8976 dots.
    const Surface surfaces[] = {{"300 x 300", {300, 300}, 96},
                                {"640 x 480", {640, 480}, 96},
                                {"1920 x 1080", {1920, 1080}, 96},
                                {"A4 across at 1200 dpi", {13086, 8976}, 1200}};
    const qint64 spans[] = {90, 3600, 23 * 3600, 3 * 86400 + 5000, 40 * 86400};
    const int lineCounts[] = {0, 10, 15};
    for (const Surface& surface : surfaces) {
        // One pixel is enough, since the image only lends its resolution to the font measures and
        // nothing is painted on it. 96 dpi becomes 3780 dots a metre and 1200 dpi becomes 47244.
        QImage device(1, 1, QImage::Format_RGB32);
        device.setDotsPerMeterX(int(std::lround(surface.dpi / 0.0254)));
        device.setDotsPerMeterY(int(std::lround(surface.dpi / 0.0254)));
        const PageSurface page = surface.dpi == 96
                                     ? pictureSurface(QSizeF(surface.size))
                                     : printSurface(QSizeF(surface.size), surface.dpi);
        for (const qint64 span : spans) {
            // From 22:40 so that midnights fall in the spans of a day and more.
            const auto set = EventBuilder(QDateTime(QDate(2009, 12, 17), QTime(22, 40, 10)))
                                 .at(0)
                                 .event("Запуск процесса")
                                 .value(1, 12.5F)
                                 .at(span / 2)
                                 .value(2, 1250.75F)
                                 .at(span)
                                 .value(1, 3.0F)
                                 .build();
            for (const int lines : lineCounts) {
                PageSettings settings = plainPage();
                settings.pix = 5;
                settings.grid = {true, 15, 5, true, true, lines, 5, true};
                settings.title = {"Котельная № 2\r\nТемпература и давление за сутки", true,
                                  kAlignCentre, settings.font};
                settings.caption = {"Подпись под графиком", true, kAlignRight, settings.font};
                const PageLayout l = layoutGraphPage(*set, settings, kValues, page, &device);
                const std::string what = std::string(surface.name) + ", " + std::to_string(span) +
                                         " s, " + std::to_string(lines) + " lines";
                // Without any grid text the checks below would pass with nothing to compare.
                ASSERT_FALSE(l.gridTexts.isEmpty()) << what;
                QList<QPair<QRectF, QString>> texts;
                for (const PlacedText& t : l.texts) {
                    // Blank texts leave no mark on the page, so they may lie across others.
                    if (!t.text.trimmed().isEmpty())
                        texts.append({textRect(t, &device), t.text});
                }
                const QFontMetricsF m(l.gridFont, &device);
                for (qsizetype i = 0; i < l.valueTexts.size(); ++i) {
                    if (!l.valueTexts[i].text.isEmpty())
                        texts.append({valueTextRect(l, i, m), l.valueTexts[i].text});
                }
                // Grid texts are appended from this index on. As they come last, looking at the
                // later text of a pair is enough to know whether the pair holds a grid text.
                const qsizetype fixed = texts.size();
                for (const GridText& t : l.gridTexts)
                    texts.append({t.rect, t.text});
                // Compares each pair once. The first rectangle is grown by the room on all four
                // sides, so two texts fail even without touching if a grid text stands too close.
                for (qsizetype i = 0; i < texts.size(); ++i) {
                    for (qsizetype j = i + 1; j < texts.size(); ++j) {
                        // A grid text keeps some room; the page's own texts may meet edge to
                        // edge, as the date stands on the time.
                        const double room = j >= fixed ? m.height() / 16 : 0;
                        EXPECT_FALSE(texts[i]
                                         .first.adjusted(-room, -room, room, room)
                                         .intersects(texts[j].first))
                            << what << ": \"" << qPrintable(texts[i].second) << "\" and \""
                            << qPrintable(texts[j].second) << "\"";
                    }
                }
                // The pen width in the device's own dots. The plot is widened by it on every side,
                // because the squares drawn at the values reach past the plot's edges.
                const double pen = settings.pix * page.pixel;
                const QRectF plot(QPointF(l.plotLeft - pen, l.plotTop - pen),
                                  QPointF(l.right + pen, l.plotBottom + pen));
                for (const GridText& t : l.gridTexts) {
                    EXPECT_FALSE(t.rect.intersects(plot)) << what << ": " << qPrintable(t.text);
                    EXPECT_GE(t.rect.left(), 0) << what;
                    EXPECT_LE(t.rect.right(), surface.size.width()) << what;
                }
            }
        }
    }
}

TEST(PageLayout, FontTheDeviceLacksGivesTheDevicesOwnInBlack) {
    // A colour other than 0 and bold type, to show that the look is replaced as a whole: a font
    // without a name loses both and does not merely gain a name.
    const FontLook missing{"", 12, true, false, false, false, rgbValue(1, 2, 3)};
    const FontLook own = usableFont(missing);
    EXPECT_FALSE(own.name.isEmpty());
    EXPECT_GT(own.size, 0);
    EXPECT_EQ(own.color, 0u);
    EXPECT_FALSE(own.bold);
    // A size of 0 counts as lacking too, even with a good name: the colour 5 turns into 0. The
    // font after it has both name and size and comes back unchanged.
    const FontLook sizeless{"DejaVu Sans", 0, false, false, false, false, 5};
    EXPECT_EQ(usableFont(sizeless).color, 0u);
    const FontLook fine{"DejaVu Sans", 9, true, false, false, false, 5};
    EXPECT_EQ(usableFont(fine), fine);
}

// --- pixels -----------------------------------------------------------------------------

bool hasColour(const QImage& image, const QColor& colour, QRect area) {
    // The colour must match exactly, so a blended shade does not count. Callers pass a small area
    // around the expected spot, as rounding may move a line by a pixel. The area has to lie within
    // the image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

TEST(PageDrawing, ValuesPausesFrameAndGrid) {
    const auto set = EventBuilder(kTen)
                         .at(0)
                         .event("Запуск процесса")
                         .value(1, 10.0F)
                         .value(13, 10.0F)
                         .at(600)
                         .value(1, 30.0F)
                         .event("Приостановка процесса")
                         .at(1200)
                         .event("Запуск процесса")
                         .value(1, 20.0F)
                         .at(3600)
                         .value(1, 20.0F)
                         .build();
    PageSettings page = plainPage();
    page.pix = 3;
    page.grid.hVisible = true;
    page.grid.hLin = 5;
    page.grid.value = true;
    const QImage picture = drawCopyPicture(*set, page, kValues, kPicture, Qt::white);
    ASSERT_EQ(picture.size(), kPicture);
    // The painted picture does not tell its layout, so the page is laid out again with the same
    // set, settings and size.
    const Laid l = layOut(*set, page);
    const PageLayout& g = l.layout;
    // Pixels per second: the events span 3600 seconds from the plot's left edge to its right.
    const double f = (g.right - g.plotLeft) / 3600.0;
    const QColor blue(0, 0, 255); // entry 1: references 1 and 13
    const double yMax = g.plotTop;
    const double yMin = g.plotBottom;
    // The rise from 10 to 30 over the first ten minutes, in the reference's colour.
    const double midX = g.plotLeft + f * 300;
    // After 300 of the 600 seconds the line from 10 to 30 has reached 20, the middle of the scale
    // and so of the plot's height.
    const double midY = (yMin + yMax) / 2;
    EXPECT_TRUE(hasColour(picture, blue, QRect(int(midX) - 2, int(midY) - 3, 5, 7)));
    // The pause from 10 to 20 minutes: a grey outline, no value line across it.
    const int pauseMidX = int(g.plotLeft + f * 900);
    EXPECT_TRUE(hasColour(picture, QColor(128, 128, 128), QRect(pauseMidX, int(yMin) - 1, 1, 3)));
    const double y30 = yMax;
    // Drawn across the pause, the line from 30 to 20 would pass here at 25, a quarter of the way
    // down. The area spans nearly the whole height, so it would be found; three pixels are left
    // out at the top and at the bottom, where the outline runs.
    EXPECT_FALSE(
        hasColour(picture, blue, QRect(pauseMidX - 3, int(y30) + 3, 7, int(yMin - y30) - 6)));
    // The frame: the left axis in black from titleY down, nothing above it.
    const int axisX = int(std::lround(g.plotLeft));
    EXPECT_EQ(picture.pixelColor(axisX, int(g.titleY) + 2), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(axisX, int(g.titleY) - 3), QColor(Qt::white));
    // A dotted grid line at the half: grey dots along it.
    EXPECT_TRUE(hasColour(picture, QColor(128, 128, 128),
                          QRect(int(g.plotLeft) + 50, int(std::lround(midY)) - 1, 20, 3)));
}

TEST(PageDrawing, WithoutValuesFrameAndPausesStay) {
    const auto set = EventBuilder(kTen)
                         .at(0)
                         .event("Запуск процесса")
                         .at(600)
                         .event("Завершение процесса")
                         .at(1200)
                         .event("Запуск процесса")
                         .at(3600)
                         .event("Завершение процесса")
                         .build();
    // No value means no scale and no value texts. The layout must still give a plot, in which the
    // pause from 600 to 1200 seconds has its middle at 900.
    ASSERT_TRUE(set->maxText.isEmpty());
    const PageSettings page = plainPage();
    const QImage picture = drawCopyPicture(*set, page, kValues, kPicture, Qt::white);
    const Laid l = layOut(*set, page);
    const int pauseMidX =
        int(l.layout.plotLeft + (l.layout.right - l.layout.plotLeft) * 900 / 3600);
    EXPECT_TRUE(hasColour(picture, QColor(128, 128, 128),
                          QRect(pauseMidX, int(l.layout.plotTop) - 1, 1, 3)));
    EXPECT_EQ(picture.pixelColor(int(std::lround(l.layout.plotLeft)), 300), QColor(Qt::black));
}

// Events that stress the reduction: dense bursts of several references whose lines cross,
// long gaps, values that are missing, single points between breaks, pauses, a reference
// whose first and last points sit on the plot's edges, and a jump far off the scale.
std::unique_ptr<EventSet> stressingEvents(quint32 seed, int bursts = 12) {
    // Seeded, so a given seed yields the same events on every run and a failure can be repeated.
    QRandomGenerator random(seed);
    EventBuilder b(kTen);
    b.at(0).event("Запуск процесса").value(1, 0.0F);
    // Between 2 and 15 references: the seeds 1, 7, 42 and 3 used below give 3, 9, 2 and 5.
    const int references = 2 + int(seed % 14);
    // The last value of each reference, indexed by its number from 1; entry 0 stays unused.
    std::vector<double> level(size_t(references) + 1, 50.0);
    qint64 t = 0;
    for (int burst = 0; burst < bursts; ++burst) {
        // Bursts 3, 7, 11 and so on start 5000 seconds after the one before, the others less than
        // 300.
        t += burst % 4 == 3 ? 5000 : random.bounded(300); // now and then a long gap
        for (int i = 0; i < 4000; ++i) {
            // The clock moves on about once in a hundred events, so a burst of 4000 covers some 40
            // seconds and many points share a pixel column.
            t += random.bounded(100) == 0 ? 1 : 0; // many events within one second
            b.at(t);
            // Five of the 800 outcomes are special, so each kind turns up about five times in a
            // burst and the rest are ordinary values.
            const int roll = random.bounded(800);
            if (roll == 0)
                b.event("Создание файла протокола"); // a break: single points follow
            else if (roll == 1)
                b.event("Приостановка процесса");
            else if (roll == 2)
                b.event("Запуск процесса");
            else if (roll == 3)
                b.event("Закрытие окна сообщений");
            else if (roll == 4)
                b.value(1 + random.bounded(references), float(kNoValue)); // no value read
            else {
                const int r = 1 + random.bounded(references);
                // Lines cross: each reference swings over the whole scale.
                level[size_t(r)] += random.bounded(41) - 20;
                // Values stay within 0 and 100. The first point of reference 1 is 0 and its last
                // is 100, so these two lie on the edges of the scale.
                level[size_t(r)] = std::clamp(level[size_t(r)], 0.0, 100.0);
                b.value(r, float(level[size_t(r)]));
            }
        }
    }
    // One second later than everything else, so this value alone ends the time axis.
    b.at(t + 1).value(1, 100.0F).event("Завершение процесса");
    return b.build();
}

// Each pixel painted once, from the last mark back, gives the page of every mark drawn in
// order: on pictures of several sizes and pen widths, and on a printed page at 1200 dots
// an inch, as a PDF viewer shows it; a page of many events in strips painted side by side.
TEST(PageDrawing, PaintingEachPixelOnceGivesThePageOfEveryMark) {
    PageSettings page = plainPage();
    page.grid.hVisible = true;
    page.grid.vVisible = true;
    page.grid.value = true;
    page.grid.time = true;
    const struct {
        QSize size;
        int pix;
    } pictures[] = {{{300, 300}, 1}, {{640, 480}, 1}, {{1000, 700}, 3}, {{1920, 1080}, 5}};
    for (const quint32 seed : {1u, 7u, 42u}) {
        const auto set = stressingEvents(seed);
        for (const auto& p : pictures) {
            page.pix = p.pix;
            QImage once(p.size, QImage::Format_RGB32);
            once.fill(Qt::white);
            // Both images start from the same white picture; painting on one leaves the other as
            // it is.
            QImage every = once;
            {
                // The painter lives in a block of its own, so it has finished with the image
                // before the comparison.
                QPainter painter(&once);
                drawGraphPage(painter, *set, page, kValues, pictureSurface(QSizeF(p.size)),
                              RepeatedPoints::Skip);
            }
            {
                QPainter painter(&every);
                drawGraphPage(painter, *set, page, kValues, pictureSurface(QSizeF(p.size)),
                              RepeatedPoints::Draw);
            }
            EXPECT_EQ(once, every) << "seed " << seed << ", " << p.size.width() << "x"
                                   << p.size.height() << ", pen " << p.pix;
        }
    }

    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    // The pictures have been compared by now; only the printed page is left out.
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm is not installed: the printed page is not compared";
    QTemporaryDir dir;
    // Enough events for the page to be painted in strips side by side at once.
    const auto set = stressingEvents(3, 30);
    // 30 bursts of 4000 events and the four at the ends make 120004. Should the builder give
    // fewer, this stops the test before it compares a page too small for strips.
    ASSERT_GT(set->size(), 100000);
    page.pix = 3;
    QList<QImage> rendered;
    for (const RepeatedPoints repeated : {RepeatedPoints::Skip, RepeatedPoints::Draw}) {
        const QString pdf = dir.filePath(QString::number(rendered.size()) + ".pdf");
        {
            // Painter and writer go out of scope in this order at the end of the block, which
            // completes the PDF before pdftoppm reads it.
            QPdfWriter writer(pdf);
            writer.setResolution(1200);
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                             QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
            QPainter painter(&writer);
            const QRect area = writer.pageLayout().paintRectPixels(1200);
            drawGraphPage(painter, *set, page, kValues, printSurface(QSizeF(area.size()), 1200),
                          repeated);
        }
        const QString stem = dir.filePath(QString::number(rendered.size()));
        // With -singlefile the image is named after the stem, without a page number, which is the
        // name read next. At 150 dpi one pixel stands for 8 by 8 dots of the page.
        ASSERT_EQ(QProcess::execute(pdftoppm, {"-r", "150", "-png", "-singlefile", pdf, stem}), 0);
        rendered.append(QImage(stem + ".png"));
        ASSERT_FALSE(rendered.back().isNull());
    }
    EXPECT_EQ(rendered[0], rendered[1]);
}

TEST(PageOutput, PictureSizesAndFiles) {
    EXPECT_TRUE(canMakePicture({300, 300}));
    EXPECT_TRUE(canMakePicture({kMaxCopySide, 1000}));
    EXPECT_FALSE(canMakePicture({kMaxCopySide + 1, 300}));
    EXPECT_FALSE(canMakePicture({20000, 20000})); // 400 million pixels
    EXPECT_FALSE(canMakePicture({0, 300}));
    const auto set = hourOfValues();
    const QImage picture = drawCopyPicture(*set, plainPage(), kValues, {300, 300}, Qt::white);
    EXPECT_EQ(picture.size(), QSize(300, 300));
    // A size that canMakePicture refuses gives a null image.
    EXPECT_TRUE(drawCopyPicture(*set, plainPage(), kValues, {20000, 20000}, Qt::white).isNull());

    QTemporaryDir dir;
    for (const char* name : {"Котел 1.bmp", "graph.PNG"}) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        // savePicture returns an empty text on success and a message on failure, so a path in a
        // folder that does not exist must give some text.
        ASSERT_EQ(savePicture(picture, path), "");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(4);
        // The contents decide and not the name: a BMP file begins with "BM" and the other file
        // must not. The suffix in capitals shows that its case does not matter.
        EXPECT_EQ(head.left(2) == "BM", QString(name).endsWith(".bmp")) << name;
        EXPECT_EQ(QImage(path).size(), QSize(300, 300));
    }
    EXPECT_NE(savePicture(picture, dir.filePath("no/such/folder/x.bmp")), "");
}

TEST(PreviewFit, PrintableShapeFirstThenTheSheet) {
    // A4-like sheet 8.5 x 11 in with 8 x 10.5 in printable, in a wide area.
    const PreviewFit wide = fitPageToPicture({600, 400}, {8, 10.5}, {8.5, 11});
    // Fitted to the height of 400, the printable area is 304.8 wide. The whole sheet then goes
    // into 304.8 by 400: its height would allow a zoom of 36.36 and its width 35.85, so the
    // smaller one is used and the picture is 394.4 high.
    const double printableWidth = 400 * 8 / 10.5;
    EXPECT_NEAR(wide.zoom, std::min(400 / 11.0, printableWidth / 8.5), 1e-9);
    EXPECT_NEAR(wide.picture.left(), (600 - printableWidth) / 2, 1e-9);
    EXPECT_NEAR(wide.picture.top(), 0, 1e-9);
    EXPECT_NEAR(wide.picture.width(), 8.5 * wide.zoom, 1e-9);
    EXPECT_NEAR(wide.picture.height(), 11 * wide.zoom, 1e-9);
    // A narrow area: full width, centred from top to bottom.
    const PreviewFit narrow = fitPageToPicture({200, 400}, {8, 10.5}, {8.5, 11});
    EXPECT_NEAR(narrow.picture.left(), 0, 1e-9);
    // Here the width of 200 decides: the printable area is 262.5 high, which leaves 68.75 above
    // it.
    EXPECT_NEAR(narrow.picture.top(), (400 - 200 * 10.5 / 8) / 2, 1e-9);
    EXPECT_LE(narrow.picture.width(), 200 + 1e-9);
    // An area without width gives an empty picture.
    EXPECT_TRUE(fitPageToPicture({0, 400}, {8, 10.5}, {8.5, 11}).picture.isEmpty());
}

} // namespace
} // namespace els::graph
