/*
 * Moves a reference's settings between the project model and the texts of an edit form.
 * ReferenceDevices, DeviceInfoText, LimitText and ProtocolPeriodOf turn stored values into what
 * the form shows, and NewReference supplies a starting record. On the way back, ValidateReference
 * must pass before BuildReference is called, because BuildReference replaces missing entries with
 * defaults instead of refusing them. The functions share no state and leave the model unchanged.
 */
#include "editor/reference_form.h"

#include <project/field_limits.h>

#include <algorithm>

namespace ksv::editor {

namespace {

// The box's number, or the "not set" value for an empty box.
double LimitValue(const QString& text, double unset) {
    // Reverses LimitText: the unset value is shown as an empty box, and an empty or blank box
    // gives the unset value back.
    return text.trimmed().isEmpty() ? unset : BoxNumber(text);
}

// A box that must hold a whole number from 0 to `max`; empty is 0.
std::optional<int> WholeNumber(const QString& text, int max) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return 0;
    }
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    // toInt clears ok for text such as "1.5" and for numbers too big for an int, so bad input
    // gives nullopt and stays distinct from an empty box's 0.
    return ok && value >= 0 && value <= max ? std::optional<int>(value) : std::nullopt;
}

} // namespace

// Row 0 is the "not defined" entry, which has no place in devices, so positions shift by one. With
// devices {2, 5}, object 5 is at position 1 and gives row 2; an object not in the list gives row
// 0.
int ReferenceDeviceList::itemOf(int objectIndex) const {
    const qsizetype at = devices.indexOf(objectIndex);
    return at < 0 ? 0 : static_cast<int>(at) + 1;
}

ReferenceDeviceList ReferenceDevices(const ProjectModel& model) {
    ReferenceDeviceList list;
    list.items.append(QStringLiteral("Прибор не определен"));
    for (int o = 1; o <= model.Objects.count(); ++o) {
        // Skipped objects make rows and object numbers differ, which is why devices is filled in
        // step with items. If objects 1 to 3 have Num 0, 1 and 1, rows 1 and 2 stand for objects 2
        // and 3.
        if (model.Objects[o].Num > 0) {
            list.items.append(model.Objects[o].Name);
            list.devices.append(o);
        }
    }
    return list;
}

QString DeviceInfoText(const ProjectModel& model, int deviceIndex) {
    if (deviceIndex < 1 || deviceIndex > model.Objects.count()) {
        return {};
    }
    const ObjectRecord& device = model.Objects[deviceIndex];
    const QString comment = device.Comment.trimmed();
    if (!comment.isEmpty()) {
        return comment;
    }
    QString interfaceName;
    // Num is itself an index into Objects, naming the object this device is connected through. Out
    // of range, the name stays empty and the rest of the text is still built.
    if (device.Num >= 1 && device.Num <= model.Objects.count()) {
        interfaceName = model.Objects[device.Num].Name;
        if (!interfaceName.isEmpty()) {
            interfaceName[0] = interfaceName[0].toLower();
        }
    }
    QString text = QStringLiteral("Подключен к порту COM") + QString::number(device.NumPort) +
                   QStringLiteral(", ") + interfaceName;
    if (device.Channel < 1) {
        text += QStringLiteral(", базовый адрес ") + QString::number(device.Addr);
    } else {
        text += QStringLiteral(", канал № ") + QString::number(device.Channel);
    }
    return text;
}

QStringList GraphModeItems() {
    return {QStringLiteral("График не отображается"), QStringLiteral("Текст поверх графика"),
            QStringLiteral("График под текстом"),     QStringLiteral("График над текстом"),
            QStringLiteral("График слева от текста"), QStringLiteral("График справа от текста")};
}

QString LimitText(double value, double unset) {
    // Exact comparison works because the unset value is a marker stored as it is, not a computed
    // result.
    return value == unset ? QString() : QString::number(value, 'g', 15);
}

ReferenceRecord NewReference(const ProjectModel& model) {
    const int n = model.References.count() + 1;
    ReferenceRecord r;
    r.Description = QStringLiteral("Ссылка № ") + QString::number(n);
    r.Text = QStringLiteral("Пример ссылки № ") + QString::number(n) +
             QStringLiteral(": значение равно #");
    r.Visible = true;
    r.Frame = static_cast<std::int16_t>(model.CurrentZone);
    r.Font = model.DefaultFont;
    r.RamVisible = false;
    r.RamColor = kColorRed;
    r.ZalVisible = true;
    r.ZalColor = kColorWhite;
    r.Width = kNewReferenceWidth;
    r.Height = kNewReferenceHeight;
    // Width and Height must be set before this call, since the place is worked out from them.
    const BoxPlace place = CentredOnLastClick(model, r.Width, r.Height);
    r.Left = place.Left;
    r.Top = place.Top;
    // A negative interval means the protocol is off but its period is remembered, here five
    // minutes.
    r.Interval = -(5 * 60);
    r.Value1 = kLowerLimitUnset;
    r.Value2 = kUpperLimitUnset;
    r.Value3 = kLowerLimitUnset;
    r.Value4 = kUpperLimitUnset;
    r.Graph = 0;
    r.GraphColor = kColorBlue;
    r.GraphPoint = 100;
    r.ValColor = kColorGrey;
    return r;
}

// The sign of the interval carries the on/off switch and its size the period. If the split yields
// nothing, the three parts keep their initial values.
ProtocolPeriod ProtocolPeriodOf(std::int32_t interval) {
    ProtocolPeriod period;
    period.on = interval >= 1;
    if (const auto parts = SplitPeriod(interval, {3600, 60, 1}, {12, 60, 60})) {
        period.hours = (*parts)[0];
        period.minutes = (*parts)[1];
        period.seconds = (*parts)[2];
    }
    return period;
}

// Checks run in order and the first failure ends them, with ok left unset. Some failures return no
// note, so a caller can't rely on having a message to show.
FormValidation ValidateReference(const ReferenceEntries& e) {
    FormValidation result;
    if (!FitsField(e.description, kNameFieldLength)) {
        result.note = QStringLiteral("«Описание»: не более %1 символов.").arg(kNameFieldLength);
        return result;
    }
    if (e.deviceIndex == 0) {
        return result;
    }
    // A period of 0:0:0 is refused because it would be stored as 0, which ProtocolPeriodOf reads
    // as switched off.
    if (e.protocol && !(e.hours && e.minutes && e.seconds &&
                        (*e.hours > 0 || *e.minutes > 0 || *e.seconds > 0))) {
        return result;
    }
    const double low = BoxNumber(e.lowValue);
    const double high = BoxNumber(e.highValue);
    if (e.rangeControl && e.allowed && !(low < high)) {
        return result;
    }
    // The outer pair must lie strictly outside the limits: 10 and 20 pass with 5 and 25, but not
    // with 10 and 25. This is checked even when range control is off.
    if (e.warnings && !(low > BoxNumber(e.lowDeadband) && high < BoxNumber(e.highDeadband))) {
        return result;
    }
    if (e.channelListEnabled && !e.channel) {
        return result;
    }
    // Only a checked range uses them; otherwise they are kept as they are.
    if (e.rangeControl && e.allowed) {
        const double deadband = BoxNumber(e.alarmDeadband);
        // Keeps low + deadband below high - deadband. For limits 10 and 20, a deadband of 4 passes
        // (8 < 10) and 5 fails (10 is not below 10).
        if (deadband < 0 || !(2 * deadband < high - low)) {
            result.note = QStringLiteral("«Зона нечувствительности»: не меньше 0 и меньше "
                                         "половины допустимого диапазона.");
            return result;
        }
        if (!WholeNumber(e.alarmDelay, kMaxAlarmDelay)) {
            result.note = QStringLiteral("«Задержка тревоги»: целое число секунд от 0 до %1.")
                              .arg(kMaxAlarmDelay);
            return result;
        }
    }
    result.ok = true;
    return result;
}

// The record comes in by value, so fields not assigned here, such as the text, font, colours and
// position, carry over from the caller's record.
ReferenceRecord BuildReference(ReferenceRecord r, const ReferenceEntries& e) {
    r.Num = static_cast<std::int16_t>(e.deviceIndex);
    r.Channel = static_cast<std::int16_t>(e.channel.value_or(1));
    const int period =
        e.hours.value_or(0) * 3600 + e.minutes.value_or(0) * 60 + e.seconds.value_or(0);
    // One hour, two minutes and five seconds give 3725 with the protocol on and -3725 with it off,
    // so the period survives being switched off.
    r.Interval = e.protocol ? period : -period;
    r.Diapason1 = e.rangeControl;
    r.Diapason2 = e.allowed;
    r.Diapason3 = e.warnings;
    r.Value1 = LimitValue(e.lowValue, kLowerLimitUnset);
    r.Value2 = LimitValue(e.highValue, kUpperLimitUnset);
    r.Value3 = LimitValue(e.lowDeadband, kLowerLimitUnset);
    r.Value4 = LimitValue(e.highDeadband, kUpperLimitUnset);
    if (e.rangeControl && e.allowed) {
        r.Deadband = std::max(0.0, BoxNumber(e.alarmDeadband));
        r.AlarmDelay = WholeNumber(e.alarmDelay, kMaxAlarmDelay).value_or(0);
    }
    r.Visible = true;
    r.Description = e.description;
    // Unlike the fields left alone, these two are reset on every build, even if nothing else
    // changed.
    r.GraphHead = 0;
    r.GraphTail = 0;
    return r;
}

} // namespace ksv::editor
