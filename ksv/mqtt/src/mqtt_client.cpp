/*
 * Runs one libmosquitto client on a thread of its own. start() configures the handle and launches
 * Run, which makes one connection after another with pauses between; Session drives the library's
 * loop for one connection. The callbacks are called from within library calls on that same thread,
 * so the counters they share with Drain and Goodbye need no lock. Drain moves messages from the
 * outbox to the library and OnPublish makes room for more. stop() passes the grace time and the
 * stop flag across, then joins the thread.
 */
#include "mqtt/mqtt_client.h"

#include <netcommon/backoff.h>

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace ksv::mqtt {

namespace {

constexpr int kWindow = 32;      // unacknowledged messages at most
constexpr int kLoopWaitMs = 100; // how long the library waits for the socket at a time
constexpr char kOffline[] = "offline";

// The local static runs the library's global setup once, however many clients start, and even when
// they start on different threads.
void InitLibrary() {
    static const int done = mosquitto_lib_init();
    (void)done;
}

} // namespace

MqttClient::MqttClient(ClientSettings settings, Outbox& outbox, NewsHandler news)
    : settings_(std::move(settings)), outbox_(outbox), news_(std::move(news)) {}

MqttClient::~MqttClient() {
    // The thread must have ended before the handle is destroyed, as its loop works on that handle.
    // After an earlier stop() this returns at once.
    stop(0);
    if (handle_ != nullptr) {
        mosquitto_destroy(handle_);
    }
}

QString MqttClient::brokerName() const {
    const QString host = settings_.broker.host.contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + settings_.broker.host + QLatin1Char(']')
                             : settings_.broker.host;
    return QStringLiteral("%1://%2:%3")
        .arg(settings_.broker.tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), host)
        .arg(settings_.broker.port);
}

bool MqttClient::start(QString* error) {
    InitLibrary();
    // "true" asks for a clean session, so the broker keeps no session state between connections.
    // The last argument comes back to the callbacks as "self".
    handle_ = mosquitto_new(settings_.clientId.constData(), true, this);
    if (handle_ == nullptr) {
        *error = QStringLiteral("клиент MQTT не создан: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    mosquitto_connect_callback_set(handle_, &MqttClient::OnConnect);
    mosquitto_publish_callback_set(handle_, &MqttClient::OnPublish);
    mosquitto_log_callback_set(handle_, &MqttClient::OnLog);
    // The same limit as in Drain, so that what Drain hands over is sent and does not wait in the
    // library.
    mosquitto_max_inflight_messages_set(handle_, kWindow);
    // The will and the login travel in the connect request itself, so they have to be set before
    // the thread starts connecting.
    int rc = mosquitto_will_set(handle_, settings_.statusTopic.constData(),
                                static_cast<int>(std::strlen(kOffline)), kOffline, 1, true);
    // A login without a password passes a null pointer, which leaves the password out instead of
    // sending an empty one.
    if (rc == MOSQ_ERR_SUCCESS && !settings_.credentials.username.isEmpty()) {
        rc = mosquitto_username_pw_set(handle_, settings_.credentials.username.constData(),
                                       settings_.credentials.password.isEmpty()
                                           ? nullptr
                                           : settings_.credentials.password.constData());
    }
    if (rc == MOSQ_ERR_SUCCESS && settings_.broker.tls) {
        if (settings_.caFile.isEmpty()) {
            rc = mosquitto_int_option(handle_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            const QByteArray ca = settings_.caFile.toLocal8Bit();
            rc = mosquitto_tls_set(handle_, ca.constData(), nullptr, nullptr, nullptr, nullptr);
            // The library answers with this code when it cannot open the CA file, so the message
            // can name the file.
            if (rc == MOSQ_ERR_INVAL) {
                *error =
                    QStringLiteral("файл сертификатов УЦ %1 не читается").arg(settings_.caFile);
                return false;
            }
        }
        if (rc == MOSQ_ERR_SUCCESS) {
            rc = mosquitto_tls_opts_set(handle_, 1, nullptr, nullptr); // the peer is verified
        }
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = QStringLiteral("клиент MQTT не настроен: %1")
                     .arg(QString::fromUtf8(mosquitto_strerror(rc)));
        return false;
    }
    // Comes last: from here on the handle belongs to the new thread.
    thread_ = std::thread([this] { Run(); });
    return true;
}

void MqttClient::stop(int graceMs) {
    // There is no thread if start() failed or was not called, or if stop() has run already, so a
    // second call does nothing.
    if (!thread_.joinable()) {
        return;
    }
    {
        // Run tests the flag under this mutex before it sleeps, so the wake-up cannot fall between
        // its test and its sleep. The grace time is written before the flag, so that whoever sees
        // the flag also sees the time.
        const std::lock_guard lock(mutex_);
        graceMs_ = graceMs;
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void MqttClient::OnConnect(mosquitto*, void* self, int rc) {
    auto* client = static_cast<MqttClient*>(self);
    // A refusal is only noted here; Session reads the code once the loop returns, and ends the
    // connection.
    if (rc != 0) {
        client->refusedCode_ = rc;
        return;
    }
    client->inflight_ = 0;
    client->connected_ = true;
    // A broker that restarted has forgotten the retained messages: all go out again.
    client->outbox_.requeueRetained();
    const Dropped dropped = client->outbox_.takeDropped();
    QString text = QStringLiteral("MQTT: связь с брокером %1 есть").arg(client->brokerName());
    if (dropped.overflowed > 0) {
        text += QStringLiteral("; очередь была полна, отброшено самых старых сообщений: %1")
                    .arg(dropped.overflowed);
    }
    client->Say(true, text);
}

void MqttClient::OnPublish(mosquitto*, void* self, int mid) {
    auto* client = static_cast<MqttClient*>(self);
    // Goodbye's message is not counted in Drain, so its acknowledgement can arrive with the count
    // at zero.
    if (client->inflight_ > 0) {
        --client->inflight_;
    }
    if (mid == client->goodbyeMid_) {
        client->goodbyeAcked_ = true;
    }
}

void MqttClient::OnLog(mosquitto*, void* self, int level, const char* text) {
    if ((level & MOSQ_LOG_ERR) != 0) {
        static_cast<MqttClient*>(self)->lastLibraryError_ = QString::fromUtf8(text);
    }
}

void MqttClient::Say(bool connected, const QString& text) {
    // Once down, the tries after it say nothing until the link is up again.
    if (!connected && saidDown_) {
        return;
    }
    saidDown_ = !connected;
    if (news_) {
        news_({connected, text});
    }
}

QString MqttClient::ConnectFailure(int rc) const {
    const QString broker = brokerName();
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        return QStringLiteral("MQTT: брокер %1 недоступен: %2")
            .arg(broker, QString::fromLocal8Bit(std::strerror(errno)));
    case MOSQ_ERR_EAI:
        return QStringLiteral("MQTT: узел брокера %1 не найден").arg(broker);
    // The code says only that TLS failed; the last error kept by OnLog, when there is one, can
    // tell more.
    case MOSQ_ERR_TLS:
        return QStringLiteral("MQTT: ошибка TLS с брокером %1 (сертификат не подтверждён?): %2")
            .arg(broker, lastLibraryError_.isEmpty() ? QString::fromUtf8(mosquitto_strerror(rc))
                                                     : lastLibraryError_);
    default:
        return QStringLiteral("MQTT: брокер %1 недоступен: %2")
            .arg(broker, QString::fromUtf8(mosquitto_strerror(rc)));
    }
}

void MqttClient::Run() {
    std::mt19937 random(std::random_device{}());
    const talisk::Backoff policy{settings_.firstRetry, 2.0, settings_.longestRetry, 0.2};
    int failures = 0;
    while (!stopping_) {
        // Both are reset for each try: an old error text would explain the wrong failure, and an
        // old refusal would end the next Session after its first loop.
        lastLibraryError_.clear();
        refusedCode_ = -1;
        const QByteArray host = settings_.broker.host.toUtf8();
        // Without waiting for the connection here: a broker behind a firewall that drops the
        // packets would hold the thread (and the program's end) for minutes.
        const int rc = mosquitto_connect_async(handle_, host.constData(), settings_.broker.port,
                                               settings_.keepAliveSeconds);
        QString why = rc == MOSQ_ERR_SUCCESS ? Session() : ConnectFailure(rc);
        // Tells whether this connection ever got through and clears the flag in one step. Session
        // relies on it being false at the start, for its limit on the broker's answer. A
        // connection that was up starts the count of failures afresh, so the next pause is that of
        // a first failure.
        const bool wasUp = connected_.exchange(false);
        if (wasUp) {
            failures = 0;
        }
        // An end that was asked for is not reported as a lost link.
        if (stopping_) {
            break;
        }
        if (why.isEmpty()) {
            why = QStringLiteral("MQTT: связь с брокером %1 потеряна").arg(brokerName());
        }
        Say(false, why + QStringLiteral("; новые попытки с растущей паузой"));
        ++failures;
        const auto pause = talisk::retryDelay(policy, failures,
                                              std::uniform_real_distribution<double>(0, 1)(random));
        std::unique_lock lock(mutex_);
        // The condition lets stop() cut the pause short, and covers a stop that came before the
        // wait began.
        wake_.wait_for(lock, pause, [this] { return stopping_.load(); });
    }
}

QString MqttClient::Session() {
    using Clock = std::chrono::steady_clock;
    std::chrono::steady_clock::time_point deadline{};
    const Clock::time_point answerBy = Clock::now() + settings_.answerWait;
    for (;;) {
        // connected_ is set by the broker's answer in OnConnect, not by the socket opening, so the
        // limit covers both steps.
        if (!connected_ && Clock::now() >= answerBy) {
            return QStringLiteral("MQTT: брокер %1 не ответил за %2 мс")
                .arg(brokerName())
                .arg(settings_.answerWait.count());
        }
        // A zero time point means the stop has not been seen yet. The deadline is set once, on the
        // first pass that sees it: with a grace of 3000 ms the pending messages have about three
        // seconds from then, and the goodbye up to 500 ms more.
        if (stopping_ && deadline == Clock::time_point{}) {
            deadline = Clock::now() + std::chrono::milliseconds(graceMs_);
        }
        // Without a link nothing can be delivered, so the grace time is not waited out.
        if (stopping_ && (!connected_ || Clock::now() >= deadline)) {
            break;
        }
        if (connected_) {
            Drain();
            // An empty outbox is not enough: the last messages may be with the library but not yet
            // acknowledged.
            if (stopping_ && outbox_.size() == 0 && inflight_ == 0) {
                break;
            }
        }
        const int rc = mosquitto_loop(handle_, kLoopWaitMs, 1);
        // Looked at before the loop's own result, so that the broker's reason is reported even if
        // the loop failed in the same call.
        if (refusedCode_ > 0) {
            mosquitto_disconnect(handle_);
            return QStringLiteral("MQTT: брокер %1 отклонил вход: %2")
                .arg(brokerName(), QString::fromUtf8(mosquitto_connack_string(refusedCode_)));
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            // An error before the broker's answer is a failed try and is worded as one; after it,
            // the link was lost. A TLS error gets its own text in both cases.
            if (rc == MOSQ_ERR_TLS || !connected_) {
                return ConnectFailure(rc);
            }
            return QStringLiteral("MQTT: связь с брокером %1 потеряна: %2")
                .arg(brokerName(), QString::fromUtf8(mosquitto_strerror(rc)));
        }
    }
    if (connected_) {
        Goodbye(deadline + std::chrono::milliseconds(500));
    }
    return {};
}

void MqttClient::Drain() {
    // With 32 messages unacknowledged the rest stays in the outbox, where a newer value can still
    // replace an older one.
    while (inflight_ < kWindow) {
        std::optional<Message> m = outbox_.pop();
        if (!m) {
            return;
        }
        int mid = 0;
        const int rc = mosquitto_publish(handle_, &mid, m->topic.constData(),
                                         static_cast<int>(m->payload.size()),
                                         m->payload.constData(), m->qos, m->retain);
        // The message has already left the outbox, so without this push it would be lost.
        if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST) {
            outbox_.push(std::move(*m)); // it goes after the reconnect
            return;
        }
        if (rc == MOSQ_ERR_SUCCESS && m->qos > 0) {
            ++inflight_;
        }
    }
}

// After an orderly disconnect the broker discards the last will, so "offline" has to be published
// here, and given time to be acknowledged, before the link closes. The publish call fills in
// goodbyeMid_, by which OnPublish recognises the acknowledgement during the loop.
void MqttClient::Goodbye(std::chrono::steady_clock::time_point deadline) {
    goodbyeAcked_ = false;
    if (mosquitto_publish(handle_, &goodbyeMid_, settings_.statusTopic.constData(),
                          static_cast<int>(std::strlen(kOffline)), kOffline, 1,
                          true) == MOSQ_ERR_SUCCESS) {
        while (!goodbyeAcked_ && std::chrono::steady_clock::now() < deadline &&
               mosquitto_loop(handle_, kLoopWaitMs, 1) == MOSQ_ERR_SUCCESS) {
        }
    }
    mosquitto_disconnect(handle_);
    // One more turn of the loop lets the library write out what is left of the disconnect.
    mosquitto_loop(handle_, kLoopWaitMs, 1);
}

} // namespace ksv::mqtt
