/*
 * Writes a headless run as text lines: states, readings, alarms, messages and errors, for a
 * terminal or a journal. The callbacks of the run build their text and hand it to Print, which has
 * ConsoleLine shape it before the line writer takes it. Readings go from DevicePolled through
 * Values, which holds back repeats, and Readings, which adds names. `lastStatus_` and
 * `lastDeviceLines_` remember what was printed, so that fast polling does not flood the output.
 */
#include "runtime/headless_console.h"

#include "runtime/alarm_message.h"
#include "runtime/process_runner.h"

#include <families/value_text.h>

#include <QStringList>

namespace ksv::runtime {

namespace {

// A reading is printed again at least this often when it does not change.
constexpr qint64 kRepeatUnchangedSeconds = 60;
// A changing reading is printed at most this often (markers at once).
constexpr qint64 kChangedReadingGapMs = 1000;

bool IsPollingStatus(const QString& text) {
    return text == kStatusWaiting || text.startsWith(kStatusPollingPrefix);
}

// The CR-separated items of a value text, trailing blanks of each dropped.
QStringList ValueItems(const QString& valueText) {
    // A CR after the last value leaves an empty item, which is dropped: "12\r13\r" gives 12 and
    // 13. A single item is kept even when empty.
    QStringList items = valueText.split(QLatin1Char('\r'));
    if (items.size() > 1 && items.last().isEmpty()) {
        items.removeLast();
    }
    for (QString& item : items) {
        // An item made of blanks alone keeps them; "12.5  " becomes "12.5".
        while (item.endsWith(QLatin1Char(' ')) && item.trimmed() != QString()) {
            item.chop(1);
        }
    }
    return items;
}

// A reference's text or description on one line (the scheme may break it into several).
QString OneLine(QString text) {
    return text.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .simplified();
}

} // namespace

// Journal style starts the line with "<n>", the syslog level that systemd's journal reads, and
// leaves out the time. The prefix covers one line, so a text of several is joined: "a\nb" at level
// 4 becomes "<4>a | b".
QString ConsoleLine(ConsoleStyle style, LinePriority priority, const QString& text,
                    const QDateTime& now) {
    if (style == ConsoleStyle::Terminal) {
        return now.toString(QStringLiteral("hh:mm:ss ")) + text;
    }
    return QStringLiteral("<%1>").arg(static_cast<int>(priority)) +
           text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QStringLiteral(" | "));
}

QString DescribeValues(const QString& valueText) {
    if (valueText == QLatin1String(families::kPortBusyMarker)) {
        return QStringLiteral("COM-ПОРТ ЗАНЯТ");
    }
    if (valueText == QLatin1String(families::kSilentDeviceMarker)) {
        return QStringLiteral("ПРИБОР НЕ НАЙДЕН");
    }
    return ValueItems(valueText).join(QStringLiteral(" | "));
}

HeadlessConsole::HeadlessConsole(const ProjectModel& model, LineWriter writeLine,
                                 ConsoleOptions options, const Clock* clock)
    : model_(model), writeLine_(std::move(writeLine)), options_(options),
      clock_(clock != nullptr ? *clock : systemClock_) {}

void HeadlessConsole::Print(LinePriority priority, const QString& text) {
    writeLine_(ConsoleLine(options_.style, priority, text, clock_.now()));
}

void HeadlessConsole::Announce(const QString& text) {
    Print(LinePriority::Notice, text);
}

// Nobody is there to answer, so the start is refused as if Cancel had been chosen.
bool HeadlessConsole::askToSaveNewProject() {
    Print(LinePriority::Error, QStringLiteral("Процесс не сохранен на диске: запуск невозможен."));
    return false;
}

void HeadlessConsole::setStatusText(const QString& text) {
    // Without --verbose the polling texts are not shown, and a state that comes back after
    // them is no news ("Процесс остановлен" is set by Stop and again by the loop's ending).
    if (text == lastStatus_ || (!options_.verbose && IsPollingStatus(text))) {
        return;
    }
    lastStatus_ = text;
    Print(LinePriority::Info, QStringLiteral("Состояние: ") + text);
}

void HeadlessConsole::setCommands(const RunCommands& commands) {
    if (commands.pause) {
        lastStatus_.clear(); // a run has begun: its states are news again
    }
}

void HeadlessConsole::showError(const QString& text) {
    Print(LinePriority::Error, QStringLiteral("ОШИБКА: ") + text);
}

void HeadlessConsole::runLoopEnded(RunState state) {
    if (loopEnded_) {
        loopEnded_(state);
    }
}

void HeadlessConsole::PortConditionChanged(int, bool opens, const QString& text) {
    Print(opens ? LinePriority::Notice : LinePriority::Error, text);
}

// Names a device by its channel when that is above 0, otherwise by its address; an index outside
// the model gives the bare number.
QString HeadlessConsole::DeviceLabel(int device) const {
    if (!model_.Objects.isValidIndex(device)) {
        return QStringLiteral("Прибор %1").arg(device);
    }
    const ObjectRecord& record = model_.Objects[device];
    const QString place = record.Channel > 0 ? QStringLiteral("канал %1").arg(record.Channel)
                                             : QStringLiteral("адрес %1").arg(record.Addr);
    return QStringLiteral("Прибор %1 %2 COM%3 %4")
        .arg(device)
        .arg(record.Typ)
        .arg(record.NumPort)
        .arg(place);
}

// Names the items by the first visible reference of the device on the item's channel; an item
// without one stays bare. "12\r13" with just a captionless reference described as "Давление" on
// channel 2 gives "12 | Давление: 13". A no-answer marker is not a list of values and is put into
// words instead.
QString HeadlessConsole::Readings(int device, const QString& valueText) const {
    if (families::IsNoAnswerMarker(valueText)) {
        return DescribeValues(valueText);
    }
    QStringList items = ValueItems(valueText);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const int channel = static_cast<int>(i) + 1;
        for (int r = 1; r <= model_.References.count(); ++r) {
            const ReferenceRecord& reference = model_.References[r];
            if (reference.Num != device || !reference.Visible || reference.Channel != channel) {
                continue;
            }
            // The reference's text names the value and its unit ("Котел: # °C"); one without
            // a "#" is a caption, and so is a description.
            const QString text = OneLine(reference.Text);
            if (text.contains(QLatin1Char('#'))) {
                items[i] = ReferenceTextWithValue(text, items[i]);
            } else if (const QString name = OneLine(reference.Description); !name.isEmpty()) {
                items[i] = name + QStringLiteral(": ") + items[i];
            } else if (!text.isEmpty()) {
                items[i] = text + QStringLiteral(": ") + items[i];
            }
            break;
        }
    }
    return items.join(QStringLiteral(" | "));
}

// Decides whether a polled text is worth a line. A first reading prints at once, a changed one if
// at least 1000 ms have passed since the last line, an unchanged one after 60 s; verbose mode
// prints without a wait.
void HeadlessConsole::Values(int device, const QString& text) {
    const QDateTime now = clock_.now();
    DeviceLine& last = lastDeviceLines_[device];
    const bool changed = last.text != text;
    // Both texts are tested, so losing a device and getting it back show without delay.
    const bool markerChange =
        families::IsNoAnswerMarker(text) || families::IsNoAnswerMarker(last.text);
    // A clock set back counts as never printed.
    const bool printedBefore = last.printedAt.isValid() && last.printedAt <= now;
    const bool due =
        options_.verbose || !printedBefore ||
        (changed && (markerChange || last.printedAt.msecsTo(now) >= kChangedReadingGapMs)) ||
        last.printedAt.secsTo(now) >= kRepeatUnchangedSeconds;
    if (!due) {
        return;
    }
    // Stored only when printed, so a held-back change is not lost: after "20" at 0 ms, "21" at 400
    // ms is skipped, and "21" at 1000 ms still differs from "20" and prints.
    last.text = text;
    last.printedAt = now;
    Print(LinePriority::Info, DeviceLabel(device) + QStringLiteral(": ") + Readings(device, text));
}

void HeadlessConsole::DevicePolled(int device) {
    if (model_.Objects.isValidIndex(device) && !model_.Objects[device].LastValues.isEmpty()) {
        Values(device, model_.Objects[device].LastValues);
    }
}

// Prints for devices marked as switched off in the model; the marker text itself is not used.
void HeadlessConsole::PaintGL_66_Off(int device, const QString&) {
    if (model_.Objects.isValidIndex(device) && model_.Objects[device].IsSwitchedOff) {
        Print(LinePriority::Info, DeviceLabel(device) + QStringLiteral(": ПРИБОР ОТКЛЮЧЕН"));
    }
}

// A class change counts as a warning even when it eases from outside to a warning class.
LinePriority AlarmLinePriority(const AlarmEvent& event) {
    const bool raised = event.kind == AlarmEvent::Raised || event.kind == AlarmEvent::ClassChanged;
    return raised ? LinePriority::Warning : LinePriority::Notice;
}

void HeadlessConsole::AlarmHappened(const AlarmEvent& event) {
    Print(AlarmLinePriority(event), AlarmEventText(event));
}

void HeadlessConsole::messageComposed(const AlarmMessage& message) {
    // Empty parts are dropped, so blank lines of the message do not appear.
    QStringList lines = message.text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (options_.style == ConsoleStyle::Journal) {
        // One journal line is one message: the closing line has nothing to close there.
        lines.removeAll(kAlarmMessageEnd);
        Print(LinePriority::Warning,
              QStringLiteral("Сообщение: ") + lines.join(QStringLiteral(" | ")));
        return;
    }
    Print(LinePriority::Warning, QStringLiteral("Сообщение:\n") + lines.join(QLatin1Char('\n')));
}

void HeadlessConsole::openWindow() {
    Print(LinePriority::Info, QStringLiteral("Окно сообщений открыто"));
}

void HeadlessConsole::closeWindow() {
    Print(LinePriority::Info, QStringLiteral("Окно сообщений закрыто"));
}

} // namespace ksv::runtime
