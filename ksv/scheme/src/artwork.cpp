/*
 * Paints device front panels, value glyphs, toolbar icons and the application icon with QPainter.
 * The constructor draws the digit, minus, point and lamp glyphs once, while DevicePicture draws a
 * panel on first request and keeps it in pictures_. A panel starts from PlanDisplays, which takes
 * its digit and lamp positions from the cell functions that the overlay layout also uses, so
 * glyphs laid over the picture later land on its dark segments. A changed position or glyph size
 * therefore affects both sides. ToolbarIcon and ApplicationIcon stand apart and draw anew on each
 * call.
 */
#include "scheme/artwork.h"

#include "scheme/scheme_fonts.h"

#include <families/connect_device.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <vector>

namespace ksv::scheme {

namespace {

// Display colours: lit and dark segments on the black glass of a window.
const QColor kGlass(12, 12, 12);
const QColor kLitSegment(255, 48, 32);
const QColor kDarkSegment(58, 10, 8);
const QColor kPanel(200, 204, 208);
const QColor kPanelDark(150, 154, 160);
const QColor kPanelBorder(70, 74, 80);
const QColor kLabel(24, 40, 96);

// Segments a..g of a seven-segment digit, as on every such display.
enum Segment : unsigned { A = 1U, B = 2U, C = 4U, D = 8U, E = 16U, F = 32U, G = 64U };
// Indexed by the digit's value, 0 to 9; entry 1, for example, is B | C, the two bars on the right.
constexpr unsigned kDigitSegments[10] = {
    A | B | C | D | E | F, B | C,         A | B | G | E | D,
    A | B | G | C | D,     F | G | B | C, A | F | G | C | D,
    A | F | G | E | C | D, A | B | C,     A | B | C | D | E | F | G,
    A | B | C | D | F | G};
constexpr unsigned kAllSegments = A | B | C | D | E | F | G;

// Draws the segments of one glyph place (11 x 21) with its top-left at origin:
// lit segments in `lit`, the others in `dark`.
void DrawSegments(QPainter& painter, QPoint origin, unsigned litSegments, const QColor& lit,
                  const QColor& dark) {
    // The bars tile the 21 rows without overlap: A takes rows 0 and 1, F and B 2 to 8, G 9 and 10,
    // E and C 11 to 18, D 19 and 20. The lower uprights are one pixel longer because the 15 rows
    // between the horizontal bars do not halve evenly.
    struct Bar {
        unsigned segment;
        QRect rect;
    };
    static const Bar kBars[] = {
        {A, QRect(2, 0, 7, 2)},  {G, QRect(2, 9, 7, 2)}, {D, QRect(2, 19, 7, 2)},
        {F, QRect(0, 2, 2, 7)},  {B, QRect(9, 2, 2, 7)}, {E, QRect(0, 11, 2, 8)},
        {C, QRect(9, 11, 2, 8)},
    };
    // fillRect takes its colour directly, so the painter's pen and brush neither matter here nor
    // change.
    for (const Bar& bar : kBars) {
        painter.fillRect(bar.rect.translated(origin),
                         (litSegments & bar.segment) != 0U ? lit : dark);
    }
}

// RGB32 carries no transparency, so a glyph covers its whole place and replaces the dark segments
// of the picture below it.
QImage GlyphCanvas(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kGlass);
    return image;
}

QImage DrawDigitGlyph(unsigned segments) {
    QImage image = GlyphCanvas(kDigitWidth, kDigitHeight);
    QPainter painter(&image);
    DrawSegments(painter, QPoint(0, 0), segments, kLitSegment, kDarkSegment);
    return image;
}

QImage DrawPointGlyph() {
    QImage image = GlyphCanvas(kPointSize, kPointSize);
    QPainter painter(&image);
    // The lit square is 3 x 3; whatever kPointSize leaves beyond it stays glass.
    painter.fillRect(QRect(0, 0, 3, 3), kLitSegment);
    return image;
}

// Serves both the unlit lamps of a panel and the lit glyph, so the two have the same outline and a
// lit glyph covers an unlit lamp exactly. save and restore keep the antialiasing, pen and brush
// from leaking into the caller's later drawing.
void DrawLamp(QPainter& painter, QPoint origin, bool lit) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset and the reduced size put the one-pixel outline on whole pixels, so the
    // bulb stays inside its kLampSize square.
    const QRectF bulb(origin.x() + 0.5, origin.y() + 0.5, kLampSize - 1, kLampSize - 1);
    QRadialGradient glow(bulb.center() - QPointF(2, 2), kLampSize / 2.0);
    glow.setColorAt(0, lit ? QColor(200, 255, 200) : QColor(40, 70, 40));
    glow.setColorAt(1, lit ? QColor(0, 190, 40) : QColor(10, 36, 14));
    painter.setPen(QPen(QColor(20, 20, 20), 1));
    painter.setBrush(glow);
    painter.drawEllipse(bulb);
    painter.restore();
}

QImage DrawLampGlyph() {
    QImage image(kLampSize, kLampSize, QImage::Format_RGB32);
    // The corners outside the round bulb need a colour of their own, since the image format is
    // opaque.
    image.fill(kPanelDark);
    QPainter painter(&image);
    DrawLamp(painter, QPoint(0, 0), true);
    return image;
}

// The display windows of a picture: digit places (rows of places) or lamps.
struct DisplayPlan {
    std::vector<std::pair<QPoint, int>> rows; // digit place 1 and the number of places
    std::vector<QPoint> lamps;
};

// Rows of the counter and valve displays that fit into the picture.
void AddFittingRows(DisplayPlan& plan, int count, int places, QSize size) {
    for (int i = 1; i <= count; ++i) {
        const QPoint at = CounterRow(i);
        // The 2 is the margin that WindowOf adds below the digits. With digits 21 high, the three
        // rows need 37, 64 and 91 pixels, so a picture 70 high gets two rows. Each row lies lower
        // than the one before, so the first that does not fit ends the loop.
        if (at.y() + kDigitHeight + 2 > size.height()) {
            break;
        }
        plan.rows.emplace_back(at, places);
    }
}

// Chooses the windows by the painter that shows the device's values. Single and multiple values
// and valve monitors get 4 digit places a row, counters 8. A device without a value painter gets
// an empty plan, which the later steps accept.
DisplayPlan PlanDisplays(const ObjectRecord& entry, QSize size) {
    DisplayPlan plan;
    switch (families::ValuePainterOf(entry.Typ, entry.MaxChannel)) {
    case families::ValuePainter::MultiValue:
        // Channels count from 1, as MultiValueCell expects; a MaxChannel of 0 gives no windows.
        for (int i = 1; i <= entry.MaxChannel; ++i) {
            plan.rows.emplace_back(MultiValueCell(entry, i), 4);
        }
        break;
    case families::ValuePainter::SingleValue:
        plan.rows.emplace_back(SingleValueCell(), 4);
        break;
    case families::ValuePainter::Counter:
        AddFittingRows(plan, 3, 8, size);
        break;
    case families::ValuePainter::ValveMonitor:
        AddFittingRows(plan, 3, 4, size);
        break;
    case families::ValuePainter::DiscreteInputs:
        for (int k = 0; k < kDiscreteInputs; ++k) {
            plan.lamps.push_back(LampSpot(k));
        }
        break;
    case families::ValuePainter::None:
        break;
    }
    return plan;
}

// The glass around one row, with a margin of two pixels on each side. Several places span one
// pitch less than their number plus one digit width, because the gap after the last digit does not
// count.
QRect WindowOf(QPoint firstPlace, int places) {
    return QRect(firstPlace.x() - 2, firstPlace.y() - 2,
                 (places - 1) * kDigitPitch + kDigitWidth + 4, kDigitHeight + 4);
}

// The label is whatever follows the first CR of the catalogue text; without a CR the type is used.
// A CR at the very end gives an empty label.
QString ModelOf(const ObjectRecord& entry) {
    const qsizetype cr = entry.Text.indexOf(QLatin1Char('\r'));
    return cr >= 0 ? entry.Text.mid(cr + 1) : entry.Typ;
}

void DrawPanel(QPainter& painter, QSize size) {
    QLinearGradient face(0, 0, 0, size.height());
    face.setColorAt(0, kPanel.lighter(112));
    face.setColorAt(1, kPanelDark);
    painter.fillRect(QRect(QPoint(0, 0), size), face);
    painter.setPen(kPanelBorder);
    // With a one-pixel pen drawRect covers one pixel more than the given width and height, hence
    // the - 1 that keeps the right and bottom borders inside the image.
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    painter.setPen(QColor(255, 255, 255, 150));
    painter.drawLine(1, 1, size.width() - 2, 1);
    painter.drawLine(1, 1, 1, size.height() - 2);
}

// Writes the model into the band above the displays; a band under 7 pixels gets no label. A
// single-value window starts at y 13, so its font size is min(11, 10) = 10 pixels, while a band of
// 8 gives 6.
void DrawLabel(QPainter& painter, const QString& model, int bandHeight, int width) {
    if (bandHeight < 7) {
        return;
    }
    QFont font(QString::fromLatin1(kSchemeFontName));
    font.setPixelSize(std::min(bandHeight - 2, 10));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(kLabel);
    painter.drawText(QRect(4, 1, width - 8, bandHeight - 1), Qt::AlignLeft | Qt::AlignVCenter,
                     model);
}

// Channel lights left of the first column of displays, where its margin is wide
// enough (the displays shifted right).
void DrawChannelLights(QPainter& painter, const DisplayPlan& plan) {
    // min_element returns end() for an empty range, and that must not be dereferenced, so plans
    // without digit rows leave here.
    if (plan.rows.empty()) {
        return;
    }
    const int firstColumn =
        std::min_element(plan.rows.begin(), plan.rows.end(), [](const auto& a, const auto& b) {
            return a.first.x() < b.first.x();
        })->first.x();
    const int margin = firstColumn - 2;
    // The margin runs from the picture's edge to the glass. Counter rows start at x 42, which
    // gives a margin of 40 and lights centred at x 20; a single value starts at x 2, which gives 0
    // and no lights.
    if (margin < 14) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& [at, places] : plan.rows) {
        // Rows of later columns have displays to their left instead of a free margin.
        if (at.x() != firstColumn) {
            continue;
        }
        const QPointF centre(margin / 2.0, at.y() + kDigitHeight / 2.0);
        painter.setPen(QPen(QColor(30, 30, 30), 1));
        painter.setBrush(QColor(40, 160, 60));
        painter.drawEllipse(centre, 3.0, 3.0);
    }
    // The caller goes on with the same painter, so the hint is switched back by hand.
    painter.setRenderHint(QPainter::Antialiasing, false);
}

// Front-panel keys below the displays where there is room.
void DrawKeys(QPainter& painter, QSize size, int displaysBottom) {
    // The free height between the lowest display and a two-pixel strip at the bottom edge.
    const int room = size.height() - displaysBottom - 2;
    if (room < 11) {
        return;
    }
    // room is at least 11 at this point, so the diameter comes out as 9; y then centres the keys
    // in the room.
    const int diameter = std::min(9, room - 2);
    const int y = displaysBottom + (room - diameter) / 2 + 1;
    painter.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < 4; ++k) {
        // Keys run from right to left, 14 pixels apart. A picture 50 wide gets keys at x 28 and
        // 14; the third would start at 0, left of the limit of 4, and ends the row.
        const int x = size.width() - 8 - (k + 1) * (diameter + 5);
        if (x < 4) {
            break;
        }
        // The gradient's centre lies up and left of the key's middle, so the key looks lit from
        // that side.
        QRadialGradient key(QPointF(x + diameter / 3.0, y + diameter / 3.0), diameter);
        key.setColorAt(0, QColor(235, 235, 235));
        key.setColorAt(1, QColor(110, 114, 120));
        painter.setPen(QPen(kPanelBorder, 1));
        painter.setBrush(key);
        painter.drawEllipse(QRectF(x + 0.5, y + 0.5, diameter, diameter));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

} // namespace

Artwork::Artwork(const DeviceCatalogue& catalogue)
    : catalogue_(catalogue), minus_(DrawDigitGlyph(G)), point_(DrawPointGlyph()),
      lamp_(DrawLampGlyph()) {
    for (int d = 0; d < 10; ++d) {
        digits_[d] = DrawDigitGlyph(kDigitSegments[d]);
    }
}

const QImage& Artwork::DigitGlyph(int digit) const {
    // The clamp keeps the index inside the ten glyphs: 12 gives 9 and -3 gives 0.
    return digits_[std::clamp(digit, 0, 9)];
}

const QImage& Artwork::GlyphImage(const GlyphSpot& spot) const {
    switch (spot.glyph) {
    case Glyph::Digit:
        return DigitGlyph(spot.digit);
    case Glyph::Minus:
        return minus_;
    case Glyph::Point:
        return point_;
    case Glyph::Lamp:
        return lamp_;
    }
    // Reached when spot.glyph holds none of the listed values; the function has to return a
    // reference even then.
    return minus_;
}

// Although const, this adds to pictures_, so calls from several threads would have to take turns.
// An empty image is kept as well: an index that could not be drawn is not tried again, even if the
// catalogue has changed since.
const QImage& Artwork::DevicePicture(int pictureIndex) const {
    auto found = pictures_.find(pictureIndex);
    if (found == pictures_.end()) {
        found = pictures_.emplace(pictureIndex, DrawDevicePicture(pictureIndex)).first;
    }
    return found->second;
}

QImage Artwork::DrawDevicePicture(int pictureIndex) const {
    const TextExtent extent = DevicePictureSize(pictureIndex);
    // Slots count from 1, which leaves 0 to mean not found. The first slot with this picture
    // decides the displays and the label, even when other slots share the picture.
    int slot = 0;
    for (int s = 1; s <= catalogue_.lastSlot(); ++s) {
        if (catalogue_[s].PictureIndex == pictureIndex) {
            slot = s;
            break;
        }
    }
    // Without a matching slot or a positive size the caller gets a null image.
    if (slot == 0 || extent.Width <= 0 || extent.Height <= 0) {
        return {};
    }
    const ObjectRecord& entry = catalogue_[slot];
    const QSize size(extent.Width, extent.Height);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    DrawPanel(painter, size);

    const DisplayPlan plan = PlanDisplays(entry, size);
    // top and bottom start at the opposite edges so that min and max can narrow them to the band
    // the displays occupy. Without displays the label gets the full height and the keys are
    // centred in the whole picture.
    int top = size.height();
    int bottom = 0;
    for (const auto& [at, places] : plan.rows) {
        const QRect window = WindowOf(at, places);
        top = std::min(top, window.top());
        // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first free row
        // below it. For a single value the window covers rows 13 to 37 and bottom becomes 38.
        bottom = std::max(bottom, window.bottom() + 1);
        // The frame is a slightly larger rectangle of which the glass leaves a one-pixel rim, so
        // it must be filled first.
        painter.fillRect(window.adjusted(-1, -1, 1, 1), kPanelBorder);
        painter.fillRect(window, kGlass);
        for (int j = 0; j < places; ++j) {
            // Both colours are the dark one, so the place shows an unlit 8 whatever the mask.
            DrawSegments(painter, at + QPoint(j * kDigitPitch, 0), kAllSegments, kDarkSegment,
                         kDarkSegment);
        }
    }
    for (const QPoint& lamp : plan.lamps) {
        top = std::min(top, lamp.y() - 1);
        bottom = std::max(bottom, lamp.y() + kLampSize + 1);
        DrawLamp(painter, lamp, false);
    }
    // The label and the keys have to wait until both loops have settled top and bottom.
    DrawLabel(painter, ModelOf(entry), top, size.width());
    DrawChannelLights(painter, plan);
    DrawKeys(painter, size, bottom);
    return image;
}

namespace {

// Uses the pen set by the caller. The path cuts off the top right corner by 30 percent of the
// width, and the two lines at the end draw the folded flap inside the cut.
void DrawPage(QPainter& p, const QRectF& r) {
    QPainterPath page;
    const qreal fold = r.width() * 0.3;
    page.moveTo(r.topLeft());
    page.lineTo(r.right() - fold, r.top());
    page.lineTo(r.right(), r.top() + fold);
    page.lineTo(r.bottomRight());
    page.lineTo(r.bottomLeft());
    page.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// Zone 0 gets a small drawing and returns before the font is set up; other zones show their
// number.
void DrawZoneIcon(QPainter& p, qreal s, int zone) {
    p.setBrush(QColor(250, 250, 240));
    p.drawRect(QRectF(s * 0.1, s * 0.15, s * 0.8, s * 0.7));
    if (zone == 0) {
        // The whole scheme: a port, an interface and two devices joined by lines.
        p.setBrush(QColor(0, 200, 0));
        p.drawRect(QRectF(s * 0.16, s * 0.25, s * 0.14, s * 0.12));
        p.setBrush(QColor(0, 0, 230));
        p.drawRect(QRectF(s * 0.38, s * 0.42, s * 0.16, s * 0.16));
        p.setBrush(QColor(120, 120, 120));
        p.drawRect(QRectF(s * 0.64, s * 0.24, s * 0.18, s * 0.16));
        p.drawRect(QRectF(s * 0.64, s * 0.6, s * 0.18, s * 0.16));
        p.drawLine(QPointF(s * 0.3, s * 0.31), QPointF(s * 0.38, s * 0.5));
        p.drawLine(QPointF(s * 0.54, s * 0.5), QPointF(s * 0.64, s * 0.32));
        p.drawLine(QPointF(s * 0.54, s * 0.5), QPointF(s * 0.64, s * 0.68));
        return;
    }
    QFont font(QString::fromLatin1(kSchemeFontName));
    font.setPixelSize(static_cast<int>(s * 0.5));
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0, 60, 160));
    p.drawText(QRectF(s * 0.1, s * 0.15, s * 0.8, s * 0.7), Qt::AlignCenter, QString::number(zone));
}

} // namespace

// Draws the icon for key in a square of the given size. Coordinates are fractions of s, so the
// same shapes serve different sizes. An unknown key gives a null image rather than a blank one, so
// a caller can tell with isNull().
QImage ToolbarIcon(const QString& key, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The outline is a 24th of the size, 2 pixels for an icon of 48; below 24 it stays at 1 so
    // that it does not fade.
    p.setPen(QPen(QColor(40, 40, 40), std::max(1.0, s / 24.0)));
    if (key == QLatin1String("New")) {
        DrawPage(p, QRectF(s * 0.2, s * 0.1, s * 0.6, s * 0.8));
    } else if (key == QLatin1String("Open")) {
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(QRectF(s * 0.1, s * 0.3, s * 0.8, s * 0.55));
        p.drawRect(QRectF(s * 0.1, s * 0.22, s * 0.3, s * 0.1));
        p.setBrush(QColor(250, 225, 130));
        QPolygonF flap({QPointF(s * 0.2, s * 0.45), QPointF(s * 0.95, s * 0.45),
                        QPointF(s * 0.82, s * 0.85), QPointF(s * 0.1, s * 0.85)});
        p.drawPolygon(flap);
    } else if (key == QLatin1String("Save")) {
        p.setBrush(QColor(60, 90, 170));
        p.drawRect(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.25, s * 0.12, s * 0.5, s * 0.3));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(s * 0.28, s * 0.55, s * 0.44, s * 0.33));
    } else if (key == QLatin1String("Print")) {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.28, s * 0.1, s * 0.44, s * 0.35));
        p.setBrush(QColor(170, 170, 170));
        p.drawRoundedRect(QRectF(s * 0.1, s * 0.4, s * 0.8, s * 0.35), s * 0.06, s * 0.06);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.28, s * 0.62, s * 0.44, s * 0.28));
    } else if (key == QLatin1String("Test")) {
        p.setBrush(QColor(220, 235, 255));
        p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.5, s * 0.5));
        // The handle needs a thicker pen than the lens, so the pen changes after the ellipse is
        // drawn.
        p.setPen(QPen(QColor(40, 40, 40), s * 0.1, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.55, s * 0.55), QPointF(s * 0.85, s * 0.85));
    } else if (key == QLatin1String("Start")) {
        p.setBrush(QColor(30, 170, 60));
        p.drawPolygon(QPolygonF({QPointF(s * 0.25, s * 0.15), QPointF(s * 0.85, s * 0.5),
                                 QPointF(s * 0.25, s * 0.85)}));
    } else if (key == QLatin1String("Pause")) {
        p.setBrush(QColor(230, 170, 30));
        p.drawRect(QRectF(s * 0.22, s * 0.18, s * 0.2, s * 0.64));
        p.drawRect(QRectF(s * 0.58, s * 0.18, s * 0.2, s * 0.64));
    } else if (key == QLatin1String("Stop")) {
        p.setBrush(QColor(210, 40, 40));
        p.drawRect(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6));
    } else if (key.startsWith(QLatin1String("Frame")) && key.size() == 6 &&
               key.at(5) >= QLatin1Char('0') && key.at(5) <= QLatin1Char('5')) {
        // The size is tested before at(5), which needs a sixth character to exist. Frame0 to
        // Frame5 arrive here, while Frame6 or Frame10 end in the null image.
        DrawZoneIcon(p, s, key.at(5).unicode() - u'0');
    } else if (key == QLatin1String("Alarm")) {
        p.setBrush(QColor(250, 200, 40));
        QPainterPath bell;
        // The outline starts and ends at the top centre, so it closes without closeSubpath.
        bell.moveTo(s * 0.5, s * 0.12);
        bell.cubicTo(s * 0.25, s * 0.12, s * 0.25, s * 0.5, s * 0.15, s * 0.72);
        bell.lineTo(s * 0.85, s * 0.72);
        bell.cubicTo(s * 0.75, s * 0.5, s * 0.75, s * 0.12, s * 0.5, s * 0.12);
        p.drawPath(bell);
        p.drawEllipse(QPointF(s * 0.5, s * 0.8), s * 0.08, s * 0.08);
    } else if (key == QLatin1String("Tabl")) {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.12, s * 0.15, s * 0.76, s * 0.7));
        for (int row = 1; row < 4; ++row) {
            // Three lines split 0.7 of the size into four rows, at 0.325, 0.5 and 0.675 of the
            // size.
            const qreal y = s * (0.15 + row * 0.7 / 4);
            p.drawLine(QPointF(s * 0.12, y), QPointF(s * 0.88, y));
        }
        p.drawLine(QPointF(s * 0.4, s * 0.15), QPointF(s * 0.4, s * 0.85));
    } else if (key == QLatin1String("Graph")) {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.12, s * 0.15, s * 0.76, s * 0.7));
        p.setPen(QPen(QColor(0, 0, 220), std::max(1.5, s / 14.0)));
        p.drawPolyline(QPolygonF({QPointF(s * 0.18, s * 0.7), QPointF(s * 0.35, s * 0.45),
                                  QPointF(s * 0.5, s * 0.6), QPointF(s * 0.68, s * 0.28),
                                  QPointF(s * 0.82, s * 0.38)}));
    } else {
        return {};
    }
    return image;
}

QImage ApplicationIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(QPen(QColor(50, 54, 60), std::max(1.0, s / 32.0)));
    p.setBrush(QColor(200, 204, 208));
    p.drawRoundedRect(QRectF(s * 0.05, s * 0.15, s * 0.9, s * 0.7), s * 0.08, s * 0.08);
    p.setBrush(QColor(12, 12, 12));
    p.drawRect(QRectF(s * 0.14, s * 0.3, s * 0.72, s * 0.4));
    // "88" in lit segments, scaled from the 11 x 21 glyph.
    p.setPen(Qt::NoPen);
    // Brings the digit height to 0.36 of the icon. Starting at 0.32, the digits end at 0.68, which
    // leaves 0.02 of glass above and below them in the window from 0.3 to 0.7.
    const qreal scale = s * 0.36 / kDigitHeight;
    for (int d = 0; d < 2; ++d) {
        // save and restore give each digit its own transform; otherwise the second would be moved
        // and scaled on top of the first. Translating before scaling keeps the distance in icon
        // pixels.
        p.save();
        p.translate(s * (0.24 + d * 0.3), s * 0.32);
        p.scale(scale, scale);
        // The left place shows 4 and the right one 2, with their unlit segments visible in the
        // dark colour.
        DrawSegments(p, QPoint(0, 0), kDigitSegments[d == 0 ? 4 : 2], kLitSegment, kDarkSegment);
        p.restore();
    }
    return image;
}

} // namespace ksv::scheme
