/*
 * Checks the text and colour of alarm messages by comparing them with complete Russian literals.
 * One shared subject supplies the port, the interface, the address, the reference text and the
 * range 10 to 20, and tests alter their own copy before composing. A message is built from the new
 * and the previous range class plus a reading that is already formatted, so the tests pass classes
 * directly and need no range calculation. The number format and the state line are also tested by
 * themselves, because the composed text depends on both.
 */
#include "runtime/alarm_message.h"
#include "runtime/range_check.h"

#include <gtest/gtest.h>

namespace ksv::runtime {
namespace {

// The one-digit hour, minute and second show zero padding (09:05:07), and day 14 cannot be
// mistaken for a month.
const QDateTime kNow(QDate(2024, 12, 14), QTime(9, 5, 7));

AlarmSubject Subject() {
    // Comment and converter channel keep their defaults, which selects the "no comment" line and
    // the base address wording.
    AlarmSubject s;
    s.portNumber = 2;
    s.interfaceName = QStringLiteral("Преобразователь интерфейса RS-485");
    s.address = 16;
    s.referenceText = QStringLiteral("Температура # °C");
    s.low = 10;
    s.high = 20;
    return s;
}

QString Expected(const QStringList& lines) {
    // join() puts CR LF only between lines, so the last one is added here: the closing line of a
    // message is terminated too.
    return lines.join(QStringLiteral("\r\n")) + "\r\n";
}

TEST(FormatMessageNumberTest, NoLeadingZeroNoTrailingZeros) {
    // Only a zero before the point is dropped; 0 itself stays "0" and 100 keeps its zeros.
    EXPECT_EQ(FormatMessageNumber(0.5), QStringLiteral(".5"));
    EXPECT_EQ(FormatMessageNumber(-0.25), QStringLiteral("-.25"));
    EXPECT_EQ(FormatMessageNumber(100), QStringLiteral("100"));
    EXPECT_EQ(FormatMessageNumber(-40), QStringLiteral("-40"));
    EXPECT_EQ(FormatMessageNumber(12.75), QStringLiteral("12.75"));
    EXPECT_EQ(FormatMessageNumber(0.1), QStringLiteral(".1"));
    EXPECT_EQ(FormatMessageNumber(0), QStringLiteral("0"));
}

TEST(ComposeAlarmMessageTest, StandardDeviceLinesForAnAddressedDevice) {
    // The reading brings its own trailing space, and the reference text has another after "#",
    // hence two spaces before "°C" in the expected line.
    const AlarmMessage m = ComposeAlarmMessage(kNow, Subject(), kOutside, kInside, "25.0 ");
    EXPECT_EQ(m.text,
              Expected({
                  "14.12.2024 09:05:07",
                  "Пользователем не введен комментарий к данному прибору.",
                  "Прибор подключен к коммуникационному порту COM2 через преобразователь "
                  "интерфейса RS-485 (базовый адрес 16).",
                  "Температура 25.0  °C",
                  "КОНТРОЛИРУЕМАЯ ВЕЛИЧИНА ВЫШЛА ИЗ ДИАПАЗОНА ДОПУСТИМЫХ ЗНАЧЕНИЙ (ОТ 10 ДО 20). "
                  "СЕЙЧАС ЕЕ ЗНАЧЕНИЕ НЕДОПУСТИМО. СРОЧНО ПРИМИТЕ МЕРЫ!",
                  "------- конец сообщения -------",
              }));
    EXPECT_EQ(m.colour, kAlarmRed);
}

TEST(ComposeAlarmMessageTest, ConverterChannelAndTrimmedComment) {
    AlarmSubject s = Subject();
    // A converter channel replaces the base address in the brackets, and the interface name starts
    // in lower case inside the sentence.
    s.converterChannel = 3;
    s.interfaceName = QStringLiteral("Мультиплексор LN7");
    const AlarmMessage withoutComment = ComposeAlarmMessage(kNow, s, kInside, kOutside, "15.0 ");
    EXPECT_TRUE(withoutComment.text.contains("Прибор подключен к коммуникационному порту COM2 "
                                             "через мультиплексор LN7 (канал № 3).\r\n"));

    // A comment is trimmed and takes the place of two lines, the "no comment" notice and the
    // connection description.
    s.deviceComment = QStringLiteral("  Котёл № 1, подача  ");
    const AlarmMessage withComment = ComposeAlarmMessage(kNow, s, kInside, kOutside, "15.0 ");
    EXPECT_EQ(withComment.text,
              Expected({
                  "14.12.2024 09:05:07",
                  "Котёл № 1, подача",
                  "Температура 15.0  °C",
                  "Контролируемая величина вошла в диапазон допустимых значений (от 10 до 20).",
                  "------- конец сообщения -------",
              }));
    EXPECT_EQ(withComment.colour, kAlarmGreen);
}

TEST(ComposeAlarmMessageTest, ReferenceTextReplacesOnlyTheFirstMarkAndKeepsTextWithoutOne) {
    AlarmSubject s = Subject();
    s.deviceComment = "K";
    s.referenceText = QStringLiteral("a#b#c");
    EXPECT_TRUE(ComposeAlarmMessage(kNow, s, kOutside, kNoClass, "12.3 ")
                    .text.contains("\r\na12.3 b#c\r\n"));
    // Without a "#" the reading is not appended anywhere.
    s.referenceText = QStringLiteral("Давление");
    EXPECT_TRUE(ComposeAlarmMessage(kNow, s, kOutside, kNoClass, "12.3 ")
                    .text.contains("\r\nДавление\r\n"));
}

TEST(StateLineTest, TableOfTransitions) {
    struct Case {
        int newState;
        int previous;
        const char* line;
        std::uint32_t colour;
    };
    // kNoClass as the previous state stands for the start of the process and has its own wording.
    // A move between the two warning bands gives an empty line.
    const Case cases[] = {
        {kInside, kLowWarning,
         "Контролируемая величина вошла в диапазон допустимых значений (от .5 до 20).",
         kAlarmGreen},
        {kInside, kOutside,
         "Контролируемая величина вошла в диапазон допустимых значений (от .5 до 20).",
         kAlarmGreen},
        {kLowWarning, kInside,
         "Контролируемая величина вышла из диапазона допустимых значений (от .5 до 20). Срочно "
         "примите меры!",
         kAlarmYellow},
        {kHighWarning, kNoClass,
         "При запуске процесса контролируемая величина находится за пределами диапазона "
         "допустимых значений (от .5 до 20).",
         kAlarmYellow},
        {kLowWarning, kOutside,
         "Контролируемая величина вышла из диапазона недопустимых значений. Ее значение "
         "приближается к допустимому диапазону (от .5 до 20).",
         kAlarmYellow},
        {kHighWarning, kLowWarning, "", kAlarmYellow},
        {kLowWarning, kHighWarning, "", kAlarmYellow},
        {kOutside, kNoClass,
         "КОНТРОЛИРУЕМАЯ ВЕЛИЧИНА ПРИ ЗАПУСКЕ ПРОЦЕССА НАХОДИТСЯ ВНЕ ДИАПАЗОНА ДОПУСТИМЫХ ЗНАЧЕНИЙ "
         "(ОТ .5 ДО 20). СЕЙЧАС ЕЕ ЗНАЧЕНИЕ НЕДОПУСТИМО. СРОЧНО ПРИМИТЕ МЕРЫ!",
         kAlarmRed},
        {kOutside, kHighWarning,
         "КОНТРОЛИРУЕМАЯ ВЕЛИЧИНА ВЫШЛА ИЗ ДИАПАЗОНА ДОПУСТИМЫХ ЗНАЧЕНИЙ (ОТ .5 ДО 20). СЕЙЧАС ЕЕ "
         "ЗНАЧЕНИЕ НЕДОПУСТИМО. СРОЧНО ПРИМИТЕ МЕРЫ!",
         kAlarmRed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StateLine(c.newState, c.previous, 0.5, 20), QString::fromUtf8(c.line))
            << c.newState << " after " << c.previous;
        // The colour follows from the new state alone, so it is set even where the line is empty.
        EXPECT_EQ(MessageColour(c.newState), c.colour);
    }
}

TEST(ComposeAlarmMessageTest, ChangeBetweenWarningBandsHasNoStateLine) {
    AlarmSubject s = Subject();
    s.deviceComment = "K";
    const AlarmMessage m = ComposeAlarmMessage(kNow, s, kHighWarning, kLowWarning, "22.0 ");
    // The empty state line is left out altogether; it must not leave a blank row before the
    // closing line.
    EXPECT_EQ(m.text, Expected({"14.12.2024 09:05:07", "K", "Температура 22.0  °C",
                                "------- конец сообщения -------"}));
    EXPECT_EQ(m.colour, kAlarmYellow);
}

} // namespace
} // namespace ksv::runtime
