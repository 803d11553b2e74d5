/*
 * Turns polling results, run state and alarms into MQTT messages for the outbox. A start from
 * Stopped rebuilds the device and reference lists from the model; devicePolled then stores new
 * readings, and the port and alarm handlers update what is held beside them. PublishReference
 * compares a reference with what was last sent and queues the difference. A one-second timer
 * repeats that comparison, because staleness is also judged against the clock. Status, reference
 * and discovery messages are retained, alarm messages are not.
 */
#include "mqtt/publisher.h"

#include "mqtt/topics.h"

#include <families/value_text.h>
#include <runtime/alarm_message.h>
#include <runtime/freshness.h>
#include <runtime/range_check.h>
#include <runtime/run_state.h>

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace ksv::mqtt {

namespace {

constexpr int kTickMs = 1000;
constexpr double kLimitNotSet = 9999;

QByteArray Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString IsoTime(qint64 ms) {
    // Qt prints no UTC offset for a local time, so the time is first given the offset valid at
    // that very instant: 12:00:00.000+03:00 stays unambiguous, also across a clock change.
    return QDateTime::fromMSecsSinceEpoch(ms)
        .toOffsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc())
        .toString(Qt::ISODateWithMs);
}

QString ColourName(std::uint32_t colour) {
    if (colour == runtime::kAlarmGreen) {
        return QStringLiteral("green");
    }
    return colour == runtime::kAlarmYellow ? QStringLiteral("yellow") : QStringLiteral("red");
}

QString EventName(runtime::AlarmEvent::Kind kind) {
    switch (kind) {
    case runtime::AlarmEvent::Raised:
        return QStringLiteral("raised");
    case runtime::AlarmEvent::ClassChanged:
        return QStringLiteral("class_changed");
    case runtime::AlarmEvent::Returned:
        return QStringLiteral("returned");
    case runtime::AlarmEvent::Acknowledged:
        return QStringLiteral("acknowledged");
    case runtime::AlarmEvent::Left:
        break;
    }
    return QStringLiteral("cleared");
}

QJsonValue IsoTimeOrNull(const QDateTime& time) {
    return time.isValid() ? QJsonValue(IsoTime(time.toMSecsSinceEpoch())) : QJsonValue();
}

// The unit is what the reference's text shows after the value.
QString UnitOf(const QString& text) {
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    return hash < 0 ? QString() : text.mid(hash + 1).simplified();
}

} // namespace

Publisher::Publisher(Outbox& outbox, PublisherSettings settings, WallClock clock)
    : outbox_(outbox), settings_(std::move(settings)), clock_(std::move(clock)) {
    // Announces the initial state at once. The reference list stays empty until the first start,
    // so ticks before it publish nothing.
    outbox_.push({statusTopic(), QByteArray(runtime::RunStateName(state_)), true, 1});
    connect(&ticker_, &QTimer::timeout, this, &Publisher::tick);
    ticker_.start(kTickMs);
}

qint64 Publisher::now() const {
    return clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch();
}

QByteArray Publisher::Topic(const QString& tail) const {
    return (settings_.prefix + QLatin1Char('/') + tail).toUtf8();
}

QByteArray Publisher::statusTopic() const {
    return Topic(QStringLiteral("status"));
}

void Publisher::Load(const ProjectModel& model) {
    projectName_ = QFileInfo(model.ProjectFileName).completeBaseName();
    references_.clear();
    devices_.clear();
    portFails_.clear();
    // Slots count from 1. Interface records are passed over, so a reference that points at one
    // finds no device below and is left out too.
    for (int i = 1; i <= model.Objects.count(); ++i) {
        const ObjectRecord& o = model.Objects[i];
        if (!o.isInterface()) {
            devices_[i] = {o.NumPort, o.Interval, false, 0};
        }
    }
    for (int r = 1; r <= model.References.count(); ++r) {
        const ReferenceRecord& rec = model.References[r];
        if (!rec.Visible || devices_.count(rec.Num) == 0) {
            continue;
        }
        Reference ref;
        // The list position names the topics, so hidden references leave gaps: with reference 1
        // hidden, reference 2 still goes to ref/2.
        ref.index = r;
        ref.device = rec.Num;
        ref.channel = rec.Channel;
        ref.description = rec.Description.trimmed().isEmpty() ? QStringLiteral("Ссылка № %1").arg(r)
                                                              : rec.Description.trimmed();
        ref.unit = UnitOf(rec.Text);
        // Limits are published only when both are set and the upper lies above the lower: 10 and
        // 50 qualify, 50 and 50 do not. The warning bounds below depend on this as well.
        ref.ranged = rec.Diapason1 && rec.Diapason2 && rec.Value1 != kLimitNotSet &&
                     rec.Value2 != -kLimitNotSet && rec.Value2 > rec.Value1;
        ref.low = rec.Value1;
        ref.high = rec.Value2;
        ref.warnLow = ref.ranged && rec.Diapason3 && rec.Value3 < kLimitNotSet;
        ref.warnHigh = ref.ranged && rec.Diapason3 && rec.Value4 > -kLimitNotSet;
        ref.lowest = rec.Value3;
        ref.highest = rec.Value4;
        references_.push_back(ref);
    }
}

void Publisher::runStateChanged(const ProjectModel& model, runtime::RunState state) {
    // Must be worked out before state_ is overwritten. A change to Running from a state other than
    // Stopped keeps the loaded lists and their last values.
    const bool starting =
        state == runtime::RunState::Running && state_ == runtime::RunState::Stopped;
    state_ = state;
    if (starting) {
        Load(model); // the window may have opened another project since
        if (settings_.discovery) {
            for (const Reference& ref : references_) {
                PublishDiscovery(ref);
            }
        }
    }
    // A stop voids the answers and range classes, but the last text and its read time stay and
    // still appear in the JSON. Clearing the pass start keeps the idle time before the next run
    // out of passMs_.
    if (state == runtime::RunState::Stopped) {
        for (auto& [index, device] : devices_) {
            device.answered = false;
        }
        for (Reference& ref : references_) {
            ref.alarmState = 0;
        }
        passStartMs_ = 0;
    }
    outbox_.push({statusTopic(), QByteArray(runtime::RunStateName(state)), true, 1});
    tick();
}

void Publisher::devicePolled(const ProjectModel& model, int device) {
    const auto d = devices_.find(device);
    // devices_ dates from the last start while the model may have changed since, so a device
    // missing from either is ignored.
    if (d == devices_.end() || device > model.Objects.count()) {
        return;
    }
    const QString& values = model.Objects[device].LastValues;
    const qint64 t = now();
    // An empty text or a no-answer marker makes the device unanswered but leaves the time of its
    // last good answer.
    d->second.answered = !values.isEmpty() && !families::IsNoAnswerMarker(values);
    if (d->second.answered) {
        d->second.readAtMs = t;
    }
    // Values are separated by carriage returns in channel order: of two values 1.2 and 3.4,
    // channel 2 gets 3.4. A channel beyond the answer counts as no reading and keeps its old text.
    const QStringList items = values.split(QLatin1Char('\r'));
    for (Reference& ref : references_) {
        if (ref.device != device || ref.index > model.References.count()) {
            continue;
        }
        const bool reading = d->second.answered && ref.channel >= 1 && ref.channel <= items.size();
        if (reading) {
            ref.text = items[ref.channel - 1].trimmed();
            ref.readAtMs = t;
            // Taken from the model at this moment, so the range class of this poll has to be
            // stored there before the call.
            ref.alarmState = model.References[ref.index].AlarmState;
        }
        PublishReference(ref, t, reading);
    }
}

void Publisher::passFinished() {
    const qint64 t = now();
    // The first pass after a stop only sets the mark; from then on, finishes at 10000 and 12500 ms
    // give a pass of 2500 ms.
    if (passStartMs_ > 0) {
        passMs_ = t - passStartMs_;
    }
    passStartMs_ = t;
}

void Publisher::portConditionChanged(int port, bool opens, const QString&) {
    portFails_[port] = !opens;
    tick();
}

void Publisher::alarmMessage(const runtime::AlarmMessage& message) {
    const QJsonObject o{{QStringLiteral("time"), IsoTime(now())},
                        {QStringLiteral("colour"), ColourName(message.colour)},
                        {QStringLiteral("text"), message.text}};
    // Without the retain flag the outbox neither merges nor requeues these, so two alarms in a row
    // stay two messages. alarmEvent shares the topic, and only its messages have the key "event".
    outbox_.push({Topic(QStringLiteral("alarm")), Compact(o), false, 1});
}

void Publisher::alarmEvent(const runtime::AlarmEvent& event) {
    const runtime::AlarmEntry& e = event.entry;
    // A reference that Load left out is not found here; its description then comes from the alarm
    // entry.
    const auto ref = std::find_if(references_.begin(), references_.end(),
                                  [&e](const Reference& r) { return r.index == e.reference; });
    const QString description =
        ref != references_.end() ? ref->description : e.description.trimmed();
    const bool acknowledged = !e.acknowledgedBy.isEmpty();
    const QJsonObject o{
        {QStringLiteral("time"), IsoTime(now())},
        {QStringLiteral("event"), EventName(event.kind)},
        {QStringLiteral("index"), e.reference},
        {QStringLiteral("description"), description},
        {QStringLiteral("class"),
         e.red() ? QStringLiteral("out_of_range") : QStringLiteral("warning")},
        {QStringLiteral("alarm"), event.kind == runtime::AlarmEvent::Left
                                      ? QJsonValue()
                                      : QJsonValue(runtime::AlarmConditionKey(e.condition))},
        {QStringLiteral("text"), e.valueText.trimmed()},
        {QStringLiteral("limits"), e.limitsText},
        {QStringLiteral("raisedAt"), IsoTimeOrNull(e.raisedAt)},
        {QStringLiteral("acknowledgedBy"),
         acknowledged ? QJsonValue(e.acknowledgedBy) : QJsonValue()},
        {QStringLiteral("acknowledgedAt"),
         acknowledged ? IsoTimeOrNull(e.acknowledgedAt) : QJsonValue()}};
    outbox_.push({Topic(QStringLiteral("alarm")), Compact(o), false, 1});
}

void Publisher::alarmListChanged(const runtime::AlarmList& alarms) {
    const qint64 t = now();
    for (Reference& ref : references_) {
        const runtime::AlarmEntry* entry = alarms.find(ref.index);
        ref.alarm = entry != nullptr ? runtime::AlarmConditionKey(entry->condition) : QString();
        PublishReference(ref, t, false);
    }
}

void Publisher::tick() {
    const qint64 t = now();
    for (Reference& ref : references_) {
        PublishReference(ref, t, false);
    }
}

QString Publisher::StateOf(const Reference& ref, qint64 nowMs) const {
    const auto d = devices_.find(ref.device);
    // A read time of 0 means no answer since the lists were loaded, so there is no value to
    // classify.
    if (d == devices_.end() || ref.readAtMs == 0) {
        return QStringLiteral("stale");
    }
    const auto p = portFails_.find(d->second.port);
    if (runtime::IsStale({state_, d->second.answered, d->second.readAtMs,
                          p != portFails_.end() && p->second, d->second.interval, passMs_},
                         nowMs)) {
        return QStringLiteral("stale");
    }
    switch (ref.alarmState) {
    case 1:
        return QStringLiteral("in_range");
    case 2:
    case 3:
        return QStringLiteral("warning");
    case 4:
        return QStringLiteral("out_of_range");
    default:
        return QStringLiteral("unchecked");
    }
}

void Publisher::PublishReference(Reference& ref, qint64 nowMs, bool reading) {
    const QString state = StateOf(ref, nowMs);
    // The value goes out when its text changed or the repeat time is over: with republishSeconds
    // at 60, an unchanged reading is skipped 59999 ms after the last one sent and goes out at
    // 60000. Without a reading it is never due, so the timer cannot repeat an old value on the
    // value topic.
    const bool valueDue =
        reading && (ref.text != ref.valueSent ||
                    nowMs - ref.publishedAtMs >= qint64{settings_.republishSeconds} * 1000);
    const bool stateDue = state != ref.stateSent;
    const QString base = QStringLiteral("ref/%1").arg(ref.index);
    if (valueDue) {
        outbox_.push({Topic(base + QStringLiteral("/value")), ref.text.toUtf8(), true, 1});
        ref.valueSent = ref.text;
        ref.publishedAtMs = nowMs;
    }
    if (stateDue || valueDue) {
        outbox_.push({Topic(base + QStringLiteral("/state")), state.toUtf8(), true, 1});
        ref.stateSent = state;
    }
    // The JSON combines value, state and alarm, so a change in any of them sends it; an alarm
    // change alone leaves the two plain topics untouched.
    if (stateDue || valueDue || ref.alarm != ref.alarmSent) {
        outbox_.push({Topic(base), Json(ref, state), true, 1});
        ref.alarmSent = ref.alarm;
    }
}

QByteArray Publisher::Json(const Reference& ref, const QString& state) const {
    bool numeric = false;
    const double number = ref.text.toDouble(&numeric);
    QJsonObject o{
        {QStringLiteral("index"), ref.index},
        {QStringLiteral("description"), ref.description},
        {QStringLiteral("value"), numeric ? QJsonValue(number) : QJsonValue()},
        {QStringLiteral("text"), ref.text},
        {QStringLiteral("unit"), ref.unit},
        {QStringLiteral("state"), state},
        {QStringLiteral("readAt"),
         ref.readAtMs > 0 ? QJsonValue(IsoTime(ref.readAtMs)) : QJsonValue()},
        {QStringLiteral("alarm"), ref.alarm.isEmpty() ? QJsonValue() : QJsonValue(ref.alarm)}};
    if (ref.ranged) {
        o.insert(QStringLiteral("low"), ref.low);
        o.insert(QStringLiteral("high"), ref.high);
        if (ref.warnLow) {
            o.insert(QStringLiteral("warnLow"), ref.lowest);
        }
        if (ref.warnHigh) {
            o.insert(QStringLiteral("warnHigh"), ref.highest);
        }
    }
    return Compact(o);
}

void Publisher::PublishDiscovery(const Reference& ref) {
    const QString node = DiscoveryId(settings_.prefix);
    // Has to equal the topic PublishReference uses for the JSON, because value_template picks the
    // value out of that message.
    const QString base = settings_.prefix + QStringLiteral("/ref/%1").arg(ref.index);
    // Availability is derived from the status topic: only the text "running" maps to online, and
    // any other state makes the sensor offline.
    QJsonObject o{{QStringLiteral("name"), ref.description},
                  {QStringLiteral("unique_id"), node + QStringLiteral("_ref%1").arg(ref.index)},
                  {QStringLiteral("state_topic"), base},
                  {QStringLiteral("value_template"), QStringLiteral("{{ value_json.value }}")},
                  {QStringLiteral("json_attributes_topic"), base},
                  {QStringLiteral("availability_topic"), QString::fromUtf8(statusTopic())},
                  {QStringLiteral("availability_template"),
                   QStringLiteral("{{ 'online' if value == 'running' else 'offline' }}")},
                  {QStringLiteral("payload_available"), QStringLiteral("online")},
                  {QStringLiteral("payload_not_available"), QStringLiteral("offline")},
                  {QStringLiteral("device"),
                   QJsonObject{{QStringLiteral("identifiers"), QJsonArray{node}},
                               {QStringLiteral("name"), projectName_},
                               {QStringLiteral("manufacturer"), QStringLiteral("Talisk")},
                               {QStringLiteral("model"), QStringLiteral("ksv")}}}};
    if (!ref.unit.isEmpty()) {
        o.insert(QStringLiteral("unit_of_measurement"), ref.unit);
    }
    // TopicLevel turns a slash in the discovery prefix into an underscore, so the prefix stays one
    // level. The message is retained so that a later subscriber still receives it.
    outbox_.push({(TopicLevel(settings_.discoveryPrefix) + QStringLiteral("/sensor/") + node +
                   QStringLiteral("/ref%1/config").arg(ref.index))
                      .toUtf8(),
                  Compact(o), true, 1});
}

} // namespace ksv::mqtt
