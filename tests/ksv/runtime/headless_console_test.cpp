// What the run without a window prints: readings with the names and units of their
// references, repeated once a minute when unchanged, ports said once per change, and lines fit
// for the journal (one line per event, with its priority).
#include "runtime/alarm_message.h"
#include "runtime/headless_console.h"
#include "runtime/message_centre.h"
#include "runtime/port_watch.h"
#include "runtime/range_check.h"
#include "runtime/run_feed.h"
#include "runtime/run_state.h"
#include "test_doubles.h"

#include <gtest/gtest.h>

namespace ksv::runtime {
namespace {

using testing::ManualClock;

// The manual clock starts here and moves only on advance(), which is why the expected terminal
// lines begin with 09:00:00.
const QDateTime kStart(QDate(2024, 12, 14), QTime(9, 0, 0));

// One RS-485 interface on COM1 and one two-channel device (index 2) with references.
ProjectModel TwoChannelDevice() {
    // The order of the appends fixes the indexes, which start at 1: the interface becomes 1 and
    // the device 2. Poll() and Reference() rely on the device being 2.
    ProjectModel model;
    ObjectRecord interface;
    interface.Typ = QStringLiteral("RS485");
    interface.Num = -1;
    model.Objects.append(interface);
    ObjectRecord device;
    device.Typ = QStringLiteral("GL-70");
    device.Num = 1;
    device.NumPort = 1;
    device.Addr = 16;
    device.MaxChannel = 2;
    model.Objects.append(device);
    return model;
}

// Builds a reference to a channel of device 2; channels count from 1. With visible false it stands
// for a deleted reference. Limits keep their defaults, so a test that needs a range sets it
// afterwards.
ReferenceRecord Reference(int channel, const QString& text, const QString& description = {},
                          bool visible = true) {
    ReferenceRecord r;
    r.Num = 2;
    r.Channel = static_cast<std::int16_t>(channel);
    r.Text = text;
    r.Description = description;
    r.Visible = visible;
    return r;
}

class HeadlessConsoleTest : public ::testing::Test {
protected:
    // Replaces any earlier console by a new one that remembers no printed reading or state. Must
    // be called before Poll(), and a reference from an earlier call is no longer valid after it.
    // The collected lines are kept; tests that start over clear them themselves.
    HeadlessConsole& Console(ConsoleOptions options = {}) {
        console_.emplace(
            model, [this](const QString& line) { lines << line; }, options, &clock);
        return *console_;
    }
    // The console is told only the device's index and takes the values from the model, so they
    // must be stored before the call.
    void Poll(const QString& values) {
        model.Objects[2].LastValues = values;
        console_->DevicePolled(2);
    }

    ProjectModel model = TwoChannelDevice();
    ManualClock clock{kStart};
    QStringList lines;
    // Declared last, so that the model, the clock and the lines it was built over outlive it.
    // Optional, because tests choose the options and some need several consoles in turn.
    std::optional<HeadlessConsole> console_;
};

// The polled text holds one value per channel, each closed by a CR, and the console joins the
// channels with " | ".
TEST_F(HeadlessConsoleTest, ReadingsCarryTheNamesAndUnitsOfTheirReferences) {
    struct Case {
        const char* name;
        std::vector<ReferenceRecord> references;
        QString expected;
    };
    // A # in the text is replaced by the value: "Котел: # °C" with 21.5 gives "Котел: 21.5 °C".
    // Without a # the value follows the text after a colon, and with an empty text the description
    // takes that place. A channel with no visible reference shows its bare value, and a line break
    // inside a text becomes a single space.
    const std::vector<Case> cases = {
        {"no reference: the bare values", {}, "21.5 | 18.0"},
        {"the reference's text, # replaced",
         {Reference(1, "Котел: # °C"), Reference(2, "Обратка: # °C")},
         "Котел: 21.5 °C | Обратка: 18.0 °C"},
        {"a text without # is a caption; a description names the value",
         {Reference(1, "Котел"), Reference(2, "", "Обратная вода")},
         "Котел: 21.5 | Обратная вода: 18.0"},
        {"a deleted reference names nothing; the first of two wins",
         {Reference(1, "Старая: #", "", false), Reference(2, "Первая: #"),
          Reference(2, "Вторая: #")},
         "21.5 | Первая: 18.0"},
        {"a text of several lines is printed on one",
         {Reference(1, "Котел\r\nтемпература: # °C")},
         "Котел температура: 21.5 °C | 18.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.References.clear();
        for (const ReferenceRecord& r : c.references) {
            model.References.append(r);
        }
        lines.clear();
        // A new console for every case: the values and the time are the same each time, so one
        // that remembered the last reading would print nothing from the second case on.
        Console();
        Poll(QStringLiteral("21.5 \r18.0 \r"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0], QStringLiteral("09:00:00 Прибор 2 GL-70 COM1 адрес 16: ") + c.expected);
    }
}

// "X" and a single space are states of the poll and not values, so the reference's text is not
// applied to them. The second is printed within the same second as the first.
TEST_F(HeadlessConsoleTest, MarkersStayAsTheyAre) {
    model.References.append(Reference(1, "Котел: # °C"));
    Console();
    Poll(QStringLiteral("X"));
    Poll(QStringLiteral(" "));
    EXPECT_EQ(lines, (QStringList{"09:00:00 Прибор 2 GL-70 COM1 адрес 16: COM-ПОРТ ЗАНЯТ",
                                  "09:00:00 Прибор 2 GL-70 COM1 адрес 16: ПРИБОР НЕ НАЙДЕН"}));
}

// Changes at most once a second, markers at once, unchanged readings once a minute; with
// --verbose every poll.
TEST_F(HeadlessConsoleTest, ReadingsArePrintedOnChangeAndOnceAMinute) {
    struct Step {
        // Seconds by which the clock moves on before this poll, not the time since the start of
        // the test.
        int afterSeconds;
        const char* values;
        bool printed;
    };
    // The value 2.0 is first held back because 1.0 was printed in the same second, and is printed
    // one second later. Then 30 and 29 seconds make 59, still silent, and one more completes the
    // minute. After the marker X, 2.0 is printed at once, although it equals the last value shown.
    const std::vector<Step> steps = {
        {0, "1.0 ", true},   {0, "2.0 ", false},                     // changed within the second
        {1, "2.0 ", true},                                           // the change, a second later
        {30, "2.0 ", false}, {29, "2.0 ", false}, {1, "2.0 ", true}, // a minute unchanged
        {0, "X", true},      {0, "2.0 ", true},                      // markers at once
    };
    Console();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        clock.advance(steps[i].afterSeconds);
        // Only the growth is compared, since the lines of all steps collect in one list.
        const qsizetype before = lines.size();
        Poll(QString::fromUtf8(steps[i].values));
        EXPECT_EQ(lines.size() - before, steps[i].printed ? 1 : 0);
    }

    lines.clear();
    // With verbose, the same value twice in the same second still makes two lines.
    Console({.verbose = true});
    Poll(QStringLiteral("2.0 "));
    Poll(QStringLiteral("2.0 "));
    EXPECT_EQ(lines.size(), 2);
}

// A state is said when it changes: the polling texts between two equal states (the Stop
// command's and the loop's ending) do not make it news, a new run does.
TEST_F(HeadlessConsoleTest, EachStateIsSaidOnce) {
    // The first four texts give one line: waiting and polling texts are not printed, and the
    // second "stopped" equals the state last said. After the new commands the same text is printed
    // again, which makes the second line.
    RunCommands running;
    running.pause = true;
    Console();
    for (const char* status :
         {"Ожидание...", "Процесс остановлен", "Опрос: GL-70", "Процесс остановлен"}) {
        console_->setStatusText(QString::fromUtf8(status));
    }
    // Commands with pause set mark a new run, and the console forgets the state it said last.
    console_->setCommands(running);
    console_->setStatusText(QStringLiteral("Ожидание..."));
    console_->setStatusText(QStringLiteral("Процесс остановлен"));
    EXPECT_EQ(lines, (QStringList{"09:00:00 Состояние: Процесс остановлен",
                                  "09:00:00 Состояние: Процесс остановлен"}));

    lines.clear();
    // With verbose, waiting and polling texts are printed too, but a text equal to the one just
    // before is still dropped: four texts make three lines.
    Console({.verbose = true});
    for (const char* status : {"Ожидание...", "Опрос: GL-70", "Опрос: GL-70", "Ожидание..."}) {
        console_->setStatusText(QString::fromUtf8(status));
    }
    EXPECT_EQ(lines.size(), 3);
}

// The number in angle brackets is the syslog priority that the journal reads from the start of a
// line: 3 error, 4 warning, 5 notice, 6 information. A port that fails is an error and its
// reopening a notice; readings and states are information.
TEST_F(HeadlessConsoleTest, JournalLinesCarryTheirPriorityAndNoTime) {
    Console({.style = ConsoleStyle::Journal});
    Poll(QStringLiteral("21.5 \r18.0 \r"));
    console_->showError(QStringLiteral("Файл протокола не открыт"));
    console_->PortConditionChanged(3, false, QStringLiteral("Порт не открыт: COM3 (/dev/x): нет"));
    console_->PortConditionChanged(3, true, QStringLiteral("Порт COM3 снова открыт."));
    console_->Announce(QStringLiteral("Процесс запущен"));
    console_->setStatusText(QStringLiteral("Процесс остановлен"));
    AlarmSubject subject;
    subject.deviceComment = QStringLiteral("Котел №1");
    subject.referenceText = QStringLiteral("Котел: # °C");
    subject.low = 14;
    subject.high = 26;
    // The new class comes first here and the previous one second, the reverse of
    // AlarmList::ClassTaken. The text fills the # with "30.0 " including its space, hence two
    // spaces before °C. For the journal, the message's lines are joined with " | " into one.
    console_->messageComposed(ComposeAlarmMessage(kStart, subject, kOutside, kInside, "30.0 "));
    EXPECT_EQ(lines, (QStringList{
                         "<6>Прибор 2 GL-70 COM1 адрес 16: 21.5 | 18.0",
                         "<3>ОШИБКА: Файл протокола не открыт",
                         "<3>Порт не открыт: COM3 (/dev/x): нет",
                         "<5>Порт COM3 снова открыт.",
                         "<5>Процесс запущен",
                         "<6>Состояние: Процесс остановлен",
                         "<4>Сообщение: 14.12.2024 09:00:00 | Котел №1 | Котел: 30.0  °C | "
                         "КОНТРОЛИРУЕМАЯ ВЕЛИЧИНА ВЫШЛА ИЗ ДИАПАЗОНА ДОПУСТИМЫХ ЗНАЧЕНИЙ (ОТ 14 "
                         "ДО 26). СЕЙЧАС ЕЕ ЗНАЧЕНИЕ НЕДОПУСТИМО. СРОЧНО ПРИМИТЕ МЕРЫ!",
                     }));
}

TEST_F(HeadlessConsoleTest, AlarmStatesAndAcknowledgementsInTheJournal) {
    model.References.append(Reference(1, "Котел: # °C", "Котел"));
    // The first appended reference has number 1, the same number that is passed to ClassTaken
    // below.
    model.References[1].Value1 = 14;
    model.References[1].Value2 = 26;
    Console({.style = ConsoleStyle::Journal});
    AlarmList alarms(model);
    // Stands in for the connection that brings the list's events to the console; without it the
    // console would print nothing here.
    QObject::connect(&alarms, &AlarmList::alarmEvent,
                     [this](const AlarmEvent& event) { console_->AlarmHappened(event); });
    // Raising is a warning, the answer and the end are notices. As the alarm is acknowledged
    // before the value returns, the last call ends it at once. The space after 30.0 does not
    // appear in the event's text.
    alarms.ClassTaken(1, kInside, kOutside, QStringLiteral("30.0 "), kStart);
    alarms.Acknowledge(1, QStringLiteral("ivanov"), kStart);
    alarms.ClassTaken(1, kOutside, kInside, QStringLiteral("20.0 "), kStart);
    EXPECT_EQ(lines, (QStringList{
                         "<4>Тревога \"Котел\": значение 30.0 (от 14 до 26), вне диапазона, не "
                         "квитирована",
                         "<5>Тревога \"Котел\" квитирована оператором ivanov",
                         "<5>Тревога \"Котел\" снята",
                     }));
}

// In the default style a message is handed over in one call, with line breaks inside it, so there
// is one entry in lines that the test splits. The limits were not set in the subject, hence 0 to 0
// in the text.
TEST_F(HeadlessConsoleTest, OnATerminalAnAlarmMessageKeepsItsLines) {
    Console();
    AlarmSubject subject;
    subject.deviceComment = QStringLiteral("Котел №1");
    subject.referenceText = QStringLiteral("Котел: #");
    console_->messageComposed(ComposeAlarmMessage(kStart, subject, kInside, kOutside, "20.0"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].split('\n'),
              (QStringList{"09:00:00 Сообщение:", "14.12.2024 09:00:00", "Котел №1", "Котел: 20.0",
                           "Контролируемая величина вошла в диапазон допустимых значений (от 0 "
                           "до 0).",
                           kAlarmMessageEnd}));
}

// Without a window nothing takes the pending text: every message is printed as it comes and
// none is kept, however many a long run raises; so too behind the run's feed, as when a web
// view or MQTT runs beside the console.
TEST_F(HeadlessConsoleTest, AlarmMessagesArePrintedAndNoneIsKeptPending) {
    for (const bool fed : {false, true}) {
        SCOPED_TRACE(fed ? "behind the run's feed" : "the console itself");
        lines.clear();
        Console();
        // Built over the console in both passes, but messages go through it only when fed is true.
        // It has to be created after Console(), which replaces the object it refers to.
        RunFeed feed(model, *console_);
        testing::RecordingLog log;
        MessageCentre messages(fed ? feed.messageView() : *console_, log, {});
        AlarmSubject subject;
        subject.deviceComment = QStringLiteral("Котел №1");
        subject.referenceText = QStringLiteral("Котел: #");
        // Even numbers leave the range and odd ones come back, so every message reports a real
        // change of class.
        for (int i = 0; i < 100; ++i) {
            messages.Show(ComposeAlarmMessage(kStart, subject, i % 2 == 0 ? kOutside : kInside,
                                              i % 2 == 0 ? kInside : kOutside, "20.0"));
            // Checked after each message and not just at the end, so that text kept for even one
            // step is noticed.
            EXPECT_TRUE(messages.pendingText().isEmpty()) << "message " << i;
        }
        EXPECT_TRUE(messages.isOpen());
        EXPECT_EQ(lines.filter(QStringLiteral("Сообщение:")).size(), 100);
        // The message centre stays open from the first message on, so its opening is said once and
        // not with each of the 100.
        EXPECT_EQ(lines.filter(QStringLiteral("Окно сообщений открыто")).size(), 1);
    }
}

// A port is said when it stops opening, when the reason changes and when it opens again;
// never twice for the same state.
TEST(PortWatchTest, SaysEachPortOncePerChange) {
    struct Step {
        int port;
        bool opened;
        const char* diagnosis;
        // The expected text, or null when Update must report no change.
        const char* said; // nullptr: nothing
    };
    // A port not seen before counts as open, so its first success is silent and its first failure
    // is said. Port 1 is said again when its diagnosis changes, with the diagnosis's line break
    // turned into "; ". An empty diagnosis gives the plain text naming the port. The last step
    // shows that port 2 keeps its own state while port 1 opens again.
    const std::vector<Step> steps = {
        {1, true, "", nullptr}, // a port that opens as ever
        {1, false, "COM1 (/dev/ttyUSB0): нет такого устройства",
         "Порт не открыт: COM1 (/dev/ttyUSB0): нет такого устройства"},
        {1, false, "COM1 (/dev/ttyUSB0): нет такого устройства", nullptr},
        {2, false, "", "Порт COM2 не открыт."}, // the library cannot tell
        {1, false, "/etc/talisk/ports.conf:3: строка не понята\nCOM1 (/dev/ttyS0): занят",
         "Порт не открыт: /etc/talisk/ports.conf:3: строка не понята; COM1 (/dev/ttyS0): занят"},
        {1, true, "", "Порт COM1 снова открыт."},
        {1, true, "", nullptr},
        {2, false, "", nullptr},
    };
    PortWatch watch;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const Step& s = steps[i];
        const std::optional<PortWatch::Change> change =
            watch.Update(s.port, s.opened, QString::fromUtf8(s.diagnosis));
        // Stops the test on a mismatch, as the later steps build on the state left by this one.
        ASSERT_EQ(change.has_value(), s.said != nullptr);
        if (change) {
            EXPECT_EQ(change->port, s.port);
            EXPECT_EQ(change->opens, s.opened);
            EXPECT_EQ(change->text, QString::fromUtf8(s.said));
        }
    }
    // Port 2 was still failing and already said, so without Clear() the same failure would be
    // silent, as in the last step.
    watch.Clear();
    EXPECT_TRUE(watch.Update(2, false, {}).has_value()) << "a new run says it again";
}

} // namespace
} // namespace ksv::runtime
