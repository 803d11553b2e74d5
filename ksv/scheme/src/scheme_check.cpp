/*
 * Checks a loaded scheme for items that cannot be shown properly and works out how large a zone's
 * drawing must be. CheckScheme walks the ports, objects, texts and references, collects item
 * numbers in one Finding per kind of problem, and puts the resulting lines after those of
 * PictureProblems. SchemeExtent measures the same item boxes to get a size in pixels. The model is
 * only read; its item collections are indexed from 1, its zones from 0.
 */
#include "scheme/scheme_check.h"

#include "scheme/picture_decode.h"

#include "scheme/scheme_fonts.h"

#include <families/connect_device.h>

#include <QImage>

namespace ksv::scheme {

namespace {

// Numbers listed before the rest are only counted: 13 items give the first ten and then " и ещё
// 3".
constexpr int kNumbersShown = 10;

// Item numbers of one kind of problem, reported as one line.
class Finding {
public:
    explicit Finding(QString what) : what_(std::move(what)) {}
    void add(int number) { numbers_.append(number); }
    void reportTo(QStringList& lines) const {
        // An empty finding adds no line, so a scheme without problems yields an empty list.
        if (numbers_.isEmpty()) {
            return;
        }
        QStringList shown;
        for (qsizetype i = 0; i < numbers_.size() && i < kNumbersShown; ++i) {
            shown.append(QString::number(numbers_.at(i)));
        }
        QString line = what_ + QStringLiteral(": № ") + shown.join(QStringLiteral(", "));
        if (numbers_.size() > kNumbersShown) {
            line += QStringLiteral(" и ещё %1").arg(numbers_.size() - kNumbersShown);
        }
        lines.append(line + QLatin1Char('.'));
    }

private:
    QString what_;
    QList<int> numbers_;
};

// True when a box lies wholly left of or above the origin, or starts at kFarCoordinate or beyond.
// With width 50, left -50 still passes because the right edge is 0, while -51 does not.
bool OutOfReach(int left, int top, int width, int height) {
    return left + width < 0 || top + height < 0 || left >= kFarCoordinate || top >= kFarCoordinate;
}

} // namespace

QStringList PictureProblems(const ProjectModel& model) {
    QStringList lines;
    for (int zone = 0; zone < kZoneCount; ++zone) {
        const ZoneSettings& settings = model.Zones[zone];
        if (!settings.hasPicture()) {
            continue;
        }
        const DecodedPicture picture = DecodePicture(settings.Picture);
        // A null image means decoding failed; picture.problem then supplies the middle of the
        // sentence built below.
        if (picture.image.isNull()) {
            const QString subject =
                zone == 0 ? QStringLiteral("Фоновый рисунок схемы всего процесса")
                          : QStringLiteral("Фоновый рисунок зоны отображения № %1").arg(zone);
            lines.append(subject + QLatin1Char(' ') + picture.problem +
                         QStringLiteral(" и не показан."));
        }
    }
    return lines;
}

QStringList CheckScheme(const ProjectModel& model, const Artwork& artwork) {
    Finding noPicture(QStringLiteral("Приборы без рисунка (показаны жёлтым прямоугольником)"));
    Finding unlisted(QStringLiteral(
        "Приборы неизвестного типа (показаны жёлтым прямоугольником, не опрашиваются)"));
    Finding farObjects(QStringLiteral("Порты, интерфейсы и приборы вне видимой части схемы"));
    Finding farTexts(QStringLiteral("Тексты вне видимой части схемы"));
    Finding farReferences(QStringLiteral("Ссылки вне видимой части схемы"));
    Finding textFonts(QStringLiteral("Тексты с негодным размером шрифта (показаны размером 8,25)"));
    Finding referenceFonts(
        QStringLiteral("Ссылки с негодным размером шрифта (показаны размером 8,25)"));
    Finding noDevice(QStringLiteral("Ссылки на несуществующий прибор (значения не показываются)"));

    for (int p = 1; p <= model.Ports.count(); ++p) {
        const PortRecord& port = model.Ports[p];
        if (port.Visible && OutOfReach(port.Left, port.Top, port.Width, port.Height)) {
            farObjects.add(p);
        }
    }
    for (int i = 1; i <= model.Objects.count(); ++i) {
        const ObjectRecord& record = model.Objects[i];
        if (!record.Visible) {
            continue;
        }
        if (OutOfReach(record.Left, record.Top, record.Width, record.Height)) {
            // Ports and objects share this list, each under the number from its own collection, so
            // the same number can appear twice.
            farObjects.add(i);
        }
        // Interfaces are checked for position only; the type and picture checks below apply to
        // devices.
        if (record.isInterface()) {
            continue;
        }
        // The type is tested first, so a device is reported either as unknown or as lacking a
        // picture, not as both.
        if (!families::IsPolledDeviceType(record.Typ)) {
            unlisted.add(i);
        } else if (artwork.DevicePicture(record.PictureIndex).isNull()) {
            noPicture.add(i);
        }
    }
    for (int t = 1; t <= model.Texts.count(); ++t) {
        const TextRecord& text = model.Texts[t];
        if (OutOfReach(text.Left, text.Top, text.Width, text.Height)) {
            farTexts.add(t);
        }
        if (!FontSizeUsable(text.Font.FontSize)) {
            textFonts.add(t);
        }
    }
    for (int r = 1; r <= model.References.count(); ++r) {
        const ReferenceRecord& reference = model.References[r];
        if (!reference.Visible) {
            continue;
        }
        const SchemeBox area = ReferenceArea(reference);
        if (OutOfReach(area.Left, area.Top, area.Width, area.Height)) {
            farReferences.add(r);
        }
        if (!FontSizeUsable(reference.Font.FontSize)) {
            referenceFonts.add(r);
        }
        // The range test must come before the lookup, since && then keeps a Num of 0 or past the
        // end from being used as an index. A reference to an interface also counts as having no
        // device.
        const bool device = reference.Num >= 1 && reference.Num <= model.Objects.count() &&
                            !model.Objects[reference.Num].isInterface();
        if (!device) {
            noDevice.add(r);
        }
    }

    QStringList lines = PictureProblems(model);
    // The order here is the order of the lines in the report.
    for (const Finding* finding : {&noPicture, &unlisted, &farObjects, &farTexts, &farReferences,
                                   &textFonts, &referenceFonts, &noDevice}) {
        finding->reportTo(lines);
    }
    return lines;
}

} // namespace ksv::scheme

namespace ksv::scheme {

namespace {

constexpr int kExtentMargin = 10;

} // namespace

// Decodes the zone's picture itself, for callers that have no image at hand. A stretched picture
// does not affect the size, so it is not decoded.
QSize SchemeExtent(const ProjectModel& model, int zone) {
    // The zone's range is tested first because it guards the index into Zones.
    const bool pictured = zone >= 0 && zone < kZoneCount && model.Zones[zone].hasPicture() &&
                          !model.Zones[zone].StretchPicture;
    const QImage picture = pictured ? DecodePicture(model.Zones[zone].Picture).image : QImage();
    return SchemeExtent(model, zone, &picture);
}

// The starting edges plus the margin give a minimum of 320 by 240, which is what an empty zone
// gets.
QSize SchemeExtent(const ProjectModel& model, int zone, const QImage* picture) {
    int right = 320 - kExtentMargin;
    int bottom = 240 - kExtentMargin;
    // A negative width or height counts as zero: left 400 with width -30 puts the right edge at
    // 400.
    const auto extend = [&](int left, int top, int width, int height) {
        right = std::max(right, left + std::max(width, 0));
        bottom = std::max(bottom, top + std::max(height, 0));
    };
    // Ports and objects count only towards zone 0; texts and references count towards the zone in
    // their Frame.
    if (zone == 0) {
        for (int p = 1; p <= model.Ports.count(); ++p) {
            const PortRecord& port = model.Ports[p];
            if (port.Visible) {
                extend(port.Left, port.Top, port.Width, port.Height);
            }
        }
        for (int i = 1; i <= model.Objects.count(); ++i) {
            const ObjectRecord& record = model.Objects[i];
            if (record.Visible) {
                extend(record.Left, record.Top, record.Width, record.Height);
            }
        }
    }
    for (int t = 1; t <= model.Texts.count(); ++t) {
        const TextRecord& text = model.Texts[t];
        if (text.Frame == zone) {
            extend(text.Left, text.Top, text.Width, text.Height);
        }
    }
    for (int r = 1; r <= model.References.count(); ++r) {
        const ReferenceRecord& reference = model.References[r];
        if (reference.Visible && reference.Frame == zone) {
            const SchemeBox area = ReferenceArea(reference);
            extend(area.Left, area.Top, area.Width, area.Height);
        }
    }
    if (picture != nullptr && !picture->isNull() && zone >= 0 && zone < kZoneCount &&
        model.Zones[zone].hasPicture() && !model.Zones[zone].StretchPicture) {
        // The margin is taken off here because it is added back at the end: a picture 800 wide
        // gives 790, then exactly 800.
        extend(0, 0, picture->width() - kExtentMargin, picture->height() - kExtentMargin);
    }
    // The cap keeps one item with a huge coordinate from inflating the drawing.
    return {std::min(right + kExtentMargin, kFarCoordinate),
            std::min(bottom + kExtentMargin, kFarCoordinate)};
}

} // namespace ksv::scheme
