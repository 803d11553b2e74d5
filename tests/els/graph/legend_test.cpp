/*
 * Checks the legend painter by its returned height and by the pixels it leaves in a white image
 * held in memory. EventBuilder supplies the events and the references table, and rowsOfColour
 * counts matching pixels down one column. Expected sizes come from the metrics of the font in use.
 */
#include "event_builder.h"
#include "print_helpers.h"

#include <graph/legend_painter.h>
#include <graph/screen_graph.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace els::graph {
namespace {

const QDateTime kTen(QDate(2009, 2, 14), QTime(10, 0));

// Each comparison adds 0 or 1. Only exact matches count, so a blended edge pixel would not.
int rowsOfColour(const QImage& image, int x, const QColor& colour) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        rows += image.pixelColor(x, y) == colour;
    return rows;
}

TEST(Legend, OneRowPerLoggedReferenceOfTheTable) {
    const auto set = EventBuilder(kTen)
                         .reference(1, "Температура")
                         .reference(2, "Давление")
                         .reference(3, "Уровень")
                         .at(0)
                         .value(3, 1.0F)
                         .value(1, 2.0F)
                         .build();
    QImage image(300, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(QFont("DejaVu Sans", 8));
    const int height = paintLegend(painter, image.size(), *set, defaultPalette(), 15.0);
    painter.end();
    const int a = QFontMetrics(QFont("DejaVu Sans", 8)).height();
    // Reference 2 has no events, so two rows are expected. The divisions are whole: a font height
    // of 12 gives 3 + 2 * 20 = 43.
    EXPECT_EQ(height, a / 4 + 2 * (5 * a / 3));
    const int w = QFontMetrics(QFont("DejaVu Sans", 8)).horizontalAdvance('A');
    // 500 twips of colour line, 2 pixels wide, for references 1 and 3 only.
    const int x = w + 10;
    // Palette entries start at 0, so reference 1 is drawn with entry 0 and reference 3 with entry
    // 2.
    EXPECT_EQ(rowsOfColour(image, x, toColor(defaultPalette()[0])), 2);
    EXPECT_EQ(rowsOfColour(image, x, toColor(defaultPalette()[2])), 2);
    EXPECT_EQ(rowsOfColour(image, x, toColor(defaultPalette()[1])), 0);
    // The grey rules under each row and the vertical rule beside the lines.
    EXPECT_EQ(rowsOfColour(image, 250, QColor(192, 192, 192)), 2);
    // At 15 twips a pixel the 500 twips make 33 whole pixels, which puts the rule at 33 + 2 * w.
    EXPECT_GT(rowsOfColour(image, 500 / 15 + 2 * w, QColor(192, 192, 192)), a);
}

TEST(Legend, NothingWithoutReferencesTable) {
    const auto set = EventBuilder(kTen).at(0).value(1, 2.0F).build();
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Reference 1 has a logged value but no row in the table, so only the top margin remains.
    EXPECT_EQ(paintLegend(painter, image.size(), *set, defaultPalette(), 15.0),
              QFontMetrics(painter.font()).height() / 4);
}

} // namespace
} // namespace els::graph
