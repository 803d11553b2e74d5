// Limits on the connections of the web view, below the HTTP server: how many at once (in
// all and per address), how much a client may send before it gets an answer, and how long
// it may take to send a request. A client beyond them is cut; the others go on.
#pragma once

#include <QHostAddress>
#include <QSslServer>
#include <QTcpServer>

#include <functional>
#include <map>

namespace ksv::web {

struct ConnectionLimits {
    int maxConnections = 512;
    int maxPerAddress = 64;
    qint64 maxRequestBytes = 16 * 1024; // sent without an answer
    int requestTimeoutMs = 10'000;      // to send a whole request
};

// Counts and cuts; one per listening server.
class ConnectionCaps : public QObject {
public:
    using Log = std::function<void(const QString&)>;

    ConnectionCaps(ConnectionLimits limits, Log log, QObject* parent = nullptr);

    // A new connection: false when it is one too many (then it is to be closed at once).
    bool admit(QTcpSocket* socket);

private:
    void cut(QTcpSocket* socket, const QString& why);

    ConnectionLimits limits_;
    Log log_;
    int open_ = 0;
    std::map<QString, int> perAddress_;
};

// The plain listening socket with the caps.
class CappedTcpServer final : public QTcpServer {
public:
    CappedTcpServer(ConnectionCaps& caps, QObject* parent = nullptr)
        : QTcpServer(parent), caps_(caps) {}

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    ConnectionCaps& caps_;
};

// The TLS listening socket with the caps; the handshake has its own time limit.
class CappedSslServer final : public QSslServer {
public:
    CappedSslServer(ConnectionCaps& caps, QObject* parent = nullptr);

private:
    ConnectionCaps& caps_;
};

} // namespace ksv::web
