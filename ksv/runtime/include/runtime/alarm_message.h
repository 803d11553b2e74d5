#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace ksv::runtime {

// Message colours, 32-bit with red in the low byte.
constexpr std::uint32_t kAlarmGreen = 0x0000FF00u;
constexpr std::uint32_t kAlarmYellow = 0x0000FFFFu;
constexpr std::uint32_t kAlarmRed = 0x000000FFu;

// The last line of every alarm message.
inline const QString kAlarmMessageEnd = QStringLiteral("------- конец сообщения -------");

// One composed alarm message: its lines (each ending CR LF) and its colour.
struct AlarmMessage {
    QString text;
    std::uint32_t colour = kAlarmRed;
};

// Everything a message needs to know about the reference and its device.
struct AlarmSubject {
    QString deviceComment;    // the device's Comment
    int portNumber = 0;       // the device's NumPort
    QString interfaceName;    // Name of the device's interface record
    int converterChannel = 0; // the device's Channel (LN7 interfaces)
    int address = 0;          // the device's Addr (RS-485 interfaces)
    QString referenceText;    // the reference's Text, "#" marks the value
    double low = 0;           // Value1
    double high = 0;          // Value2
};

// A number as the messages write it: "." as decimal point, no leading zero before the point,
// no trailing zeros (0.5 gives .5, 100 gives 100, -0.25 gives -.25).
QString FormatMessageNumber(double value);

// A reference's text as the scheme and the messages show it: its first "#" replaced by the
// value text; a text without "#" unchanged.
QString ReferenceTextWithValue(const QString& referenceText, const QString& valueText);

// The state line for a change from `previousState` to `newState`; empty when the change has
// no state line.
QString StateLine(int newState, int previousState, double low, double high);

// Colour of a message announcing `newState`.
std::uint32_t MessageColour(int newState);

// `MkAlarm`'s text: date and time, the device lines, the reference text with the value, the
// state line and the closing line.
AlarmMessage ComposeAlarmMessage(const QDateTime& now, const AlarmSubject& subject, int newState,
                                 int previousState, const QString& valueText);

} // namespace ksv::runtime
