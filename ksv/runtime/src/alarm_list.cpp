/*
 * Keeps the rows of current alarms and moves them through their conditions as classes, readings
 * and acknowledgements come in. ClassTaken adds a row or marks it returned, Acknowledge answers
 * it, and a row leaves once it is both back inside and acknowledged, in either order. After such a
 * step the rows are put in order again, then listeners get the event followed by the change
 * signal; a new reading alone gives just valueChanged. Rows live in one vector, so a pointer to
 * one holds good only until the next insert, sort or removal.
 */
#include "runtime/alarm_list.h"

#include "runtime/alarm_filter.h"

#include <QByteArray>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace ksv::runtime {

namespace {

// Twelve significant digits hide binary noise: a stored 0.1 prints as "0.1", and 20.0 as "20".
QString LimitNumber(double value) {
    return QString::number(value, 'g', 12);
}

// For the warning limits, 9999 and -9999 mean "not set". Limits 10 and 90 with a low warning of 20
// alone give "от 10 до 90 (предупреждение от 20 до —)".
QString LimitsOf(const ReferenceRecord& reference) {
    QString text = QStringLiteral("от %1 до %2")
                       .arg(LimitNumber(reference.Value1), LimitNumber(reference.Value2));
    if (reference.Diapason3 && (reference.Value3 < 9999 || reference.Value4 > -9999)) {
        const QString low =
            reference.Value3 < 9999 ? LimitNumber(reference.Value3) : QStringLiteral("—");
        const QString high =
            reference.Value4 > -9999 ? LimitNumber(reference.Value4) : QStringLiteral("—");
        text += QStringLiteral(" (предупреждение от %1 до %2)").arg(low, high);
    }
    return text;
}

} // namespace

QString AlarmClassText(int alarmClass) {
    return alarmClass == kOutside ? QStringLiteral("вне диапазона")
                                  : QStringLiteral("предупреждение");
}

QString AlarmConditionText(AlarmCondition condition) {
    switch (condition) {
    case AlarmCondition::Active:
        return QStringLiteral("не квитирована");
    case AlarmCondition::Acknowledged:
        return QStringLiteral("квитирована");
    case AlarmCondition::Returned:
        return QStringLiteral("в норме, не квитирована");
    }
    return {};
}

QString AlarmConditionKey(AlarmCondition condition) {
    switch (condition) {
    case AlarmCondition::Active:
        return QStringLiteral("active");
    case AlarmCondition::Acknowledged:
        return QStringLiteral("acknowledged");
    case AlarmCondition::Returned:
        break;
    }
    return QStringLiteral("returned");
}

QString AlarmEventText(const AlarmEvent& event) {
    const AlarmEntry& e = event.entry;
    const QString head = QStringLiteral("Тревога \"%1\"").arg(e.description.trimmed());
    switch (event.kind) {
    case AlarmEvent::Raised:
    case AlarmEvent::ClassChanged:
        // The multi-argument arg() fills the places in one pass, so a "%2" inside a description
        // stays as typed.
        return QStringLiteral("%1: значение %2 (%3), %4, %5")
            .arg(head, e.valueText.trimmed(), e.limitsText, AlarmClassText(e.alarmClass),
                 AlarmConditionText(e.condition));
    case AlarmEvent::Returned:
        return QStringLiteral("%1: значение %2 вернулось в диапазон (%3), %4")
            .arg(head, e.valueText.trimmed(), e.limitsText, AlarmConditionText(e.condition));
    case AlarmEvent::Acknowledged:
        return QStringLiteral("%1 квитирована оператором %2").arg(head, e.acknowledgedBy);
    case AlarmEvent::Left:
        return QStringLiteral("%1 снята").arg(head);
    }
    return head;
}

AlarmList::AlarmList(const ProjectModel& model, QObject* parent) : QObject(parent), model_(model) {}

const AlarmEntry* AlarmList::find(int reference) const {
    const auto it =
        std::find_if(entries_.begin(), entries_.end(),
                     [reference](const AlarmEntry& e) { return e.reference == reference; });
    return it == entries_.end() ? nullptr : &*it;
}

AlarmEntry* AlarmList::findEntry(int reference) {
    return const_cast<AlarmEntry*>(std::as_const(*this).find(reference));
}

int AlarmList::waitingCount() const {
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(),
                      [](const AlarmEntry& e) { return e.waitsForAcknowledgement(); }));
}

// Groups rows by the declared order of AlarmCondition, then puts red ones first and older ones
// above newer; ties keep their order.
void AlarmList::Sort() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const AlarmEntry& a, const AlarmEntry& b) {
                         if (a.condition != b.condition) {
                             return a.condition < b.condition;
                         }
                         if (a.red() != b.red()) {
                             return a.red();
                         }
                         return a.raisedAt < b.raisedAt;
                     });
}

// Callers pass a copy of the row and have already updated the list, so a listener that reads the
// list during the event sees the new state.
void AlarmList::Emit(AlarmEvent::Kind kind, const AlarmEntry& entry) {
    Q_EMIT alarmEvent(AlarmEvent{kind, entry});
    Q_EMIT changed();
}

void AlarmList::Remove(int reference) {
    std::erase_if(entries_, [reference](const AlarmEntry& e) { return e.reference == reference; });
}

// `previous` and `current` are the classes before and after a reading; an unchanged class or
// kNoClass leaves the list as it is. Inside takes an alarm towards its end, the other classes
// raise or update it.
void AlarmList::ClassTaken(int reference, int previous, int current, const QString& valueText,
                           const QDateTime& now) {
    if (current == kNoClass || current == previous || !model_.References.isValidIndex(reference)) {
        return;
    }
    AlarmEntry* entry = findEntry(reference);
    if (current == kInside) {
        if (entry == nullptr) {
            return; // the first class of a run, inside
        }
        entry->valueText = valueText;
        if (entry->condition == AlarmCondition::Acknowledged) {
            // Copied because Remove destroys the row that `entry` points to.
            const AlarmEntry left = *entry;
            Remove(reference);
            Emit(AlarmEvent::Left, left);
            return;
        }
        entry->condition = AlarmCondition::Returned;
        const AlarmEntry returned = *entry;
        Sort();
        Emit(AlarmEvent::Returned, returned);
        return;
    }
    // Worked out before the row gets its new class below. Going from warning (severity 2) to
    // outside (3) raises the alarm anew, even if acknowledged; while the value stays out, outside
    // to warning or low to high warning keeps the condition and raise time.
    const bool fresh = entry == nullptr || entry->condition == AlarmCondition::Returned ||
                       ClassSeverity(current) > ClassSeverity(entry->alarmClass);
    if (entry == nullptr) {
        const ReferenceRecord& record = model_.References[reference];
        AlarmEntry added;
        added.reference = reference;
        added.description = record.Description;
        added.limitsText = LimitsOf(record);
        entries_.push_back(added);
        entry = &entries_.back();
    }
    entry->alarmClass = current;
    entry->valueText = valueText;
    if (fresh) {
        // A new alarm, one that came back, or one that got worse waits for a new answer.
        entry->condition = AlarmCondition::Active;
        entry->raisedAt = now;
        entry->acknowledgedBy.clear();
        entry->acknowledgedAt = QDateTime();
    }
    // Sort moves rows, after which `entry` may point at a different alarm.
    const AlarmEntry taken = *entry;
    Sort();
    Emit(fresh ? AlarmEvent::Raised : AlarmEvent::ClassChanged, taken);
}

void AlarmList::ValueRead(int reference, const QString& valueText) {
    if (entries_.empty()) {
        return; // every poll of a plant without alarms comes here
    }
    AlarmEntry* entry = findEntry(reference);
    if (entry != nullptr && entry->valueText != valueText) {
        entry->valueText = valueText;
        Q_EMIT valueChanged(reference);
    }
}

// Returns false when there is no row or it needs no answer. A returned alarm leaves the list at
// once and so gives two events, Acknowledged and Left, with a single change signal.
bool AlarmList::Acknowledge(int reference, const QString& login, const QDateTime& now) {
    AlarmEntry* entry = findEntry(reference);
    if (entry == nullptr || !entry->waitsForAcknowledgement()) {
        return false;
    }
    const bool returned = entry->condition == AlarmCondition::Returned;
    entry->condition = AlarmCondition::Acknowledged;
    entry->acknowledgedBy = login;
    entry->acknowledgedAt = now;
    const AlarmEntry acknowledged = *entry;
    if (returned) {
        Remove(reference);
    } else {
        Sort();
    }
    Q_EMIT alarmEvent(AlarmEvent{AlarmEvent::Acknowledged, acknowledged});
    if (returned) {
        Q_EMIT alarmEvent(AlarmEvent{AlarmEvent::Left, acknowledged});
    }
    Q_EMIT changed();
    return true;
}

int AlarmList::AcknowledgeAll(const QString& login, const QDateTime& now) {
    // References are gathered first because Acknowledge sorts and may erase rows, which would
    // upset a loop over `entries_`.
    std::vector<int> waiting;
    for (const AlarmEntry& e : entries_) {
        if (e.waitsForAcknowledgement()) {
            waiting.push_back(e.reference);
        }
    }
    for (const int reference : waiting) {
        Acknowledge(reference, login, now);
    }
    return static_cast<int>(waiting.size());
}

// Rows go without a Left event; listeners learn of it from the change signal alone.
void AlarmList::Clear() {
    if (entries_.empty()) {
        return;
    }
    entries_.clear();
    Q_EMIT changed();
}

QString OperatorLoginName() {
    // The account the program runs as; the environment only when the account has no entry.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null `found` when there is no such account. The name lies in
    // `buffer`, so it is copied before returning.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr) {
        return QString::fromLocal8Bit(found->pw_name);
    }
    const QByteArray user = qgetenv("USER");
    return user.isEmpty() ? QString::number(geteuid()) : QString::fromLocal8Bit(user);
}

} // namespace ksv::runtime
