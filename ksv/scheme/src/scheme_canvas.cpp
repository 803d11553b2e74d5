/*
 * Keeps the scheme as one image and draws the current zone into it: ports, interfaces and devices
 * in zone 0, references to devices in the others. RepaintProcess rebuilds everything or restores a
 * kept layer, while the Paint and Repaint methods update a single item on top of what is already
 * there. Drawing runs inside a Painting session, which collects the changed area in dirty_ and
 * reports it through changed_ when it ends. A device's value goes through one routine per kind,
 * which draws digits on the device picture in zone 0 and rewrites the matching reference texts
 * elsewhere.
 */
#include "scheme/scheme_canvas.h"

#include "scheme/picture_decode.h"

#include "scheme/reference_graph.h"
#include "scheme/scheme_fonts.h"
#include "scheme/text_layout.h"
#include "scheme/zone_view.h"

#include <families/connect_device.h>
#include <families/value_text.h>
#include <runtime/range_check.h>

#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace ksv::scheme {

namespace {

const QColor kSurface(Qt::white);
const QColor kPortColour(0, 255, 0);
const QColor kInterfaceColour(0, 0, 255);
const QColor kUnlistedColour(255, 255, 0);
const QColor kChannelColour(0, 0, 255);
const QColor kOffMarkColour(255, 0, 0);

// One pixel larger each way, because an outline drawn with drawRect reaches one pixel past width
// and height. Negative sizes count as zero.
QRect BoxRect(int left, int top, int width, int height) {
    return QRect(left, top, std::max(width, 0) + 1, std::max(height, 0) + 1);
}

QRect RectOf(const ObjectRecord& record) {
    return BoxRect(record.Left, record.Top, record.Width, record.Height);
}

QPoint RightMiddle(const ObjectRecord& record) {
    return {record.Left + record.Width, record.Top + record.Height / 2};
}

QPoint LeftMiddle(const ObjectRecord& record) {
    return {record.Left, record.Top + record.Height / 2};
}

// Lines of a caption joined by CR (CR LF and LF break as well).
QStringList CaptionLines(const QString& text) {
    QString normalised = text;
    // CR LF goes first; otherwise it would turn into two breaks and leave an empty line between
    // the two parts.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    normalised.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return normalised.split(QLatin1Char('\r'));
}

// Draws lines one text line apart from (x, y) down; returns the rectangle covered.
QRect DrawLines(QPainter& painter, int x, int y, const QStringList& lines) {
    // Measured in the painter's current font, so the caller must set the font before calling.
    const QFontMetrics metrics = painter.fontMetrics();
    QRect covered;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const int top = y + static_cast<int>(k) * metrics.height();
        DrawTextLine(painter, x, top, lines.at(k));
        covered |= QRect(x, top, metrics.horizontalAdvance(lines.at(k)) + 1, metrics.height());
    }
    return covered;
}

// The twelve inputs of a discrete input module's stored text.
std::vector<float> InputValues(const QString& text) {
    std::vector<float> values;
    const QStringList items = text.split(QLatin1Char('\r'));
    // Items past kDiscreteInputs, such as the empty one after a final CR, are ignored. A short
    // text gives a short vector, which RefNK checks before indexing.
    for (qsizetype k = 0; k < items.size() && k < kDiscreteInputs; ++k) {
        values.push_back(static_cast<float>(runtime::ReadLeadingNumber(items.at(k))));
    }
    return values;
}

} // namespace

// One drawing session on the surface; what it changed is reported at its end.
class SchemeCanvas::Painting {
public:
    // A QImage takes one active painter at a time, so sessions must not be nested: the Draw
    // methods receive the painter instead of opening their own.
    explicit Painting(SchemeCanvas& canvas) : canvas_(canvas), painter_(&canvas.image_) {}
    ~Painting() {
        // The painter is closed before the callback so the listener finds a finished image. dirty_
        // is cleared before it too, so a listener that paints again starts with an empty area.
        painter_.end();
        const QRect changed = canvas_.dirty_.intersected(canvas_.image_.rect());
        canvas_.dirty_ = QRect();
        if (!changed.isEmpty() && canvas_.changed_) {
            canvas_.changed_(changed);
        }
    }
    Painting(const Painting&) = delete;
    Painting& operator=(const Painting&) = delete;
    QPainter& painter() { return painter_; }

private:
    SchemeCanvas& canvas_;
    QPainter painter_;
};

SchemeCanvas::SchemeCanvas(const ProjectModel& model, const DeviceCatalogue& catalogue, QSize size)
    : model_(model), artwork_(catalogue), image_(MakeSchemeImage(size.width(), size.height())),
      view_(image_.size()) {}

// Model indexes run from 1 to count(). Interfaces share the Objects list with devices and are
// refused here.
bool SchemeCanvas::IsDevice(int index) const {
    return index >= 1 && index <= model_.Objects.count() && !model_.Objects[index].isInterface();
}

// An empty font name means the project stores no default font.
QFont SchemeCanvas::DefaultFont() const {
    return ToQFont(model_.DefaultFont.FontName.isEmpty() ? DefaultSchemeFont()
                                                         : model_.DefaultFont);
}

void SchemeCanvas::MarkChanged(const QRect& rect) {
    // dirty_ is one bounding rectangle, so two distant changes report the area between them as
    // well.
    dirty_ |= rect;
}

bool SchemeCanvas::BackgroundStretched() const {
    const int zone = model_.CurrentZone;
    return zone >= 0 && zone < kZoneCount && model_.Zones[zone].hasPicture() &&
           model_.Zones[zone].StretchPicture;
}

void SchemeCanvas::Resize(QSize view, bool runActive) {
    view_ = view.expandedTo(QSize(1, 1));
    // The image grows but does not shrink: 1000 x 700 with a view of 1200 x 600 becomes 1200 x
    // 700.
    const QSize needed = image_.size().expandedTo(view_);
    const bool grows = needed != image_.size();
    if (grows) {
        image_ = MakeSchemeImage(needed.width(), needed.height());
    }
    // A new image is blank and must be drawn in full. Without growth only a stretched background
    // depends on the view size, so other zones keep their pixels.
    if (grows || BackgroundStretched()) {
        RepaintProcess(runActive);
    }
}

void SchemeCanvas::setKeepsStaticLayer(bool keep) {
    keepsStaticLayer_ = keep;
    // Dropped on either setting, so turning the option on again cannot bring back an old layer.
    staticLayers_.clear();
}

// Gathers copies of what a repaint without a running process reads from the model. Whatever
// DrawEverything(false) comes to depend on must be added here too, or RepaintProcess will restore
// an outdated layer.
SchemeCanvas::StaticKey SchemeCanvas::CurrentStaticKey() const {
    const int zone = model_.CurrentZone;
    StaticKey key;
    key.image = image_.size();
    // Left empty when nothing is stretched, so a mere change of the view size does not discard the
    // layer.
    key.stretchedTo = BackgroundStretched() ? view_ : QSize();
    key.defaultFont = model_.DefaultFont;
    if (zone >= 0 && zone < kZoneCount) {
        key.zone = model_.Zones[zone];
    }
    for (int p = 1; p <= model_.Ports.count(); ++p) {
        key.ports.push_back(model_.Ports[p]);
    }
    // Objects are taken in every zone, since a reference's graph reads the Interval of its device.
    for (int i = 1; i <= model_.Objects.count(); ++i) {
        key.objects.push_back(model_.Objects[i]);
    }
    for (int t = 1; t <= model_.Texts.count(); ++t) {
        if (model_.Texts[t].Frame == zone) {
            key.texts.push_back(model_.Texts[t]);
        }
    }
    for (int r = 1; r <= model_.References.count(); ++r) {
        if (zone != 0 && model_.References[r].Frame == zone) {
            key.references.push_back(model_.References[r]);
        }
    }
    return key;
}

void SchemeCanvas::RepaintProcess(bool runActive) {
    // Stored values are drawn while a process runs, and these layers hold none, so such repaints
    // bypass them.
    if (!keepsStaticLayer_ || runActive) {
        DrawEverything(runActive);
        return;
    }
    StaticKey key = CurrentStaticKey();
    StaticLayer& layer = staticLayers_[model_.CurrentZone];
    // The first visit to a zone creates an empty entry, recognised by its null image.
    if (!layer.image.isNull() && layer.key == key) {
        image_ = layer.image;
        // The underlays belong to the restored image; keeping those of the previous zone would
        // leave DrawReference without a background to put back.
        underlays_ = layer.underlays;
        // No Painting session takes part in a restore, so the change is reported by hand.
        if (changed_) {
            changed_(image_.rect());
        }
        return;
    }
    DrawEverything(false);
    // The copy shares its pixels with image_ until the next drawing, which detaches image_ and
    // leaves the kept layer as it is.
    layer = {std::move(key), image_, underlays_};
}

void SchemeCanvas::DrawEverything(bool runActive) {
    Painting painting(*this);
    QPainter& painter = painting.painter();
    DrawBackground(painter);
    DrawTexts(painter);
    // Must come after the texts and before anything else, so that the saved pixels hold the
    // background and texts but no reference.
    TakeUnderlays();
    if (model_.CurrentZone == 0) {
        DrawPorts(painter);
    }
    // Called in every zone: outside zone 0 no device is drawn, but during a run its stored values
    // still reach the references from here.
    DrawObjects(painter, runActive);
    // During a run a reference appears once its device has a stored value or an off mark to show;
    // until then its place shows the background.
    if (model_.CurrentZone != 0 && !runActive) {
        DrawReferences(painter);
    }
    MarkChanged(image_.rect());
}

const QImage* SchemeCanvas::ZoneBackground(int zone) {
    if (zone < 0 || zone >= kZoneCount || !model_.Zones[zone].hasPicture()) {
        return nullptr;
    }
    const QByteArray& bytes = model_.Zones[zone].Picture;
    CachedBackground& cached = backgrounds_[zone];
    // Comparing address and size is enough because the cache holds its own share of the bytes: the
    // buffer cannot be freed and its address reused, and a change in the model detaches to a new
    // one. Bytes that do not decode are remembered as a null image and not tried again.
    if (cached.bytes.constData() != bytes.constData() || cached.bytes.size() != bytes.size()) {
        cached.bytes = bytes;
        cached.image = DecodePicture(bytes).image;
        cached.stretched = QImage();
    }
    return cached.image.isNull() ? nullptr : &cached.image;
}

void SchemeCanvas::DrawBackground(QPainter& painter) {
    painter.fillRect(image_.rect(), kSurface);
    const int zone = model_.CurrentZone;
    const QImage* picture = ZoneBackground(zone);
    if (picture == nullptr) {
        return; // no picture, or bytes that are no image (reported when the project opens)
    }
    if (model_.Zones[zone].StretchPicture) {
        QImage& stretched = backgrounds_[zone].stretched;
        // Smooth scaling is slow, so the result is kept until the view size changes or
        // ZoneBackground decodes new bytes. It covers the view, not the whole image, so a larger
        // image stays white beyond it.
        if (stretched.size() != view_) {
            stretched = picture->scaled(view_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        painter.drawImage(0, 0, stretched);
    } else {
        painter.drawImage(0, 0, *picture);
    }
}

void SchemeCanvas::DrawTexts(QPainter& painter) {
    for (int t = 1; t <= model_.Texts.count(); ++t) {
        const TextRecord& text = model_.Texts[t];
        if (text.Frame == model_.CurrentZone) {
            DrawText(painter, text);
        }
    }
}

void SchemeCanvas::DrawText(QPainter& painter, const TextRecord& text) {
    if (text.ZalVisible) {
        painter.fillRect(QRect(text.Left, text.Top, text.Width, text.Height),
                         ToQColor(text.ZalColor));
    }
    if (text.RamVisible) {
        painter.setPen(QPen(ToQColor(text.RamColor), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(text.Left, text.Top, text.Width, text.Height));
    }
    painter.setFont(ToQFont(text.Font));
    painter.setPen(ToQColor(text.Font.FontColor));
    // The text wraps in the box's width but is not cut at its height, so the area it covers is
    // reported in addition to the box.
    MarkChanged(
        textBoxes_.Draw(painter, text.Text, text.Left, text.Top, text.Width, text.Alignment));
    MarkChanged(QRect(text.Left, text.Top, text.Width + 1, text.Height + 1));
}

// Reports no changed area of its own: it runs only within DrawEverything, which marks the whole
// image.
void SchemeCanvas::DrawPorts(QPainter& painter) {
    painter.setFont(DefaultFont());
    for (int p = 1; p <= model_.Ports.count(); ++p) {
        const PortRecord& port = model_.Ports[p];
        if (!port.Visible) {
            continue;
        }
        painter.fillRect(QRect(port.Left, port.Top, port.Width, port.Height), kPortColour);
        painter.setPen(ToQColor(model_.DefaultFont.FontColor));
        DrawTextLine(painter, port.Left, port.Top, QStringLiteral("Com%1").arg(port.Num));
    }
}

void SchemeCanvas::DrawObjects(QPainter& painter, bool storedValues) {
    for (int i = 1; i <= model_.Objects.count(); ++i) {
        const ObjectRecord& record = model_.Objects[i];
        if (!record.Visible) {
            continue;
        }
        if (record.isInterface()) {
            // Interfaces and unlisted devices exist only on the zone 0 picture. Polled devices go
            // on in every zone because their values feed references.
            if (model_.CurrentZone == 0) {
                DrawInterface(painter, record);
            }
        } else if (!families::IsPolledDeviceType(record.Typ)) {
            if (model_.CurrentZone == 0) {
                DrawUnlistedDevice(painter, record);
            }
        } else {
            DrawDevice(painter, i);
            if (storedValues) {
                DrawStoredValues(painter, i);
            }
        }
    }
}

void SchemeCanvas::DrawInterface(QPainter& painter, const ObjectRecord& interface) {
    painter.fillRect(QRect(interface.Left, interface.Top, interface.Width, interface.Height),
                     kInterfaceColour);
    painter.setFont(DefaultFont());
    painter.setPen(ToQColor(model_.DefaultFont.FontColor));
    MarkChanged(DrawLines(painter, interface.Left, interface.Top, CaptionLines(interface.Text)));
    // An interface holds its port as a negative index: Num = -2 draws the line from Ports[2].
    // Other values draw no line.
    const int port = -interface.Num;
    if (port >= 1 && port <= model_.Ports.count()) {
        const PortRecord& p = model_.Ports[port];
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(QPoint(p.Left + p.Width, p.Top + p.Height / 2), LeftMiddle(interface));
    }
}

void SchemeCanvas::DrawLineFromInterface(QPainter& painter, const ObjectRecord& device) {
    // A device holds the index of its interface in Objects. An index out of range, or one that
    // leads to another device, draws no line.
    if (device.Num < 1 || device.Num > model_.Objects.count() ||
        !model_.Objects[device.Num].isInterface()) {
        return;
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(RightMiddle(model_.Objects[device.Num]), LeftMiddle(device));
}

void SchemeCanvas::DrawUnlistedDevice(QPainter& painter, const ObjectRecord& device) {
    painter.fillRect(QRect(device.Left, device.Top, device.Width, device.Height), kUnlistedColour);
    painter.setFont(DefaultFont());
    painter.setPen(Qt::black);
    MarkChanged(DrawLines(painter, device.Left, device.Top, CaptionLines(device.Text)));
    DrawLineFromInterface(painter, device);
    MarkChanged(RectOf(device));
}

// Also serves as the eraser: value and off-mark drawing call it first, so the previous digits
// vanish under the fresh picture.
void SchemeCanvas::DrawPicture(QPainter& painter, const ObjectRecord& device) {
    const QImage& picture = artwork_.DevicePicture(device.PictureIndex);
    if (picture.isNull()) {
        // A picture number without artwork: the box of an unlisted type.
        painter.fillRect(QRect(device.Left, device.Top, device.Width, device.Height),
                         kUnlistedColour);
    } else {
        painter.drawImage(device.Left, device.Top, picture);
        // The artwork may be larger than the stored box, so both rectangles are reported.
        MarkChanged(QRect(QPoint(device.Left, device.Top), picture.size()));
    }
    MarkChanged(RectOf(device));
}

void SchemeCanvas::DrawDevice(QPainter& painter, int index) {
    if (model_.CurrentZone != 0) {
        return;
    }
    const ObjectRecord& device = model_.Objects[index];
    DrawPicture(painter, device);
    DrawLineFromInterface(painter, device);
    if (device.Interf1 == QLatin1String(kInterfaceKeyLN7)) {
        painter.setFont(DefaultFont());
        painter.setPen(kChannelColour);
        const QFontMetrics metrics = painter.fontMetrics();
        const QString channel = QString::number(device.Channel);
        // The channel number ends at the device's left edge, so longer numbers grow to the left. A
        // device 40 high with text 16 high puts it 8 below the top.
        const int x = device.Left - metrics.horizontalAdvance(channel);
        const int y = device.Top + (device.Height - metrics.height()) / 3;
        DrawTextLine(painter, x, y, channel);
        MarkChanged(QRect(x, y, metrics.horizontalAdvance(channel) + 1, metrics.height()));
    }
}

void SchemeCanvas::DrawStoredValues(QPainter& painter, int index) {
    const ObjectRecord& device = model_.Objects[index];
    const QString& text = device.LastValues;
    // Checked before the empty text, so a switched-off device shows its mark even when it never
    // delivered a value.
    if (device.IsSwitchedOff) {
        DrawOffMark(painter, index, text);
        return;
    }
    if (text.isEmpty()) {
        return;
    }
    // These markers take the place of values and must be caught before the painters below try to
    // read them as numbers.
    if (text == QLatin1String(families::kSilentDeviceMarker) ||
        text == QLatin1String(families::kPortBusyMarker)) {
        DrawOffMark(painter, index, text);
        return;
    }
    switch (families::ValuePainterOf(device.Typ, device.MaxChannel)) {
    case families::ValuePainter::MultiValue:
        DrawMultiValue(painter, index, text);
        break;
    case families::ValuePainter::SingleValue:
        // The one text without the CR a per-channel routine appends.
        DrawSingleValue(painter, index, text.endsWith(QLatin1Char('\r')) ? text.chopped(1) : text);
        break;
    case families::ValuePainter::Counter:
        DrawCounter(painter, index, text);
        break;
    case families::ValuePainter::ValveMonitor:
        DrawValveMonitor(painter, index, text);
        break;
    case families::ValuePainter::DiscreteInputs:
        DrawDiscreteInputs(painter, index, InputValues(text));
        break;
    case families::ValuePainter::None:
        break;
    }
}

void SchemeCanvas::DrawValues(QPainter& painter, int index, const std::vector<GlyphSpot>& spots) {
    const ObjectRecord& device = model_.Objects[index];
    // Glyph positions are relative to the device's top-left corner. Each glyph reports its own
    // area, as it may reach past the box.
    DrawPicture(painter, device);
    const QPoint origin(device.Left, device.Top);
    for (const GlyphSpot& spot : spots) {
        const QImage& glyph = artwork_.GlyphImage(spot);
        painter.drawImage(origin + spot.at, glyph);
        MarkChanged(QRect(origin + spot.at, glyph.size()));
    }
}

void SchemeCanvas::DrawMultiValue(QPainter& painter, int index, const QString& text) {
    if (model_.CurrentZone != 0) {
        // Here only "----" counts as unreadable; the counter, valve monitor and single value
        // routines pass true, so "--------" does as well.
        RefItems(painter, index, text, false);
        return;
    }
    DrawValues(painter, index, LayoutMultiValue(model_.Objects[index], text));
}

void SchemeCanvas::DrawSingleValue(QPainter& painter, int index, const QString& text) {
    if (model_.CurrentZone != 0) {
        Ref50(painter, index, text);
        return;
    }
    DrawValues(painter, index, LayoutSingleValue(text));
}

void SchemeCanvas::DrawCounter(QPainter& painter, int index, const QString& text) {
    if (model_.CurrentZone != 0) {
        RefItems(painter, index, text, true);
        return;
    }
    DrawValues(painter, index, LayoutCounter(model_.Objects[index].Typ, text));
}

void SchemeCanvas::DrawValveMonitor(QPainter& painter, int index, const QString& text) {
    if (model_.CurrentZone != 0) {
        RefItems(painter, index, text, true);
        return;
    }
    DrawValues(painter, index, LayoutValveMonitor(text));
}

void SchemeCanvas::DrawDiscreteInputs(QPainter& painter, int index,
                                      const std::vector<float>& values) {
    // values[0] is input 1. Zone 0 shows the inputs together on the device picture, other zones
    // one input per reference.
    if (model_.CurrentZone != 0) {
        RefNK(painter, index, values);
        return;
    }
    DrawValues(painter, index, LayoutDiscreteInputs(values));
}

void SchemeCanvas::DrawOffMark(QPainter& painter, int index, const QString& marker) {
    const ObjectRecord& device = model_.Objects[index];
    if (model_.CurrentZone != 0) {
        RefGL_66_Off(painter, index, marker);
        return;
    }
    const OffMarkLines lines = OffMarkText(marker, device.IsSwitchedOff);
    painter.setFont(DefaultFont());
    const QFontMetrics metrics = painter.fontMetrics();
    DrawPicture(painter, device);
    painter.setPen(kOffMarkColour);
    // The two lines are centred as a block: a device 60 high with lines of 16 starts them at 14
    // and 30. A line wider than the device sticks out on both sides, so each reports its own
    // rectangle.
    const int firstTop = device.Top + (device.Height - 2 * metrics.height()) / 2;
    int top = firstTop;
    for (const QString& line : {lines.first, lines.second}) {
        const int x = device.Left + (device.Width - metrics.horizontalAdvance(line)) / 2;
        DrawTextLine(painter, x, top, line);
        MarkChanged(QRect(x, top, metrics.horizontalAdvance(line) + 1, metrics.height()));
        top += metrics.height();
    }
}

// Calls textOf for each visible reference to the device in the current zone; several may show the
// same device, each with its own channel. Returning nullopt means there is nothing to show, which
// differs from an empty string: DrawReference replaces that by the reference's stored Text.
template <typename TextOf>
void SchemeCanvas::ForZoneReferences(QPainter& painter, int device, TextOf textOf) {
    for (int r = 1; r <= model_.References.count(); ++r) {
        const ReferenceRecord& reference = model_.References[r];
        if (reference.Num != device || reference.Frame != model_.CurrentZone ||
            !reference.Visible) {
            continue;
        }
        // A reference whose channel the text does not hold is left as it is; the
        // others of the device are still drawn.
        if (const std::optional<QString> text = textOf(reference)) {
            DrawReference(painter, r, *text);
        }
    }
}

void SchemeCanvas::RefItems(QPainter& painter, int device, const QString& text,
                            bool counterMarkers) {
    ForZoneReferences(
        painter, device, [&](const ReferenceRecord& reference) -> std::optional<QString> {
            const std::optional<QString> item = ChannelItemOf(text, reference.Channel);
            if (!item) {
                return std::nullopt;
            }
            return ZoneValueText(reference, *item, counterMarkers);
        });
}

void SchemeCanvas::Ref50(QPainter& painter, int device, const QString& text) {
    // The device has a single value, so the reference's Channel is not looked at.
    ForZoneReferences(painter, device, [&](const ReferenceRecord& reference) {
        return std::optional<QString>(ZoneValueText(reference, text, true));
    });
}

void SchemeCanvas::RefNK(QPainter& painter, int device, const std::vector<float>& values) {
    ForZoneReferences(painter, device,
                      [&](const ReferenceRecord& reference) -> std::optional<QString> {
                          // Channels count from 1 and the vector from 0: channel 1 reads
                          // values[0], and channel 0 or one past the end leaves the reference as
                          // it is.
                          const int input = reference.Channel - 1;
                          if (input < 0 || input >= static_cast<int>(values.size())) {
                              return std::nullopt;
                          }
                          return ZoneInputText(reference, values[static_cast<std::size_t>(input)]);
                      });
}

void SchemeCanvas::RefGL_66_Off(QPainter& painter, int device, const QString& marker) {
    // Worked out once, since the state concerns the whole device and every channel shows the same
    // text.
    const QString text = ZoneOffText(marker, model_.Objects[device].IsSwitchedOff);
    ForZoneReferences(painter, device,
                      [&](const ReferenceRecord&) { return std::optional<QString>(text); });
}

void SchemeCanvas::TakeUnderlays() {
    // Cleared even for zone 0, so pixels of the zone left behind are not pasted into another.
    underlays_.clear();
    if (model_.CurrentZone == 0) {
        return;
    }
    for (int r = 1; r <= model_.References.count(); ++r) {
        const ReferenceRecord& reference = model_.References[r];
        // A filled reference covers its old text by its fill, so it needs no saved pixels; neither
        // does one with Graph equal to 1.
        if (reference.Visible && reference.Frame == model_.CurrentZone && !reference.ZalVisible &&
            reference.Graph != 1) {
            const QRect box(reference.Left, reference.Top, reference.Width, reference.Height);
            underlays_[r] = {model_.CurrentZone, box, image_.copy(box)};
        }
    }
}

void SchemeCanvas::DrawReferences(QPainter& painter) {
    for (int r = 1; r <= model_.References.count(); ++r) {
        const ReferenceRecord& reference = model_.References[r];
        if (reference.Frame == model_.CurrentZone && reference.Visible) {
            // The empty text makes DrawReference show the reference's own Text.
            DrawReference(painter, r, QString());
        }
    }
}

void SchemeCanvas::DrawReference(QPainter& painter, int index, const QString& text) {
    const ReferenceRecord& r = model_.References[index];
    if (!r.Visible) {
        return;
    }
    const QRect box(r.Left, r.Top, r.Width, r.Height);
    // The layers build up from here: fill or saved background, graph, frame, then text on top. The
    // underlay is used only if zone and box still match, so a reference moved since the last full
    // repaint does not get pixels from its old place.
    if (r.ZalVisible && r.Graph != 1) {
        painter.fillRect(box, ToQColor(r.ZalColor));
    } else if (const auto underlay = underlays_.find(index);
               underlay != underlays_.end() && underlay->second.zone == model_.CurrentZone &&
               underlay->second.box == box) {
        // Without a fill the text would print over the previous value: what lies
        // under the reference comes back first.
        painter.drawImage(box.topLeft(), underlay->second.pixels);
    }
    if (const std::optional<SchemeBox> graphBox = ReferenceGraphBox(r); graphBox) {
        // With an interval of 0 the time marks are spaced from the stored times of the points
        // instead.
        const int interval = IsDevice(r.Num) ? model_.Objects[r.Num].Interval : 0;
        const QFontMetrics labelMetrics(GraphLabelFont(), painter.device());
        DrawReferenceGraph(painter, PlanReferenceGraph(r, *graphBox, interval, labelMetrics), r);
        MarkChanged(QRect(graphBox->Left, graphBox->Top, graphBox->Width, graphBox->Height));
    }
    if (r.RamVisible) {
        painter.setPen(QPen(ToQColor(r.RamColor), 2));
        painter.setBrush(Qt::NoBrush);
        // The frame runs around the box with a pen two pixels wide and so reaches up to two pixels
        // outside it, which is why the area reported below is widened by 2.
        painter.drawRect(QRect(r.Left - 1, r.Top - 1, r.Width + 1, r.Height + 1));
        painter.setPen(QPen(Qt::black, 1));
    }
    painter.setFont(ToQFont(r.Font));
    painter.setPen(ToQColor(r.Font.FontColor));
    MarkChanged(textBoxes_.Draw(painter, text.isEmpty() ? r.Text : text, r.Left, r.Top, r.Width,
                                r.Alignment));
    MarkChanged(box.adjusted(-2, -2, 2, 2));
}

void SchemeCanvas::RepaintText(int text) {
    if (text < 0 || text > model_.Texts.count()) {
        return;
    }
    // Nothing is erased first, and the text's Frame is not compared with the current zone: the
    // caller must choose a text of this zone, and use RepaintProcess to clear an old position.
    Painting painting(*this);
    DrawText(painting.painter(), model_.Texts[text]);
}

void SchemeCanvas::RepaintReference(int reference, const QString& text) {
    if (reference < 0 || reference > model_.References.count()) {
        return;
    }
    Painting painting(*this);
    // An empty text shows the reference's own Text. As with RepaintText, the caller makes sure the
    // reference belongs to the current zone.
    DrawReference(painting.painter(), reference, text);
}

void SchemeCanvas::PaintGL_66(int device, const QString& text) {
    // Checked before the session opens, so a wrong index neither touches the image nor calls the
    // listener. The other Paint methods do the same.
    if (!IsDevice(device)) {
        return;
    }
    Painting painting(*this);
    DrawMultiValue(painting.painter(), device, text);
}

void SchemeCanvas::Paint50(int device, const QString& text) {
    if (!IsDevice(device)) {
        return;
    }
    Painting painting(*this);
    // The text is shown as given; unlike DrawStoredValues, no trailing CR is cut off, so the
    // caller passes it without one.
    DrawSingleValue(painting.painter(), device, text);
}

void SchemeCanvas::PaintWF3(int device, const QString& text) {
    if (!IsDevice(device)) {
        return;
    }
    Painting painting(*this);
    DrawCounter(painting.painter(), device, text);
}

void SchemeCanvas::PaintJE5(int device, const QString& text) {
    if (!IsDevice(device)) {
        return;
    }
    Painting painting(*this);
    DrawValveMonitor(painting.painter(), device, text);
}

void SchemeCanvas::PaintNK(int device, const std::vector<float>& values) {
    if (!IsDevice(device)) {
        return;
    }
    Painting painting(*this);
    // A shorter vector is accepted in the other zones: references to the inputs it lacks keep what
    // they show.
    DrawDiscreteInputs(painting.painter(), device, values);
}

void SchemeCanvas::PaintGL_66_Off(int device, const QString& marker) {
    if (!IsDevice(device)) {
        return;
    }
    Painting painting(*this);
    // IsSwitchedOff is read from the model while drawing, so it must be up to date before this
    // call.
    DrawOffMark(painting.painter(), device, marker);
}

} // namespace ksv::scheme
