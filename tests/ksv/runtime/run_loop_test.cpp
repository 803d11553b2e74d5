/*
 * Drives ProcessRunner's polling loop against fake devices, through start, pause, stop, closing
 * and failure. Runner() hands the run a callback to Poll, which works on the I/O thread, sleeps in
 * place of port traffic and reports through its PollContext, while the test body waits in RunUntil
 * on its own thread. The two threads meet in the atomic arrays indexed by device number, so a test
 * can change a reading or count channels in the middle of a run. Afterwards the model, the
 * recording doubles and the protocol file are compared with what the run should have left. Devices
 * and references go into the model before the run starts, and what a pause or stop left behind is
 * checked once loopActive() is false.
 */
#include "run_fixture.h"

#include <families/connect_device.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace ksv::runtime {
namespace {

using namespace testing;

// Length of the per-device arrays below. They are indexed by the number AddDevice returns, with no
// range check, and the interface record takes a number too, so fewer devices fit than this value
// says.
constexpr int kMaxDevices = 8;

// A project of fake devices: Typ "FAKE" reads MaxChannel channels, each taking Addr
// milliseconds on the I/O thread, with the KeepPolling test before each channel as the
// multi-channel families do; Typ "BAD" is a type key outside the dispatch table.
class RunLoopTest : public ::testing::Test {
protected:
    RunLoopTest() {
        model.ProjectFileName = dir.filePath("plant.ksv");
        ObjectRecord interface;
        interface.Typ = "RS485";
        interface.Name = QStringLiteral("Преобразователь RS-485");
        interface.Num = -1;
        model.Objects.append(interface);
        // 15.0 lies inside the default limits 10 and 20 of AddReference, so no reference raises an
        // alarm until a test changes its device's value.
        for (auto& v : values) {
            v = 15.0F;
        }
    }

    // Returns the number that indexes model.Objects and the arrays. The interval is in seconds;
    // zero or less makes the device due on every pass. The caption takes the count before the
    // append, and the interface is already in the list, so the first device is FAKE-1, the name
    // that the status texts show.
    int AddDevice(const QString& typ, int interval, int channels, int msPerChannel) {
        ObjectRecord d;
        d.Typ = typ;
        d.Text = QStringLiteral("Прибор\rFAKE-%1").arg(model.Objects.count());
        d.Num = 1;
        d.NumPort = 1;
        d.Interval = interval;
        d.MaxChannel = static_cast<std::int16_t>(channels);
        d.Addr = msPerChannel;
        return model.Objects.append(d);
    }

    // Ties a reference to channel 1 of the device. The interval here is the reference's own
    // logging interval, which can make the device due earlier than the device's interval would.
    int AddReference(int device, int interval, double low = 10, double high = 20) {
        ReferenceRecord r;
        r.Description = QStringLiteral("Ссылка");
        r.Visible = true;
        r.Text = QStringLiteral("# °C");
        r.Num = static_cast<std::int16_t>(device);
        r.Frame = 1;
        r.Channel = 1;
        r.Interval = interval;
        r.Value1 = low;
        r.Value2 = high;
        r.Diapason1 = true;
        r.Diapason2 = true;
        return model.References.append(r);
    }

    // Runs on the I/O thread. A non-empty result ends the run with that text as its error; a
    // finished poll and an interrupted one both return an empty string, so they differ only in
    // what was reported through ctx.
    QString Poll(const ProjectModel& m, int d, PollContext& ctx) {
        // Counted on entry, so openPort sees 1 at the first poll and an interrupted poll counts as
        // well. The count goes on across a pause, a stop and a new start.
        const int poll = ++polls[static_cast<std::size_t>(d)];
        if (openPort) {
            openPort(poll, ctx);
        }
        const ObjectRecord& rec = m.Objects[d];
        if (rec.Typ == "BAD") {
            return QString::fromUtf16(families::kUnknownDeviceTypeText);
        }
        // The base text is kept so that each channel's suffix is added to it and not to the
        // previous channel's text, and so that it can be put back after the last channel.
        const QString remembered = ctx.StatusText();
        QString text;
        std::vector<float> raw(static_cast<std::size_t>(rec.MaxChannel));
        for (int i = 0; i < rec.MaxChannel; ++i) {
            // Set before the KeepPolling test, so an interrupted read has already issued the text
            // of a channel it will not read. With a pause during channel 1 that is the text of
            // channel 2, which must not show up after the paused status.
            ctx.SetStatusText(remembered + QStringLiteral(" (канал %1)").arg(i + 1));
            // Leaving here skips every report after the loop: an interrupted device stores no
            // values and paints nothing, even for channels already read.
            if (!ctx.KeepPolling()) {
                return {};
            }
            // Counted before the sleep, so a test that sees the number rise knows the channel's
            // read has only just begun and can give its command in the middle of it.
            ++channelsRead[static_cast<std::size_t>(d)];
            std::this_thread::sleep_for(std::chrono::milliseconds(rec.Addr));
            raw[static_cast<std::size_t>(i)] = values[static_cast<std::size_t>(d)];
            // One decimal and a closing \r per channel: two channels at 15 give "15.0\r15.0\r",
            // the text the painter check looks for.
            text += QString::number(raw[static_cast<std::size_t>(i)], 'f', 1) + "\r";
        }
        ctx.Sbros_66(d, text, raw);
        ctx.PaintGL_66(d, text);
        ctx.SetStatusText(remembered);
        ctx.StoreLastValues(d, text);
        return {};
    }

    // Builds the run on the first call and returns the same one later, so a test can fill the
    // model and set its hooks first.
    ProcessRunner& Runner() {
        if (!runner) {
            runner = std::make_unique<ProcessRunner>(
                ProcessRunner::Services{model, catalogue, clock, host, painter, window,
                                        [this](const ProjectModel& m, int d, PollContext& ctx) {
                                            return Poll(m, d, ctx);
                                        }});
            // Connected without a receiver object, so the lambda runs on whichever thread emits
            // the signal. The pass counter is a plain int, which relies on that being the test's
            // thread.
            QObject::connect(runner.get(), &ProcessRunner::passFinished, [this] {
                ++passes;
                if (onPass) {
                    onPass();
                }
            });
        }
        return *runner;
    }

    int PollsOf(int d) const { return polls[static_cast<std::size_t>(d)]; }
    // The path follows from the project file plant.ksv and the clock's starting date: a folder
    // named plant, then month, day and year run together.
    QString ProtocolFile() const { return dir.filePath("plant/12142024.ksl"); }

    QTemporaryDir dir;
    ProjectModel model;
    DeviceCatalogue catalogue;
    ManualClock clock{QDateTime(QDate(2024, 12, 14), QTime(10, 0, 0))};
    RecordingHost host;
    RecordingPainter painter;
    RecordingMessageWindow window;
    // These counters are written on the I/O thread and read by the test; the readings in values go
    // the other way and may change while a device is being polled.
    std::array<std::atomic<int>, kMaxDevices> polls{};
    std::array<std::atomic<int>, kMaxDevices> channelsRead{};
    std::array<std::atomic<float>, kMaxDevices> values{};
    int passes = 0;
    std::function<void()> onPass;
    // Reports the port's open for the device's poll number n (on the I/O thread).
    std::function<void(int n, PollContext& ctx)> openPort;
    // Declared last so that it is destroyed first: its callback reaches the model, the arrays and
    // the hooks through the fixture.
    std::unique_ptr<ProcessRunner> runner;
};

// The clock stands still while the loop keeps passing, so the number of polls shows which devices
// are due on every pass and which wait for an interval to run out.
TEST_F(RunLoopTest, ScheduleOfConstantPeriodicSwitchedOffAndLoggingDevices) {
    const int constantNegative = AddDevice("FAKE", -30, 1, 0);
    const int constantZero = AddDevice("FAKE", 0, 1, 0);
    const int periodicLogged = AddDevice("FAKE", 600, 1, 0);
    // Interval -5 and the one-second reference added below would each make this device due; only
    // the switched-off flag holds it back.
    const int switchedOff = AddDevice("FAKE", -5, 1, 0);
    model.Objects[switchedOff].IsSwitchedOff = true;
    const int periodic = AddDevice("FAKE", 600, 1, 0);
    AddReference(periodicLogged, 10);
    AddReference(switchedOff, 1);

    ProcessRunner& run = Runner();
    run.Start();
    ASSERT_EQ(run.state(), RunState::Running);
    // Checked right after Start, before RunUntil lets the loop go on, so the switched-off picture
    // has to come from Start itself.
    EXPECT_TRUE(painter.calls.contains(QStringLiteral("%1:Off:").arg(switchedOff)));
    ASSERT_TRUE(RunUntil([&] { return passes >= 5; }));
    EXPECT_GE(PollsOf(constantNegative), 5);
    EXPECT_GE(PollsOf(constantZero), 5);
    EXPECT_EQ(PollsOf(periodicLogged), 1);
    EXPECT_EQ(PollsOf(periodic), 1);
    EXPECT_EQ(PollsOf(switchedOff), 0);
    // Seconds since midnight: the clock's 10:00:00 is 36000.
    EXPECT_EQ(model.Objects[periodic].LastPollTime, 10 * 3600);

    // Ten seconds on, the reference's logging interval makes its device due again.
    const int passesBefore = passes;
    clock.advance(10);
    // Two passes and not one, because a pass already under way when the clock moved may have gone
    // by the device with the old time.
    ASSERT_TRUE(RunUntil([&] { return passes >= passesBefore + 2; }));
    EXPECT_EQ(PollsOf(periodicLogged), 2);
    EXPECT_EQ(PollsOf(periodic), 1);
    EXPECT_EQ(PollsOf(switchedOff), 0);
    EXPECT_TRUE(model.Objects[switchedOff].LastValues.isEmpty());

    run.Stop();
    ASSERT_TRUE(RunUntil([&] { return !run.loopActive(); }));
    EXPECT_EQ(run.state(), RunState::Stopped);
    const QStringList events = ProtocolEvents(ProtocolFile());
    // One saved value for each of the logged device's two polls. The switched-off device's
    // reference adds none.
    EXPECT_EQ(events.count(QStringLiteral("Сохранение значения")), 2);
    EXPECT_EQ(events.count(QStringLiteral("Завершение процесса")), 1);
    EXPECT_EQ(model.Objects[periodic].LastPollTime, 0);
    EXPECT_TRUE(model.Objects[periodic].LastValues.isEmpty());
}

// The window's status line and the console hear of a port's trouble once per change: when
// it stops opening, when the reason changes, when it opens again; a new run says it again.
TEST_F(RunLoopTest, PortConditionIsSignalledOncePerChange) {
    const int device = AddDevice("FAKE", -1, 1, 0);
    const QString missing = QStringLiteral("COM1 (/dev/ttyUSB0): нет такого устройства");
    const QString held = QStringLiteral("COM1 (/dev/ttyUSB0): порт открыт другой программой");
    std::atomic<bool> failAgain{false};
    openPort = [&](int n, PollContext& ctx) {
        // Fails 3 times, then for another reason, then opens.
        if (failAgain || n <= 3) {
            ctx.PortOpenResult(1, false, missing);
        } else {
            ctx.PortOpenResult(1, n >= 5, n == 4 ? held : QString());
        }
    };
    QStringList said;
    ProcessRunner& run = Runner();
    QObject::connect(&run, &ProcessRunner::portConditionChanged,
                     [&](int port, bool opens, const QString& text) {
                         // The bool is written as 1 or 0, so "1 0 ..." means port 1 does not open.
                         said << QStringLiteral("%1 %2 %3").arg(port).arg(opens).arg(text);
                     });
    run.Start();
    // The fifth poll is the first to open the port. Polls are counted on entry, so a count of 6
    // proves that the fifth has gone through its report.
    ASSERT_TRUE(RunUntil([&] { return PollsOf(device) >= 6; }));
    run.Pause();
    ASSERT_TRUE(RunUntil([&] { return !run.loopActive(); }));
    EXPECT_EQ(said, (QStringList{"1 0 Порт не открыт: " + missing, "1 0 Порт не открыт: " + held,
                                 "1 1 Порт COM1 снова открыт."}));
    run.Stop();
    said.clear();
    failAgain = true;
    run.Start();
    ASSERT_TRUE(RunUntil([&] { return PollsOf(device) >= 7; }));
    run.Stop();
    ASSERT_TRUE(RunUntil([&] { return !run.loopActive(); }));
    ASSERT_FALSE(said.isEmpty());
    EXPECT_EQ(said.first(), "1 0 Порт не открыт: " + missing);
}

TEST_F(RunLoopTest, PauseDuringAMultiChannelReadTakesEffectAtTheNextChannel) {
    // Four channels of 400 ms make a poll of 1.6 s, long enough to tell a pause obeyed between
    // channels from one obeyed after the whole device.
    const int slow = AddDevice("FAKE", -1, 4, 400);
    AddReference(slow, 1);
    ProcessRunner& run = Runner();

    // The longest gap between two turns of this thread's event loop while the slow read
    // goes on: the run must never hold the thread.
    QElapsedTimer sinceLastTurn;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    // restart() returns the milliseconds since the previous tick, so a blocked event loop shows up
    // as one long gap instead of many of about 10 ms.
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceLastTurn.restart()); });
    sinceLastTurn.start();
    ticker.start();

    run.Start();
    ASSERT_TRUE(RunUntil([&] { return channelsRead[slow] >= 1; }));
    // Measured while the channel is being read (the protocol writes at the start and the
    // ending are not part of the read).
    longestGap = 0;
    sinceLastTurn.restart();
    QElapsedTimer reading;
    reading.start();
    // Used only to let time go by. After 300 ms the first channel's 400 ms sleep is still going
    // on, so the pause falls inside channel 1.
    RunUntil([&] { return reading.elapsed() >= 300; });
    ticker.stop();
    run.Pause();
    ASSERT_TRUE(RunUntil([&] { return !run.loopActive(); }));

    EXPECT_EQ(channelsRead[slow], 1);
    EXPECT_EQ(run.state(), RunState::Paused);
    EXPECT_TRUE(model.Objects[slow].LastValues.isEmpty());
    EXPECT_TRUE(painter.calls.isEmpty());
    // The poll time is stamped although the read was cut short and left no values.
    EXPECT_EQ(model.Objects[slow].LastPollTime, 10 * 3600);
    EXPECT_EQ(host.statusTexts.last(), kStatusPaused);
    EXPECT_EQ(host.commands.start, true);
    EXPECT_EQ(host.commands.pause, false);
    EXPECT_EQ(host.commands.stop, true);
    EXPECT_EQ(host.commands.fileCommands, false);
    // Far above the 10 ms tick, to allow for a busy machine, yet below the 300 ms watched, so a
    // thread held for the whole watch would fail.
    EXPECT_LT(longestGap, 200);
    EXPECT_EQ(
        ProtocolEvents(ProtocolFile()),
        QStringList({"Создание файла протокола", "Запуск процесса", "Приостановка процесса"}));

    // Start again from the pause; a stop during the read ends at the next channel too.
    const int readBefore = channelsRead[slow];
    run.Start();
    ASSERT_TRUE(RunUntil([&] { return channelsRead[slow] > readBefore; }));
    run.Stop();
    ASSERT_TRUE(RunUntil([&] { return !run.loopActive(); }));
    // The counter still holds the channels of the first run, so the check is relative: one more
    // channel, then the stop takes effect.
    EXPECT_EQ(channelsRead[slow], readBefore + 1);
    EXPECT_EQ(run.state(), RunState::Stopped);
    EXPECT_EQ(host.statusTexts.last(), kStatusStopped);
    // Starting from a pause goes on in the same protocol, so the event for creating the file
    // appears once.
    EXPECT_EQ(ProtocolEvents(ProtocolFile()),
              QStringList({"Создание файла протокола", "Запуск процесса", "Приостановка процесса",
                           "Запуск процесса", "Завершение процесса"}));
    EXPECT_FALSE(run.protocol().isOpen());
}

// What a family routine reports reaches the run's thread while the device is still being
// polled (the status text of the channel in a long read), the finished device's values and
// pictures before the next device's poll, and nothing of an interrupted device after the
// pause or stop that ended the run: no late status text, value, picture or protocol event.
TEST_F(RunLoopTest, ReportsArriveDuringAPollAndNeverAfterThePauseOrStopThatEndsIt) {
    // Added before the slow device so that its poll is complete, and its values and picture
    // delivered, by the time the slow one is being read.
    const int fast = AddDevice("FAKE", -1, 2, 0);
    const int slow = AddDevice("FAKE", -1, 3, 400);
    AddReference(fast, 1);
    struct Case {
        const char* command;
        void (ProcessRunner::*apply)();
        RunState ending;
        QString status;
        QString lastEvent;
    };
    // The order counts: the stop case starts from the pause that the first case left.
    const Case cases[] = {
        {"pause", &ProcessRunner::Pause, RunState::Paused, kStatusPaused,
         QStringLiteral("Приостановка процесса")},
        {"stop", &ProcessRunner::Stop, RunState::Stopped, kStatusStopped,
         QStringLiteral("Завершение процесса")},
    };
    ProcessRunner& run = Runner();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const int readBefore = channelsRead[slow];
        painter.calls.clear();
        run.Start();
        // The wait for the status text below is limited to 300 ms, less than the channel's 400 ms
        // sleep, so the text has to arrive during the read and not after it.
        ASSERT_TRUE(RunUntil([&] { return channelsRead[slow] > readBefore; }));
        // The I/O thread sleeps in the slow device's first channel.
        EXPECT_TRUE(RunUntil(
            [&] { return host.statusTexts.last() == QStringLiteral("Опрос: FAKE-2 (канал 1)"); },
            300));
        EXPECT_FALSE(model.Objects[fast].LastValues.isEmpty());
        EXPECT_TRUE(painter.calls.contains(QStringLiteral("%1:GL_66:15.0\r15.0\r").arg(fast)));
        const QString valuesOfFast = model.Objects[fast].LastValues;
        const QStringList paintedBefore = painter.calls;

        (run.*c.apply)();
        ASSERT_TRUE(RunUntil([&] { return !run.loopActive(); }));
        EXPECT_EQ(channelsRead[slow], readBefore + 1);
        EXPECT_EQ(run.state(), c.ending);
        EXPECT_EQ(host.statusTexts.last(), c.status);
        EXPECT_TRUE(model.Objects[slow].LastValues.isEmpty());
        EXPECT_EQ(painter.calls, paintedBefore);
        EXPECT_EQ(model.Objects[fast].LastValues,
                  c.ending == RunState::Paused ? valuesOfFast : QString());
        EXPECT_EQ(ProtocolEvents(ProtocolFile()).last(), c.lastEvent);
        // Nothing more arrives once the loop has ended.
        const QStringList statusAtEnd = host.statusTexts;
        // The condition is never true, so this lets the event loop turn for the full time, giving
        // a late report the chance to arrive and be noticed.
        RunUntil([] { return false; }, 2 * kForwardLatestMs);
        EXPECT_EQ(host.statusTexts, statusAtEnd);
        EXPECT_EQ(painter.calls, paintedBefore);
    }
}

TEST_F(RunLoopTest, StopWhilePausedEndsTheRunOnce) {
    const int d = AddDevice("FAKE", -1, 2, 0);
    const int r = AddReference(d, 1);
    values[d] = 25.0F; // outside: a message opens the window
    ProcessRunner& run = Runner();
    run.Start();
    ASSERT_TRUE(RunUntil([&] { return model.References[r].AlarmState == 4; }));
    run.Pause();
    ASSERT_TRUE(RunUntil([&] { return !run.loopActive(); }));
    EXPECT_TRUE(run.messages().isOpen());
    EXPECT_FALSE(model.Objects[d].LastValues.isEmpty());
    EXPECT_EQ(model.References[r].AlarmState, 4); // a pause keeps the range state

    // No loop is running any more, so Stop has to do the whole ending itself before it returns;
    // the checks below follow without a RunUntil.
    run.Stop();
    EXPECT_EQ(run.state(), RunState::Stopped);
    EXPECT_FALSE(run.messages().isOpen());
    EXPECT_EQ(model.References[r].AlarmState, 0);
    EXPECT_EQ(model.References[r].LastProtocolTime, 0);
    EXPECT_TRUE(model.Objects[d].LastValues.isEmpty());
    run.Stop(); // nothing more to end
    const QStringList events = ProtocolEvents(ProtocolFile());
    EXPECT_EQ(events.count(QStringLiteral("Завершение процесса")), 1);
    // The order matters as well: the message window's closing is logged before the end of the
    // process.
    EXPECT_EQ(
        events.mid(events.size() - 3),
        QStringList({"Приостановка процесса", "Закрытие окна сообщений", "Завершение процесса"}));
    EXPECT_TRUE(host.commands.start);
    EXPECT_TRUE(host.commands.fileCommands);
    EXPECT_FALSE(host.commands.stop);
}

TEST_F(RunLoopTest, AlarmsAreListedAcknowledgedIntoTheProtocolAndEmptiedByStop) {
    const int d = AddDevice("FAKE", -1, 1, 0);
    const int r = AddReference(d, 0);
    const int quiet = AddReference(d, 0, -10, 30); // always inside
    values[d] = 25.0F;
    ProcessRunner& run = Runner();
    run.Start();
    ASSERT_TRUE(RunUntil([&] { return run.alarms().waitingCount() == 1; }));
    ASSERT_NE(run.alarms().find(r), nullptr);
    EXPECT_EQ(run.alarms().find(r)->condition, AlarmCondition::Active);
    run.Pause();
    ASSERT_TRUE(RunUntil([&] { return !run.loopActive(); }));
    // The operator answers while the process is paused; the protocol is still open.
    EXPECT_TRUE(run.AcknowledgeAlarm(r));
    // An alarm can be acknowledged once, and a reference without an alarm not at all. Both calls
    // return false and write no event, which is why the protocol holds a single acknowledgement at
    // the end.
    EXPECT_FALSE(run.AcknowledgeAlarm(r));
    EXPECT_FALSE(run.AcknowledgeAlarm(quiet));
    EXPECT_EQ(run.alarms().find(r)->acknowledgedBy, run.operatorLogin());
    // Back inside the limits: an alarm that is already acknowledged leaves the list. The 26.0
    // further down then raises a new one, which waits for an answer of its own.
    values[d] = 15.0F;
    run.Start();
    ASSERT_TRUE(RunUntil([&] { return run.alarms().entries().empty(); }));
    values[d] = 26.0F;
    ASSERT_TRUE(RunUntil([&] { return run.alarms().waitingCount() == 1; }));
    run.Stop();
    ASSERT_TRUE(RunUntil([&] { return run.state() == RunState::Stopped && !run.loopActive(); }));
    EXPECT_TRUE(run.alarms().entries().empty());
    EXPECT_EQ(run.AcknowledgeAllAlarms(), 0);
    EXPECT_EQ(ProtocolEvents(ProtocolFile())
                  .count(QStringLiteral("Квитирование тревоги (%1)").arg(run.operatorLogin())),
              1);
}

// With no device there is nothing to poll, yet passes must still be finished one after another,
// and the loop must still answer a stop.
TEST_F(RunLoopTest, WithoutDevicesTheLoopKeepsPassingUntilStopped) {
    ProcessRunner& run = Runner();
    run.Start();
    ASSERT_TRUE(RunUntil([&] { return passes >= 20; }));
    EXPECT_TRUE(run.loopActive());
    run.Stop();
    ASSERT_TRUE(RunUntil([&] { return !run.loopActive(); }));
    EXPECT_EQ(ProtocolEvents(ProtocolFile()),
              QStringList({"Создание файла протокола", "Запуск процесса", "Завершение процесса"}));
}

// No Stop is called here: the text returned by Poll has to end the loop by itself, with the same
// closing event as an ordinary stop.
TEST_F(RunLoopTest, UnknownTypeKeyEndsTheRunWithItsText) {
    AddDevice("FAKE", -1, 1, 0);
    AddDevice("BAD", -1, 1, 0);
    ProcessRunner& run = Runner();
    run.Start();
    ASSERT_TRUE(RunUntil([&] { return !run.loopActive(); }));
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_EQ(host.errors[0], QStringLiteral("ConnectDevice: неизвестный тип прибора."));
    EXPECT_EQ(run.state(), RunState::Stopped);
    EXPECT_EQ(ProtocolEvents(ProtocolFile()).last(), QStringLiteral("Завершение процесса"));
}

TEST_F(RunLoopTest, StatusTextsOfAPoll) {
    // With the clock standing still, an interval of 600 makes the device due once, so no second
    // poll mixes its texts into the expected sequence.
    AddDevice("FAKE", 600, 2, 0);
    ProcessRunner& run = Runner();
    run.Start();
    ASSERT_TRUE(RunUntil([&] { return passes >= 1; }));
    run.Stop();
    ASSERT_TRUE(RunUntil([&] { return !run.loopActive(); }));
    const QStringList expected = {
        kStatusWaiting,  "Опрос: FAKE-1", "Опрос: FAKE-1 (канал 1)", "Опрос: FAKE-1 (канал 2)",
        "Опрос: FAKE-1", kStatusWaiting};
    ASSERT_GE(host.statusTexts.size(), expected.size());
    EXPECT_EQ(host.statusTexts.mid(0, expected.size()), expected);
    EXPECT_EQ(host.statusTexts.last(), kStatusStopped);
}

TEST_F(RunLoopTest, NewProjectMustBeSavedBeforeItRuns) {
    model.ProjectFileName.clear();
    host.answerOk = false;
    ProcessRunner& run = Runner();
    run.Start();
    EXPECT_EQ(host.questions, 1);
    EXPECT_EQ(run.state(), RunState::Stopped);

    host.answerOk = true; // OK, but "Сохранить как..." cancelled
    run.Start();
    EXPECT_EQ(run.state(), RunState::Stopped);

    // The hook now supplies a name, as a completed save would, so the third start goes through.
    // Each start asks again while the name is empty, hence three questions.
    host.saveAs = [this] { model.ProjectFileName = dir.filePath("plant.ksv"); };
    run.Start();
    EXPECT_EQ(host.questions, 3);
    EXPECT_EQ(run.state(), RunState::Running);
    run.Stop();
    ASSERT_TRUE(RunUntil([&] { return !run.loopActive(); }));
}

TEST_F(RunLoopTest, ClosingEndsTheLoopWithoutEndingEvents) {
    const int d = AddDevice("FAKE", -1, 3, 200);
    ProcessRunner& run = Runner();
    run.Start();
    ASSERT_TRUE(RunUntil([&] { return channelsRead[d] >= 1; }));
    // Must come before Stop: the same Stop without it would write the closing event that the list
    // below does not contain.
    run.SetClosing();
    run.Stop();
    ASSERT_TRUE(RunUntil([&] { return !run.loopActive(); }));
    EXPECT_EQ(ProtocolEvents(ProtocolFile()),
              QStringList({"Создание файла протокола", "Запуск процесса"}));
}

} // namespace
} // namespace ksv::runtime
