#pragma once

#include "runtime/alarm_list.h"

#include <project/project_model.h>

#include <QObject>
#include <QString>
#include <QTimer>

namespace ksv::runtime {

// The horn's tone: a red alarm (out of range) and a yellow one (a warning band) sound apart.
enum class HornTone { Silent, Yellow, Red };

// Where the horn sounds: the desktop's sound in the window; nothing without one.
class HornSound {
public:
    virtual ~HornSound() = default;
    // One signal of `tone` (never Silent).
    virtual void sound(HornTone tone) = 0;
};

// What the horn does, as the console and the journal say it; empty text for silence.
QString HornStateText(HornTone tone, std::int16_t mode);

// The horn of the alarm list, by the project's setting (ProjectModel::AlarmHorn): off; once,
// one signal for each new alarm; or repeated every `repeatMs` while any alarm waits for
// acknowledgement, in the tone of the worst of those. Without a sound it only keeps and
// reports its state.
class AlarmHorn : public QObject {
    Q_OBJECT

public:
    static constexpr int kRepeatMs = 3000;

    AlarmHorn(const ProjectModel& model, const AlarmList& alarms, QObject* parent = nullptr,
              int repeatMs = kRepeatMs);

    void setSound(HornSound* sound) { sound_ = sound; }
    // The tone it repeats now (Silent when not repeating).
    HornTone repeating() const { return repeating_; }

Q_SIGNALS:
    // The horn sounded once, started or changed its repeated tone, or fell silent.
    void stateChanged(const QString& text);

private:
    void AlarmHappened(const AlarmEvent& event);
    void Update();
    void Sound(HornTone tone);

    const ProjectModel& model_;
    const AlarmList& alarms_;
    HornSound* sound_ = nullptr;
    QTimer repeat_;
    HornTone repeating_ = HornTone::Silent;
};

} // namespace ksv::runtime
