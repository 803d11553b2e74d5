/*
 * Runs the simulated demo plant through the run loop and checks what comes out at its ends:
 * painter calls, alarm messages, observer notices and rows of the protocol file. Polling begins at
 * Start, so devices, references and simulator settings are arranged before it. Texts read on the
 * I/O thread reach the run's thread, where the tests wait for them with RunUntil and so keep the
 * event loop turning. A stop clears the devices' values, which is why finished runs are judged by
 * the recorded calls and the stored rows.
 */
#include "plant_fixture.h"

#include "runtime/run_feed.h"

#include <device_access/taliskio.h>
#include <families/value_text.h>

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace ksv::runtime {
namespace {

using namespace testing;
using namespace ksv::demo::device;

// Ends the last text with a carriage return as well: 4.5 and -12.5 give both texts with a "\r"
// after each. An empty list still gives a single "\r".
QString Channels(const QStringList& texts) {
    return texts.join(QLatin1Char('\r')) + "\r";
}

// Expected readings go through the families' own formatter, so the tables below state numbers and
// leave digits and padding to it.
QString Shown(float v) {
    return families::BytToString(v, 1.0);
}

QStringList ShownAll(std::initializer_list<float> values) {
    QStringList texts;
    for (float v : values) {
        texts << Shown(v);
    }
    return texts;
}

// Counts the protocol rows with this event text, and with this reference unless it is negative. A
// file or table that cannot be opened counts as 0 rows, so a caller may repeat the call while a
// run is still writing.
int CountRows(const QString& path, const QString& event, int reference = -1) {
    int rows = 0;
    auto db = dbengine::Database::open(path, dbengine::OpenOptions{.readOnly = true});
    // The error of a failed open is carried into `rs`, so the loop condition below covers both
    // failures and never touches a missing database.
    auto rs = db ? db->openRecordset(protocol_schema::kProtocolTable)
                 : dbengine::Result<dbengine::Recordset>(db.error());
    for (; rs && !rs->eof(); (void)rs->moveNext()) {
        const bool sameEvent = rs->value(protocol_schema::kEvent).valueOr(QVariant()) == event;
        const QVariant ref = rs->value(protocol_schema::kReference).valueOr(QVariant());
        // A null reference would turn into 0 through toInt(), so it is ruled out first; otherwise
        // such rows would be counted for reference 0.
        if (sameEvent && (reference < 0 || (!ref.isNull() && ref.toInt() == reference))) {
            ++rows;
        }
    }
    return rows;
}

const QString kValueSaved = QStringLiteral("Сохранение значения");

// The painter calls for one device.
qsizetype CallsOf(const RecordingPainter& painter, int device) {
    // The colon belongs to the prefix: without it device 1 would also collect the calls of devices
    // 10 to 19.
    const QString prefix = QStringLiteral("%1:").arg(device);
    return std::count_if(painter.calls.begin(), painter.calls.end(),
                         [&](const QString& call) { return call.startsWith(prefix); });
}

// Every family routine, reached through the run loop's dispatch on the I/O thread, delivers
// its device's texts to the run's thread.
TEST(PlantRunTest, EveryFamilyIsPolledAndItsTextsArrive) {
    SystemClock clock;
    PlantRun run(PlantRun::Demo(true), clock);
    run.runner->Start();
    ASSERT_EQ(run.runner->state(), RunState::Running);
    // Objects with a Num of 0 or less are passed over: they are not polled devices, and waiting
    // for their values would hold the test until the time limit. Indexes start at 1.
    ASSERT_TRUE(RunUntil([&] {
        for (int i = 1; i <= run.model.Objects.count(); ++i) {
            if (run.model.Objects[i].Num > 0 && run.model.Objects[i].LastValues.isEmpty()) {
                return false;
            }
        }
        return true;
    }));
    ASSERT_TRUE(run.StopAndWait());
    const ProjectModel& m = run.model;
    // Stopping clears the values; the painters saw them.
    auto painted = [&](int device) {
        // The last matching call wins, so the result is what the device showed at its latest poll,
        // without the device number: "12:Off:X" gives "Off:X". A device that was never painted
        // gives an empty string.
        QString last;
        const QString prefix = QStringLiteral("%1:").arg(device);
        for (const QString& call : run.painter.calls) {
            if (call.startsWith(prefix)) {
                last = call.mid(prefix.size());
            }
        }
        return last;
    };
    const families::OperatingTime tenHours = families::MakeTimeTo10(10, 0, 0, 0);
    struct Expected {
        int device;
        QString text;
    };
    QStringList qj39;
    for (int i = 0; i < 29; ++i) {
        // The 29 readings run from 1.5 to 29.5 in steps of one.
        qj39 << Shown(static_cast<float>(i + 1.5));
    }
    // The comparison is exact, so the ending matters: texts built with Channels close with a
    // carriage return, while those joined directly or written out have it only between the fields.
    const Expected expected[] = {
        {kBoilerGl70, Channels(ShownAll({20.5F, 61.5F}))},
        {kFl42, Channels(ShownAll({4.5F, -12.5F}))},
        {kGl61, Channels(ShownAll({18.5F, 19.5F, 20.5F, 21.5F, 22.5F, 23.5F}))},
        {kGl80, Channels(ShownAll({37.5F, 37.5F}))},
        {kGl50, Shown(150.5F)},
        {kWf9, "100\r1200\r800"},
        {kWf3, families::StoredDotToText(12345).Text + "\r" + families::StoredDotToText(120).Text +
                   "\r" + tenHours.Text},
        {kJe5, "50.5\r12.5\r30"},
        {kNk1, ""}, // PaintNK takes numbers; its text is checked below
        {kJe5a, ShownAll({50.5F, 12.0F, 30.0F}).join('\r')},
        {kSilentGl70, " "},
        {kQj32, Channels(ShownAll({5.5F, 50.0F}))},
        {kHd70Ln7b, ShownAll({101.5F, 12.5F, 45.0F, 0.8F}).join('\r')},
        {kBd2,
         Channels(ShownAll({230.5F, 12.5F, 2.8F, 2.6F, 0.9F, 0.93F, 50.0F, 100.5F, 42.5F, 7.3F}))},
        {kQj31, Channels(ShownAll({221.5F, 50.0F}))},
        {kQj33, Channels(ShownAll({230.0F, 4.5F, 1.1F, 0.9F, 0.3F, 0.85F, 50.0F}))},
        {kFl45, Channels(ShownAll({3.5F, 7.5F, 0.5F}))},
        {kQj39, Channels(qj39)},
        {kGl41Ln7b, Channels(ShownAll({70.5F, 71.5F, 72.5F, 73.5F}))},
        {kGl41Ln7, Channels(ShownAll({25.5F, -10.5F, 100.0F, 12.5F}))},
        {kZn20aLn7, Channels(ShownAll({1.5F, 3.0F, 4.5F, 6.0F, 7.5F, 9.0F, 10.5F, 12.0F}))},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(m.Objects[e.device].Typ.toStdString());
        // Here the whole call is compared, painter name included, because the text behind the name
        // is empty.
        if (e.device == kNk1) {
            EXPECT_EQ(painted(e.device).toStdString(), "NK:");
            continue;
        }
        // The silent device must arrive at the "Off" painter with a single space as its text, so
        // the painter name is part of the check.
        if (e.device == kSilentGl70) {
            EXPECT_EQ(painted(e.device).toStdString(), "Off: ");
            continue;
        }
        const QString call = painted(e.device);
        // Everything after the first colon is the text, so the painter's name does not matter for
        // these devices. A call without a colon would be compared whole, since indexOf gives -1
        // and mid then starts at 0.
        EXPECT_EQ(call.mid(call.indexOf(QLatin1Char(':')) + 1).toStdString(), e.text.toStdString());
    }
    // LastValues were there during the run and are cleared by the stop.
    EXPECT_TRUE(m.Objects[kBoilerGl70].LastValues.isEmpty());
    EXPECT_EQ(m.Objects[kBoilerGl70].LastPollTime, 0);

    // Value events of the logged references; none for the silent device's reference.
    const QString path = run.ProtocolPath();
    EXPECT_GE(CountRows(path, kValueSaved, 1), 1);
    EXPECT_GE(CountRows(path, kValueSaved, 4), 1);
    EXPECT_EQ(CountRows(path, kValueSaved, 7), 0);
    EXPECT_EQ(CountRows(path, QStringLiteral("Завершение процесса")), 1);
}

// A device that does not answer shows a space and one whose port cannot be opened shows "X". QJ-31
// is polled beside them to show that neither keeps an answering device from its turn.
TEST(PlantRunTest, SilentDeviceAndBusyPortGiveTheirMarkersAndNoRows) {
    SystemClock clock;
    PlantRun run(PlantRun::Demo(true), clock);
    run.PollOnly({kSilentGl70, kZn20aLn7, kQj31});
    // A copy of a working reference is pointed at the device on the busy port. With an interval of
    // one second a row would soon be due, so finding none means that the marker was not logged as
    // a value.
    ReferenceRecord onBusy = run.model.References[1];
    onBusy.Num = kZn20aLn7;
    onBusy.Interval = 1;
    const int busyReference = run.model.References.append(onBusy);
    run.model.References[7].Interval = 1; // the silent device's reference

    // COM4 is held open by someone else for the whole run.
    TaliskIO holder;
    // The port has to be taken before Start, or the run could open it first. `holder` lives to the
    // end of the test and so keeps it through the stop.
    ASSERT_EQ(holder.OpenPortWithSettings(4, QStringLiteral("9600,E,8,2"), 1), 0);

    run.runner->Start();
    ASSERT_TRUE(RunUntil([&] {
        return run.model.Objects[kSilentGl70].LastValues == " " &&
               run.model.Objects[kZn20aLn7].LastValues == "X" &&
               !run.model.Objects[kQj31].LastValues.isEmpty();
    }));
    ASSERT_TRUE(run.StopAndWait());
    EXPECT_TRUE(run.painter.calls.contains(QStringLiteral("%1:Off:X").arg(kZn20aLn7)));
    EXPECT_TRUE(run.painter.calls.contains(QStringLiteral("%1:Off: ").arg(kSilentGl70)));
    const QString path = run.ProtocolPath();
    EXPECT_EQ(CountRows(path, kValueSaved, 7), 0);
    EXPECT_EQ(CountRows(path, kValueSaved, busyReference), 0);
    // State 0 means the reference was never judged: a marker is no value and must not count as
    // inside or outside the range.
    EXPECT_EQ(run.model.References[7].AlarmState, 0);
}

// The boiler's temperature ramps from 10 to 30 every 4 s through the range 14..26 with the
// warning bands from 12 and to 28: every kind of change comes round in each period.
ksv::demo::DemoPlant RampingBoiler() {
    // Assigning the configuration replaces it whole, so only the boiler's two instruments answer
    // and callers have to limit polling to kBoilerGl70. The first reading climbs 20 degrees in 4
    // s, or 5 a second, so a warning band 2 degrees wide lasts about 0.4 s. A poll can step over
    // it in one period and meet it in a later one.
    ksv::demo::DemoPlant plant = PlantRun::Demo(true);
    plant.simulatorConfig = QStringLiteral(R"(
[instrument boiler 1]
port = COM1
address = 16
param = rEAd ieee32 tm=1 shape=ramp from=10 to=30 period=4
[instrument boiler 2]
port = COM1
address = 17
param = rEAd ieee32 tm=1 value=60
)");
    return plant;
}

TEST(PlantRunTest, RangeCrossingsRaiseTheMessagesAndLogTheValues) {
    SystemClock clock;
    PlantRun run(RampingBoiler(), clock);
    run.PollOnly({kBoilerGl70});
    // One second between rows lets the short run log at least the two values expected below.
    run.model.References[1].Interval = 1;
    run.runner->Start();
    // Searches all messages so far, so the wait below ends once the four kinds have appeared, in
    // whatever order the first poll happened to start them.
    auto has = [&](const char* text) {
        for (const AlarmMessage& message : run.window.messages) {
            if (message.text.contains(QString::fromUtf8(text))) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(RunUntil([&] {
        return has("приближается") && has("вошла") && has("Срочно примите меры!") &&
               has("ВЫШЛА ИЗ ДИАПАЗОНА");
    }));
    ASSERT_TRUE(run.StopAndWait());

    // Several messages were raised but the window opened once: later ones join the open window,
    // and the stop closes it.
    EXPECT_EQ(run.window.opened, 1);
    EXPECT_EQ(run.window.closed, 1);
    for (const AlarmMessage& message : run.window.messages) {
        const QStringList lines = message.text.split(QStringLiteral("\r\n"));
        // Guards the fixed indexes below, which reach lines[3]. The lines are time, description,
        // value with its unit, then the wording; the end marker is the last but one element of the
        // split text.
        ASSERT_GE(lines.size(), 5);
        EXPECT_TRUE(
            QDateTime::fromString(lines[0], QStringLiteral("dd.MM.yyyy hh:mm:ss")).isValid())
            << lines[0].toStdString();
        EXPECT_EQ(lines[1], QStringLiteral("Котел № 1: температура воды"));
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Котел: ")));
        EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" °C")));
        EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("------- конец сообщения -------"));
        if (message.text.contains(QStringLiteral("вошла"))) {
            EXPECT_EQ(lines[3], QStringLiteral("Контролируемая величина вошла в диапазон "
                                               "допустимых значений (от 14 до 26)."));
            EXPECT_EQ(message.colour, kAlarmGreen);
        }
        if (message.text.contains(QStringLiteral("ВЫШЛА"))) {
            EXPECT_EQ(message.colour, kAlarmRed);
        }
    }
    const QString path = run.ProtocolPath();
    EXPECT_GE(CountRows(path, kValueSaved, 1), 2);
    const QStringList events = ProtocolEvents(path);
    // The stop closes the message window before it logs its own end, so these two rows come last
    // and in this order.
    EXPECT_EQ(events.mid(events.size() - 2),
              QStringList({"Закрытие окна сообщений", "Завершение процесса"}));
}

// What a listener beside the run keeps of the alarm list.
class AlarmListObserver final : public RunObserver {
public:
    void runStateChanged(const ProjectModel&, RunState) override {}
    void devicePolled(const ProjectModel&, int) override {}
    void passFinished() override {}
    void portConditionChanged(int, bool, const QString&) override {}
    void alarmMessage(const AlarmMessage&) override {}
    void messageWindowChanged(bool) override {}
    // Stores a copy of the entries, because the list goes on changing during the run and `seen`
    // has to find states that have already passed.
    void alarmListChanged(const AlarmList& alarms) override { lists.push_back(alarms.entries()); }
    void alarmValueChanged(const AlarmList& alarms, int reference) override {
        const AlarmEntry* row = alarms.find(reference);
        // A notice for a reference without a row is kept as "no row", so that the test can tell
        // afterwards whether a value was ever announced for an alarm not in the list.
        readings.push_back(row != nullptr ? row->valueText : QStringLiteral("no row"));
    }

    // True if at some moment the list held exactly one alarm, that of reference 1, in this
    // condition and class. It looks through the history and not just the current list.
    bool seen(AlarmCondition condition, int alarmClass) const {
        return std::any_of(lists.begin(), lists.end(), [&](const std::vector<AlarmEntry>& list) {
            return list.size() == 1 && list.front().reference == 1 &&
                   list.front().condition == condition && list.front().alarmClass == alarmClass;
        });
    }

    std::vector<std::vector<AlarmEntry>> lists;
    QStringList readings;
};

// The feed hands the run's alarm list to its observers as it changes, and the empty list at
// the stop.
TEST(PlantRunTest, TheFeedCarriesTheAlarmListAsItChanges) {
    SystemClock clock;
    PlantRun run(RampingBoiler(), clock);
    run.PollOnly({kBoilerGl70});
    RunFeed feed(run.model, run.window);
    AlarmListObserver observer;
    // The observer is added and the feed attached before Start, so that the first changes of the
    // run are not missed.
    feed.addObserver(observer);
    feed.follow(*run.runner);
    run.runner->Start();
    // The three states cover a ramp: past the upper limit, in the upper warning band, and back in
    // range from the lower band, where the returned alarm keeps the class it had. Two readings are
    // awaited so that the "no row" check has something to examine.
    ASSERT_TRUE(RunUntil([&] {
        return observer.seen(AlarmCondition::Active, kOutside) &&
               observer.seen(AlarmCondition::Active, kHighWarning) &&
               observer.seen(AlarmCondition::Returned, kLowWarning) &&
               observer.readings.size() >= 2;
    }));
    ASSERT_TRUE(run.StopAndWait());
    EXPECT_FALSE(observer.readings.contains(QStringLiteral("no row")));
    ASSERT_FALSE(observer.lists.empty());
    EXPECT_TRUE(observer.lists.back().empty());
}

TEST(PlantRunTest, PauseAndStartAgainAreLogged) {
    SystemClock clock;
    PlantRun run(PlantRun::Demo(true), clock);
    run.PollOnly({kBoilerGl70, kQj31});
    run.runner->Start();
    ASSERT_TRUE(RunUntil([&] { return !run.model.Objects[kQj31].LastValues.isEmpty(); }));
    run.runner->Pause();
    // Pause only asks: the loop ends at its next chance, so the state and the values are looked at
    // after it has gone inactive.
    ASSERT_TRUE(RunUntil([&] { return !run.runner->loopActive(); }));
    EXPECT_EQ(run.runner->state(), RunState::Paused);
    EXPECT_TRUE(run.runner->protocol().isOpen());
    // Unlike a stop, a pause keeps the last values on show and leaves the protocol open.
    const QString lastValues = run.model.Objects[kQj31].LastValues;
    EXPECT_FALSE(lastValues.isEmpty());

    run.runner->Start();
    ASSERT_EQ(run.runner->state(), RunState::Running);
    ASSERT_TRUE(RunUntil([&] { return run.host.statusTexts.count(kStatusWaiting) > 3; }));
    ASSERT_TRUE(run.StopAndWait());
    const QStringList events = ProtocolEvents(run.ProtocolPath());
    // Five rows are the least possible here: file created, start, pause, second start and end.
    ASSERT_GE(events.size(), 5);
    EXPECT_EQ(events.first(), QStringLiteral("Создание файла протокола"));
    EXPECT_EQ(events.count(QStringLiteral("Запуск процесса")), 2);
    const qsizetype paused = events.indexOf(QStringLiteral("Приостановка процесса"));
    ASSERT_GE(paused, 0);
    // The second start must be the row directly after the pause, which proves that nothing was
    // logged while the run was paused.
    EXPECT_EQ(events.indexOf(QStringLiteral("Запуск процесса"), paused), paused + 1);
    EXPECT_EQ(events.last(), QStringLiteral("Завершение процесса"));
}

// The longest time this thread's event loop goes without a turn while `busy` holds.
qint64 LongestGapWhile(const std::function<bool()>& busy) {
    QElapsedTimer sinceLastTurn;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longest = std::max(longest, sinceLastTurn.restart()); });
    // Must precede the timer's start: the first tick calls restart(), which needs a timer that is
    // already running.
    sinceLastTurn.start();
    ticker.start();
    RunUntil([&] { return !busy(); });
    return longest;
}

// Two channels that each take 400 ms to answer: a pause asked for during the first is taken
// at the second, which is never asked for; the run's thread stays free all along.
TEST(PlantRunTest, PauseDuringASlowMultiChannelReadTakesEffectAtTheNextChannel) {
    SystemClock clock;
    ksv::demo::DemoPlant plant = PlantRun::Demo(true);
    plant.simulatorConfig = QStringLiteral(R"(
[instrument slow 1]
port = COM1
address = 16
delay = 400
param = rEAd ieee32 tm=1 value=20
[instrument slow 2]
port = COM1
address = 17
delay = 400
param = rEAd ieee32 tm=1 value=21
)");
    // Leaves room for the 400 ms answers. It has to be set here, as the plant is moved into the
    // run on the next line.
    plant.model.Objects[1].Timeout = 600; // the interface's extra answer time-out
    PlantRun run(std::move(plant), clock, true);
    run.PollOnly({kBoilerGl70});
    run.runner->Start();
    const QString firstChannel = QStringLiteral("Опрос: GL-70 (канал 1)");
    ASSERT_TRUE(RunUntil([&] { return run.host.statusTexts.contains(firstChannel); }));
    QElapsedTimer reading;
    reading.start();
    // Watching for 250 ms stays inside the first channel's 400 ms answer, so the pause below
    // arrives while that read is still under way.
    const qint64 gap = LongestGapWhile([&] { return reading.elapsed() < 250; });
    run.runner->Pause();
    ASSERT_TRUE(RunUntil([&] { return !run.runner->loopActive(); }));

    EXPECT_LT(gap, 200);
    EXPECT_EQ(run.runner->state(), RunState::Paused);
    // A read cut short leaves no partial result: nothing is stored or painted, although the poll
    // time shows that the device had its turn.
    EXPECT_TRUE(run.model.Objects[kBoilerGl70].LastValues.isEmpty());
    EXPECT_EQ(CallsOf(run.painter, kBoilerGl70), 0);
    EXPECT_NE(run.model.Objects[kBoilerGl70].LastPollTime, 0);
    const std::string trace = run.sim().stderrText();
    std::size_t requests = 0;
    // Counts the requests in the simulator's trace by their " rx " mark. One request means that
    // channel 2 was never asked.
    for (std::size_t at = trace.find(" rx "); at != std::string::npos;
         at = trace.find(" rx ", at + 1)) {
        ++requests;
    }
    EXPECT_EQ(requests, 1U) << trace;
}

// A silent device holds the I/O thread for its whole read; a stop asked for meanwhile ends
// the run right after that read, and the run's thread never waits for it.
TEST(PlantRunTest, StopDuringASilentReadKeepsTheThreadFree) {
    SystemClock clock;
    PlantRun run(PlantRun::Demo(true), clock);
    run.PollOnly({kSilentGl70, kQj31});
    run.model.Objects[kSilentGl70].Interval = -1;
    run.runner->Start();
    const QString polling = QStringLiteral("Опрос: GL-70 (канал 1)");
    ASSERT_TRUE(RunUntil([&] { return run.host.statusTexts.contains(polling); }));
    QElapsedTimer reading;
    reading.start();
    const qint64 gap = LongestGapWhile([&] { return reading.elapsed() < 300; });
    // Taken directly before Stop, with no turn of the event loop in between, so no QJ-31 result
    // can arrive unnoticed between the count and the stop.
    const qsizetype qj31Polls = CallsOf(run.painter, kQj31);
    run.runner->Stop();
    ASSERT_TRUE(RunUntil([&] { return !run.runner->loopActive(); }));
    EXPECT_LT(gap, 200);
    EXPECT_EQ(run.runner->state(), RunState::Stopped);
    // QJ-31 comes after the silent device in the list: it is not polled after the stop.
    EXPECT_EQ(CallsOf(run.painter, kQj31), qj31Polls);
}

TEST(PlantRunTest, RunAcrossMidnightSwitchesFiles) {
    // The clock is shifted so that it reads 23:59:57 now and runs on from there: midnight comes
    // about three seconds after the start, at whatever time of day the test runs.
    const QDateTime target(QDate::currentDate(), QTime(23, 59, 57));
    const ShiftedClock clock(QDateTime::currentDateTime().msecsTo(target));
    PlantRun run(PlantRun::Demo(true), clock);
    run.PollOnly({kBoilerGl70, kQj32});
    run.runner->Start();
    // Read right after Start, while the clock still shows the old day; the change of this path is
    // the sign that midnight has been handled.
    const QString firstFile = run.ProtocolPath();
    ASSERT_TRUE(RunUntil([&] { return run.ProtocolPath() != firstFile; }, 20000));
    const QString secondFile = run.ProtocolPath();
    // A few seconds into the new day, so values are logged there.
    ASSERT_TRUE(RunUntil([&] { return CountRows(secondFile, kValueSaved) >= 2; }, 20000));
    ASSERT_TRUE(run.StopAndWait());

    EXPECT_EQ(QFileInfo(firstFile).fileName(), ProtocolFileNameOf(target.date()));
    EXPECT_EQ(QFileInfo(secondFile).fileName(), ProtocolFileNameOf(target.date().addDays(1)));
    const QStringList before = ProtocolEvents(firstFile);
    EXPECT_EQ(before.mid(0, 2), QStringList({"Создание файла протокола", "Запуск процесса"}));
    // The run goes on across midnight, so the old file gets no end event and the new one no start
    // event; the end belongs to the new file alone.
    EXPECT_FALSE(before.contains(QStringLiteral("Завершение процесса")));
    const QStringList after = ProtocolEvents(secondFile);
    ASSERT_GE(after.size(), 3);
    EXPECT_EQ(after.first(), QStringLiteral("Создание файла протокола"));
    EXPECT_FALSE(after.contains(QStringLiteral("Запуск процесса")));
    EXPECT_EQ(after.last(), QStringLiteral("Завершение процесса"));
}

} // namespace
} // namespace ksv::runtime
