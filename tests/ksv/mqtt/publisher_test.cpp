// What the run's side makes of the run's news, on the demo plant's project: the topics by
// index, the payloads, when values go out again, the states and the stale rule.
#include <demo_plant.h>
#include <mqtt/outbox.h>
#include <mqtt/publisher.h>
#include <project/device_catalogue.h>
#include <project/text_measurer.h>
#include <runtime/alarm_list.h>
#include <runtime/alarm_message.h>
#include <runtime/freshness.h>
#include <runtime/range_check.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace ksv::mqtt {
namespace {

using runtime::RunState;
namespace device = demo::device;

constexpr int kBoilerReference = 1; // channel 1 of the boiler, range 14..26, warnings 12..28
constexpr int kReturnReference = 2; // channel 2 of the boiler, no range control

class PublisherTest : public ::testing::Test {
protected:
    PublisherTest() {
        const FixedTextMeasurer measurer(7, 13);
        const InterfaceTypeTable interfaces(measurer);
        model_ = demo::MakeDemoPlant(catalogue_, interfaces).model;
        model_.ProjectFileName = QStringLiteral("/srv/talisk/plant.ksv");
    }

    // What the outbox holds, taken out: the latest payload of each topic, and the count.
    std::map<QByteArray, QByteArray> Take(int* count = nullptr) {
        std::map<QByteArray, QByteArray> out;
        int n = 0;
        while (const std::optional<Message> m = outbox_.pop()) {
            out[m->topic] = m->payload;
            EXPECT_EQ(m->qos, 1);
            EXPECT_EQ(m->retain, !m->topic.endsWith("/alarm")) << m->topic.constData();
            ++n;
        }
        if (count != nullptr) {
            *count = n;
        }
        return out;
    }

    void Poll(int device, const QString& values, std::int16_t boilerState = 0) {
        model_.Objects[device].LastValues = values;
        model_.References[kBoilerReference].AlarmState = boilerState;
        publisher_.devicePolled(model_, device);
    }

    static QJsonObject Json(const QByteArray& payload) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << payload.constData();
        return doc.object();
    }

    const DeviceCatalogue catalogue_;
    ProjectModel model_;
    qint64 now_ = 1'800'000'000'000;
    Outbox outbox_{1000};
    Publisher publisher_{
        outbox_, {QStringLiteral("talisk/plant"), 60, false}, [this] { return now_; }};
};

TEST_F(PublisherTest, ValuesStatesAndTheirJsonUnderTheReferencesIndex) {
    EXPECT_EQ(Take()["talisk/plant/status"], "stopped");
    // A description no topic could carry, and texts JSON must escape.
    model_.References[kReturnReference].Description =
        QStringLiteral("Обратка \"Т2\"/#+\n") + QChar(0) + QStringLiteral("конец");
    publisher_.runStateChanged(model_, RunState::Running);
    std::map<QByteArray, QByteArray> got = Take();
    EXPECT_EQ(got["talisk/plant/status"], "running");
    EXPECT_EQ(got["talisk/plant/ref/1/state"], "stale"); // nothing read yet
    EXPECT_EQ(got.count("talisk/plant/ref/1/value"), 0u);

    Poll(device::kBoilerGl70, QStringLiteral("25.5 \r-10.5\r100 \r----"), 1);
    got = Take();
    EXPECT_EQ(got["talisk/plant/ref/1/value"], "25.5");
    EXPECT_EQ(got["talisk/plant/ref/1/state"], "in_range");
    EXPECT_EQ(got["talisk/plant/ref/2/value"], "-10.5");
    EXPECT_EQ(got["talisk/plant/ref/2/state"], "unchecked");
    const QJsonObject boiler = Json(got["talisk/plant/ref/1"]);
    EXPECT_EQ(boiler.value("value").toDouble(), 25.5);
    EXPECT_EQ(boiler.value("text").toString(), QStringLiteral("25.5"));
    EXPECT_EQ(boiler.value("unit").toString(), QStringLiteral("°C"));
    EXPECT_EQ(boiler.value("description").toString(), QStringLiteral("Температура котла"));
    EXPECT_EQ(boiler.value("low").toDouble(), 14);
    EXPECT_EQ(boiler.value("high").toDouble(), 26);
    EXPECT_EQ(boiler.value("warnLow").toDouble(), 12);
    EXPECT_EQ(boiler.value("warnHigh").toDouble(), 28);
    EXPECT_EQ(boiler.value("state").toString(), QStringLiteral("in_range"));
    EXPECT_TRUE(boiler.value("alarm").isNull()); // no row in the alarm list
    EXPECT_TRUE(boiler.value("readAt").toString().startsWith(QStringLiteral("2027-01-15T")))
        << boiler.value("readAt").toString().toStdString();
    const QJsonObject back = Json(got["talisk/plant/ref/2"]);
    EXPECT_EQ(back.value("description").toString(),
              model_.References[kReturnReference].Description.trimmed());
    EXPECT_FALSE(back.contains("low")); // no range control
    for (const auto& [topic, payload] : got) {
        EXPECT_FALSE(topic.contains('#') || topic.contains('+')) << topic.constData();
        EXPECT_TRUE(QString::fromUtf8(payload).toUtf8() == payload) << topic.constData();
    }

    // The same reading again soon: nothing new. A changed one: its topics only.
    now_ += 1000;
    Poll(device::kBoilerGl70, QStringLiteral("25.5 \r-10.5\r100 \r----"), 1);
    int count = 0;
    Take(&count);
    EXPECT_EQ(count, 0);
    now_ += 1000;
    Poll(device::kBoilerGl70, QStringLiteral("27.0 \r-10.5\r100 \r----"), 3);
    got = Take(&count);
    EXPECT_EQ(got["talisk/plant/ref/1/value"], "27.0");
    EXPECT_EQ(got["talisk/plant/ref/1/state"], "warning");
    EXPECT_EQ(count, 3);
    // An unchanged value goes out again after the set time.
    now_ += 60'000;
    Poll(device::kBoilerGl70, QStringLiteral("30.0 \r-10.5\r100 \r----"), 4);
    got = Take();
    EXPECT_EQ(got["talisk/plant/ref/1/state"], "out_of_range");
    EXPECT_EQ(got["talisk/plant/ref/2/value"], "-10.5");
}

TEST_F(PublisherTest, ValuesGoStaleAsTheWebViewsDo) {
    publisher_.runStateChanged(model_, RunState::Running);
    Poll(device::kBoilerGl70, QStringLiteral("25.5 \r-10.5"), 1);
    Take();
    const qint64 fresh = runtime::FreshForMs(model_.Objects[device::kBoilerGl70].Interval, 0);
    now_ += fresh;
    publisher_.tick();
    int count = 0;
    Take(&count);
    EXPECT_EQ(count, 0); // still fresh
    now_ += 1;
    publisher_.tick();
    std::map<QByteArray, QByteArray> got = Take();
    EXPECT_EQ(got["talisk/plant/ref/1/state"], "stale");
    EXPECT_EQ(Json(got["talisk/plant/ref/1"]).value("value").toDouble(), 25.5); // last value kept

    // Fresh again, then its port fails; a silent poll changes no value.
    Poll(device::kBoilerGl70, QStringLiteral("25.5 \r-10.5"), 1);
    EXPECT_EQ(Take()["talisk/plant/ref/1/state"], "in_range");
    publisher_.portConditionChanged(model_.Objects[device::kBoilerGl70].NumPort, false,
                                    QStringLiteral("занят"));
    EXPECT_EQ(Take()["talisk/plant/ref/1/state"], "stale");
    publisher_.portConditionChanged(model_.Objects[device::kBoilerGl70].NumPort, true, {});
    Poll(device::kBoilerGl70, QStringLiteral(" "), 1);
    got = Take();
    EXPECT_EQ(got.count("talisk/plant/ref/1/value"), 0u);

    // Pause and stop: stale, and the status says so.
    Poll(device::kBoilerGl70, QStringLiteral("25.5 \r-10.5"), 1);
    Take();
    publisher_.runStateChanged(model_, RunState::Paused);
    got = Take();
    EXPECT_EQ(got["talisk/plant/status"], "paused");
    EXPECT_EQ(got["talisk/plant/ref/1/state"], "stale");
    publisher_.runStateChanged(model_, RunState::Stopped);
    EXPECT_EQ(Take()["talisk/plant/status"], "stopped");
}

TEST_F(PublisherTest, AlarmMessagesAreJsonAndNotRetained) {
    publisher_.alarmMessage(
        {QStringLiteral("04.01.2027 12:00:00\r\n\"Котел\"\t\\ # +\r\n"), runtime::kAlarmYellow});
    const std::optional<Message> m = [this] {
        std::optional<Message> last;
        while (std::optional<Message> next = outbox_.pop()) {
            last = next;
        }
        return last;
    }();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->topic, "talisk/plant/alarm");
    EXPECT_FALSE(m->retain);
    const QJsonObject o = Json(m->payload);
    EXPECT_EQ(o.value("colour").toString(), QStringLiteral("yellow"));
    EXPECT_EQ(o.value("text").toString(),
              QStringLiteral("04.01.2027 12:00:00\r\n\"Котел\"\t\\ # +\r\n"));
}

// The alarm list's events, each its own message in order, and where the reference's alarm
// stands in its JSON, as the run feed hands them over.
TEST_F(PublisherTest, AlarmListEventsAndTheReferencesAlarmCondition) {
    using runtime::AlarmList;
    AlarmList alarms(model_);
    QObject::connect(&alarms, &AlarmList::alarmEvent,
                     [this](const runtime::AlarmEvent& e) { publisher_.alarmEvent(e); });
    QObject::connect(&alarms, &AlarmList::changed,
                     [this, &alarms] { publisher_.alarmListChanged(alarms); });
    publisher_.runStateChanged(model_, RunState::Running);
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(now_);
    const QString login = QStringLiteral("иванов \"смена\"\n");
    struct Event {
        const char* event;
        QJsonValue alarm;
        const char* alarmClass;
        bool acknowledged;
    };
    const struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<Event> events;
        QJsonValue alarm; // in the reference's JSON afterwards; undefined: not sent again
    } steps[] = {
        {"raised",
         [&] {
             alarms.ClassTaken(kBoilerReference, runtime::kInside, runtime::kOutside, "30.5 ", t0);
         },
         {{"raised", "active", "out_of_range", false}},
         "active"},
        {"milder",
         [&] {
             alarms.ClassTaken(kBoilerReference, runtime::kOutside, runtime::kHighWarning, "27.0",
                               t0.addSecs(1));
         },
         {{"class_changed", "active", "warning", false}},
         QJsonValue::Undefined},
        {"acknowledged while active",
         [&] { alarms.Acknowledge(kBoilerReference, login, t0.addSecs(2)); },
         {{"acknowledged", "acknowledged", "warning", true}},
         "acknowledged"},
        {"back in range after acknowledgement: leaves the list",
         [&] {
             alarms.ClassTaken(kBoilerReference, runtime::kHighWarning, runtime::kInside, "20.0",
                               t0.addSecs(3));
         },
         {{"cleared", QJsonValue::Null, "warning", true}},
         QJsonValue::Null},
        {"raised again",
         [&] {
             alarms.ClassTaken(kBoilerReference, runtime::kInside, runtime::kLowWarning, "13.0",
                               t0.addSecs(4));
         },
         {{"raised", "active", "warning", false}},
         "active"},
        {"returned, waiting",
         [&] {
             alarms.ClassTaken(kBoilerReference, runtime::kLowWarning, runtime::kInside, "20.0",
                               t0.addSecs(5));
         },
         {{"returned", "returned", "warning", false}},
         "returned"},
        {"acknowledged after its return: both events",
         [&] { alarms.Acknowledge(kBoilerReference, login, t0.addSecs(6)); },
         {{"acknowledged", "acknowledged", "warning", true},
          {"cleared", QJsonValue::Null, "warning", true}},
         QJsonValue::Null},
    };
    Take();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        std::vector<QJsonObject> events;
        QJsonValue alarm = QJsonValue::Undefined;
        while (const std::optional<Message> m = outbox_.pop()) {
            if (m->topic == "talisk/plant/alarm") {
                EXPECT_FALSE(m->retain);
                events.push_back(Json(m->payload));
            } else if (m->topic == "talisk/plant/ref/1") {
                alarm = Json(m->payload).value("alarm");
            } else {
                ADD_FAILURE() << m->topic.constData();
            }
        }
        EXPECT_EQ(alarm, step.alarm);
        ASSERT_EQ(events.size(), step.events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            const QJsonObject& o = events[i];
            const Event& want = step.events[i];
            EXPECT_EQ(o.value("event").toString(), QString::fromUtf8(want.event));
            EXPECT_EQ(o.value("alarm"), want.alarm);
            EXPECT_EQ(o.value("class").toString(), QString::fromUtf8(want.alarmClass));
            EXPECT_EQ(o.value("index").toInt(), kBoilerReference);
            EXPECT_EQ(o.value("description").toString(), QStringLiteral("Температура котла"));
            EXPECT_EQ(o.value("limits").toString(),
                      QStringLiteral("от 14 до 26 (предупреждение от 12 до 28)"));
            EXPECT_TRUE(o.value("raisedAt").toString().startsWith(QStringLiteral("2027-01-15T")));
            EXPECT_EQ(o.value("acknowledgedBy"),
                      want.acknowledged ? QJsonValue(login) : QJsonValue());
            EXPECT_EQ(o.value("acknowledgedAt").isString(), want.acknowledged);
        }
    }

    // A row still there when the run ends leaves with the list: the JSON says so.
    alarms.ClassTaken(kBoilerReference, runtime::kInside, runtime::kOutside, "31.0", t0.addSecs(7));
    Take();
    alarms.Clear();
    EXPECT_EQ(Json(Take()["talisk/plant/ref/1"]).value("alarm"), QJsonValue());
}

TEST_F(PublisherTest, DiscoveryNamesEverySensorWithItsUnit) {
    Publisher discovering(outbox_, {QStringLiteral("talisk/plant"), 60, true},
                          [this] { return now_; });
    Take();
    discovering.runStateChanged(model_, RunState::Running);
    std::map<QByteArray, QByteArray> got = Take();
    int configs = 0;
    QJsonObject boiler;
    for (const auto& [topic, payload] : got) {
        if (topic.startsWith("homeassistant/sensor/") && topic.endsWith("/config")) {
            ++configs;
            if (topic.endsWith("/ref1/config")) {
                boiler = Json(payload);
            }
        }
    }
    int visible = 0;
    for (int r = 1; r <= model_.References.count(); ++r) {
        visible += model_.References[r].Visible ? 1 : 0;
    }
    EXPECT_EQ(configs, visible);
    EXPECT_EQ(boiler.value("name").toString(), QStringLiteral("Температура котла"));
    EXPECT_EQ(boiler.value("unit_of_measurement").toString(), QStringLiteral("°C"));
    EXPECT_EQ(boiler.value("state_topic").toString(), QStringLiteral("talisk/plant/ref/1"));
    EXPECT_EQ(boiler.value("availability_topic").toString(), QStringLiteral("talisk/plant/status"));
}

} // namespace
} // namespace ksv::mqtt
