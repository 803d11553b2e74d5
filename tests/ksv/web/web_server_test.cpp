// The server on a loopback port, asked by a real HTTP client and a real WebSocket client:
// the routes and their refusals, the login and its throttle, the feed only with a session.
#include "plant_model.h"

#include <web/feed_queue.h>
#include <web/web_server.h>

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace ksv::web {
namespace {

// The login forms below spell this password as a+long+test+password, since a plus stands for a
// space in a urlencoded body. Changing it here means changing those bodies too.
const QByteArray kPassword = "a long test password";

// One HTTP reply reduced to what the cases check. The status stays 0 when no HTTP status arrived,
// for example on a timeout, so it cannot match an expected code.
struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray setCookie;
    QByteArray location;
};

// Starts one server per test on files in a temporary directory and talks to it as a client. The
// helpers run an event loop while they wait, because Qt's network classes deliver their signals
// through it.
class WebServerTest : public ::testing::Test {
protected:
    // The users have to be on disk before start(), which refuses a missing or empty users file. A
    // failed ASSERT here makes gtest skip the test body, so no case runs without a started server.
    void SetUp() override {
        model_ = DemoProject(catalogue_);
        usersPath_ = dir_.filePath(QStringLiteral("web-users"));
        UsersFile users = *UsersFile::LoadOrEmpty(usersPath_, &error_);
        users.set(QStringLiteral("operator"), HashPassword(kPassword));
        // The second account lets one test remove a user while another user's session goes on.
        users.set(QStringLiteral("second"), HashPassword(kPassword));
        ASSERT_TRUE(users.save(&error_));
        WebConfig config;
        config.usersFile = usersPath_;
        config.sessionsFile = dir_.filePath(QStringLiteral("web-sessions"));
        server_ = std::make_unique<WebServer>(config, model_, catalogue_, queue_,
                                              [this](const QString& line) { log_ << line; });
        ASSERT_TRUE(server_->start(&error_)) << error_.toStdString();
        // The port is asked of the server after start() has succeeded, so the address matches what
        // it really listens on.
        base_ = QStringLiteral("http://127.0.0.1:%1").arg(server_->port());
    }

    // Sends one request and blocks in a nested event loop until the reply has finished or ten
    // seconds have passed. The method is free text, so refused verbs such as PATCH go the same way
    // as GET. An empty cookie, body or origin leaves its header out altogether.
    Answer ask(const QByteArray& method, const QString& path, const QByteArray& cookie = {},
               const QByteArray& body = {}, const QByteArray& origin = {}) {
        QNetworkRequest request(QUrl(base_ + path));
        // Redirects are not followed: a login answers 303, and following it would replace that
        // status and its Set-Cookie header with those of the next page.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        // Only the cookie a case names goes with it.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        // Cookies from answers stay out of the jar of net_, which all requests of a test share. A
        // login therefore cannot turn a later request without a cookie into one with a session.
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        if (!cookie.isEmpty()) {
            request.setRawHeader("Cookie", cookie);
        }
        // A browser names the page's site in Origin. Cases that give one play a form sent from
        // another site, and the other cases send no such header.
        if (!origin.isEmpty()) {
            request.setRawHeader("Origin", origin);
        }
        if (!body.isEmpty()) {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              "application/x-www-form-urlencoded");
        }
        QNetworkReply* reply = net_.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The loop is the timer's context object, so a timer still pending when the reply comes
        // first is dropped together with the loop.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        Answer a;
        // Without a response the attribute is an invalid variant, and toInt() turns it into 0.
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        a.setCookie = reply->rawHeader("Set-Cookie");
        a.location = reply->rawHeader("Location");
        reply->deleteLater();
        return a;
    }

    // Logs in through the real form and returns the cookie in the shape a Cookie header needs. The
    // name is put into the body without percent-encoding, so it must not contain characters such
    // as & or +.
    QByteArray login(const QString& name = QStringLiteral("operator")) {
        const Answer a = ask("POST", QStringLiteral("/login"), {},
                             "name=" + name.toUtf8() + "&password=a+long+test+password");
        // A failed login is reported here with the server's answer, but the calling test goes on
        // with whatever cookie came back.
        EXPECT_EQ(a.status, 303) << a.body.toStdString();
        // Only the pair before the first semicolon goes back to a server: "name=value; HttpOnly;
        // SameSite=Strict" becomes "name=value".
        return a.setCookie.left(a.setCookie.indexOf(';'));
    }

    // Opens the feed; the first message, or empty with the close code in `closeCode`.
    QJsonObject open(QWebSocket& socket, const QByteArray& cookie, int* closeCode,
                     const QString& path = QStringLiteral("/ws")) {
        QNetworkRequest request(
            QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server_->port()) + path));
        if (!cookie.isEmpty()) {
            request.setRawHeader("Cookie", cookie);
        }
        // Both spies exist before open(), so neither a quick first message nor a quick close can
        // be missed.
        QSignalSpy messages(&socket, &QWebSocket::textMessageReceived);
        QSignalSpy closed(&socket, &QWebSocket::disconnected);
        socket.open(request);
        // Waits at most 100 times 50 ms, about five seconds. A message ends a wait at once, while
        // a close is noticed when the current 50 ms are over.
        for (int i = 0; i < 100 && messages.isEmpty() && closed.isEmpty(); ++i) {
            messages.wait(50);
        }
        *closeCode = socket.closeCode();
        // Just the first message is returned. Later ones that arrived in the same wait are lost to
        // the caller, so a test that needs them sets its own spy.
        return messages.isEmpty()
                   ? QJsonObject()
                   : QJsonDocument::fromJson(messages.first().first().toString().toUtf8()).object();
    }

    QTemporaryDir dir_;
    QString usersPath_;
    QString error_;
    const DeviceCatalogue catalogue_;
    ProjectModel model_;
    FeedQueue queue_;
    QStringList log_;
    // Declared after the model, the catalogue, the queue and the log, so it is destroyed before
    // them. Its log callback writes to log_ through this and must not outlive it.
    std::unique_ptr<WebServer> server_;
    QString base_;
    QNetworkAccessManager net_;
};

// Runs a table of method, path and session against the expected status. The answers also show an
// order of checks: POST / gives 405 with or without a session, so the method is judged before the
// login, and a plain GET of /ws with a session gives 400 because it asks for no upgrade.
TEST_F(WebServerTest, EveryRequestButLoginLogoutAndReadsIsRefused) {
    const QByteArray session = login();
    // The cases share one session, so a row that really logs out, POST /logout with the session,
    // would spoil the rows after it. That path is tested on its own below.
    struct Case {
        const char* method;
        const char* path;
        bool withSession;
        int status;
    } cases[] = {
        {"GET", "/", false, 401},
        {"GET", "/", true, 200},
        {"GET", "/login", false, 200},
        {"GET", "/app.js", false, 200},
        {"GET", "/style.css", false, 200},
        {"GET", "/ws", false, 401},
        {"GET", "/ws", true, 400},
        {"GET", "/nothing", true, 404},
        {"GET", "/web/app.js", true, 404},
        {"GET", "/index.html", true, 404},
        {"GET", "/%2e%2e/etc/passwd", true, 404},
        {"POST", "/", true, 405},
        {"POST", "/", false, 405},
        {"POST", "/ws", true, 405},
        {"POST", "/app.js", true, 405},
        {"POST", "/start", true, 404},
        {"PUT", "/login", true, 405},
        {"DELETE", "/", true, 405},
        {"PATCH", "/logout", true, 405},
        {"POST", "/logout", false, 401},
        {"HEAD", "/", true, 405},
    };
    for (const Case& c : cases) {
        const Answer a =
            ask(c.method, QString::fromLatin1(c.path), c.withSession ? session : QByteArray());
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << " session " << c.withSession;
        // A missing session is answered with a bare 401 and not with a redirect to the login page.
        EXPECT_TRUE(a.location.isEmpty()) << c.method << " " << c.path;
    }
    // The project's name is text on the login page, never markup.
    const Answer page = ask("GET", QStringLiteral("/login"));
    EXPECT_TRUE(page.body.contains("&lt;i&gt;plant&amp;co"));
    EXPECT_FALSE(page.body.contains("<i>plant"));
}

TEST_F(WebServerTest, TheLoginSetsAStrictHttpOnlyCookieAndLogoutEndsIt) {
    // A wrong password must leave three traces and no fourth: the 401, no cookie, and a log line
    // with user and address.
    const Answer wrong = ask("POST", QStringLiteral("/login"), {}, "name=operator&password=nope");
    EXPECT_EQ(wrong.status, 401);
    EXPECT_TRUE(wrong.setCookie.isEmpty());
    EXPECT_TRUE(log_.join('\n').contains(
        QStringLiteral("неудачный вход: пользователь «operator», адрес 127.0.0.1")));
    // What was typed as the password must not reach the log, even for a failed attempt, since it
    // may be a near miss of the real one.
    EXPECT_FALSE(log_.join('\n').contains(QStringLiteral("nope")));

    // The form is sent by hand instead of through login(), because the attributes after the first
    // semicolon are what is checked here.
    const Answer right =
        ask("POST", QStringLiteral("/login"), {}, "name=operator&password=a+long+test+password");
    ASSERT_EQ(right.status, 303);
    EXPECT_EQ(right.location, "/");
    EXPECT_TRUE(right.setCookie.contains("; HttpOnly"));
    EXPECT_TRUE(right.setCookie.contains("; SameSite=Strict"));
    const QByteArray session = right.setCookie.left(right.setCookie.indexOf(';'));
    EXPECT_EQ(ask("GET", QStringLiteral("/"), session).status, 200);

    // A form on another site cannot log out (or in).
    EXPECT_EQ(ask("POST", QStringLiteral("/logout"), session, {}, "http://evil.example").status,
              403);
    EXPECT_EQ(ask("POST", QStringLiteral("/login"), {},
                  "name=operator&password=a+long+test+password", "http://evil.example")
                  .status,
              403);
    // The session still works, so the 403 for the foreign logout came before anything was ended.
    EXPECT_EQ(ask("GET", QStringLiteral("/"), session).status, 200);
    // The same cookie without a foreign Origin does log out.
    EXPECT_EQ(ask("POST", QStringLiteral("/logout"), session).status, 303);
    // The client sends the very same cookie again, so the 401 shows that the session ended on the
    // server and was not just forgotten by the browser.
    EXPECT_EQ(ask("GET", QStringLiteral("/"), session).status, 401);
}

// Uses up the free failures under one name, then logs in with another name and the right password.
// The 429 shows that the count belongs to the address and that the hold comes ahead of a correct
// password.
TEST_F(WebServerTest, FailedLoginsFromOneAddressAreHeldBack) {
    for (int i = 0; i < LoginThrottle::kFreeFailures; ++i) {
        EXPECT_EQ(ask("POST", QStringLiteral("/login"), {}, "name=x&password=y").status, 401) << i;
        // Spreads the attempts so that the limit on checks per second does not answer first and
        // hide the 401. With 4 checks a second, for example, the pause would be 1000 / 4 + 10 =
        // 260 ms.
        QTest::qWait(1000 / LoginThrottle::kChecksPerSecond + 10); // under the checks in all
    }
    const Answer held =
        ask("POST", QStringLiteral("/login"), {}, "name=operator&password=a+long+test+password");
    EXPECT_EQ(held.status, 429);
    EXPECT_TRUE(held.setCookie.isEmpty());
}

// Walks one feed through its life: refused without a valid session, opened with the full state,
// fed from the queue, refused to a foreign origin and closed by logout.
TEST_F(WebServerTest, TheFeedNeedsASessionAndStartsWithTheWholeState) {
    int code = 0;
    {
        QWebSocket anonymous;
        // The refusal is read from the WebSocket close code, which open() hands back, and not from
        // an HTTP status as in the route table.
        EXPECT_TRUE(open(anonymous, {}, &code).isEmpty());
        EXPECT_EQ(code, QWebSocketProtocol::CloseCodePolicyViolated);
    }
    {
        QWebSocket forged;
        // A cookie with the right name but a value that no login gave out counts as no session.
        EXPECT_TRUE(
            open(forged, "talisk_session=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", &code)
                .isEmpty());
        EXPECT_EQ(code, QWebSocketProtocol::CloseCodePolicyViolated);
    }
    const QByteArray session = login();
    QWebSocket page;
    const QJsonObject full = open(page, session, &code);
    // Everything below needs this open page, so a failure ends the test here and prints the close
    // code.
    ASSERT_EQ(full.value(QStringLiteral("t")).toString(), QStringLiteral("full")) << code;
    // In JSON the name travels as it stands. The HTML escaping of the login page is not applied to
    // the feed, so a reader that puts it into markup has to escape it itself.
    EXPECT_EQ(full.value(QStringLiteral("project")).toString(), QStringLiteral("<i>plant&co"));
    EXPECT_EQ(full.value(QStringLiteral("state")).toString(), QStringLiteral("idle"));
    EXPECT_GE(full.value(QStringLiteral("zones")).toArray().size(), 2);

    // What the run queues reaches the page.
    QSignalSpy messages(&page, &QWebSocket::textMessageReceived);
    // The test pushes into the queue that was handed to the server, in the place of a running
    // project. The first message said "idle", so "running" can come only from this event.
    FeedEvent state;
    state.kind = FeedEvent::Kind::State;
    state.state = runtime::RunState::Running;
    queue_.push(state);
    ASSERT_TRUE(messages.wait(2000));
    EXPECT_EQ(QJsonDocument::fromJson(messages.first().first().toString().toUtf8())
                  .object()
                  .value(QStringLiteral("state"))
                  .toString(),
              QStringLiteral("running"));

    // A page of another site, in a browser that holds the session, gets no feed.
    {
        // The constructor argument is the Origin that the handshake sends. The session is valid
        // here, so the origin alone causes the refusal.
        QWebSocket foreign(QStringLiteral("http://evil.example"));
        EXPECT_TRUE(open(foreign, session, &code).isEmpty());
        EXPECT_EQ(code, QWebSocketProtocol::CloseCodePolicyViolated);
    }

    // Logging out closes the session's pages.
    QSignalSpy closed(&page, &QWebSocket::disconnected);
    EXPECT_EQ(ask("POST", QStringLiteral("/logout"), session).status, 303);
    // The close may already arrive while ask() runs its event loop. wait() looks for a new signal
    // and would then time out, so a close recorded earlier counts as well.
    EXPECT_TRUE(closed.wait(2000) || !closed.isEmpty());
}

TEST_F(WebServerTest, RemovingAUserClosesItsPagesAndBigMessagesAreCut) {
    // Each user has a session and an open page of their own, so that closing one can be told apart
    // from closing both.
    const QByteArray removedSession = login(QStringLiteral("second"));
    const QByteArray keptSession = login();
    int code = 0;
    QWebSocket removed;
    ASSERT_FALSE(open(removed, removedSession, &code).isEmpty());
    QWebSocket kept;
    ASSERT_FALSE(open(kept, keptSession, &code).isEmpty());

    // The file is changed behind the server's back, without any call to it, as a separate tool
    // would do.
    UsersFile users = *UsersFile::Load(usersPath_, &error_);
    users.remove(QStringLiteral("second"));
    ASSERT_TRUE(users.save(&error_));
    QSignalSpy closed(&removed, &QWebSocket::disconnected);
    // Two heartbeats leave time for the next one to notice the new file, wherever in the interval
    // the save fell.
    EXPECT_TRUE(closed.wait(kHeartbeatMs * 2));
    EXPECT_EQ(ask("GET", QStringLiteral("/"), removedSession).status, 401);
    // A change of the users file ends the removed user's pages and leaves the others open.
    EXPECT_EQ(kept.state(), QAbstractSocket::ConnectedState);

    QSignalSpy keptClosed(&kept, &QWebSocket::disconnected);
    // A text of 65536 characters is more than the server takes from a page. Only the connection
    // pays for it, as the last check shows.
    kept.sendTextMessage(QString(64 * 1024, QLatin1Char('x')));
    EXPECT_TRUE(keptClosed.wait(3000));
    EXPECT_EQ(ask("GET", QStringLiteral("/"), keptSession).status, 200); // the session lives on
}

// A users file that cannot be read (here: open to others) is said once, not at every
// heartbeat; nobody logs in until it is mended, and then the file is read again.
TEST_F(WebServerTest, AnUnreadableUsersFileIsSaidOnceUntilItChanges) {
    // Moves the modification time into the future so the file is seen as changed: a change of
    // permissions alone leaves that time as it was. ReadWrite opens without truncating, so the
    // users stay. The second call uses 10 seconds after 5, which makes its time later than the
    // first.
    const auto touch = [this](int seconds) {
        QFile file(usersPath_);
        return file.open(QIODevice::ReadWrite) &&
               file.setFileTime(QDateTime::currentDateTime().addSecs(seconds),
                                QFileDevice::FileModificationTime);
    };
    // Counts the log lines that name the users file, whatever else they say.
    const auto told = [this] { return log_.filter(usersPath_).size(); };
    // The cookie decides whether a login worked, so every kind of refusal counts as no.
    const auto loggedIn = [this] {
        return !ask("POST", QStringLiteral("/login"), {},
                    "name=operator&password=a+long+test+password")
                    .setCookie.isEmpty();
    };
    ASSERT_TRUE(
        QFile::setPermissions(usersPath_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    ASSERT_TRUE(touch(5));
    EXPECT_FALSE(loggedIn());
    // Two and a half heartbeats contain at least two full ones, and each of them had a chance to
    // repeat the line.
    QTest::qWait(kHeartbeatMs * 5 / 2);
    EXPECT_EQ(told(), 1) << log_.join('\n').toStdString();

    ASSERT_TRUE(QFile::setPermissions(usersPath_, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(touch(10));
    EXPECT_TRUE(loggedIn());
}

// A bare port means the loopback address, an IPv6 address needs brackets, and localhost is the one
// name in the table that is accepted. Port 0 passes, while 65536 is one more than 16 bits hold.
TEST(WebListen, AddressAndPortOfTheCommandLine) {
    struct Case {
        const char* text;
        const char* address; // empty: refused
        int port;
    } cases[] = {
        {"8080", "127.0.0.1", 8080},
        {"0.0.0.0:8443", "0.0.0.0", 8443},
        {"localhost:80", "127.0.0.1", 80},
        {"[::1]:9000", "::1", 9000},
        {"0", "127.0.0.1", 0},
        {"65536", "", 0},
        {"host:80", "", 0},
        {"1.2.3:80", "", 0},
        {"80:", "", 0},
        {"", "", 0},
        {"-1", "", 0},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<WebConfig> config = ParseListen(QString::fromLatin1(c.text), &error);
        // For a refused text the port column is ignored. What counts is that no config comes back
        // and that the error says something.
        if (*c.address == '\0') {
            EXPECT_FALSE(config) << c.text;
            EXPECT_FALSE(error.isEmpty()) << c.text;
        } else {
            // An ASSERT, because the next lines dereference the optional.
            ASSERT_TRUE(config) << c.text << ": " << error.toStdString();
            EXPECT_EQ(config->address.toString(), QString::fromLatin1(c.address)) << c.text;
            EXPECT_EQ(config->port, c.port) << c.text;
        }
    }
}

// Tells two causes apart by their messages: a users file that does not exist, where the text names
// the command that adds a user, and one that exists but holds nobody.
TEST(WebServerStart, SaysWhyItCannotStart) {
    QTemporaryDir dir;
    const DeviceCatalogue catalogue;
    const ProjectModel model = DemoProject(catalogue);
    FeedQueue queue;
    const QString empty = dir.filePath(QStringLiteral("empty-users"));
    QString error;
    // Saving the empty list creates the file, so the second server fails on its content and not on
    // its absence.
    ASSERT_TRUE(UsersFile::LoadOrEmpty(empty, &error)->save(&error));

    WebConfig config;
    config.usersFile = dir.filePath(QStringLiteral("missing"));
    WebServer missing(config, model, catalogue, queue, [](const QString&) {});
    EXPECT_FALSE(missing.start(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("ksv --web-user add"))) << error.toStdString();

    config.usersFile = empty;
    WebServer nobody(config, model, catalogue, queue, [](const QString&) {});
    EXPECT_FALSE(nobody.start(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("нет ни одного пользователя")))
        << error.toStdString();
}

} // namespace
} // namespace ksv::web

namespace ksv::web {
namespace {

// A client that sends what it likes on a raw connection; whether the server cut it.
class RawClient {
public:
    // Only begins to connect. connected() has to follow before anything is sent.
    explicit RawClient(quint16 port) { socket_.connectToHost(QHostAddress::LocalHost, port); }
    // The system completes a TCP connection from its listen queue before the server accepts it. A
    // client that is about to be cut therefore still connects first, and the cut has to be looked
    // for separately.
    bool connected() { return socket_.waitForConnected(2000); }
    // flush() hands over what the system takes at once. The rest of a large block goes out when a
    // later wait runs the event loop.
    void send(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.flush();
    }
    // The cut may come before the spy exists or while it waits, so the socket's state is read on
    // both sides of the wait.
    bool cutWithin(int ms) {
        if (socket_.state() == QAbstractSocket::UnconnectedState) {
            return true;
        }
        QSignalSpy gone(&socket_, &QTcpSocket::disconnected);
        return gone.wait(ms) || socket_.state() == QAbstractSocket::UnconnectedState;
    }
    QByteArray received() { return socket_.readAll(); }

private:
    QTcpSocket socket_;
};

class CappedServerTest : public WebServerTest {
protected:
    // Left empty on purpose of order: the base version would start a server with default limits,
    // while here each test calls Start() with its own before it uses any helper.
    void SetUp() override {}
    void Start(ConnectionLimits limits) {
        model_ = DemoProject(catalogue_);
        usersPath_ = dir_.filePath(QStringLiteral("web-users"));
        UsersFile users = *UsersFile::LoadOrEmpty(usersPath_, &error_);
        users.set(QStringLiteral("operator"), HashPassword(kPassword));
        ASSERT_TRUE(users.save(&error_));
        WebConfig config;
        config.usersFile = usersPath_;
        config.limits = limits;
        server_ = std::make_unique<WebServer>(config, model_, catalogue_, queue_,
                                              [this](const QString& line) { log_ << line; });
        ASSERT_TRUE(server_->start(&error_)) << error_.toStdString();
        base_ = QStringLiteral("http://127.0.0.1:%1").arg(server_->port());
    }
};

// All clients come from the loopback address and share its limit of 3 connections. The huge and
// the slow client must be gone before the next steps, or they would use up places.
TEST_F(CappedServerTest, OversizedSlowAndTooManyClientsAreCutWhileOthersAreServed) {
    ConnectionLimits limits;
    limits.maxPerAddress = 3;
    limits.requestTimeoutMs = 400;
    Start(limits);

    RawClient huge(server_->port());
    ASSERT_TRUE(huge.connected());
    // The body alone is one byte over the limit, so the request is too big however the headers are
    // counted.
    huge.send("POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" +
              QByteArray(limits.maxRequestBytes + 1, 'a'));
    EXPECT_TRUE(huge.cutWithin(2000));

    RawClient slow(server_->port());
    ASSERT_TRUE(slow.connected());
    slow.send("GET / HTTP/1.1\r\nHost: x\r\n"); // and never the end of it
    EXPECT_TRUE(slow.cutWithin(2000));

    // A page with a session that sends a broken frame (a reserved opcode) is cut.
    const QByteArray session = login();
    RawClient broken(server_->port());
    ASSERT_TRUE(broken.connected());
    // Written by hand, because QWebSocket would not send the malformed frame that follows.
    broken.send("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                "Sec-WebSocket-Version: 13\r\nCookie: " +
                session + "\r\n\r\n");
    QTest::qWait(300);
    // The upgrade must be complete before the frame is sent. Without the 101 the bytes would reach
    // the HTTP side, and the cut would prove nothing about frames.
    EXPECT_TRUE(broken.received().startsWith("HTTP/1.1 101"));
    broken.send(QByteArray::fromHex("83801234567800"));
    EXPECT_TRUE(broken.cutWithin(2000));

    std::vector<std::unique_ptr<RawClient>> crowd;
    // With a limit of 3 this opens 4 connections. Others may still be counted, so an earlier one
    // could be cut too, and only the last is certain to be over the limit.
    for (int i = 0; i < limits.maxPerAddress + 1; ++i) {
        crowd.push_back(std::make_unique<RawClient>(server_->port()));
        ASSERT_TRUE(crowd.back()->connected());
    }
    EXPECT_TRUE(crowd.back()->cutWithin(2000));
    // Closing the crowd gives its places back, and the short wait lets the server see it. The
    // request after that comes from the same address and must be served again.
    crowd.clear();
    QTest::qWait(100);
    EXPECT_EQ(ask("GET", QStringLiteral("/login")).status, 200);
    EXPECT_TRUE(log_.join('\n').contains(QStringLiteral("слишком много соединений")));
}

} // namespace
} // namespace ksv::web

namespace ksv::web {
namespace {

// A self-signed certificate for 127.0.0.1, made by openssl for the test.
bool MakeCertificate(const QString& cert, const QString& key) {
    // -nodes leaves the key without a passphrase, so nothing prompts. The subjectAltName carries
    // the IP address because the client compares it with the address it connects to.
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                   key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // Also false when openssl is not installed, since a process that never started cannot finish.
    return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
}

// Tries two bad key files first, then serves the login and the feed over TLS with the good pair.
// The error must name the missing file, or say that the file holds no key.
TEST(WebServerTls, ServesHttpsAndWssWithASecureCookie) {
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    // Without the tool there is nothing to test with, so the test is skipped instead of failing.
    if (!MakeCertificate(cert, key)) {
        GTEST_SKIP() << "openssl could not make a certificate";
    }
    const DeviceCatalogue catalogue;
    const ProjectModel model = DemoProject(catalogue);
    FeedQueue queue;
    QString error;
    UsersFile users = *UsersFile::LoadOrEmpty(dir.filePath(QStringLiteral("users")), &error);
    users.set(QStringLiteral("operator"), HashPassword(kPassword));
    ASSERT_TRUE(users.save(&error));
    WebConfig config;
    config.usersFile = users.path();
    config.certFile = cert;
    config.keyFile = dir.filePath(QStringLiteral("missing.pem"));
    {
        WebServer noKey(config, model, catalogue, queue, [](const QString&) {});
        EXPECT_FALSE(noKey.start(&error));
        EXPECT_TRUE(error.contains(QStringLiteral("missing.pem"))) << error.toStdString();
    }
    config.keyFile = cert; // a certificate is no key
    {
        WebServer wrongKey(config, model, catalogue, queue, [](const QString&) {});
        EXPECT_FALSE(wrongKey.start(&error));
        EXPECT_TRUE(error.contains(QStringLiteral("не ключ"))) << error.toStdString();
    }
    config.keyFile = key;
    WebServer server(config, model, catalogue, queue, [](const QString&) {});
    ASSERT_TRUE(server.start(&error)) << error.toStdString();

    // The client trusts just this certificate in place of the system's list. Verification stays
    // on, so a server presenting another certificate would fail the request.
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    trust.setCaCertificates(QSslCertificate::fromPath(cert));
    QNetworkAccessManager net;
    QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1/login").arg(server.port())));
    request.setSslConfiguration(trust);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = net.post(request, "name=operator&password=a+long+test+password");
    // The spy comes after post() but misses nothing: the reply finishes through the event loop,
    // which first runs inside wait().
    QSignalSpy finished(reply, &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 303);
    const QByteArray setCookie = reply->rawHeader("Set-Cookie");
    EXPECT_TRUE(setCookie.contains("; Secure"));
    reply->deleteLater();

    QWebSocket socket;
    socket.setSslConfiguration(trust);
    QNetworkRequest wss(QUrl(QStringLiteral("wss://127.0.0.1:%1/ws").arg(server.port())));
    // The cookie from the HTTPS login opens the feed, so both use the same session.
    wss.setRawHeader("Cookie", setCookie.left(setCookie.indexOf(';')));
    QSignalSpy messages(&socket, &QWebSocket::textMessageReceived);
    socket.open(wss);
    ASSERT_TRUE(messages.wait(10000));
    // Searches the raw text, so this relies on compact JSON without spaces after the colons,
    // unlike the parsed check in the plain feed test.
    EXPECT_TRUE(messages.first().first().toString().contains(QStringLiteral("\"t\":\"full\"")));
}

} // namespace
} // namespace ksv::web
