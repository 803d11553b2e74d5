/*
 * Sounds the alarm horn in one of two modes set in the model: once on a Raised event, or
 * repeatedly while an alarm waits for acknowledgement. The list's events drive the first mode and
 * its change signal the second, where `repeating_` holds the tone in force and the timer plays it
 * again. Both routes announce the state through stateChanged and end in Sound.
 */
#include "runtime/alarm_horn.h"

#include <algorithm>

namespace ksv::runtime {

namespace {

HornTone ToneOf(int alarmClass) {
    return alarmClass == kOutside ? HornTone::Red : HornTone::Yellow;
}

} // namespace

QString HornStateText(HornTone tone, std::int16_t mode) {
    if (tone == HornTone::Silent) {
        return QStringLiteral("Звуковой сигнал тревоги умолк");
    }
    const QString colour =
        tone == HornTone::Red ? QStringLiteral("красный") : QStringLiteral("желтый");
    return mode == kHornRepeat
               ? QStringLiteral("Звуковой сигнал тревоги: %1, до квитирования").arg(colour)
               : QStringLiteral("Звуковой сигнал тревоги: %1, один раз").arg(colour);
}

AlarmHorn::AlarmHorn(const ProjectModel& model, const AlarmList& alarms, QObject* parent,
                     int repeatMs)
    : QObject(parent), model_(model), alarms_(alarms) {
    repeat_.setInterval(repeatMs);
    connect(&repeat_, &QTimer::timeout, this, [this] { Sound(repeating_); });
    connect(&alarms_, &AlarmList::alarmEvent, this, &AlarmHorn::AlarmHappened);
    connect(&alarms_, &AlarmList::changed, this, &AlarmHorn::Update);
}

void AlarmHorn::AlarmHappened(const AlarmEvent& event) {
    if (event.kind == AlarmEvent::Raised && model_.AlarmHorn == kHornOnce) {
        const HornTone tone = ToneOf(event.entry.alarmClass);
        Q_EMIT stateChanged(HornStateText(tone, kHornOnce));
        Sound(tone);
    }
}

// Takes the gravest tone among the waiting rows. Outside repeat mode `wanted` stays Silent, so the
// first list change after leaving that mode also stops the timer.
void AlarmHorn::Update() {
    HornTone wanted = HornTone::Silent;
    if (model_.AlarmHorn == kHornRepeat) {
        for (const AlarmEntry& e : alarms_.entries()) {
            if (e.waitsForAcknowledgement()) {
                // std::max needs HornTone ordered from Silent through Yellow to Red.
                wanted = std::max(wanted, ToneOf(e.alarmClass));
            }
        }
    }
    if (wanted == repeating_) {
        return;
    }
    repeating_ = wanted;
    Q_EMIT stateChanged(HornStateText(wanted, kHornRepeat));
    if (wanted == HornTone::Silent) {
        repeat_.stop();
        return;
    }
    Sound(wanted); // at once, then every interval
    repeat_.start();
}

void AlarmHorn::Sound(HornTone tone) {
    if (sound_ != nullptr && tone != HornTone::Silent) {
        sound_->sound(tone);
    }
}

} // namespace ksv::runtime
