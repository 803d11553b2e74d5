#pragma once

#include "runtime/range_check.h"

#include <project/project_model.h>

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace ksv::runtime {

// Where an alarm stands; the list is sorted in this order.
enum class AlarmCondition : int {
    Active = 0,       // out of range, not acknowledged
    Acknowledged = 1, // out of range, acknowledged
    Returned = 2,     // back in range, not acknowledged
};

// One row of the alarm list: a reference out of its range or not yet acknowledged.
struct AlarmEntry {
    int reference = 0;
    int alarmClass = kOutside; // kLowWarning or kHighWarning (yellow), kOutside (red)
    AlarmCondition condition = AlarmCondition::Active;
    QDateTime raisedAt;
    QString description; // the reference's Description
    QString valueText;   // the latest reading as displayed
    QString limitsText;  // "от 10 до 20", with the warning bands when they are on
    QString acknowledgedBy;
    QDateTime acknowledgedAt;

    bool red() const { return alarmClass == kOutside; }
    bool waitsForAcknowledgement() const { return condition != AlarmCondition::Acknowledged; }
    bool operator==(const AlarmEntry&) const = default;
};

// What happened to an alarm, for the console, the journal and the protocol.
struct AlarmEvent {
    enum Kind { Raised, ClassChanged, Returned, Acknowledged, Left };
    Kind kind = Raised;
    AlarmEntry entry; // as it is after the change (Left: as it was)
};

// The console's and journal's line for an alarm event.
QString AlarmEventText(const AlarmEvent& event);
// "предупреждение" or "вне диапазона".
QString AlarmClassText(int alarmClass);
// "не квитирована", "квитирована", "в норме, не квитирована".
QString AlarmConditionText(AlarmCondition condition);
// The condition's name for other programs: "active", "acknowledged", "returned".
QString AlarmConditionKey(AlarmCondition condition);

// The alarm list of a run: fed with every class change the range check takes, it keeps one
// row per reference in alarm until the reference is both back in range and acknowledged.
// Rows are kept sorted by condition, then class (red first), then the time raised. QtCore
// only, so that any view (the window, a web page) can show it.
class AlarmList : public QObject {
    Q_OBJECT

public:
    explicit AlarmList(const ProjectModel& model, QObject* parent = nullptr);

    // The range check took `current` for `reference` (the class it held was `previous`).
    void ClassTaken(int reference, int previous, int current, const QString& valueText,
                    const QDateTime& now);
    // Every reading of a reference: a row shows the latest.
    void ValueRead(int reference, const QString& valueText);

    // Acknowledges the alarm of `reference` by `login`; false when it has no alarm waiting.
    bool Acknowledge(int reference, const QString& login, const QDateTime& now);
    // Acknowledges every alarm waiting, in the list's order; returns how many.
    int AcknowledgeAll(const QString& login, const QDateTime& now);
    // The end of a run: the ranges are no longer watched and the list empties.
    void Clear();

    const std::vector<AlarmEntry>& entries() const { return entries_; }
    const AlarmEntry* find(int reference) const;
    // Rows that wait for acknowledgement (active or returned, not acknowledged).
    int waitingCount() const;

Q_SIGNALS:
    // Emitted after each event, with the list already changed.
    void alarmEvent(const ksv::runtime::AlarmEvent& event);
    // The rows changed: added, removed, or moved with their condition, class or time.
    void changed();
    // Only the latest reading of `reference`'s row changed.
    void valueChanged(int reference);

private:
    AlarmEntry* findEntry(int reference);
    void Sort();
    void Emit(AlarmEvent::Kind kind, const AlarmEntry& entry);
    void Remove(int reference);

    const ProjectModel& model_;
    std::vector<AlarmEntry> entries_;
};

// The name of the user the program runs as (the operator at the desk).
QString OperatorLoginName();

} // namespace ksv::runtime
