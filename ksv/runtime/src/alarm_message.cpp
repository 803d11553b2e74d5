/*
 * Builds the operator's alarm text and picks its colour. ComposeAlarmMessage joins a time stamp,
 * the device's lines, the reference text with the reading put in, an optional sentence about the
 * state change and a closing line, each ended by CR LF. The sentence depends on both the new and
 * the previous range class, the colour on the new class alone. Nothing is stored between calls, so
 * the caller must supply the previous class.
 */
#include "runtime/alarm_message.h"

#include "runtime/range_check.h"

#include <cmath>

namespace ksv::runtime {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

QString LowerFirst(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    return text.left(1).toLower() + text.mid(1);
}

QString DeviceLines(const AlarmSubject& subject) {
    // A comment of blanks alone counts as missing, and the text then falls back to port, interface
    // and channel or address.
    const QString comment = subject.deviceComment.trimmed();
    if (!comment.isEmpty()) {
        return comment + kLineEnd;
    }
    // Leaves its bracket open; the final literal of the return closes it.
    QString place = subject.converterChannel > 0
                        ? QStringLiteral(" (канал № %1").arg(subject.converterChannel)
                        : QStringLiteral(" (базовый адрес %1").arg(subject.address);
    return QStringLiteral("Пользователем не введен комментарий к данному прибору.") + kLineEnd +
           QStringLiteral("Прибор подключен к коммуникационному порту COM%1 через ")
               .arg(subject.portNumber) +
           LowerFirst(subject.interfaceName) + place + QStringLiteral(").") + kLineEnd;
}

} // namespace

QString ReferenceTextWithValue(const QString& referenceText, const QString& valueText) {
    QString line = referenceText;
    // Only the first "#" is replaced, so "T#: # C" with 21.5 gives "T21.5: # C". Text without one
    // stays as it is, and the reading is then not shown.
    const qsizetype mark = line.indexOf(QLatin1Char('#'));
    if (mark >= 0) {
        line.replace(mark, 1, valueText);
    }
    return line;
}

QString FormatMessageNumber(double value) {
    // The finite and 1e15 tests keep the cast to long long within its range. Whole values print
    // without a fraction: 25.0 gives "25".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        return QString::number(static_cast<long long>(value));
    }
    QString text = QString::number(value, 'g', 15).toUpper();
    // Drops the zero before the decimal point: 0.5 becomes ".5" and -0.25 becomes "-.25". Zero
    // itself has already returned as "0".
    if (text.startsWith(QLatin1String("0."))) {
        text.remove(0, 1);
    } else if (text.startsWith(QLatin1String("-0."))) {
        text.remove(1, 1);
    }
    return text;
}

// An empty result means the transition has no sentence, as for a first reading inside the range,
// an unchanged class, or a move from low to high warning.
QString StateLine(int newState, int previousState, double low, double high) {
    const QString l = FormatMessageNumber(low);
    const QString h = FormatMessageNumber(high);
    switch (newState) {
    case kInside:
        // Relies on the numeric order of AlarmClass: 2 to 4 covers both warnings and outside.
        if (previousState >= kLowWarning && previousState <= kOutside) {
            return QStringLiteral("Контролируемая величина вошла в диапазон допустимых значений "
                                  "(от %1 до %2).")
                .arg(l, h);
        }
        return {};
    case kLowWarning:
    case kHighWarning:
        if (previousState == kInside) {
            return QStringLiteral("Контролируемая величина вышла из диапазона допустимых значений "
                                  "(от %1 до %2). Срочно примите меры!")
                .arg(l, h);
        }
        if (previousState == kNoClass) {
            return QStringLiteral("При запуске процесса контролируемая величина находится за "
                                  "пределами диапазона допустимых значений (от %1 до %2).")
                .arg(l, h);
        }
        if (previousState == kOutside) {
            return QStringLiteral("Контролируемая величина вышла из диапазона недопустимых "
                                  "значений. Ее значение приближается к допустимому диапазону "
                                  "(от %1 до %2).")
                .arg(l, h);
        }
        return {};
    case kOutside:
        if (previousState == kNoClass) {
            return QStringLiteral("КОНТРОЛИРУЕМАЯ ВЕЛИЧИНА ПРИ ЗАПУСКЕ ПРОЦЕССА НАХОДИТСЯ ВНЕ "
                                  "ДИАПАЗОНА ДОПУСТИМЫХ ЗНАЧЕНИЙ (ОТ %1 ДО %2). СЕЙЧАС ЕЕ "
                                  "ЗНАЧЕНИЕ НЕДОПУСТИМО. СРОЧНО ПРИМИТЕ МЕРЫ!")
                .arg(l, h);
        }
        if (previousState >= kInside && previousState <= kHighWarning) {
            return QStringLiteral("КОНТРОЛИРУЕМАЯ ВЕЛИЧИНА ВЫШЛА ИЗ ДИАПАЗОНА ДОПУСТИМЫХ ЗНАЧЕНИЙ "
                                  "(ОТ %1 ДО %2). СЕЙЧАС ЕЕ ЗНАЧЕНИЕ НЕДОПУСТИМО. СРОЧНО "
                                  "ПРИМИТЕ МЕРЫ!")
                .arg(l, h);
        }
        return {};
    default:
        return {};
    }
}

std::uint32_t MessageColour(int newState) {
    switch (newState) {
    case kInside:
        return kAlarmGreen;
    case kLowWarning:
    case kHighWarning:
        return kAlarmYellow;
    // Besides kOutside, this also catches kNoClass and unknown values.
    default:
        return kAlarmRed;
    }
}

AlarmMessage ComposeAlarmMessage(const QDateTime& now, const AlarmSubject& subject, int newState,
                                 int previousState, const QString& valueText) {
    AlarmMessage message;
    message.text = now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + kLineEnd;
    // DeviceLines already ends with a line end, so none is added here.
    message.text += DeviceLines(subject);
    message.text += ReferenceTextWithValue(subject.referenceText, valueText) + kLineEnd;
    const QString state = StateLine(newState, previousState, subject.low, subject.high);
    if (!state.isEmpty()) {
        message.text += state + kLineEnd;
    }
    message.text += kAlarmMessageEnd + kLineEnd;
    message.colour = MessageColour(newState);
    return message;
}

} // namespace ksv::runtime
