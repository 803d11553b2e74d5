/*
 * Builds the MQTT side of a run from its options and ties the client's thread to the program's.
 * StartMqtt checks broker, topic prefix and credentials in turn, stops at the first fault, and
 * only then creates and starts an MqttLink. Inside the link the publisher and the client share one
 * outbox, and the client's news comes back as lines queued to the program's thread.
 */
#include "mqtt_options.h"

#include "console_output.h"

#include <mqtt/broker_url.h>
#include <mqtt/credentials.h>
#include <mqtt/topics.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>

namespace ksv {

namespace {

constexpr std::size_t kOutboxCapacity = 8192;

} // namespace

// The members are built in the order the class declares them, so the outbox exists before the
// publisher and the client that use it, and outlives both at destruction.
MqttLink::MqttLink(const mqtt::ClientSettings& client, const mqtt::PublisherSettings& publisher,
                   MqttSay say)
    : outbox_(kOutboxCapacity), publisher_(outbox_, publisher),
      client_(client, outbox_, [this, say = std::move(say)](const mqtt::LinkNews& news) {
          // The text is captured by value because the call runs later, from the event loop of the
          // thread that owns context_. A line still queued when context_ is destroyed is dropped.
          QMetaObject::invokeMethod(
              &context_, [say, text = news.text] { say(text); }, Qt::QueuedConnection);
      }) {}

MqttLink::~MqttLink() {
    // Stopping comes first, while the outbox, the publisher and context_ are all still alive.
    client_.stop();
}

std::unique_ptr<MqttLink> StartMqtt(const HeadlessOptions& options, const QString& projectPath,
                                    MqttSay say, int* status) {
    *status = kExitOk;
    if (options.mqttUrl.isEmpty()) {
        return nullptr;
    }
    // With settings from the environment a fault is a warning and *status stays kExitOk, so the
    // caller goes on without a link.
    auto fault = [&options, status](const QString& text, int exitStatus) {
        if (options.mqttFromEnvironment) {
            PrintWarning(QStringLiteral("MQTT из окружения не включён: ") + text);
        } else if (exitStatus == kExitUsage) {
            *status = UsageError(text);
        } else {
            PrintError(text);
            *status = exitStatus;
        }
        return nullptr;
    };
    QString error;
    const std::optional<mqtt::BrokerAddress> broker = mqtt::ParseBrokerUrl(options.mqttUrl, &error);
    if (!broker) {
        return fault(error, kExitUsage);
    }
    if (options.mqttPrefix.isEmpty() && projectPath.isEmpty()) {
        return fault(QStringLiteral("без файла процесса в командной строке задайте --mqtt-prefix"),
                     kExitUsage);
    }
    const std::optional<QString> prefix =
        mqtt::TopicPrefix(options.mqttPrefix, QFileInfo(projectPath).completeBaseName(), &error);
    if (!prefix) {
        return fault(error, kExitUsage);
    }
    const std::optional<mqtt::Credentials> credentials =
        mqtt::LoadCredentials(options.mqttCredentials, &error);
    if (!credentials) {
        return fault(error, kExitRunFailed);
    }
    mqtt::ClientSettings client;
    client.broker = *broker;
    client.caFile = options.mqttCa;
    client.credentials = *credentials;
    // The process number keeps two runs on one machine apart, since a broker disconnects the older
    // of two clients with the same id.
    client.clientId = QStringLiteral("ksv-%1-%2")
                          .arg(QSysInfo::machineHostName())
                          .arg(QCoreApplication::applicationPid())
                          .toUtf8();
    mqtt::PublisherSettings publisher;
    publisher.prefix = *prefix;
    publisher.discovery = options.mqttDiscovery;
    if (!options.mqttInterval.isEmpty()) {
        publisher.republishSeconds = options.mqttInterval.toInt();
    }
    client.statusTopic = (*prefix + QStringLiteral("/status")).toUtf8();
    auto link = std::make_unique<MqttLink>(client, publisher, std::move(say));
    if (!link->start(&error)) {
        return fault(error, kExitRunFailed);
    }
    return link;
}

} // namespace ksv
