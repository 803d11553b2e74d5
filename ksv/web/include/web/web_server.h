// The web view's server: the login, the page and its files, and the live feed over a
// WebSocket. Read-only: nothing a browser sends reaches the run. Every request other than
// the login, the logout and the reads is refused (401 without a session, 403, 404 for no
// such path, 405 for another method); the page's files are a fixed set compiled into the
// program, so no URL reaches the file system.
//
// It lives on one thread (WebService gives it its own): the HTTP server, the sessions, the
// password checks and the drawing of the pictures all run there.
#pragma once

#include "web/connection_caps.h"
#include "web/feed_queue.h"
#include "web/login_throttle.h"
#include "web/session_store.h"
#include "web/users_file.h"

#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QTcpServer;
class QWebSocket;

namespace ksv {
class DeviceCatalogue;
class ProjectModel;
} // namespace ksv

namespace ksv::web {

class LiveView;

struct WebConfig {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0; // 0: any free port (tests)
    QString usersFile;
    QString sessionsFile; // empty: sessions in memory only
    QString certFile;     // both set: HTTPS and wss:
    QString keyFile;
    ConnectionLimits limits;
};

// "[ADDRESS:]PORT" of --web (an IPv6 address in brackets; port 0: any free port, said at
// start); the fault in one line.
std::optional<WebConfig> ParseListen(const QString& text, QString* error);

// The default file of the sessions: $STATE_DIRECTORY (the service's state folder) or
// $XDG_STATE_HOME/talisk (~/.local/state/talisk), "web-sessions".
QString DefaultSessionsFile();

// Limits on what a browser may send and keep.
inline constexpr qint64 kMaxPageBacklogBytes = 8 << 20; // unsent to one page, then it is cut
inline constexpr int kMaxPages = 256;                   // open live pages in all
inline constexpr int kMaxPagesPerAddress = 64;
inline constexpr int kHeartbeatMs = 2000;
inline constexpr int kSilentPageMs = 15000; // a page that sends nothing is cut
inline constexpr qint64 kBatchMs = 40;      // the run's news, batched

class WebServer final : public QObject {
    Q_OBJECT

public:
    using Log = std::function<void(const QString&)>;

    WebServer(WebConfig config, const ProjectModel& model, const DeviceCatalogue& catalogue,
              FeedQueue& queue, Log log, QObject* parent = nullptr);
    ~WebServer() override;

    // Reads the users and the sessions and starts listening; false with one line saying why.
    bool start(QString* error);
    quint16 port() const { return port_; }
    bool secure() const { return !config_.certFile.isEmpty(); }

    // Takes what the run queued (called on this object's thread after the queue's wake).
    void drain();

private:
    struct Page;
    struct Reply;

    void handle(const QHttpServerRequest& request, QHttpServerResponder& responder);
    Reply route(const QHttpServerRequest& request);
    Reply login(const QHttpServerRequest& request);
    Reply logout(const QHttpServerRequest& request);
    Reply loginPage(int status, const QString& notice) const;
    void send(QHttpServerResponder& responder, const Reply& reply) const;
    std::optional<QString> sessionUser(const QHttpServerRequest& request);
    void reloadUsers();

    void acceptPages();
    void heartbeat();
    void broadcast(const std::vector<QByteArray>& messages);
    void dropPage(QWebSocket* socket, const QString& why);

    WebConfig config_;
    const ProjectModel& model_;
    const DeviceCatalogue& catalogue_;
    FeedQueue& queue_;
    Log log_;

    std::unique_ptr<ConnectionCaps> caps_; // outlives the connections it counts
    std::unique_ptr<QHttpServer> http_;
    std::unique_ptr<LiveView> live_;
    std::optional<UsersFile> users_;
    QDateTime usersStamp_; // of the users file as last read, well or not (invalid: missing)
    SessionStore sessions_;
    LoginThrottle throttle_;
    quint16 port_ = 0;

    std::vector<std::unique_ptr<Page>> pages_;
    QTimer heartbeat_;
    QTimer batch_;
    qint64 lastDrainMs_ = 0;
};

} // namespace ksv::web
