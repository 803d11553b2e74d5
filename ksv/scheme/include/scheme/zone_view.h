// The texts a reference shows in a display zone while a process runs: its
// value, a marker's meaning, or the state of its device.
#pragma once

#include <project/project_model.h>

#include <QString>

#include <optional>

namespace ksv::scheme {

// Item `channel` (from 1) of a value text split at CR; none when there is no
// such item.
std::optional<QString> ChannelItemOf(const QString& valueText, int channel);

// The text for one value item: the reference's Text with its first "#"
// replaced by a blank, the trimmed item and a blank; "ОШИБКА ДЕКОДИРОВАНИЯ
// ДАННЫХ" for a value that does not fit the display, "ИНФОРМАЦИЯ ОТСУТСТВУЕТ"
// for one that could not be read ("----"; with counterMarkers also "--------").
QString ZoneValueText(const ReferenceRecord& reference, const QString& item, bool counterMarkers);

// The text for a device that shows an off mark.
QString ZoneOffText(const QString& marker, bool switchedOff);

// The text for a discrete input: "ВКЛ" for an input that is on, else "ОТКЛ",
// in place of the "#" as a value.
QString ZoneInputText(const ReferenceRecord& reference, float value);

} // namespace ksv::scheme
