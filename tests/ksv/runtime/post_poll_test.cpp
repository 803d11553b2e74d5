/*
 * Feeds made-up poll results to the handler that runs after a poll and checks the messages, logged
 * events, graph points and alarm rows it produces. No device, thread or file takes part: a manual
 * clock moves only when told, and recording doubles keep what the log and the message window
 * receive. Poll passes the shown texts and the raw readings for object 2, the handler updates the
 * references in the shared model, and the tests read that state back. State carries over from poll
 * to poll, so the order of the values in a test matters.
 */
#include "runtime/graph_ring.h"
#include "runtime/post_poll.h"
#include "runtime/protocol_writer.h"
#include "test_doubles.h"

#include <gtest/gtest.h>

namespace ksv::runtime {
namespace {

using testing::ManualClock;
using testing::RecordingLog;
using testing::RecordingMessageWindow;

// One RS-485 interface with one 8-channel device; references added per test.
class PostPollTest : public ::testing::Test {
protected:
    // The order of the two appends counts: the interface becomes object 1 and the device object 2,
    // the number that AddReference and Poll use.
    PostPollTest() {
        ObjectRecord interface;
        interface.Typ = "RS485";
        interface.Name = QStringLiteral("Преобразователь RS-485");
        interface.Num = -1;
        model.Objects.append(interface);
        ObjectRecord device;
        device.Typ = "GL66";
        device.Num = 1;
        device.NumPort = 3;
        device.Addr = 32;
        device.MaxChannel = 8;
        model.Objects.append(device);
    }

    // Adds a visible reference to one channel of the device, with the allowed range low to high
    // and both warning limits unset, and returns its index, which starts at 1. The interval is in
    // seconds between logged values.
    int AddReference(int channel, double low, double high, int interval = 0) {
        ReferenceRecord r;
        r.Description = QStringLiteral("Ссылка № %1").arg(model.References.count() + 1);
        r.Visible = true;
        r.Text = QStringLiteral("T = #");
        r.Num = 2;
        r.Frame = 3;
        r.Channel = static_cast<std::int16_t>(channel);
        r.Interval = interval;
        r.Value1 = low;
        r.Value2 = high;
        r.Value3 = kLowerLimitUnset;
        r.Value4 = kUpperLimitUnset;
        r.Diapason1 = true;
        r.Diapason2 = true;
        r.Graph = 1;
        r.GraphPoint = 10;
        return model.References.append(r);
    }

    // `text` holds the displayed readings, one per channel and each ended by a carriage return;
    // `raw` holds the uncorrected ones. The clock moves on after the poll, so the first poll
    // happens at exactly 10:00:00.
    void Poll(const QString& text, std::vector<float> raw = {}) {
        handler.Sbros_66(2, text, raw);
        clock.advance(1);
    }

    QString LastMessage() const {
        return window.messages.empty() ? QString() : window.messages.back().text;
    }

    // Members are constructed in the order of declaration, and the message centre and the handler
    // are built from those above them, so the order must stay.
    ProjectModel model;
    ManualClock clock{QDateTime(QDate(2024, 12, 14), QTime(10, 0, 0))};
    RecordingLog log;
    RecordingMessageWindow window;
    MessageCentre messages{window, log, {}};
    PostPollHandler handler{model, clock, log, messages, {}};
};

// The first value inside the range sets state 1 silently; leaving and coming back give one message
// each. The window opens once but beeps for both.
TEST_F(PostPollTest, AllowedRangeWithoutWarningsLeavesAndReenters) {
    const int r = AddReference(1, 10, 20);
    Poll("15.0 \r");
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(model.References[r].AlarmState, 1);
    Poll("25.0 \r");
    ASSERT_EQ(window.messages.size(), 1U);
    EXPECT_TRUE(LastMessage().contains("ВЫШЛА ИЗ ДИАПАЗОНА"));
    EXPECT_EQ(window.messages.back().colour, kAlarmRed);
    Poll("15.0 \r");
    ASSERT_EQ(window.messages.size(), 2U);
    EXPECT_TRUE(LastMessage().contains("вошла в диапазон допустимых значений (от 10 до 20)"));
    EXPECT_EQ(window.messages.back().colour, kAlarmGreen);
    EXPECT_EQ(window.opened, 1);
    EXPECT_EQ(window.beeps, 2);
}

// With no earlier state to compare, a first value outside gets the wording for the start of the
// process and goes straight to state 4.
TEST_F(PostPollTest, FirstValueOutsideAfterTheStart) {
    const int r = AddReference(1, 10, 20);
    Poll("25.0 \r");
    ASSERT_EQ(window.messages.size(), 1U);
    EXPECT_TRUE(LastMessage().contains("ПРИ ЗАПУСКЕ ПРОЦЕССА"));
    EXPECT_EQ(model.References[r].AlarmState, 4);
}

// The warning bands are 5 to 10 and 20 to 25. The readings go inside, low band, outside, low band,
// then 22.0 in the upper band without passing the allowed range. That last jump still gives a
// yellow message, but with a wording of its own.
TEST_F(PostPollTest, WarningBandsSequence) {
    const int r = AddReference(1, 10, 20);
    model.References[r].Diapason3 = true;
    model.References[r].Value3 = 5;
    model.References[r].Value4 = 25;
    Poll("15.0 \r");
    Poll("7.0  \r");
    EXPECT_TRUE(LastMessage().contains("Срочно примите меры!"));
    EXPECT_EQ(window.messages.back().colour, kAlarmYellow);
    Poll("3.0  \r");
    EXPECT_TRUE(LastMessage().contains("ВЫШЛА ИЗ ДИАПАЗОНА"));
    Poll("8.0  \r");
    EXPECT_TRUE(LastMessage().contains("приближается к допустимому диапазону"));
    Poll("22.0 \r");
    ASSERT_EQ(window.messages.size(), 4U);
    EXPECT_EQ(window.messages.back().colour, kAlarmYellow);
    EXPECT_FALSE(LastMessage().contains("Контролируемая"));
    EXPECT_EQ(model.References[r].AlarmState, 3);
}

// A lower limit of 20 above an upper limit of 10 switches the range check off, so the state stays
// 0. Logging and plotting do not depend on it: channel 2's raw 25.0 is written and one graph point
// is added.
TEST_F(PostPollTest, RangeThatDisablesCheckingStillLogsAndPlots) {
    const int r = AddReference(2, 20, 10, 5);
    Poll("1.0  \r25.0 \r", {1.0F, 25.0F});
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(model.References[r].AlarmState, 0);
    ASSERT_EQ(log.events.size(), 1U);
    EXPECT_EQ(log.events[0].value, 25.0F);
    EXPECT_EQ(model.References[r].GraphTail, 1);
}

TEST_F(PostPollTest, LogsTheRawReadingWithItsPlaceWhenDue) {
    const int r = AddReference(2, 10, 20, 10);
    // The display shows the corrected reading (x2); the protocol takes the raw one.
    Poll("3.0  \r6.6  \r", {1.5F, 3.3F});
    ASSERT_EQ(log.events.size(), 1U);
    EXPECT_EQ(log.events[0].code, kEventValueSaved);
    EXPECT_EQ(log.events[0].frame, 3);
    EXPECT_EQ(log.events[0].device, 2);
    EXPECT_EQ(log.events[0].reference, r);
    EXPECT_EQ(log.events[0].value, 3.3F);
    // The time is kept as seconds since midnight, so 10:00:00 is 36000.
    EXPECT_EQ(model.References[r].LastProtocolTime, 10 * 3600);
    clock.advance(8); // 9 s after the write: not due yet
    Poll("3.0  \r6.6  \r", {1.5F, 3.3F});
    EXPECT_EQ(log.events.size(), 1U);
    Poll("3.0  \r6.6  \r", {1.5F, 3.3F}); // 10 s after
    EXPECT_EQ(log.events.size(), 2U);
}

TEST_F(PostPollTest, UnreadableChannelConsumesTheIntervalButChangesNothing) {
    const int r = AddReference(1, 10, 20, 10);
    Poll("15.0 \r", {15.0F});
    ASSERT_EQ(log.events.size(), 1U);
    clock.advance(20);
    // Each marker is polled 21 s after the previous poll, so a 10 s interval is due every time.
    // The time of the last row moves on even though no row is written, while state and graph keep
    // what the first, readable poll left.
    for (const char* marker : {"----", " . . . .", "--------"}) {
        const int before = model.References[r].LastProtocolTime;
        Poll(QString::fromUtf8(marker) + "\r", {0.0F});
        clock.advance(20);
        EXPECT_NE(model.References[r].LastProtocolTime, before) << marker;
    }
    EXPECT_EQ(log.events.size(), 1U);
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(model.References[r].AlarmState, 1);
    EXPECT_EQ(model.References[r].GraphTail, 1);
}

TEST_F(PostPollTest, OnlyVisibleReferencesOfThePolledDevice) {
    // Both references would be due and out of range at 25.0, so any event or message would mean
    // that the visibility or the device number was ignored.
    const int hidden = AddReference(1, 10, 20, 1);
    model.References[hidden].Visible = false;
    const int other = AddReference(1, 10, 20, 1);
    model.References[other].Num = 5;
    Poll("25.0 \r", {25.0F});
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(PostPollTest, TwoReferencesChangingInOnePollBothReachTheWindow) {
    AddReference(1, 10, 20);
    AddReference(2, 10, 20);
    Poll("25.0 \r30.0 \r");
    ASSERT_EQ(window.messages.size(), 2U);
    // Taking the pending text joins the messages with a line break and empties the store. After
    // the next poll it therefore holds just the first reference's return; the second stays outside
    // at 30.0 and adds nothing.
    EXPECT_EQ(messages.takePendingText(),
              window.messages[0].text + "\r\n" + window.messages[1].text);
    EXPECT_TRUE(messages.pendingText().isEmpty());
    Poll("15.0 \r30.0 \r");
    EXPECT_EQ(messages.takePendingText(), window.messages.back().text);
}

TEST_F(PostPollTest, MessageWindowClosingWritesItsEventOnce) {
    AddReference(1, 10, 20);
    Poll("25.0 \r");
    ASSERT_TRUE(messages.isOpen());
    // The second Close finds the window already closed and must do nothing, or the event would be
    // logged twice.
    messages.Close();
    messages.Close();
    EXPECT_FALSE(messages.isOpen());
    EXPECT_EQ(window.closed, 1);
    ASSERT_EQ(log.events.size(), 1U);
    EXPECT_EQ(log.events[0].code, kEventMessageWindowClosed);
}

TEST(GraphRingTest, HundredAndFirstReadingDropsTheOldest) {
    ReferenceRecord r;
    r.Graph = 2;
    const QDateTime t(QDate(2024, 1, 1), QTime(12, 0));
    for (int i = 1; i <= 101; ++i) {
        AddPoint(r, QString::number(i), t);
    }
    // The ring has 100 places. Reading 101 wraps round to place 1 and overwrites the oldest, so
    // the head moves on to 2, now the oldest one left.
    EXPECT_EQ(r.GraphHead, 2);
    EXPECT_EQ(r.GraphTail, 1);
    EXPECT_EQ(r.GraphValues[1], 101.0);
    // Times are days with the time of day as a fraction: 45292 is 1 January 2024 counted from 30
    // December 1899, and noon adds 0.5.
    EXPECT_DOUBLE_EQ(r.GraphTimes[1], 45292.5);
    // The reading -999 is not plotted, and neither is any reading while Graph is 0, so the tail
    // stays where it was.
    AddPoint(r, "-999", t);
    EXPECT_EQ(r.GraphTail, 1);
    r.Graph = 0;
    AddPoint(r, "5", t);
    EXPECT_EQ(r.GraphTail, 1);
}

TEST_F(PostPollTest, ValuesOfOnePollAreOneBatchAndAStopEndsTheDeviceEarly) {
    constexpr int kReferences = 1000;
    // All references read the same channel, are due every second and stay inside 0 to 100, so the
    // log receives value events only and its size equals the number of references handled.
    for (int i = 0; i < kReferences; ++i) {
        AddReference(1, 0, 100, 1);
    }
    bool running = true;
    PostPollHandler stoppable{model, clock, log, messages, {}, [&] { return running; }};
    log.onEvent = [&] {
        if (log.events.size() == 300U) {
            running = false; // Stop pressed while the values are being logged
        }
    };
    stoppable.Sbros_66(2, "15.0 \r", {15.0F});
    const int checkedEvery = PostPollHandler::kReferencesBetweenFlagChecks;
    // The next flag check after the stop ends the pass over the references.
    const int handled = (300 / checkedEvery + 1) * checkedEvery - 1;
    EXPECT_EQ(log.events.size(), static_cast<std::size_t>(handled));
    EXPECT_EQ(log.batchesBegun, 1);
    // The batch must be ended on the early way out too, so that the values logged before the stop
    // are not left in an open batch.
    EXPECT_EQ(log.batchesEnded, 1);
    EXPECT_EQ(model.References[handled].LastProtocolTime, 36000);
    EXPECT_EQ(model.References[handled + 1].LastProtocolTime, 0);

    // Running again, the whole device is handled in one batch.
    running = true;
    log.onEvent = {};
    log.events.clear();
    // One second makes the references handled before the stop due again; without it only the rest
    // would be logged.
    clock.advance(1);
    stoppable.Sbros_66(2, "15.0 \r", {15.0F});
    EXPECT_EQ(log.events.size(), static_cast<std::size_t>(kReferences));
    EXPECT_EQ(log.batchesEnded, 2);
}

// The handler after each poll with the alarm list: a reading hovering on a limit with a
// deadband raises one message and one alarm, with delay the message waits.
class PostPollAlarmTest : public PostPollTest {
protected:
    // The alarm list is a member of this class and exists before this body runs, so the handler
    // from the base can be given its address here. Reference 1 has the range 10 to 20.
    PostPollAlarmTest() {
        AddReference(1, 10, 20);
        handler.setAlarmList(&alarms);
    }

    // Polls each value a second apart; returns how many messages were composed.
    int PollValues(std::initializer_list<const char*> values) {
        for (const char* v : values) {
            Poll(QString::fromLatin1(v));
        }
        // The count covers the whole test, not just this call: a second call that adds one message
        // to one returns 2.
        return static_cast<int>(window.messages.size());
    }

    AlarmList alarms{model};
};

TEST_F(PostPollAlarmTest, WithoutDeadbandEveryCrossingIsAMessage) {
    // The readings 20.5 and 20.3 leave the range, 19.8 and 19.5 re-enter it, which makes four
    // messages. The alarm list keeps one row for the reference and updates it.
    EXPECT_EQ(PollValues({"15.0", "20.5", "19.8", "20.3", "19.5"}), 4);
    EXPECT_EQ(alarms.entries().size(), 1U);
    EXPECT_EQ(alarms.find(1)->condition, AlarmCondition::Returned);
}

TEST_F(PostPollAlarmTest, DeadbandMakesOneAlarm) {
    model.References[1].Deadband = 1.0;
    // With a deadband of 1.0 the value has to fall back to 20 - 1 = 19 before it counts as
    // returned, so 19.8 and 19.5 stay outside and only 18.5 below ends the alarm. The unreadable
    // -999 leaves the row's last text at 19.5.
    EXPECT_EQ(PollValues({"15.0", "20.5", "19.8", "20.3", "19.5", "-999"}), 1);
    EXPECT_EQ(model.References[1].AlarmState, kOutside);
    EXPECT_EQ(alarms.find(1)->valueText, QStringLiteral("19.5"));
    EXPECT_EQ(PollValues({"18.5"}), 2);
    EXPECT_TRUE(window.messages.back().text.contains(QStringLiteral("вошла в диапазон")));
}

TEST_F(PostPollAlarmTest, DelayHoldsTheMessage) {
    model.References[1].AlarmDelay = 3;
    // The first 25.0 starts the wait at second 1. The polls at seconds 2 and 3 are too early; the
    // one at second 4 completes the three seconds and raises both the message and the alarm row.
    EXPECT_EQ(PollValues({"15.0", "25.0", "25.0", "25.0"}), 0);
    EXPECT_EQ(alarms.entries().size(), 0U);
    EXPECT_EQ(PollValues({"25.0"}), 1);
    EXPECT_EQ(alarms.waitingCount(), 1);
    // Unreadable values neither take nor end the wait.
    EXPECT_EQ(PollValues({"15.0", "----", "15.0"}), 1);
    // The return waits as well: it began at second 5, and this poll at second 8 completes it. The
    // second spent on the unreadable value counts towards the three.
    EXPECT_EQ(PollValues({"15.0"}), 2);
}

} // namespace
} // namespace ksv::runtime
