// What the page is told: the stale rules, the pictures, the messages and the alarm list, from
// the run's events on the demo plant's project.
#include "plant_model.h"

#include <web/feed_queue.h>
#include <web/live_view.h>

#include <runtime/alarm_list.h>
#include <runtime/freshness.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace ksv::web {
namespace {

using runtime::FreshForMs;
using runtime::RunState;

// The interval is in seconds, the pass time and the result in milliseconds. The larger product
// wins: {5, 8'000} gives 15'000 from the periods and 24'000 from the passes, so 24'000. Constant
// polling has no period, and the 10 s floor takes its place: {0, 200} gives 600 from the passes
// and ends at 10'000.
TEST(FreshFor, ThreePeriodsOrThreePassesAtLeastTenSecondsForConstantPolling) {
    struct Case {
        int interval;
        qint64 passMs;
        qint64 fresh;
    } cases[] = {
        {5, 200, 15'000},   // periodic: three periods
        {5, 8'000, 24'000}, // read at most once a pass: three passes
        {0, 200, 10'000},   // every pass: at least 10 s
        {-30, 200, 10'000}, // the dialog stores constant polling negated
        {0, 5'000, 15'000}, // every pass: three pass times
        {60, 0, 180'000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FreshForMs(c.interval, c.passMs), c.fresh) << c.interval << " " << c.passMs;
    }
}

class LiveViewTest : public ::testing::Test {
protected:
    LiveViewTest() : model_(DemoProject(catalogue_)), view_(model_, catalogue_) {}

    // Feeds the events to the view as one batch and parses the messages it returns. A message that
    // is not valid JSON becomes an empty object, whose fields read as empty.
    std::vector<QJsonObject> apply(std::initializer_list<FeedEvent> events) {
        std::vector<QJsonObject> out;
        for (const QByteArray& m : view_.apply(std::deque<FeedEvent>(events))) {
            out.push_back(QJsonDocument::fromJson(m).object());
        }
        return out;
    }
    static FeedEvent State(RunState s, qint64 at) {
        FeedEvent e;
        e.kind = FeedEvent::Kind::State;
        e.state = s;
        e.atMs = at;
        return e;
    }
    static FeedEvent Polled(int device, const QString& text, qint64 at) {
        FeedEvent e;
        e.kind = FeedEvent::Kind::Polled;
        e.device = device;
        e.text = text;
        e.atMs = at;
        return e;
    }
    // Looks the item up in the full state, so the tests see the view's whole picture rather than
    // single messages. Ids are d and the device index, or r and the reference index. An unknown id
    // gives an empty object, which reads as not stale and without a value.
    QJsonObject item(const QString& id) const {
        const QJsonObject full = QJsonDocument::fromJson(view_.fullState(0)).object();
        for (const QJsonValue v : full.value(QStringLiteral("items")).toArray()) {
            if (v.toObject().value(QStringLiteral("id")).toString() == id) {
                return v.toObject();
            }
        }
        return {};
    }
    bool stale(const QString& id) const { return item(id).value(QStringLiteral("stale")).toBool(); }

    // Members are built in the order declared here, whatever the constructor's list says. The
    // model needs the catalogue and the view needs both, so this order has to stay.
    const DeviceCatalogue catalogue_;
    ProjectModel model_;
    LiveView view_;
};

TEST_F(LiveViewTest, AValueIsFreshOnlyWhileReadAgainInTimeDuringARun) {
    const int boiler = demo::device::kBoilerGl70;
    const QString id = QStringLiteral("d%1").arg(boiler);
    const qint64 t0 = 1'800'000'000'000;
    const qint64 fresh = FreshForMs(model_.Objects[boiler].Interval, 0);
    EXPECT_TRUE(stale(id)); // never read

    // In the raw reading each value is followed by a blank and CR. The view trims the values and
    // joins them with a bar for the device, while reference r1 shows the first value alone.
    apply({State(RunState::Running, t0), Polled(boiler, QStringLiteral("21.4 \r60.0 \r"), t0)});
    EXPECT_FALSE(stale(id));
    EXPECT_EQ(item(id).value(QStringLiteral("value")).toString(), QStringLiteral("21.4 | 60.0"));
    EXPECT_EQ(item(QStringLiteral("r1")).value(QStringLiteral("value")).toString(),
              QStringLiteral("21.4"));
    EXPECT_EQ(item(id).value(QStringLiteral("readAt")).toInteger(), t0);

    // The limit itself still counts as fresh: at an age of exactly fresh nothing is sent, one
    // millisecond later the item turns stale and the page is told.
    EXPECT_TRUE(view_.tick(t0 + fresh).empty());
    const std::vector<QByteArray> late = view_.tick(t0 + fresh + 1);
    EXPECT_FALSE(late.empty());
    EXPECT_TRUE(stale(id));

    // Read again: fresh. Then no answer: stale at once, the last reading's time kept.
    apply({Polled(boiler, QStringLiteral("22.0 \r60.0 \r"), t0 + fresh + 2)});
    EXPECT_FALSE(stale(id));
    apply({Polled(boiler, QStringLiteral(" "), t0 + fresh + 3)});
    EXPECT_TRUE(stale(id));
    EXPECT_EQ(item(id).value(QStringLiteral("readAt")).toInteger(), t0 + fresh + 2);
    EXPECT_EQ(item(id).value(QStringLiteral("value")).toString(),
              QStringLiteral("ПРИБОР НЕ НАЙДЕН"));

    // A port that fails makes its devices stale, one that opens again does not by itself.
    apply({Polled(boiler, QStringLiteral("22.0 \r60.0 \r"), t0 + fresh + 4)});
    FeedEvent port;
    port.kind = FeedEvent::Kind::PortCondition;
    port.port = model_.Objects[boiler].NumPort;
    port.opens = false;
    port.atMs = t0 + fresh + 5;
    apply({port});
    EXPECT_TRUE(stale(id));
    port.opens = true;
    apply({port});
    // Opening lifts the mark without a new poll, since the reading at t0 + fresh + 4 is still
    // young enough.
    EXPECT_FALSE(stale(id));

    // Paused: stale with its value; stopped: no value.
    apply({State(RunState::Paused, t0 + fresh + 6)});
    EXPECT_TRUE(stale(id));
    EXPECT_EQ(item(id).value(QStringLiteral("value")).toString(), QStringLiteral("22.0 | 60.0"));
    apply({State(RunState::Stopped, t0 + fresh + 7)});
    EXPECT_TRUE(stale(id));
    EXPECT_EQ(item(id).value(QStringLiteral("value")).toString(), QString());
}

TEST_F(LiveViewTest, PaintsBecomeTilesOfTheZonesTheyDrawOn) {
    const int boiler = demo::device::kBoilerGl70;
    FeedEvent paint;
    paint.kind = FeedEvent::Kind::Paint;
    paint.paint = FeedEvent::Paint::GL66;
    paint.device = boiler;
    paint.text = QStringLiteral("21.4 \r60.0 \r");
    const std::vector<QJsonObject> out = apply({paint});
    // A set, since the two references share a zone and could list it twice. It fixes which zones
    // are drawn on, not how many tiles arrive.
    std::set<int> zones;
    for (const QJsonObject& m : out) {
        ASSERT_EQ(m.value(QStringLiteral("t")).toString(), QStringLiteral("tile"));
        EXPECT_FALSE(m.value(QStringLiteral("png")).toString().isEmpty());
        zones.insert(m.value(QStringLiteral("zone")).toInt());
    }
    // The device on the whole scheme, its two references in display zone 1.
    EXPECT_EQ(zones, (std::set<int>{0, model_.References[1].Frame}));
    const ObjectRecord& o = model_.Objects[boiler];
    // The device's own tile has to come first, as its place is compared with the corner of the
    // object on the scheme.
    const QJsonObject& first = out.front();
    EXPECT_EQ(first.value(QStringLiteral("x")).toInt(), o.Left);
    EXPECT_EQ(first.value(QStringLiteral("y")).toInt(), o.Top);
}

TEST_F(LiveViewTest, MessagesAreKeptWhileTheWindowIsOpenWithTheirColours) {
    FeedEvent message;
    message.kind = FeedEvent::Kind::Message;
    // Markup and line end must arrive unchanged, as the check on text below demands. The view does
    // no escaping; that is left to whoever displays the message.
    message.text = QStringLiteral("<script>alert(1)</script>\r\n");
    message.colour = 0x0000FFFFu; // yellow, red in the low byte
    FeedEvent window;
    window.kind = FeedEvent::Kind::MessageWindow;
    window.opens = true;
    // The message comes ahead of the event that opens the window and is still listed afterwards.
    apply({message, window});
    QJsonArray messages = QJsonDocument::fromJson(view_.fullState(0))
                              .object()
                              .value(QStringLiteral("messages"))
                              .toArray();
    ASSERT_EQ(messages.size(), 1);
    // 0x0000FFFF holds red FF in the low byte, green FF in the next and blue 00 in the third.
    // Written red first this gives #ffff00; without the swap it would be #00ffff.
    EXPECT_EQ(messages[0].toObject().value(QStringLiteral("colour")).toString(),
              QStringLiteral("#ffff00"));
    EXPECT_EQ(messages[0].toObject().value(QStringLiteral("text")).toString(), message.text);

    window.opens = false;
    apply({window});
    messages = QJsonDocument::fromJson(view_.fullState(0))
                   .object()
                   .value(QStringLiteral("messages"))
                   .toArray();
    EXPECT_TRUE(messages.isEmpty());
}

// The run's alarm list through the recorder and the queue: one message with the whole list
// after a batch that changed it, in the list's order, and the same rows in the full state.
TEST_F(LiveViewTest, TheAlarmListReachesThePageWholeInItsOrder) {
    using runtime::AlarmList;
    AlarmList alarms(model_);
    FeedQueue queue;
    // The clock is fixed at 0, so the times expected below can come from nothing but the QDateTime
    // values handed to the alarm list.
    FeedRecorder recorder(queue, [] { return qint64{0}; });
    // A connection to a lambda without a context object runs within the emit, so the recorder has
    // been called by the time a call on alarms returns, and no event loop is needed.
    QObject::connect(&alarms, &AlarmList::changed, [&] { recorder.alarmListChanged(alarms); });
    QObject::connect(&alarms, &AlarmList::valueChanged,
                     [&](int reference) { recorder.alarmValueChanged(alarms, reference); });
    // Empties the queue into the view as one batch and keeps the alarms messages; each entry
    // returned is one whole list as sent.
    auto deliver = [&] {
        std::size_t dropped = 0;
        std::vector<QJsonArray> lists;
        for (const QByteArray& m : view_.apply(queue.take(&dropped))) {
            const QJsonObject o = QJsonDocument::fromJson(m).object();
            if (o.value(QStringLiteral("t")).toString() == QStringLiteral("alarms")) {
                lists.push_back(o.value(QStringLiteral("alarms")).toArray());
            }
        }
        return lists;
    };
    const QDateTime t0(QDate(2027, 1, 4), QTime(10, 0, 0));
    // References: 1 the boiler, 3 the valve, 4 the furnace, 5 the mains frequency.
    alarms.ClassTaken(3, runtime::kInside, runtime::kOutside, QStringLiteral("60.0 "), t0);
    alarms.ClassTaken(1, runtime::kInside, runtime::kLowWarning, QStringLiteral("13.0 "),
                      t0.addSecs(5));
    alarms.ClassTaken(4, runtime::kInside, runtime::kOutside, QStringLiteral("30.0 "),
                      t0.addSecs(10));
    alarms.Acknowledge(4, QStringLiteral("<b>смена 2</b>"), t0.addSecs(20));
    alarms.ClassTaken(5, runtime::kInside, runtime::kOutside, QStringLiteral("50.5"),
                      t0.addSecs(15));
    // Back inside before anyone acknowledged it: the row stays as returned, with the red class it
    // was raised with and the newest value, 50.0.
    alarms.ClassTaken(5, runtime::kOutside, runtime::kInside, QStringLiteral("50.0"),
                      t0.addSecs(16));
    alarms.ValueRead(3, QStringLiteral("61.0 "));
    const std::vector<QJsonArray> lists = deliver();
    ASSERT_EQ(lists.size(), 1u); // the batch's last list only

    // Expected rows in the list's order, which here is also the order of the raised times. Values
    // have lost the trailing blank they were read with.
    struct Row {
        int ref;
        const char* cls;
        const char* state;
        const char* raised;
        const char* value;
        const char* stateText;
        const char* ackBy;
        const char* ackAt;
    } expected[] = {
        {3, "red", "active", "04.01.2027 10:00:00", "61.0", "не квитирована", "", ""},
        {1, "yellow", "active", "04.01.2027 10:00:05", "13.0", "не квитирована", "", ""},
        {4, "red", "acknowledged", "04.01.2027 10:00:10", "30.0", "квитирована", "<b>смена 2</b>",
         "04.01.2027 10:00:20"},
        {5, "red", "returned", "04.01.2027 10:00:15", "50.0", "в норме, не квитирована", "", ""},
    };
    const QJsonArray full = QJsonDocument::fromJson(view_.fullState(0))
                                .object()
                                .value(QStringLiteral("alarms"))
                                .toArray();
    EXPECT_EQ(full, lists.front());
    // Has to stop the test on a mismatch: the loop indexes expected by the length of full, and a
    // longer list would read past the array's end.
    ASSERT_EQ(full.size(), static_cast<qsizetype>(std::size(expected)));
    for (qsizetype i = 0; i < full.size(); ++i) {
        const Row& e = expected[i];
        const QJsonObject row = full[i].toObject();
        auto text = [&row](const char* key) { return row.value(QLatin1String(key)).toString(); };
        EXPECT_EQ(row.value(QStringLiteral("ref")).toInt(), e.ref) << i;
        EXPECT_EQ(text("cls"), QLatin1String(e.cls)) << e.ref;
        EXPECT_EQ(text("state"), QLatin1String(e.state)) << e.ref;
        EXPECT_EQ(text("raised"), QLatin1String(e.raised)) << e.ref;
        EXPECT_EQ(text("value"), QLatin1String(e.value)) << e.ref;
        EXPECT_EQ(text("stateText"), QString::fromUtf8(e.stateText)) << e.ref;
        EXPECT_EQ(text("ackBy"), QString::fromUtf8(e.ackBy)) << e.ref;
        EXPECT_EQ(text("ackAt"), QLatin1String(e.ackAt)) << e.ref;
        EXPECT_EQ(text("description"), model_.References[e.ref].Description) << e.ref;
    }
    // Row 1 is the boiler, reference 1. Its 13.0 lies below the lower limit 14 but not below the
    // warning limit 12, hence a warning in yellow rather than red.
    const QJsonObject boiler = full[1].toObject();
    EXPECT_EQ(boiler.value(QStringLiteral("limits")).toString(),
              QStringLiteral("от 14 до 26 (предупреждение от 12 до 28)"));
    EXPECT_EQ(boiler.value(QStringLiteral("classText")).toString(),
              QStringLiteral("предупреждение"));

    // A batch that leaves the list alone says nothing of it; the end of a run empties it.
    for (const QJsonObject& m :
         apply({Polled(demo::device::kBoilerGl70, QStringLiteral("21.4 \r60.0 \r"), 1)})) {
        EXPECT_NE(m.value(QStringLiteral("t")).toString(), QStringLiteral("alarms"));
    }
    // The emptied list is still sent, as a message with no rows; without it a page would go on
    // showing the old ones.
    alarms.Clear();
    const std::vector<QJsonArray> cleared = deliver();
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_TRUE(cleared.front().isEmpty());
    EXPECT_TRUE(QJsonDocument::fromJson(view_.fullState(0))
                    .object()
                    .value(QStringLiteral("alarms"))
                    .toArray()
                    .isEmpty());
}

TEST(FeedRecorder, QueuesOnlyWhatChangesThePage) {
    const DeviceCatalogue catalogue;
    ProjectModel model = DemoProject(catalogue);
    FeedQueue queue;
    qint64 now = 0;
    FeedRecorder recorder(queue, [&now] { return now; });
    const int boiler = demo::device::kBoilerGl70;
    // Takes the events as it counts them, so each check covers just the calls since the one
    // before.
    auto queued = [&queue] {
        std::size_t dropped = 0;
        return queue.take(&dropped).size();
    };
    recorder.runStateChanged(model, runtime::RunState::Running);
    std::size_t dropped = 0;
    const std::deque<FeedEvent> start = queue.take(&dropped);
    ASSERT_EQ(start.size(), 2u); // the project it runs, then the state
    // The project comes first because later events name devices by index, which has a meaning only
    // within that project.
    EXPECT_EQ(start.front().kind, FeedEvent::Kind::Project);
    EXPECT_EQ(start.front().project->Objects.count(), model.Objects.count());

    // devicePolled is given no text and has to find the reading in the model, so LastValues is set
    // before the call.
    model.Objects[boiler].LastValues = QStringLiteral(" ");
    recorder.PaintGL_66_Off(boiler, QStringLiteral(" "));
    recorder.devicePolled(model, boiler);
    EXPECT_EQ(queued(), 2u);
    // The first silence queued a picture and a poll. Repeats of either add nothing, nor do passes
    // ending a millisecond apart, so a silent device does not fill the queue.
    for (int i = 0; i < 100; ++i) { // silent again and again
        recorder.PaintGL_66_Off(boiler, QStringLiteral(" "));
        recorder.devicePolled(model, boiler);
        recorder.passFinished();
        now += 1;
    }
    EXPECT_EQ(queued(), 0u);

    model.Objects[boiler].LastValues = QStringLiteral("21.4 \r60.0 \r");
    recorder.PaintGL_66(boiler, model.Objects[boiler].LastValues);
    recorder.devicePolled(model, boiler);
    recorder.devicePolled(model, boiler); // the same reading again still renews its age
    now += 2000;
    recorder.passFinished();
    // Four events: the picture, two polls and the end of the pass, which is queued now that the
    // clock has moved on by 2000 ms.
    EXPECT_EQ(queued(), 4u);
}

TEST(FeedQueue, DropsTheOldestEventsWhenFullAndSaysHowMany) {
    FeedQueue queue;
    int wakes = 0;
    queue.setWake([&wakes] { ++wakes; });
    for (std::size_t i = 0; i < FeedQueue::kCapacity + 5; ++i) {
        FeedEvent e;
        // The device number labels the order of pushing. With five events too many, 0 to 4 are
        // dropped and 5 is at the front.
        e.device = static_cast<int>(i);
        queue.push(std::move(e));
    }
    // One wake serves all these pushes, and the next comes with the first push after take. The
    // reader must therefore take what is queued at each wake, or it will not be called again.
    EXPECT_EQ(wakes, 1);
    std::size_t dropped = 0;
    const std::deque<FeedEvent> events = queue.take(&dropped);
    EXPECT_EQ(dropped, 5u);
    ASSERT_EQ(events.size(), FeedQueue::kCapacity);
    EXPECT_EQ(events.front().device, 5);
    queue.push(FeedEvent{});
    EXPECT_EQ(wakes, 2);
}

} // namespace
} // namespace ksv::web
