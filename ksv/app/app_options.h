// The command line of ksv's modes without a window: the usage text, the version, one
// Russian line per fault, and the options of --headless and --dump.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ksv {

// Exit statuses of ksv.
enum ExitStatus : int {
    kExitOk = 0,
    kExitRunFailed = 1,          // the run could not start or an error ended it
    kExitUsage = 2,              // a fault in the command line
    kExitProjectUnreadable = 3,  // the project file is missing or no project
    kExitNoDeviceAnswered = 4,   // no device answered during the whole run
    kExitProtocolNotWritten = 5, // the protocol could not be written (events were lost)
};

// The longest --run-for: a hundred years, in seconds.
inline constexpr qint64 kMaxRunForSeconds = 100LL * 365 * 24 * 3600;

// `ksv --help` (also -h) prints the usage on stdout, `ksv --version` (-V) the version; both
// answer 0. Nullopt for any other argument.
std::optional<int> AnswerInformationOption(const QString& argument);

// One line "ksv: message" and the way to the help on stderr; returns kExitUsage.
int UsageError(const QString& message);

struct HeadlessOptions {
    qint64 runForSeconds = 0; // 0: until stopped
    bool testMode = false;
    bool verbose = false;
    QString projectPath;
    // The web view: --web [ADDRESS:]PORT, and its files.
    QString webListen; // empty: no web view
    QString webUsers;
    QString webCert;
    QString webKey;
    // Publishing over MQTT: --mqtt URL and its settings.
    QString mqttUrl; // empty: no publishing
    QString mqttCa;
    QString mqttPrefix;
    QString mqttCredentials;
    QString mqttInterval; // seconds, as given
    bool mqttDiscovery = false;
    bool mqttFromEnvironment = false; // set by the service's environment, not the command line
};

// Whether `arg` is an option of the web view (--web, --web-users, --web-cert, --web-key) or of
// MQTT (--mqtt, --mqtt-ca, --mqtt-prefix, --mqtt-credentials, --mqtt-interval, the flag
// --mqtt-discovery): the window's command line takes them too.
bool IsNetworkOption(const QString& arg);
// Takes such an option into `options`, its value from the front of `rest`; the fault of a
// missing value, or empty.
QString TakeNetworkOption(HeadlessOptions& options, const QString& arg, QStringList& rest);
// The fault of a combination of web view options, or empty.
QString CheckWebOptions(const HeadlessOptions& options);
// The fault of a combination of MQTT options, or empty.
QString CheckMqttOptions(const HeadlessOptions& options);

// The arguments after "--headless", or after "--dump" (which takes the project alone).
// Either the options, or the exit status after --help, --version or a fault (said already).
struct ParsedOptions {
    std::optional<HeadlessOptions> options;
    int exitStatus = kExitOk;
};
ParsedOptions ParseHeadlessOptions(const QStringList& args);
ParsedOptions ParseDumpOptions(const QStringList& args);

} // namespace ksv
