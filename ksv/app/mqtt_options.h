// ksv's publishing over MQTT beside a run (--mqtt): the outbox, the run's side that fills it
// and the client's thread that empties it.
#pragma once

#include "app_options.h"

#include <mqtt/mqtt_client.h>
#include <mqtt/outbox.h>
#include <mqtt/publisher.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace ksv {

// Says a line of the link (connected, lost, refused) on the program's thread.
using MqttSay = std::function<void(const QString&)>;

class MqttLink {
public:
    MqttLink(const mqtt::ClientSettings& client, const mqtt::PublisherSettings& publisher,
             MqttSay say);
    ~MqttLink(); // the pending messages and "offline" go out, for a few seconds at most

    bool start(QString* error) { return client_.start(error); }
    runtime::RunObserver& observer() { return publisher_; }

private:
    QObject context_; // the lines of the client's thread arrive through its queue
    mqtt::Outbox outbox_;
    mqtt::Publisher publisher_;
    mqtt::MqttClient client_;
};

// The link the options ask for (`projectPath` names the default prefix), connecting in the
// background; null when none was asked for or it cannot be: then `status` is the exit status
// for a fault of the command line (said already), or kExitOk when the run goes on without it
// (a fault of the service's environment, said as a warning).
std::unique_ptr<MqttLink> StartMqtt(const HeadlessOptions& options, const QString& projectPath,
                                    MqttSay say, int* status);

} // namespace ksv
