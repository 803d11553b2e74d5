#include "runtime/headless_console.h"

#include "runtime/process_runner.h"

#include <QStringList>

namespace ksv::runtime {

namespace {

bool IsPollingStatus(const QString& text) {
    return text == kStatusWaiting || text.startsWith(kStatusPollingPrefix);
}

} // namespace

QString DescribeValues(const QString& valueText) {
    if (valueText == QLatin1String("X")) {
        return QStringLiteral("COM-ПОРТ ЗАНЯТ");
    }
    if (valueText == QLatin1String(" ")) {
        return QStringLiteral("ПРИБОР НЕ НАЙДЕН");
    }
    QStringList items = valueText.split(QLatin1Char('\r'));
    if (items.size() > 1 && items.last().isEmpty()) {
        items.removeLast();
    }
    for (QString& item : items) {
        while (item.endsWith(QLatin1Char(' ')) && item.trimmed() != QString()) {
            item.chop(1);
        }
    }
    return items.join(QStringLiteral(" | "));
}

HeadlessConsole::HeadlessConsole(const ProjectModel& model, LineWriter writeLine, bool verbose)
    : model_(model), writeLine_(std::move(writeLine)), verbose_(verbose) {}

void HeadlessConsole::Print(const QString& line) {
    writeLine_(QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss ")) + line);
}

bool HeadlessConsole::askToSaveNewProject() {
    Print(QStringLiteral("Процесс не сохранен на диске: запуск невозможен."));
    return false;
}

void HeadlessConsole::setStatusText(const QString& text) {
    if (text == lastStatus_) {
        return;
    }
    lastStatus_ = text;
    if (verbose_ || !IsPollingStatus(text)) {
        Print(QStringLiteral("Состояние: ") + text);
    }
}

void HeadlessConsole::showError(const QString& text) {
    Print(QStringLiteral("ОШИБКА: ") + text);
}

void HeadlessConsole::runLoopEnded(RunState state) {
    if (loopEnded_) {
        loopEnded_(state);
    }
}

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

void HeadlessConsole::Values(int device, const QString& text) {
    const QDateTime now = QDateTime::currentDateTime();
    DeviceLine& last = lastDeviceLines_[device];
    const bool changed = last.text != text;
    const bool markerChange = text == QLatin1String("X") || text == QLatin1String(" ") ||
                              last.text == QLatin1String("X") || last.text == QLatin1String(" ");
    if (!changed ||
        (!markerChange && last.printedAt.isValid() && last.printedAt.msecsTo(now) < 1000)) {
        return;
    }
    last.text = text;
    last.printedAt = now;
    Print(DeviceLabel(device) + QStringLiteral(": ") + DescribeValues(text));
}

void HeadlessConsole::DevicePolled(int device) {
    if (model_.Objects.isValidIndex(device) && !model_.Objects[device].LastValues.isEmpty()) {
        Values(device, model_.Objects[device].LastValues);
    }
}

void HeadlessConsole::PaintGL_66_Off(int device, const QString&) {
    if (model_.Objects.isValidIndex(device) && model_.Objects[device].IsSwitchedOff) {
        Print(DeviceLabel(device) + QStringLiteral(": ПРИБОР ОТКЛЮЧЕН"));
    }
}

void HeadlessConsole::messageComposed(const AlarmMessage& message) {
    QString text = message.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
    }
    Print(QStringLiteral("Сообщение:\n") + text);
}

void HeadlessConsole::openWindow() {
    Print(QStringLiteral("Окно сообщений открыто"));
}

void HeadlessConsole::closeWindow() {
    Print(QStringLiteral("Окно сообщений закрыто"));
}

} // namespace ksv::runtime
