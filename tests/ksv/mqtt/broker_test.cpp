// The client against Debian's broker on a private loopback port: retained messages and the
// goodbye, a broker that is stopped and started again, and the faults of reaching one.
#include <mosquitto_broker.h>
#include <mqtt/mqtt_client.h>
#include <mqtt/outbox.h>

#include <gtest/gtest.h>

#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ksv::mqtt {
namespace {

using talisk::test::MosquittoBroker;
using talisk::test::MqttSubscriber;
using namespace std::chrono_literals;

// What the client says, collected from its thread.
class News {
public:
    // The handler keeps a pointer to this object and runs on the client's thread, so a News must
    // outlive its client. The tests declare it before the client, which destroys it after.
    MqttClient::NewsHandler handler() {
        return [this](const LinkNews& news) {
            const std::lock_guard lock(mutex_);
            lines_.push_back(news);
        };
    }
    // Returns a copy, so the caller can look through the lines without holding the lock while the
    // client adds more.
    std::vector<LinkNews> lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }
    // Polls a fresh copy of the lines until `done` accepts it, or returns false after the timeout.
    // The list may still be empty at the first call, so a condition that uses back() must check
    // for that unless news has already come.
    bool waitFor(const std::function<bool(const std::vector<LinkNews>&)>& done,
                 std::chrono::milliseconds timeout = 15s) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done(lines())) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

private:
    // Mutable because the const readers lock it too.
    mutable std::mutex mutex_;
    std::vector<LinkNews> lines_;
};

// A loopback port that takes connections (the kernel's backlog) and never answers; its
// socket, and the port in `port`.
int SilentListener(int* port) {
    // The address stays zeroed apart from family and host, so the kernel picks a free port at bind
    // and getsockname reads it back. Nothing calls accept: the kernel completes the connection by
    // itself and the client waits in vain. The caller has to close the returned socket.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd, 8), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    *port = ntohs(address.sin_port);
    return fd;
}

ClientSettings Settings(const MosquittoBroker& broker, bool tls = false) {
    ClientSettings s;
    s.broker = {QStringLiteral("127.0.0.1"), broker.port(), tls};
    s.clientId = "ksv-test";
    s.statusTopic = "t/status";
    // Short pauses, 100 ms growing to at most 400 ms, so that the one-second sleeps in the tests
    // cover several tries.
    s.firstRetry = 100ms;
    s.longestRetry = 400ms;
    return s;
}

TEST(MqttClientBroker, PublishesRetainedMessagesAndSaysOfflineWhenItStops) {
    MosquittoBroker broker;
    Outbox outbox(100);
    News news;
    MqttClient client(Settings(broker), outbox, news.handler());
    // Queued before the client starts; they have to wait in the outbox until there is a
    // connection. The third member asks the broker to retain the message, which only the alarm
    // does not.
    outbox.push({"t/status", "running", true, 1});
    outbox.push({"t/ref/1/value", "25.5", true, 1});
    outbox.push({"t/alarm", "{}", false, 1});
    QString error;
    ASSERT_TRUE(client.start(&error)) << error.toStdString();
    ASSERT_TRUE(news.waitFor([](const auto& l) { return !l.empty() && l.back().connected; }));

    MqttSubscriber late(broker); // subscribes after: sees only what is retained
    // Waiting for the value first gives the broker time to deliver what it retained; the checks
    // below then look at what has arrived.
    ASSERT_TRUE(late.waitFor([&] { return late.last("t/ref/1/value") == "25.5"; })) << broker.log();
    EXPECT_EQ(late.last("t/status"), "running");
    // An empty string means nothing came on the topic: the alarm was not retained, so a late
    // subscriber misses it.
    EXPECT_EQ(late.last("t/alarm"), "");
    // This has to come before the next push. A broker sends a new message to an existing
    // subscriber without the retained flag, so 26.0 would fail the check.
    for (const auto& m : late.messages()) {
        EXPECT_TRUE(m.retained) << m.topic;
    }
    outbox.push({"t/ref/1/value", "26.0", true, 1});
    ASSERT_TRUE(late.waitFor([&] { return late.last("t/ref/1/value") == "26.0"; }));
    // Stopping in order still publishes "offline" on the status topic, which the connected
    // subscriber sees.
    client.stop();
    ASSERT_TRUE(late.waitFor([&] { return late.last("t/status") == "offline"; }));
    // A subscriber that arrives after the client has gone gets "offline" too, so the goodbye was
    // retained and has replaced "running".
    MqttSubscriber after(broker);
    EXPECT_TRUE(after.waitFor([&] { return after.last("t/status") == "offline"; }));
}

TEST(MqttClientBroker, ABrokerStartedAgainGetsTheLatestValuesOnce) {
    MosquittoBroker broker;
    Outbox outbox(100);
    News news;
    MqttClient client(Settings(broker), outbox, news.handler());
    outbox.push({"t/status", "running", true, 1});
    outbox.push({"t/ref/1/value", "1", true, 1});
    QString error;
    ASSERT_TRUE(client.start(&error));
    ASSERT_TRUE(news.waitFor([](const auto& l) { return !l.empty() && l.back().connected; }));
    {
        // The block ends this subscriber before the broker is stopped.
        MqttSubscriber sub(broker);
        ASSERT_TRUE(sub.waitFor([&] { return sub.last("t/ref/1/value") == "1"; }));
    }
    broker.stop();
    // The wait above already saw a line, so back() is valid here without a check for empty.
    ASSERT_TRUE(news.waitFor([](const auto& l) { return !l.back().connected; }));
    // While it is away the values pile up: only the newest of the topic is kept.
    for (int i = 2; i <= 500; ++i) {
        outbox.push({"t/ref/1/value", QByteArray::number(i), true, 1});
    }
    // 499 values were pushed, far more than the 100 given to the outbox. At most one entry for
    // each of the two topics may remain.
    EXPECT_LE(outbox.size(), 2u);
    // Tried again and again, said once.
    std::this_thread::sleep_for(1s);
    // Counted before the broker returns: one line for the connection and one for its loss, however
    // many tries failed in between.
    const std::size_t said = news.lines().size();
    broker.start(); // without persistence: it remembers nothing
    ASSERT_TRUE(news.waitFor([](const auto& l) { return l.back().connected; })) << broker.log();
    EXPECT_EQ(said, 2u);
    // "running" was pushed once, before the stop, and the new broker has no memory of it. It can
    // only be there because the client sent it again, along with the newest value, 500.
    MqttSubscriber sub(broker);
    ASSERT_TRUE(sub.waitFor(
        [&] { return sub.last("t/ref/1/value") == "500" && sub.last("t/status") == "running"; }));
}

// The faults of reaching a broker: each said once in one line, retried with a growing pause.
TEST(MqttClientBroker, FaultsOfReachingTheBrokerAreSaidOnce) {
    MosquittoBroker::Options login;
    login.password = {"plant", "correct-horse"};
    MosquittoBroker::Options tls;
    tls.tls = true;
    MosquittoBroker::Options both;
    both.password = {"plant", "correct-horse"};
    both.tls = true;
    // `broker` sets up the server and `tls` the client's side, so the two can disagree, as in "TLS
    // to a plain port". `said` is a part of the one line expected. The last case is no fault: it
    // shows that the right CA and login do connect.
    struct Case {
        const char* name;
        MosquittoBroker::Options broker;
        bool tls;
        bool useCa;
        Credentials credentials;
        bool stopped; // nothing listens on the port
        const char* said;
        bool silent = false; // a listener that takes the connection and never answers
    } cases[] = {
        {"unreachable", {}, false, false, {}, true, "недоступен"},
        {"silent", {}, false, false, {}, true, "не ответил", true},
        {"wrong password", login, false, false, {"plant", "wrong"}, false, "отклонил вход"},
        {"no login", login, false, false, {}, false, "отклонил вход"},
        {"TLS without the CA", tls, true, false, {}, false, "ошибка TLS"},
        {"TLS to a plain port", {}, true, false, {}, false, "ошибка TLS"},
        {"TLS and login", both, true, true, {"plant", "correct-horse"}, false, "связь с брокером"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MosquittoBroker broker(c.broker);
        // Starting the broker and then stopping it leaves a port number on which nothing listens.
        if (c.stopped) {
            broker.stop();
        }
        ClientSettings settings = Settings(broker, c.tls);
        // Overwrites the broker's port in the settings with that of the silent listener, so the
        // client connects there. -1 means there is no socket to close later.
        const int silent = c.silent ? SilentListener(&settings.broker.port) : -1;
        if (c.silent) {
            // Shortens the wait for an answer that never comes, so that several tries fit into the
            // test.
            settings.answerWait = 300ms;
        }
        if (c.useCa) {
            settings.caFile = QString::fromStdString(broker.caFile());
            settings.broker.host = QStringLiteral("localhost"); // the name in the certificate
        }
        settings.credentials = c.credentials;
        Outbox outbox(10);
        outbox.push({"t/status", "running", true, 1});
        News news;
        MqttClient client(settings, outbox, news.handler());
        QString error;
        // The start succeeds even when the broker cannot be reached; such faults arrive later
        // through the news handler.
        ASSERT_TRUE(client.start(&error)) << error.toStdString();
        ASSERT_TRUE(news.waitFor([](const auto& l) { return !l.empty(); })) << broker.log();
        std::this_thread::sleep_for(1s); // several tries
        const std::vector<LinkNews> lines = news.lines();
        // Still one line after a second of further tries: a repeated fault is not said again.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].text.contains(QString::fromUtf8(c.said)))
            << lines[0].text.toStdString();
        // The password must not show up in the text, not even in the case where it is the right
        // one.
        EXPECT_FALSE(lines[0].text.contains(QLatin1String("correct-horse")));
        EXPECT_FALSE(lines[0].text.contains(QLatin1Char('\n')));
        if (silent >= 0) {
            // The client is stopped before the listener is closed, so it does not meet a refused
            // connection in between, which would be a different fault.
            client.stop(0);
            ::close(silent);
        }
        // Connecting is not enough: the message queued before the start must also get through. The
        // subscriber needs the login as well, and "#" subscribes to all ordinary topics.
        if (std::string(c.name) == "TLS and login") {
            MqttSubscriber sub(broker, "#", c.broker.password);
            EXPECT_TRUE(sub.waitFor([&] { return sub.last("t/status") == "running"; }));
        }
    }
}

// Unlike the faults above, this one is known without a broker's answer: start itself returns false
// and the error names the file. No news handler is given, so the caller learns of it from start
// alone.
TEST(MqttClientBroker, ACaFileThatIsNotThereStopsTheStart) {
    MosquittoBroker broker;
    ClientSettings settings = Settings(broker, true);
    settings.caFile = QStringLiteral("/nonexistent/ca.crt");
    Outbox outbox(10);
    MqttClient client(settings, outbox, {});
    QString error;
    EXPECT_FALSE(client.start(&error));
    EXPECT_TRUE(error.contains(QLatin1String("/nonexistent/ca.crt"))) << error.toStdString();
}

} // namespace
} // namespace ksv::mqtt
