// The client's own thread: it connects to the broker (libmosquitto), sends what the outbox
// holds while the broker takes it (at most a window of unacknowledged messages, so a slow
// broker makes the outbox fill, not the library's queue), and when the broker cannot be
// reached or the link breaks tries again after a growing pause. It subscribes to nothing.
// The broker holds a last will: "offline", retained, on the status topic; on a clean stop the
// client says it itself.
#pragma once

#include "mqtt/broker_url.h"
#include "mqtt/credentials.h"
#include "mqtt/outbox.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct mosquitto;

namespace ksv::mqtt {

struct ClientSettings {
    BrokerAddress broker;
    QString caFile; // TLS: the CA certificates to trust; empty: the system's store
    Credentials credentials;
    QByteArray clientId;
    QByteArray statusTopic; // where the last will and the goodbye go
    int keepAliveSeconds = 15;
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds longestRetry{60000};
    // From the start of a connection to the broker's answer: a peer that takes the connection
    // and says nothing is given up after this.
    std::chrono::milliseconds answerWait{10000};
};

// A change of the link, said once: connected, or why not (the first reason only: the tries
// after it say nothing until the link is up again).
struct LinkNews {
    bool connected = false;
    QString text;
};

class MqttClient {
public:
    using NewsHandler = std::function<void(const LinkNews&)>; // called on the client's thread

    MqttClient(ClientSettings settings, Outbox& outbox, NewsHandler news);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Sets up the library's client and starts the thread; false with a Russian line in `error`
    // when it cannot (a CA file that is not there).
    bool start(QString* error);
    // The messages still pending go out (for at most `graceMs` in all), then "offline" on the
    // status topic, and the link is closed; the thread ends.
    void stop(int graceMs = 3000);

    bool connected() const { return connected_; }
    // The broker as the lines name it: mqtt://host:port.
    QString brokerName() const;

private:
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnLog(mosquitto*, void* self, int level, const char* text);

    void Run();
    // One connection, until it breaks or the client stops; the reason it ended, or empty.
    QString Session();
    void Drain();
    void Goodbye(std::chrono::steady_clock::time_point deadline);
    void Say(bool connected, const QString& text);
    QString ConnectFailure(int rc) const;

    ClientSettings settings_;
    Outbox& outbox_;
    NewsHandler news_;
    mosquitto* handle_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> connected_{false};
    int graceMs_ = 0;
    // The client's thread only:
    int inflight_ = 0;
    int refusedCode_ = -1;
    int goodbyeMid_ = -1;
    bool goodbyeAcked_ = false;
    QString lastLibraryError_;
    bool saidDown_ = false;
};

} // namespace ksv::mqtt
