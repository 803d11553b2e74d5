// The publisher's pieces without a broker: the broker's address, topic names, the outbox's
// bound and the login file.
#include <mqtt/broker_url.h>
#include <mqtt/credentials.h>
#include <mqtt/outbox.h>
#include <mqtt/topics.h>
#include <temp_dir.h>

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ksv::mqtt {
namespace {

TEST(BrokerUrl, AcceptsHostsAndPortsRefusesTheRest) {
    struct Case {
        const char* url;
        std::optional<BrokerAddress> address;
        const char* fault; // part of the line
    } cases[] = {
        {"mqtt://broker.plant.local", BrokerAddress{"broker.plant.local", 1883, false}, ""},
        {"MQTT://10.0.0.5:1884/", BrokerAddress{"10.0.0.5", 1884, false}, ""},
        {"mqtts://broker", BrokerAddress{"broker", 8883, true}, ""},
        {"mqtts://[::1]:9000", BrokerAddress{"::1", 9000, true}, ""},
        {"tcp://broker", std::nullopt, "mqtt://"},
        {"broker:1883", std::nullopt, "mqtt://"},
        {"mqtt://", std::nullopt, "не указан узел"},
        {"mqtt://user:secret@broker", std::nullopt, "--mqtt-credentials"},
        {"mqtt://broker:0", std::nullopt, "от 1 до 65535"},
        {"mqtt://broker:65536", std::nullopt, "от 1 до 65535"},
        {"mqtt://broker:12a", std::nullopt, "УЗЕЛ[:ПОРТ]"},
        {"mqtt://broker/topic", std::nullopt, "без пути"},
        {"mqtt://bro ker", std::nullopt, "УЗЕЛ[:ПОРТ]"},
        {"mqtt://-broker", std::nullopt, "УЗЕЛ[:ПОРТ]"},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<BrokerAddress> got = ParseBrokerUrl(QString::fromUtf8(c.url), &error);
        EXPECT_EQ(got, c.address) << c.url;
        if (!c.address) {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.fault)))
                << c.url << ": " << error.toStdString();
            EXPECT_FALSE(error.contains(QLatin1String("secret"))) << error.toStdString();
        }
    }
}

TEST(Topics, LevelsAreMadeSafeAndTheProjectNamesTheDefault) {
    struct Case {
        const char* given;
        const char* project;
        const char* prefix; // "" when refused
    } cases[] = {
        {"", "Котельная", "talisk/Котельная"},
        {"", "line+1#a", "talisk/line_1_a"},
        {"", "$SYS", "talisk/_SYS"},
        {"plant/boilers", "x", "plant/boilers"},
        {"/plant//boilers/", "x", "plant/boilers"},
        {"a+/#/$b", "x", "a_/_/_b"},
        {"with\u0001control", "x", "with_control"},
        {"///", "x", ""},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<QString> prefix =
            TopicPrefix(QString::fromUtf8(c.given), QString::fromUtf8(c.project), &error);
        if (*c.prefix == '\0') {
            EXPECT_FALSE(prefix) << c.given;
            EXPECT_FALSE(error.isEmpty());
        } else {
            ASSERT_TRUE(prefix) << c.given << ": " << error.toStdString();
            EXPECT_EQ(prefix->toStdString(), c.prefix) << c.given;
        }
    }
    EXPECT_EQ(TopicLevel(QString(QChar(0)) + QStringLiteral("x")), QStringLiteral("_x"));
    EXPECT_EQ(TopicLevel(QStringLiteral("a\u0085b\uFFFEc\U0001F525")),
              QStringLiteral("a_b_c\U0001F525")); // a C1 control, a non-character, an emoji
    QString error;
    EXPECT_FALSE(TopicPrefix(QString(kMaxPrefixBytes + 1, QLatin1Char('a')), {}, &error));
    // Ids for Home Assistant: only plain letters, and names differing in Cyrillic stay apart.
    const QString a = DiscoveryId(QStringLiteral("talisk/Котельная"));
    const QString b = DiscoveryId(QStringLiteral("talisk/Насосная"));
    EXPECT_NE(a, b);
    for (const QChar ch : a + b) {
        EXPECT_TRUE((ch.isLetterOrNumber() && ch.unicode() < 128) || ch == QLatin1Char('_'))
            << a.toStdString();
    }
}

TEST(Outbox, KeepsTheNewestValueOfATopicAndDropsTheOldestWhenFull) {
    Outbox box(3);
    box.push({"p/ref/1/value", "1", true, 1});
    box.push({"p/alarm", "a1", false, 1});
    box.push({"p/ref/1/value", "2", true, 1}); // replaces "1" where it stood
    box.push({"p/alarm", "a2", false, 1});     // alarms are each kept
    EXPECT_EQ(box.size(), 3u);
    box.push({"p/ref/2/value", "9", true, 1}); // full: the oldest goes ("2")
    Dropped dropped = box.takeDropped();
    EXPECT_EQ(dropped.superseded, 1u);
    EXPECT_EQ(dropped.overflowed, 1u);
    std::vector<QByteArray> order;
    while (const std::optional<Message> m = box.pop()) {
        order.push_back(m->payload);
    }
    EXPECT_EQ(order, (std::vector<QByteArray>{"a1", "a2", "9"}));

    // After a reconnect every topic's latest retained message goes out again, once; the
    // alarms do not.
    box.push({"p/ref/2/value", "10", true, 1});
    box.requeueRetained();
    order.clear();
    while (const std::optional<Message> m = box.pop()) {
        order.push_back(m->topic + "=" + m->payload);
    }
    EXPECT_EQ(order, (std::vector<QByteArray>{"p/ref/2/value=10", "p/ref/1/value=2"}));
}

TEST(Credentials, FromAFileClosedToOthersOrTheEnvironment) {
    talisk::test::TempDir dir;
    struct Case {
        const char* content;
        mode_t mode;
        const char* user; // nullptr: refused
        const char* password;
        const char* fault;
    } cases[] = {
        {"username=plant\npassword= s3cret \n", 0600, "plant", " s3cret ", ""},
        {"# broker login\n\nusername = plant\r\npassword=a=b\r\n", 0640, "plant", "a=b", ""},
        {"username=plant\npassword=x\n", 0644, nullptr, nullptr, "chmod 600"},
        {"username=plant\npassword=x\n", 0620, nullptr, nullptr, "chmod 600"},
        {"password=x\n", 0600, nullptr, nullptr, "username="},
        {"user=plant\n", 0600, nullptr, nullptr, "строка 1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir.writeFile("login" + std::to_string(++n), c.content);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        QString error;
        const std::optional<Credentials> got =
            LoadCredentials(QString::fromStdString(path), &error);
        if (c.user == nullptr) {
            EXPECT_FALSE(got) << c.content;
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.fault))) << error.toStdString();
            EXPECT_FALSE(error.contains(QLatin1String("x\n")));
        } else {
            ASSERT_TRUE(got) << c.content << error.toStdString();
            EXPECT_EQ(got->username, QByteArray(c.user));
            EXPECT_EQ(got->password, QByteArray(c.password));
        }
    }
    QString error;
    EXPECT_FALSE(LoadCredentials(QString::fromStdString(dir.filePath("none")), &error));

    qputenv("TALISK_MQTT_USERNAME", "envuser");
    qputenv("TALISK_MQTT_PASSWORD", "envpass");
    std::optional<Credentials> env = LoadCredentials({}, &error);
    ASSERT_TRUE(env);
    EXPECT_EQ(env->username, "envuser");
    EXPECT_EQ(env->password, "envpass");
    qunsetenv("TALISK_MQTT_USERNAME");
    EXPECT_FALSE(LoadCredentials({}, &error)); // a password without a user
    qunsetenv("TALISK_MQTT_PASSWORD");
    env = LoadCredentials({}, &error);
    ASSERT_TRUE(env);
    EXPECT_TRUE(env->username.isEmpty());
}

} // namespace
} // namespace ksv::mqtt
