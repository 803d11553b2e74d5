// The broker login: from a file (--mqtt-credentials, TALISK_MQTT_CREDENTIALS) with the lines
//   username=NAME
//   password=SECRET
// ("#" starts a comment line; the file must not be open to others: no reading by others, no
// writing by the group or others), or else from the environment (TALISK_MQTT_USERNAME,
// TALISK_MQTT_PASSWORD). Never from the command line, never logged.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ksv::mqtt {

struct Credentials {
    QByteArray username; // empty: no login
    QByteArray password;
};

// Read from `file` when it is not empty, else from the environment; nullopt with a Russian
// line in `error` (never the password).
std::optional<Credentials> LoadCredentials(const QString& file, QString* error);

} // namespace ksv::mqtt
