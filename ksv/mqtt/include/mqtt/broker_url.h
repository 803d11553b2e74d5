// The broker's address as the command line gives it: mqtt://HOST[:PORT] (port 1883) or
// mqtts://HOST[:PORT] (TLS, port 8883); HOST a name, an IPv4 address or an IPv6 address in
// brackets. A user name or password in the address is refused: they would show in the
// process list and the journal.
#pragma once

#include <QString>

#include <optional>

namespace ksv::mqtt {

struct BrokerAddress {
    QString host;
    int port = 1883;
    bool tls = false;

    bool operator==(const BrokerAddress&) const = default;
};

// The address, or nullopt with one Russian line in `error`.
std::optional<BrokerAddress> ParseBrokerUrl(const QString& url, QString* error);

} // namespace ksv::mqtt
