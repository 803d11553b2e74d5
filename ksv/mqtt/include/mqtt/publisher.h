// The run's side of the publisher: what the run shows, turned into messages for the outbox,
// on the run's thread (it only copies and formats; the client's thread talks to the broker).
// Topics under the prefix P:
//   P/status             running, paused, stopped (retained; the broker's last will and the
//                        program's last word say "offline")
//   P/ref/N/value        reference N's value as the scheme shows it (retained, QoS 1), on every
//                        reading that changes it and at least every `republishSeconds`
//   P/ref/N/state        in_range, warning, out_of_range, unchecked (no range control or no
//                        class yet) or stale (retained)
//   P/ref/N              the same as JSON, with the unit text, the limits, the time it was read,
//                        the description and where its alarm stands in the alarm list
//                        ("alarm": active, acknowledged, returned, or null) (retained)
//   P/alarm              each alarm message as JSON, and each event of the alarm list (raised,
//                        class_changed, returned, acknowledged, cleared) as JSON with "event",
//                        the reference, its class and condition, who acknowledged it and when
//                        (not retained: every one its own message, never merged)
// and, when asked, Home Assistant's discovery messages for every reference.
#pragma once

#include "mqtt/outbox.h"

#include <runtime/run_feed.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <vector>

namespace ksv::mqtt {

struct PublisherSettings {
    QString prefix;            // made safe already (TopicPrefix)
    int republishSeconds = 60; // a value not changing is published again after this long
    bool discovery = false;    // Home Assistant's discovery messages
    QString discoveryPrefix = QStringLiteral("homeassistant");
};

class Publisher final : public QObject, public runtime::RunObserver {
public:
    using WallClock = std::function<qint64()>; // ms since the epoch

    // Publishes the status "stopped" at once; from then on a tick a second finds the values
    // that went stale.
    Publisher(Outbox& outbox, PublisherSettings settings, WallClock clock = {});

    void runStateChanged(const ProjectModel& model, runtime::RunState state) override;
    void devicePolled(const ProjectModel& model, int device) override;
    void passFinished() override;
    void portConditionChanged(int port, bool opens, const QString& text) override;
    void alarmMessage(const runtime::AlarmMessage& message) override;
    void messageWindowChanged(bool) override {}
    void alarmListChanged(const runtime::AlarmList& alarms) override;
    void alarmEvent(const runtime::AlarmEvent& event) override;

    // Publishes the states that changed since they were last said: values that went stale with
    // the time, or with the run state or a port.
    void tick();

    QByteArray statusTopic() const;

private:
    struct Reference {
        int index = 0;
        int device = 0;
        int channel = 0;
        QString description;
        QString unit;
        bool ranged = false; // the permitted range is checked
        double low = 0, high = 0;
        bool warnLow = false, warnHigh = false;
        double lowest = 0, highest = 0;
        QString text; // the value as shown; empty before the first reading
        int alarmState = 0;
        QString alarm; // its row's condition in the alarm list; empty: no row
        QString alarmSent;
        qint64 readAtMs = 0;
        qint64 publishedAtMs = 0;
        QString valueSent;
        QString stateSent;
    };
    struct Device {
        int port = 0;
        int interval = 0;
        bool answered = false;
        qint64 readAtMs = 0;
    };

    void Load(const ProjectModel& model);
    void PublishReference(Reference& ref, qint64 nowMs, bool reading);
    void PublishDiscovery(const Reference& ref);
    QString StateOf(const Reference& ref, qint64 nowMs) const;
    QByteArray Json(const Reference& ref, const QString& state) const;
    QByteArray Topic(const QString& tail) const;
    qint64 now() const;

    Outbox& outbox_;
    PublisherSettings settings_;
    WallClock clock_;
    QTimer ticker_;
    QString projectName_;
    std::vector<Reference> references_;
    std::map<int, Device> devices_;
    std::map<int, bool> portFails_;
    runtime::RunState state_ = runtime::RunState::Stopped;
    qint64 passStartMs_ = 0;
    qint64 passMs_ = 0;
};

} // namespace ksv::mqtt
