/*
 * Keeps an off-screen picture of every zone that holds something and turns the run's events into
 * JSON messages for the pages. A batch of events first updates each zone's own copy of the model
 * and its canvas; then the changed parts go out as PNG tiles, followed by the items and the alarm
 * table. Values and timing are read from the first zone's model, as polls update all copies alike.
 * A periodic tick catches readings that grow old without an event, and a full state describes
 * everything at once. Nothing here takes a lock, so all calls belong on one thread.
 */
#include "web/live_view.h"

#include <families/value_text.h>
#include <runtime/alarm_message.h>
#include <runtime/alarm_table_model.h>
#include <runtime/freshness.h>
#include <scheme/overlay_layout.h>
#include <scheme/scheme_check.h>
#include <scheme/scheme_fonts.h>

#include <QBuffer>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

namespace ksv::web {

namespace {

QString ZoneTitle(int zone) {
    return zone == 0 ? QStringLiteral("Схема всего процесса")
                     : QStringLiteral("Зона отображения № %1").arg(zone);
}

// Zone 0 counts as filled even when empty, so the list of zones has at least one entry and
// zones_.front() is valid everywhere below.
bool ZoneHoldsAnything(const ProjectModel& model, int zone) {
    if (zone == 0 || !model.Zones[static_cast<std::size_t>(zone)].Picture.isEmpty()) {
        return true;
    }
    for (int t = 1; t <= model.Texts.count(); ++t) {
        if (model.Texts[t].Frame == zone) {
            return true;
        }
    }
    for (int r = 1; r <= model.References.count(); ++r) {
        if (model.References[r].Visible && model.References[r].Frame == zone) {
            return true;
        }
    }
    return false;
}

// The PNG goes into a JSON string, so its bytes are written as base64.
QString Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// A colour with red in the low byte, as CSS writes it.
QString CssColour(std::uint32_t colour) {
    // Each byte takes two hex digits, padded with zero: 0x804020 gives "#204080".
    return QStringLiteral("#%1%2%3")
        .arg(colour & 0xFFu, 2, 16, QLatin1Char('0'))
        .arg((colour >> 8) & 0xFFu, 2, 16, QLatin1Char('0'))
        .arg((colour >> 16) & 0xFFu, 2, 16, QLatin1Char('0'));
}

// Line breaks and runs of spaces shrink to one space, and the ends are trimmed: "Pump\r\n 2"
// becomes "Pump 2".
QString OneLine(QString text) {
    return text.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .simplified();
}

} // namespace

LiveView::LiveView(const ProjectModel& model, const DeviceCatalogue& catalogue)
    : catalogue_(catalogue) {
    // No more than kZoneCount zones are added, so the vector does not reallocate and the model
    // handed to a canvas keeps its address.
    zones_.reserve(kZoneCount);
    for (int zone = 0; zone < kZoneCount; ++zone) {
        if (!ZoneHoldsAnything(model, zone)) {
            continue;
        }
        Zone& z = zones_.emplace_back();
        z.zone = zone;
        // Each zone has a copy of its own because CurrentZone differs between them. The zone and
        // the font are set before the canvas is built on the model.
        z.model = model;
        z.model.CurrentZone = zone;
        z.model.DefaultFont = scheme::DefaultSchemeFont();
        z.canvas = std::make_unique<scheme::SchemeCanvas>(z.model, catalogue_,
                                                          scheme::SchemeExtent(z.model, zone));
        const std::size_t slot = zones_.size() - 1;
        // The canvas reports each changed rectangle here: it waits in `dirty` for takeTiles(), and
        // the cached PNG of the whole zone is no longer good. The handler holds `this`, so the
        // view must not move while its canvases live.
        z.canvas->setChangeHandler([this, slot](const QRect& rect) {
            zones_[slot].dirty.push_back(rect);
            zones_[slot].pngValid = false;
        });
        z.canvas->RepaintProcess(false);
        // The first drawing is no change to report: fullState() carries the whole picture.
        z.dirty.clear();
    }
    const ProjectModel& m = zones_.front().model;
    for (int i = 1; i <= m.Objects.count(); ++i) {
        const ObjectRecord& o = m.Objects[i];
        if (!o.isInterface() && o.Visible) {
            // Device items are "d3" for device 3 and belong to zone 0; reference items below are
            // "r5" for reference 5 and belong to the reference's own zone. Only devices listed
            // here get a timing entry, and applyOne() passes over poll results of the others.
            items_.push_back(
                {QStringLiteral("d%1").arg(i), 0, i, 0, QRect(o.Left, o.Top, o.Width, o.Height)});
            timing_[i] = {};
        }
    }
    for (int r = 1; r <= m.References.count(); ++r) {
        const ReferenceRecord& ref = m.References[r];
        // A visible reference is enough to make its zone shown, so this leaves out only references
        // whose frame lies beyond the last zone.
        const bool zoneShown = std::any_of(zones_.begin(), zones_.end(),
                                           [&ref](const Zone& z) { return z.zone == ref.Frame; });
        if (ref.Visible && ref.Frame > 0 && zoneShown) {
            items_.push_back({QStringLiteral("r%1").arg(r), ref.Frame, ref.Num, r,
                              QRect(ref.Left, ref.Top, ref.Width, ref.Height)});
        }
    }
    // Only the last suffix is cut: "plant.v2.prj" gives "plant.v2".
    projectName_ = QFileInfo(m.ProjectFileName).completeBaseName();
}

LiveView::~LiveView() = default;

QByteArray LiveView::Message(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// State, text and window messages go out in the order of their events, ahead of the tiles, items
// and alarms, which are gathered over the whole batch.
std::vector<QByteArray> LiveView::apply(const std::deque<FeedEvent>& events) {
    std::vector<QByteArray> out;
    // A set, so a device polled several times in one batch sends its items once, with the last
    // value.
    std::set<int> changed;
    for (const FeedEvent& event : events) {
        applyOne(event, out, changed);
    }
    // Taken after all events, so several paints of one place cost one PNG that shows the final
    // picture.
    takeTiles(out);
    itemMessages(changed, out);
    // However many alarm lists came in the batch, only the last is sent, as a whole table.
    if (alarmsChanged_) {
        alarmsChanged_ = false;
        out.push_back(Message({{QStringLiteral("t"), QStringLiteral("alarms")},
                               {QStringLiteral("alarms"), alarmsJson()}}));
    }
    return out;
}

void LiveView::replay(Zone& zone, const FeedEvent& e) {
    // The graph rings and alarm states go into the zone's model before the painter is called, so
    // that it draws with the values the run had at that paint. Numbers start at 1, so one equal to
    // the count is still valid.
    for (const ReferenceRuntime& rt : e.references) {
        if (rt.reference > zone.model.References.count()) {
            continue;
        }
        ReferenceRecord& ref = zone.model.References[rt.reference];
        ref.GraphValues = rt.GraphValues;
        ref.GraphTimes = rt.GraphTimes;
        ref.GraphHead = rt.GraphHead;
        ref.GraphTail = rt.GraphTail;
        ref.AlarmState = rt.AlarmState;
    }
    scheme::SchemeCanvas& c = *zone.canvas;
    switch (e.paint) {
    case FeedEvent::Paint::GL66:
        c.PaintGL_66(e.device, e.text);
        break;
    case FeedEvent::Paint::Single:
        c.Paint50(e.device, e.text);
        break;
    case FeedEvent::Paint::Counter:
        c.PaintWF3(e.device, e.text);
        break;
    case FeedEvent::Paint::ValveMonitor:
        c.PaintJE5(e.device, e.text);
        break;
    case FeedEvent::Paint::Discrete:
        c.PaintNK(e.device, e.values);
        break;
    case FeedEvent::Paint::Off:
        c.PaintGL_66_Off(e.device, e.text);
        break;
    }
}

void LiveView::repaintAll(bool runActive) {
    for (Zone& z : zones_) {
        z.canvas->RepaintProcess(runActive);
        // One rectangle over the whole image replaces whatever the repaint reported, so each zone
        // sends a single tile.
        z.dirty.assign(1, QRect(QPoint(0, 0), z.canvas->image().size()));
    }
}

void LiveView::takeTiles(std::vector<QByteArray>& out) {
    for (Zone& z : zones_) {
        // Overlapping parts become one tile.
        std::vector<QRect> parts;
        for (const QRect& rect : z.dirty) {
            // Parts outside the image are cut off; a rectangle wholly outside is dropped.
            QRect box = rect & QRect(QPoint(0, 0), z.canvas->image().size());
            if (box.isEmpty()) {
                continue;
            }
            // The search starts over after each merge, because the grown box may now meet a part
            // it had passed. With parts (0,0 10x10) and (20,0 10x40), the box (5,30 20x10) misses
            // the first and joins the second as (5,0 25x40), which now meets the first: one tile
            // (0,0 30x40). Starting over is also needed because erase() invalidates the iterator.
            for (bool merged = true; merged;) {
                merged = false;
                for (auto it = parts.begin(); it != parts.end(); ++it) {
                    if (it->intersects(box)) {
                        box |= *it;
                        parts.erase(it);
                        merged = true;
                        break;
                    }
                }
            }
            parts.push_back(box);
        }
        z.dirty.clear();
        for (const QRect& box : parts) {
            out.push_back(Message({{QStringLiteral("t"), QStringLiteral("tile")},
                                   {QStringLiteral("zone"), z.zone},
                                   {QStringLiteral("x"), box.x()},
                                   {QStringLiteral("y"), box.y()},
                                   {QStringLiteral("png"), Png(z.canvas->image().copy(box))}}));
        }
    }
}

void LiveView::applyOne(const FeedEvent& e, std::vector<QByteArray>& out, std::set<int>& changed) {
    using Kind = FeedEvent::Kind;
    switch (e.kind) {
    case Kind::Paint:
        // Every zone replays every paint, as each has its own canvas. A device number past the
        // model's count is skipped.
        for (Zone& z : zones_) {
            if (e.device <= z.model.Objects.count()) {
                replay(z, e);
            }
        }
        break;
    case Kind::Polled: {
        if (!timing_.count(e.device)) {
            break;
        }
        // All copies get the value, which keeps zones_.front() right for valueOf() and staleNow().
        for (Zone& z : zones_) {
            z.model.Objects[e.device].LastValues = e.text;
            z.model.Objects[e.device].LastPollTime = e.pollTime;
        }
        DeviceTiming& t = timing_[e.device];
        t.answered = !e.text.isEmpty() && !families::IsNoAnswerMarker(e.text);
        if (t.answered) {
            // Silence leaves the time of the last good reading as it was, so the item still tells
            // when the device last answered.
            t.readAtMs = e.atMs;
            lastReadMs_ = std::max(lastReadMs_, e.atMs);
        }
        // Judged at the time of the event, not of the batch; tick() corrects it as time goes on.
        t.stale = staleNow(e.device, e.atMs);
        changed.insert(e.device);
        break;
    }
    case Kind::State: {
        // Set first, because staleNow() below reads it.
        state_ = e.state;
        started_ = started_ || e.state == runtime::RunState::Running;
        // A stop wipes values, alarm states, timing, port faults and the pass length from every
        // copy, and only then repaints, so the pictures show no readings of the ended run. The
        // time of the last reading in all, lastReadMs_, stays.
        if (e.state == runtime::RunState::Stopped) {
            for (Zone& z : zones_) {
                for (int i = 1; i <= z.model.Objects.count(); ++i) {
                    z.model.Objects[i].LastValues.clear();
                    z.model.Objects[i].LastPollTime = 0;
                }
                for (int r = 1; r <= z.model.References.count(); ++r) {
                    z.model.References[r].AlarmState = 0;
                }
            }
            for (auto& [device, timing] : timing_) {
                timing = {};
            }
            portFails_.clear();
            passMs_ = 0;
            repaintAll(false);
        }
        // The state counts in the staleness of every device, so all are judged anew and all their
        // items are sent, changed or not.
        for (auto& [device, timing] : timing_) {
            timing.stale = staleNow(device, e.atMs);
        }
        out.push_back(Message({{QStringLiteral("t"), QStringLiteral("state")},
                               {QStringLiteral("state"), stateName()}}));
        for (const auto& [device, timing] : timing_) {
            changed.insert(device);
        }
        break;
    }
    case Kind::PassFinished:
        passMs_ = e.durationMs;
        break;
    case Kind::PortCondition:
        portFails_[e.port] = !e.opens;
        // Only devices on this port are judged anew; the others keep their flag.
        for (auto& [device, timing] : timing_) {
            if (zones_.front().model.Objects[device].NumPort == e.port) {
                timing.stale = staleNow(device, e.atMs);
                changed.insert(device);
            }
        }
        break;
    case Kind::Message: {
        const QJsonObject m{{QStringLiteral("text"), e.text},
                            {QStringLiteral("colour"), CssColour(e.colour)}};
        // The texts are kept for fullState(), up to kMaxMessages, with the oldest going first. The
        // message type is added to a copy, so the kept objects hold only text and colour.
        messages_.push_back(m);
        if (messages_.size() > static_cast<std::size_t>(kMaxMessages)) {
            messages_.erase(messages_.begin());
        }
        QJsonObject o = m;
        o.insert(QStringLiteral("t"), QStringLiteral("msg"));
        out.push_back(Message(o));
        break;
    }
    case Kind::Project: // the server makes a new view for it
        break;
    case Kind::Alarms:
        alarms_ = e.alarms;
        alarmsChanged_ = true;
        break;
    case Kind::MessageWindow:
        messageWindowOpen_ = e.opens;
        if (!e.opens) {
            messages_.clear(); // the window's text is lost with it
        }
        out.push_back(Message(
            {{QStringLiteral("t"), QStringLiteral("window")}, {QStringLiteral("open"), e.opens}}));
        break;
    }
}

// A device without a timing entry counts as stale. A port that has reported no condition counts as
// working. The device's poll interval and the length of the last pass go into the judgement too,
// so the outcome can change with `nowMs` alone.
bool LiveView::staleNow(int device, qint64 nowMs) const {
    const auto t = timing_.find(device);
    if (t == timing_.end()) {
        return true;
    }
    const ObjectRecord& o = zones_.front().model.Objects[device];
    const auto p = portFails_.find(o.NumPort);
    return runtime::IsStale({state_, t->second.answered, t->second.readAtMs,
                             p != portFails_.end() && p->second, o.Interval, passMs_},
                            nowMs);
}

// Sends items only for devices whose flag flips, so a quiet tick returns an empty list.
std::vector<QByteArray> LiveView::tick(qint64 nowMs) {
    std::set<int> changed;
    for (auto& [device, timing] : timing_) {
        const bool stale = staleNow(device, nowMs);
        if (stale != timing.stale) {
            timing.stale = stale;
            changed.insert(device);
        }
    }
    std::vector<QByteArray> out;
    itemMessages(changed, out);
    return out;
}

// One device may have several items: its own and one for each shown reference to it. All of them
// are sent.
void LiveView::itemMessages(const std::set<int>& devices, std::vector<QByteArray>& out) const {
    for (const Item& item : items_) {
        if (devices.count(item.device) > 0) {
            QJsonObject o = itemJson(item);
            o.insert(QStringLiteral("t"), QStringLiteral("item"));
            out.push_back(Message(o));
        }
    }
}

QString LiveView::valueOf(const Item& item) const {
    const ProjectModel& m = zones_.front().model;
    // A reference item takes its device number from the project, so it may name no device; the
    // value is then empty.
    if (item.device <= 0 || item.device > m.Objects.count()) {
        return {};
    }
    const ObjectRecord& o = m.Objects[item.device];
    // Comes before the split into channels, because a switched-off or silent device has a mark to
    // show instead of readings.
    if (o.IsSwitchedOff || families::IsNoAnswerMarker(o.LastValues)) {
        const scheme::OffMarkLines lines = scheme::OffMarkText(o.LastValues, o.IsSwitchedOff);
        return lines.first + QLatin1Char(' ') + lines.second;
    }
    // Channels are separated by a carriage return. From "12.5\r\r7.1" a device item shows "12.5 |
    // 7.1", without the empty channel, while a reference to channel 3 shows "7.1": empty channels
    // still count in the numbering. A reference to channel 2 or 4 shows nothing.
    const QStringList channels = o.LastValues.split(QLatin1Char('\r'));
    if (item.reference == 0) {
        QStringList parts;
        for (const QString& c : channels) {
            if (!c.trimmed().isEmpty()) {
                parts << c.trimmed();
            }
        }
        return parts.join(QStringLiteral(" | "));
    }
    const int channel = m.References[item.reference].Channel;
    return channel >= 1 && channel <= channels.size() ? channels[channel - 1].trimmed() : QString();
}

QJsonObject LiveView::itemJson(const Item& item) const {
    const ProjectModel& m = zones_.front().model;
    QString label;
    if (item.reference > 0) {
        const ReferenceRecord& ref = m.References[item.reference];
        // A description of blanks only counts as missing, and the drawn text takes its place;
        // devices below do the same with their comment.
        label = ref.Description.trimmed().isEmpty() ? ref.Text : ref.Description;
    } else {
        const ObjectRecord& o = m.Objects[item.device];
        label = o.Comment.trimmed().isEmpty() ? o.Text : o.Comment;
    }
    const auto t = timing_.find(item.device);
    // A device without timing gets the default values; looking it up with find() adds no entry.
    const DeviceTiming timing = t == timing_.end() ? DeviceTiming{} : t->second;
    return {{QStringLiteral("id"), item.id},
            {QStringLiteral("zone"), item.zone},
            {QStringLiteral("x"), item.box.x()},
            {QStringLiteral("y"), item.box.y()},
            {QStringLiteral("w"), item.box.width()},
            {QStringLiteral("h"), item.box.height()},
            {QStringLiteral("label"), OneLine(label)},
            {QStringLiteral("value"), valueOf(item)},
            {QStringLiteral("readAt"), timing.readAtMs},
            {QStringLiteral("stale"), timing.stale}};
}

QString LiveView::stateName() const {
    // Stopped before the first start is told apart: nothing has run yet.
    if (state_ == runtime::RunState::Stopped && !started_) {
        return QStringLiteral("idle");
    }
    return QString::fromLatin1(runtime::RunStateName(state_));
}

QJsonArray LiveView::alarmsJson() const {
    using Column = runtime::AlarmTableModel::Column;
    QJsonArray rows;
    for (const runtime::AlarmEntry& a : alarms_) {
        // "cls" and "state" are fixed keys for the page's logic, while the column texts are made
        // by the alarm table's own functions, so the wording is the same as there.
        rows.append(QJsonObject{
            {QStringLiteral("ref"), a.reference},
            {QStringLiteral("cls"), a.red() ? QStringLiteral("red") : QStringLiteral("yellow")},
            {QStringLiteral("state"), runtime::AlarmConditionKey(a.condition)},
            {QStringLiteral("raised"), runtime::AlarmColumnText(a, Column::kRaised)},
            {QStringLiteral("description"),
             OneLine(runtime::AlarmColumnText(a, Column::kDescription))},
            {QStringLiteral("value"), runtime::AlarmColumnText(a, Column::kValue)},
            {QStringLiteral("limits"), runtime::AlarmColumnText(a, Column::kLimits)},
            {QStringLiteral("classText"), runtime::AlarmColumnText(a, Column::kClass)},
            {QStringLiteral("stateText"), runtime::AlarmColumnText(a, Column::kCondition)},
            {QStringLiteral("ackBy"), a.acknowledgedBy},
            {QStringLiteral("ackAt"), runtime::AlarmTimeText(a.acknowledgedAt)}});
    }
    return rows;
}

// `nowMs` is only copied into the message: the stale flags are those that apply() or tick() last
// worked out.
QByteArray LiveView::fullState(qint64 nowMs) const {
    QJsonArray zones;
    for (const Zone& z : zones_) {
        // A zone is encoded again only after its canvas has changed, so several pages opened in a
        // row share one encoding. The cache is filled even though the method is const.
        if (!z.pngValid) {
            z.png = Png(z.canvas->image());
            z.pngValid = true;
        }
        zones.append(QJsonObject{{QStringLiteral("zone"), z.zone},
                                 {QStringLiteral("title"), ZoneTitle(z.zone)},
                                 {QStringLiteral("w"), z.canvas->image().width()},
                                 {QStringLiteral("h"), z.canvas->image().height()},
                                 {QStringLiteral("png"), z.png}});
    }
    QJsonArray items;
    for (const Item& item : items_) {
        items.append(itemJson(item));
    }
    QJsonArray messages;
    for (const QJsonObject& m : messages_) {
        messages.append(m);
    }
    return Message({{QStringLiteral("t"), QStringLiteral("full")},
                    {QStringLiteral("now"), nowMs},
                    {QStringLiteral("project"), projectName_},
                    {QStringLiteral("state"), stateName()},
                    {QStringLiteral("lastRead"), lastReadMs_},
                    {QStringLiteral("zones"), zones},
                    {QStringLiteral("items"), items},
                    {QStringLiteral("messages"), messages},
                    {QStringLiteral("alarms"), alarmsJson()}});
}

} // namespace ksv::web
