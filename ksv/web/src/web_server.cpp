/*
 * Serves a project's live view to browsers: a login form, the page with its static files, and a
 * WebSocket that pushes updates. start loads users and sessions, sets up the routes and the
 * listener, and starts the heartbeat. Poll events wait in queue_, whose wake posts a call to
 * drain; drain turns them into messages through live_, and broadcast sends them to the sockets in
 * pages_. Ordinary requests pass through handle, route and send. The heartbeat checks sessions
 * again and closes pages whose session ended or that fell silent.
 */
#include "web/web_server.h"

#include "web/client_address.h"
#include "web/connection_caps.h"
#include "web/live_view.h"
#include "web/page_render.h"

#include <project/device_catalogue.h>
#include <project/project_model.h>

#include <QFile>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

// The page's files live in the library; a static library must ask for them.
static void InitPageResources() {
    // Q_INIT_RESOURCE may not be used inside a namespace, so this function stands outside
    // ksv::web.
    Q_INIT_RESOURCE(web);
}

namespace ksv::web {

namespace {

const QByteArray kCookieName = QByteArrayLiteral("talisk_session");

using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponder::StatusCode;

qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// A text from a request as the log may show it: printable, at most 64 characters.
QString Loggable(const QString& text) {
    QString out;
    // Line breaks and control characters turn into '?', so a request cannot start a log line of
    // its own. A character outside the BMP is two surrogates and shows as two '?'.
    for (const QChar c : text.left(64)) {
        out += c.isPrint() ? c : QLatin1Char('?');
    }
    return out;
}

// The session token of a Cookie header, or empty.
QByteArray SessionToken(const QByteArray& cookieHeader) {
    for (const QByteArray& part : cookieHeader.split(';')) {
        const QByteArray pair = part.trimmed();
        // The '=' is part of the comparison, so a cookie whose name merely begins the same does
        // not match. From "a=1; talisk_session=abc" the result is "abc"; with several matches the
        // first wins.
        if (pair.startsWith(kCookieName + '=')) {
            return pair.mid(kCookieName.size() + 1);
        }
    }
    return {};
}

// Whether a request comes from the server's own page: a browser names the page's site in
// Origin with its cross-site form posts and WebSockets; a request without one is no
// browser's cross-site request.
bool SameOrigin(const QByteArray& origin, const QByteArray& host) {
    return origin.isEmpty() ||
           QUrl(QString::fromLatin1(origin)).authority() == QString::fromLatin1(host);
}

// The page's files, compiled in; nothing else is served.
struct StaticFile {
    const char* path;
    const char* resource;
    const char* type;
};
constexpr StaticFile kStaticFiles[] = {
    {"/app.js", ":/web/app.js", "text/javascript; charset=utf-8"},
    {"/style.css", ":/web/style.css", "text/css; charset=utf-8"},
};

const StaticFile* FindStatic(const QString& path) {
    // The path must equal an entry exactly, and the resource name comes from the table, so no text
    // from a request is used as a file name.
    for (const StaticFile& f : kStaticFiles) {
        if (path == QLatin1String(f.path)) {
            return &f;
        }
    }
    return nullptr;
}

QByteArray Resource(const char* name) {
    QFile file(QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// What a handler answers, as a plain value; send adds the headers common to all answers. The
// defaults let an error set just its status and text. Designated initializers must follow the
// order of the fields, so moving a field breaks the code that builds replies.
struct WebServer::Reply {
    Status status = Status::Ok;
    QByteArray type = "text/plain; charset=utf-8";
    QByteArray body{};
    std::vector<std::pair<QByteArray, QByteArray>> headers{};
};

// One open browser page. The token is kept so that the heartbeat can check the session again and
// logout can find the pages that belong to it. The socket is not owned here: whoever removes a
// Page must also see to the socket's deleteLater.
struct WebServer::Page {
    QWebSocket* socket = nullptr;
    QByteArray token;
    QString user;
    QString address;
    qint64 lastHeardMs = 0;
};

std::optional<WebConfig> ParseListen(const QString& text, QString* error) {
    static const QRegularExpression form(
        QStringLiteral("^(?:(\\[[0-9A-Fa-f:.]+\\]|(?:[0-9]{1,3}\\.){3}[0-9]{1,3}|localhost):)?"
                       "([0-9]{1,5})$"));
    const QRegularExpressionMatch m = form.match(text);
    // The pattern allows five digits at most, so toInt cannot overflow; 99999 passes the pattern
    // and is refused by the range test below.
    const int port = m.hasMatch() ? m.captured(2).toInt() : 0;
    if (!m.hasMatch() || port > 65535) {
        *error = QStringLiteral("неверный адрес «%1» у --web: нужно [АДРЕС:]ПОРТ, порт до "
                                "65535 (0 — любой свободный), например 8080 или 0.0.0.0:8080")
                     .arg(text);
        return std::nullopt;
    }
    WebConfig config;
    config.port = static_cast<quint16>(port);
    QString host = m.captured(1);
    // Brackets serve to separate an IPv6 address from the port: "[::1]:8080" gives host "::1" and
    // port 8080.
    if (host.startsWith(QLatin1Char('['))) {
        host = host.mid(1, host.size() - 2);
    }
    // A bare port listens on loopback only; other machines get in only when an address is named.
    if (host.isEmpty() || host == QLatin1String("localhost")) {
        config.address = QHostAddress::LocalHost;
    } else if (!config.address.setAddress(host)) {
        *error = QStringLiteral("неверный адрес «%1» у --web").arg(host);
        return std::nullopt;
    }
    return config;
}

QString DefaultSessionsFile() {
    // systemd sets STATE_DIRECTORY for a service and separates several directories with colons;
    // the first is used. It is already the service's own, so no "talisk" folder is added as in the
    // other two cases.
    const QByteArray state = qgetenv("STATE_DIRECTORY");
    if (!state.isEmpty()) {
        return QFile::decodeName(state.split(':').first()) + QStringLiteral("/web-sessions");
    }
    const QByteArray xdg = qgetenv("XDG_STATE_HOME");
    const QString base = !xdg.isEmpty()
                             ? QFile::decodeName(xdg)
                             : QStandardPaths::writableLocation(QStandardPaths::HomeLocation) +
                                   QStringLiteral("/.local/state");
    return base + QStringLiteral("/talisk/web-sessions");
}

WebServer::WebServer(WebConfig config, const ProjectModel& model, const DeviceCatalogue& catalogue,
                     FeedQueue& queue, Log log, QObject* parent)
    : QObject(parent), config_(std::move(config)), model_(model), catalogue_(catalogue),
      queue_(queue), log_(std::move(log)), sessions_(config_.sessionsFile) {
    // Both timers are members as well as children. Members are destroyed before the QObject base
    // and then leave its child list, so they are not deleted twice.
    heartbeat_.setParent(this); // moves to the server's thread with it
    batch_.setParent(this);
    batch_.setSingleShot(true);
    connect(&batch_, &QTimer::timeout, this, &WebServer::drain);
    InitPageResources();
}

WebServer::~WebServer() {
    // First of all the queue must forget its wake, which captures this object.
    queue_.setWake({});
    for (const std::unique_ptr<Page>& page : pages_) {
        // Without the disconnect, abort would raise disconnected, whose handler erases from pages_
        // while this loop walks it.
        page->socket->disconnect(this);
        page->socket->abort();
        page->socket->deleteLater();
    }
}

void WebServer::reloadUsers() {
    // Read again only when the file changed: an unreadable file is said once, not at every
    // heartbeat, and nobody may log in until it is mended.
    const QDateTime stamp = QFileInfo(config_.usersFile).lastModified();
    if (users_ && stamp == usersStamp_) {
        return;
    }
    // Stored before the load, so a file that fails is not read again until its time changes.
    usersStamp_ = stamp;
    QString error;
    std::optional<UsersFile> users = UsersFile::Load(config_.usersFile, &error);
    if (!users) {
        log_(error);
        // An empty set, not nullopt: every name then has an empty hash and no login succeeds, and
        // the test at the top can skip the unchanged file. Sessions already open stay, as the
        // function returns before endWhere.
        users_ = UsersFile();
        return;
    }
    users_ = std::move(users);
    // Ends sessions in the store only. The sockets of these users are closed by the next check in
    // heartbeat, which finds their tokens no longer valid.
    if (sessions_.endWhere([this](const QString& user) { return !users_->contains(user); })) {
        log_(QStringLiteral("веб: сеансы удалённых пользователей закрыты"));
    }
}

// Returns false with a text in error when the users file, the certificate, the key or the port is
// unusable. A server without any user is refused too, since nobody could log in.
bool WebServer::start(QString* error) {
    std::optional<UsersFile> users = UsersFile::Load(config_.usersFile, error);
    if (!users) {
        // Replaces the general read error with advice on how to add the first user.
        if (!QFileInfo::exists(config_.usersFile)) {
            *error = QStringLiteral("нет файла пользователей %1: добавьте пользователя "
                                    "командой ksv --web-user add ИМЯ")
                         .arg(config_.usersFile);
        }
        return false;
    }
    if (users->isEmpty()) {
        *error = QStringLiteral("в файле пользователей %1 нет ни одного пользователя: добавьте "
                                "его командой ksv --web-user add ИМЯ")
                     .arg(config_.usersFile);
        return false;
    }
    users_ = std::move(users);
    usersStamp_ = QFileInfo(config_.usersFile).lastModified();
    // Lost sessions only mean logging in again, so this failure is logged and the start goes on.
    if (QString sessionsError; !sessions_.load(&sessionsError)) {
        log_(sessionsError);
    }

    // Needed before any request arrives: the login page takes the project name from live_.
    live_ = std::make_unique<LiveView>(model_, catalogue_);
    http_ = std::make_unique<QHttpServer>();
    // Takes every request that no route matches, so the paths, methods and session checks are all
    // decided in route.
    http_->setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            handle(request, responder);
        });
    // The HTTP server upgrades a request to a WebSocket only when a route takes it; the
    // session is checked on the upgraded socket before anything is sent on it.
    http_->route(QStringLiteral("/ws"),
                 [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                     // An upgrade request gets no answer here; its socket arrives in acceptPages.
                     // Other requests to /ws get an ordinary answer from route.
                     if (request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) != 0) {
                         handle(request, responder);
                     }
                 });
    connect(http_.get(), &QHttpServer::newWebSocketConnection, this, &WebServer::acceptPages);
    caps_ = std::make_unique<ConnectionCaps>(config_.limits, log_);
    QTcpServer* listener = nullptr;
    if (secure()) {
        QFile certFile(config_.certFile);
        QFile keyFile(config_.keyFile);
        if (!certFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("сертификат %1 не читается: %2")
                         .arg(config_.certFile, certFile.errorString());
            return false;
        }
        if (!keyFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("ключ %1 не читается: %2")
                         .arg(config_.keyFile, keyFile.errorString());
            return false;
        }
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll());
        const QByteArray keyBytes = keyFile.readAll();
        // QSslKey must be told the algorithm, so RSA is tried first and EC when that gives a null
        // key.
        QSslKey key(keyBytes, QSsl::Rsa);
        if (key.isNull()) {
            key = QSslKey(keyBytes, QSsl::Ec);
        }
        if (chain.isEmpty() || key.isNull()) {
            *error = chain.isEmpty()
                         ? QStringLiteral("%1 — не сертификат PEM").arg(config_.certFile)
                         : QStringLiteral("%1 — не ключ PEM (RSA или EC)").arg(config_.keyFile);
            return false;
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(key);
        auto* server = new CappedSslServer(*caps_);
        server->setSslConfiguration(tls);
        listener = server;
    } else {
        listener = new CappedTcpServer(*caps_);
    }
    // bind needs a server that is already listening. Until bind takes it over, the listener has no
    // owner, hence the delete on this path.
    if (!listener->listen(config_.address, config_.port)) {
        const QString why = listener->serverError() == QAbstractSocket::AddressInUseError
                                ? QStringLiteral("адрес уже занят")
                            : listener->serverError() == QAbstractSocket::SocketAccessError
                                ? QStringLiteral("нет прав на этот порт")
                                : listener->errorString();
        *error = QStringLiteral("веб-просмотр не слушает %1:%2: %3")
                     .arg(config_.address.toString())
                     .arg(config_.port)
                     .arg(why);
        delete listener;
        return false;
    }
    // Asked of the listener, not the config: with port 0 the system has picked the port just now.
    port_ = listener->serverPort();
    http_->bind(listener);
    // The queued call only posts an event, so whoever wakes the queue does not wait for drain,
    // which runs in this object's thread.
    queue_.setWake(
        [this] { QMetaObject::invokeMethod(this, &WebServer::drain, Qt::QueuedConnection); });
    heartbeat_.setInterval(kHeartbeatMs);
    connect(&heartbeat_, &QTimer::timeout, this, &WebServer::heartbeat);
    heartbeat_.start();
    drain(); // what the run did before the server listened
    return true;
}

void WebServer::drain() {
    // Batches: what comes within kBatchMs of the last drain waits for the next, so a busy
    // run costs one picture tile per device and batch, not one per poll.
    const qint64 now = NowMs();
    // If kBatchMs were 200 and the last drain 50 ms ago, the timer would be set to 150. A running
    // timer is left alone, so a steady flow of wakes cannot keep putting the drain off.
    if (now - lastDrainMs_ < kBatchMs) {
        if (!batch_.isActive()) {
            batch_.start(static_cast<int>(kBatchMs - (now - lastDrainMs_)));
        }
        return;
    }
    lastDrainMs_ = now;
    std::size_t dropped = 0;
    std::deque<FeedEvent> events = queue_.take(&dropped);
    if (dropped > 0) {
        log_(QStringLiteral("веб: сервер отстал, пропущено событий опроса: %1").arg(dropped));
    }
    if (events.empty() || !live_) {
        return;
    }
    // A new project: what came before it is applied to the old view, then every page gets
    // the new one whole.
    std::deque<FeedEvent> part;
    // For poll A, project P, poll B: A goes to the old view, P replaces it and sends the full
    // state, and B is applied to the new view after the loop. The order matters, as pages apply
    // messages as they come.
    for (FeedEvent& e : events) {
        if (e.kind != FeedEvent::Kind::Project) {
            part.push_back(std::move(e));
            continue;
        }
        broadcast(live_->apply(part));
        part.clear();
        live_ = std::make_unique<LiveView>(*e.project, catalogue_);
        broadcast({live_->fullState(NowMs())});
    }
    broadcast(live_->apply(part));
}

void WebServer::broadcast(const std::vector<QByteArray>& messages) {
    if (messages.empty()) {
        return;
    }
    // Collected first and dropped after the loop, because dropPage erases from pages_.
    std::vector<QWebSocket*> behind;
    for (const std::unique_ptr<Page>& page : pages_) {
        for (const QByteArray& m : messages) {
            page->socket->sendTextMessage(QString::fromUtf8(m));
        }
        // sendTextMessage only queues, so a browser that stops reading would make the server's
        // memory grow; past the limit its page is closed.
        if (page->socket->bytesToWrite() > kMaxPageBacklogBytes) {
            behind.push_back(page->socket);
        }
    }
    for (QWebSocket* socket : behind) {
        dropPage(socket, QStringLiteral("не читает обновления"));
    }
}

void WebServer::heartbeat() {
    const qint64 now = NowMs();
    broadcast(live_->tick(now));
    // Comes before the loop, so the pages of a user just removed from the file are closed at this
    // same beat.
    reloadUsers();
    std::vector<std::pair<QWebSocket*, QString>> ended;
    const QByteArray beat =
        QByteArrayLiteral("{\"t\":\"hb\",\"now\":") + QByteArray::number(now) + '}';
    for (const std::unique_ptr<Page>& page : pages_) {
        // validate also renews the session, so an open page that keeps answering does not run out
        // of its lifetime.
        if (!sessions_.validate(page->token)) {
            ended.emplace_back(page->socket, QStringLiteral("сеанс окончен"));
        } else if (now - page->lastHeardMs > kSilentPageMs) {
            ended.emplace_back(page->socket, QStringLiteral("молчит"));
        } else {
            page->socket->sendTextMessage(QString::fromLatin1(beat));
        }
    }
    for (const auto& [socket, why] : ended) {
        dropPage(socket, why);
    }
}

void WebServer::dropPage(QWebSocket* socket, const QString& why) {
    const auto it = std::find_if(pages_.begin(), pages_.end(),
                                 [socket](const auto& page) { return page->socket == socket; });
    // An unknown socket is ignored, so dropping one whose page is already gone does no harm.
    if (it == pages_.end()) {
        return;
    }
    log_(QStringLiteral("веб: страница %1 (%2) закрыта: %3").arg((*it)->address, (*it)->user, why));
    // Cut off before close and abort, whose disconnected signal would otherwise erase the same
    // entry and leave it invalid for the erase below. It also stops the message handler, which
    // holds a bare pointer to the Page.
    socket->disconnect(this);
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, why);
    // close sends the reason; abort then ends the connection without waiting for the browser's
    // reply. deleteLater, because this can run inside one of the socket's own signals.
    socket->abort();
    socket->deleteLater();
    pages_.erase(it);
}

void WebServer::acceptPages() {
    while (http_->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = http_->nextPendingWebSocketConnection();
        QWebSocket* s = socket.release();
        // The unique_ptr has let go of the socket, so the server becomes its parent and deletes it
        // at the latest with itself.
        s->setParent(this);
        const QNetworkRequest request = s->request();
        const QByteArray token = SessionToken(request.rawHeader("Cookie"));
        const std::optional<QString> user = sessions_.validate(token);
        const QString address = ClientAddress(s->peerAddress());
        const auto fromAddress =
            std::count_if(pages_.begin(), pages_.end(),
                          [&address](const auto& p) { return p->address == address; });
        // The first reason that applies is the one told. Sessions and origin are judged before the
        // page limits, so a stranger learns nothing of how many pages are open.
        QString refusal;
        if (request.url().path() != QLatin1String("/ws")) {
            refusal = QStringLiteral("нет такого адреса");
        } else if (!user) {
            refusal = QStringLiteral("нет сеанса");
        } else if (!SameOrigin(s->origin().toUtf8(), request.rawHeader("Host"))) {
            refusal = QStringLiteral("чужая страница");
        } else if (static_cast<int>(pages_.size()) >= kMaxPages ||
                   fromAddress >= kMaxPagesPerAddress) {
            refusal = QStringLiteral("слишком много страниц");
        }
        // A refused socket never enters pages_, so it receives no project data, and the loop goes
        // on to the next one.
        if (!refusal.isEmpty()) {
            s->close(QWebSocketProtocol::CloseCodePolicyViolated, refusal);
            s->deleteLater();
            continue;
        }
        // A page has only short signs of life to send, so larger frames and messages are not
        // accepted.
        s->setMaxAllowedIncomingFrameSize(1024);
        s->setMaxAllowedIncomingMessageSize(1024);
        auto page = std::make_unique<Page>();
        page->socket = s;
        page->token = token;
        page->user = *user;
        page->address = address;
        page->lastHeardMs = NowMs();
        // Stays valid while other pages come and go: pages_ holds unique_ptrs, so moving them does
        // not move the Page.
        Page* p = page.get();
        // The page only says it is there; nothing it sends changes anything.
        connect(s, &QWebSocket::textMessageReceived, this,
                [p](const QString&) { p->lastHeardMs = NowMs(); });
        connect(s, &QWebSocket::binaryMessageReceived, this,
                [this, s](const QByteArray&) { dropPage(s, QStringLiteral("двоичные данные")); });
        connect(s, &QWebSocket::disconnected, this, [this, s] {
            // Looked up by socket and not remembered, since positions in pages_ shift as pages
            // close.
            const auto it = std::find_if(pages_.begin(), pages_.end(),
                                         [s](const auto& open) { return open->socket == s; });
            if (it != pages_.end()) {
                pages_.erase(it);
                s->deleteLater();
            }
        });
        pages_.push_back(std::move(page));
        // The full state goes first; later broadcasts then build on it. Both run in this object's
        // thread, so no update slips in between.
        s->sendTextMessage(QString::fromUtf8(live_->fullState(NowMs())));
    }
}

std::optional<QString> WebServer::sessionUser(const QHttpServerRequest& request) {
    return sessions_.validate(SessionToken(request.value("Cookie")));
}

// Needs live_, so it may be called only once start has made the view.
WebServer::Reply WebServer::loginPage(int status, const QString& notice) const {
    return {.status = static_cast<Status>(status),
            .type = "text/html; charset=utf-8",
            .body = RenderLoginPage({live_->projectName(), notice})};
}

WebServer::Reply WebServer::route(const QHttpServerRequest& request) {
    const QString path = request.url().path();
    const Method method = request.method();
    auto notAllowed = [](const char* allow) {
        return Reply{.status = Status::MethodNotAllowed,
                     .body = "Метод не разрешён\n",
                     .headers = {{"Allow", allow}}};
    };
    if (path == QLatin1String("/login")) {
        if (method == Method::Post) {
            return login(request);
        }
        return method == Method::Get ? loginPage(200, {}) : notAllowed("GET, POST");
    }
    if (path == QLatin1String("/logout")) {
        return method == Method::Post ? logout(request) : notAllowed("POST");
    }
    const StaticFile* file = FindStatic(path);
    const bool page = path == QLatin1String("/");
    const bool feed = path == QLatin1String("/ws");
    // Unknown paths get 404 for every method, before the method itself is judged.
    if (!file && !page && !feed) {
        return {.status = Status::NotFound, .body = "Нет такой страницы\n"};
    }
    if (method != Method::Get) {
        return notAllowed("GET");
    }
    // Static files need no session: the login page itself loads /style.css.
    if (file) {
        return {.type = file->type, .body = Resource(file->resource)};
    }
    if (!sessionUser(request)) {
        // A browser opening "/" without a session sees the form at once, under status 401; the
        // feed gets plain text instead.
        if (page) {
            return loginPage(401, {});
        }
        return {.status = Status::Unauthorized, .body = "Нужен вход\n"};
    }
    if (feed) { // a plain GET: the feed needs the WebSocket upgrade
        return {.status = Status::BadRequest, .body = "Нужно соединение WebSocket\n"};
    }
    return {.type = "text/html; charset=utf-8", .body = Resource(":/web/index.html")};
}

// Cheap tests come first and the costly password hash last: origin, the wait for this address,
// then the overall limit of checks. Only a password that was really checked counts as a failure,
// so attempts turned away earlier do not lengthen the wait.
WebServer::Reply WebServer::login(const QHttpServerRequest& request) {
    const QString address = ClientAddress(request.remoteAddress());
    if (!SameOrigin(request.value("Origin"), request.value("Host"))) {
        log_(QStringLiteral("веб: вход с чужой страницы отклонён: адрес %1, Origin «%2»")
                 .arg(address, Loggable(QString::fromLatin1(request.value("Origin")))));
        return {.status = Status::Forbidden, .body = "Чужая страница\n"};
    }
    const qint64 now = NowMs();
    if (const qint64 wait = throttle_.waitFor(request.remoteAddress(), now); wait > 0) {
        log_(QStringLiteral("веб: вход с адреса %1 отложен: слишком много неудачных попыток")
                 .arg(address));
        Reply reply = loginPage(429, QStringLiteral("Слишком много неудачных попыток. "
                                                    "Повторите через %1 с.")
                                         .arg((wait + 999) / 1000));
        reply.headers.emplace_back("Retry-After", QByteArray::number((wait + 999) / 1000));
        return reply;
    }
    if (!throttle_.takeCheck(now)) {
        Reply reply = loginPage(429, QStringLiteral("Сервер занят входами. Повторите через 1 с."));
        reply.headers.emplace_back("Retry-After", "1");
        return reply;
    }
    QByteArray body = request.body();
    // Forms send a space as '+', which QUrlQuery leaves alone. This must happen before decoding,
    // while a real plus is still %2B: "a+b%2Bc" becomes "a b+c".
    body.replace('+', ' ');
    const QUrlQuery form(QString::fromUtf8(body));
    const QString name = form.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    const QByteArray password =
        form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded).toUtf8();
    // Lets a user added a moment ago log in without waiting for the next heartbeat, and refuses
    // one just removed.
    reloadUsers();
    const QByteArray hash = users_ ? users_->hashOf(name) : QByteArray();
    if (!VerifyPassword(hash, password)) {
        throttle_.failed(request.remoteAddress(), now);
        log_(QStringLiteral("веб: неудачный вход: пользователь «%1», адрес %2")
                 .arg(Loggable(name), address));
        // The same text for an unknown name and a wrong password, so the answer does not tell
        // which names exist.
        return loginPage(401, QStringLiteral("Неверное имя или пароль."));
    }
    throttle_.succeeded(request.remoteAddress());
    const QByteArray token = sessions_.create(name);
    // The session already works from memory; a failed write only means it may not outlast a
    // restart.
    if (!sessions_.saveError().isEmpty()) {
        log_(sessions_.saveError());
    }
    // Logged as it is, without Loggable: a name with a stored hash has passed IsValidUserName.
    log_(QStringLiteral("веб: вход: пользователь «%1», адрес %2").arg(name, address));
    // HttpOnly hides the token from scripts, and SameSite=Strict keeps it out of requests that
    // other sites start. Max-Age equals the session lifetime and is set at login only.
    QByteArray cookie = kCookieName + '=' + token +
                        "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
                        QByteArray::number(kSessionLifetimeSeconds);
    if (secure()) {
        // Only under TLS: a browser does not send a Secure cookie over plain HTTP, and the login
        // would seem to have no effect.
        cookie += "; Secure";
    }
    // 303 makes the browser fetch "/" with GET, so reloading the page does not post the password
    // again.
    return {.status = Status::SeeOther, .headers = {{"Location", "/"}, {"Set-Cookie", cookie}}};
}

WebServer::Reply WebServer::logout(const QHttpServerRequest& request) {
    const QByteArray token = SessionToken(request.value("Cookie"));
    if (!sessions_.validate(token)) {
        return {.status = Status::Unauthorized, .body = "Нужен вход\n"};
    }
    if (!SameOrigin(request.value("Origin"), request.value("Host"))) {
        return {.status = Status::Forbidden, .body = "Чужая страница\n"};
    }
    sessions_.end(token);
    std::vector<QWebSocket*> ended;
    for (const std::unique_ptr<Page>& page : pages_) {
        // Closes every page of this session, for example in other tabs; the same user's sessions
        // in other browsers have other tokens and stay open.
        if (page->token == token) {
            ended.push_back(page->socket);
        }
    }
    for (QWebSocket* socket : ended) {
        dropPage(socket, QStringLiteral("выход"));
    }
    // Max-Age=0 makes the browser delete the cookie. Name and Path must equal those set at login,
    // or it would keep the old one.
    return {.status = Status::SeeOther,
            .headers = {
                {"Location", "/login"},
                {"Set-Cookie", kCookieName + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0"}}};
}

void WebServer::handle(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    send(responder, route(request));
}

void WebServer::send(QHttpServerResponder& responder, const Reply& reply) const {
    responder.writeStatusLine(reply.status);
    responder.writeHeader("Content-Type", reply.type);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    // Keeps pages out of the browser's cache, so they cannot be shown from there after logout.
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("X-Frame-Options", "DENY");
    // same-origin, not no-referrer: under no-referrer a browser sends "Origin: null" with its
    // own form posts.
    responder.writeHeader("Referrer-Policy", "same-origin");
    // Everything not listed is forbidden, inline scripts and styles included. A page that needs a
    // new kind of source has to have it added here, or the browser blocks it.
    responder.writeHeader("Content-Security-Policy",
                          "default-src 'none'; script-src 'self'; style-src 'self'; "
                          "img-src 'self' data: blob:; connect-src 'self'; form-action 'self'; "
                          "base-uri 'none'; frame-ancestors 'none'");
    // Tells browsers to use HTTPS alone for a year, so it must not be promised by a server running
    // without TLS.
    if (secure()) {
        responder.writeHeader("Strict-Transport-Security", "max-age=31536000");
    }
    for (const auto& [name, value] : reply.headers) {
        responder.writeHeader(name, value);
    }
    responder.writeBody(reply.body);
}

} // namespace ksv::web
