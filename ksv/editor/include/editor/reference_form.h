// What the reference dialog (FormRefr) offers, checks and stores: the device
// list, the line that says where the chosen device hangs, the graph modes,
// the protocol period, the validation of the ranges, and the record "OK"
// stores.
#pragma once

#include "editor/form_values.h"

#include <project/project_model.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ksv::editor {

// The size of the dialog's text box, which a new reference takes.
inline constexpr int kNewReferenceWidth = 233;
inline constexpr int kNewReferenceHeight = 145;

// "Прибор не определен", then the name of every device in object order;
// devices[k - 1] is the object index behind item k.
struct ReferenceDeviceList {
    QStringList items;
    QList<int> devices;
    // The item of an object index (0 = "Прибор не определен").
    int itemOf(int objectIndex) const;
};
ReferenceDeviceList ReferenceDevices(const ProjectModel& model);

// The info line of a chosen device: its comment, or "Подключен к порту COM1,
// адаптер интерфейса LN7, канал № 3" (", базовый адрес 16" on a bus).
QString DeviceInfoText(const ProjectModel& model, int deviceIndex);

// The graph mode list, Graph 0..5.
QStringList GraphModeItems();

// A range limit as its box shows it: empty for the "not set" value (0 for a deadband or a
// delay).
QString LimitText(double value, double unset);

// The reference a new one starts from: named by its number, centred on the
// last click (not above or left of the scheme), in the zone shown.
ReferenceRecord NewReference(const ProjectModel& model);

// The protocol period as the lists show it: hours, minutes, seconds (none
// when the lists cannot show it) and whether protocol writing is on.
struct ProtocolPeriod {
    std::optional<int> hours;
    std::optional<int> minutes;
    std::optional<int> seconds;
    bool on = false;
};
ProtocolPeriod ProtocolPeriodOf(std::int32_t interval);

// What the dialog's controls hold.
struct ReferenceEntries {
    int deviceIndex = 0; // object index, 0 = "Прибор не определен"
    bool channelListEnabled = false;
    std::optional<int> channel; // 1-based
    bool protocol = false;      // "Протоколировать данные через:"
    std::optional<int> hours;
    std::optional<int> minutes;
    std::optional<int> seconds;
    bool rangeControl = false; // "Включить контроль диапазонов"
    bool allowed = false;      // "Допустимые значения:"
    bool warnings = false;     // "Предупреждать о значениях:"
    QString lowValue;
    QString highValue;
    QString lowDeadband;
    QString highDeadband;
    QString alarmDeadband; // "Зона нечувствительности:", in the value's units; empty = 0
    QString alarmDelay; // "Задержка тревоги:", whole seconds; empty = 0
    QString description;
};

// The longest delay of an alarm the dialog takes, in seconds (a day).
inline constexpr int kMaxAlarmDelay = 86400;

FormValidation ValidateReference(const ReferenceEntries& entries);

// The record "OK" stores: the working record with the entries, visible, with
// an empty graph ring.
ReferenceRecord BuildReference(ReferenceRecord working, const ReferenceEntries& entries);

} // namespace ksv::editor
