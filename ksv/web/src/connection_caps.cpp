#include "web/connection_caps.h"

#include "web/client_address.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>

namespace ksv::web {

namespace {

// The state of one connection's limits, owned by its socket.
class RequestWatch final : public QObject {
public:
    RequestWatch(QTcpSocket* socket, std::function<void()> gone)
        : QObject(socket), gone_(std::move(gone)) {}
    // Ends with its socket, also one the WebSocket server took over.
    ~RequestWatch() override { gone_(); }

    std::function<void()> gone_;
    qint64 unanswered = 0;
    QMetaObject::Connection reading;
    QTimer timeout;
};

} // namespace

ConnectionCaps::ConnectionCaps(ConnectionLimits limits, Log log, QObject* parent)
    : QObject(parent), limits_(limits), log_(std::move(log)) {}

void ConnectionCaps::cut(QTcpSocket* socket, const QString& why) {
    log_(QStringLiteral("веб: соединение с %1 закрыто: %2")
             .arg(ClientAddress(socket->peerAddress()), why));
    socket->abort();
}

bool ConnectionCaps::admit(QTcpSocket* socket) {
    const QString address = ClientAddress(socket->peerAddress());
    if (open_ >= limits_.maxConnections || perAddress_[address] >= limits_.maxPerAddress) {
        log_(QStringLiteral("веб: соединение с %1 не принято: слишком много соединений")
                 .arg(address));
        return false;
    }
    ++open_;
    ++perAddress_[address];
    auto* watch = new RequestWatch(socket, [caps = QPointer<ConnectionCaps>(this), address] {
        if (caps) {
            --caps->open_;
            if (--caps->perAddress_[address] <= 0) {
                caps->perAddress_.erase(address);
            }
        }
    });
    // Connected before the HTTP server's own reader, so it sees every byte first. The HTTP
    // server drops every connection of the socket when it hands it to the WebSocket server:
    // from then on the WebSocket's own limits apply.
    watch->reading = connect(socket, &QTcpSocket::readyRead, watch, [this, socket, watch] {
        watch->unanswered += socket->bytesAvailable();
        if (watch->unanswered > limits_.maxRequestBytes) {
            cut(socket, QStringLiteral("запрос больше %1 байт").arg(limits_.maxRequestBytes));
        }
    });
    connect(socket, &QTcpSocket::bytesWritten, watch, [watch] {
        watch->unanswered = 0;
        watch->timeout.start();
    });
    watch->timeout.setSingleShot(true);
    watch->timeout.setInterval(limits_.requestTimeoutMs);
    connect(&watch->timeout, &QTimer::timeout, watch, [this, socket, watch] {
        if (!watch->reading) {
            return; // a WebSocket now
        }
        cut(socket, QStringLiteral("нет запроса %1 с").arg(limits_.requestTimeoutMs / 1000));
    });
    watch->timeout.start();
    return true;
}

void CappedTcpServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (!caps_.admit(socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    addPendingConnection(socket);
}

CappedSslServer::CappedSslServer(ConnectionCaps& caps, QObject* parent)
    : QSslServer(parent), caps_(caps) {
    setHandshakeTimeout(10'000);
    connect(this, &QSslServer::startedEncryptionHandshake, this, [this](QSslSocket* socket) {
        if (!caps_.admit(socket)) {
            socket->abort();
        }
    });
}

} // namespace ksv::web
