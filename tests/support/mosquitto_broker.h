#pragma once

// Debian's MQTT broker (mosquitto) for a test, on a private loopback port, with a
// configuration of its own in a temporary folder: anonymous, or with a password file (made by
// mosquitto_passwd from a plain file, so no password is on a command line), or with TLS on a
// certificate of a CA made in the test with openssl. Stopped by its process id; start() again
// brings it back on the same port (without persistence: it has forgotten every retained
// message). Failures throw std::runtime_error with the broker's log.
//
//   talisk::test::MosquittoBroker broker({.password = {"plant", "secret-1"}, .tls = true});
//   broker.port(); broker.caFile(); broker.stop(); broker.start();
//
// A subscriber to "#" collects what the broker hands out:
//   talisk::test::MqttSubscriber sub(broker);
//   sub.waitFor([&] { return sub.retained("talisk/plant/status") == "running"; });

#include "temp_dir.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace talisk::test {

class MosquittoBroker {
public:
    struct Options {
        std::pair<std::string, std::string> password; // user, password; empty: anonymous
        bool tls = false;
    };

    MosquittoBroker();
    explicit MosquittoBroker(const Options& options);
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // The CA that signed the broker's certificate (for "localhost" and 127.0.0.1).
    std::string caFile() const { return dir_.filePath("ca.crt"); }
    const std::string& folder() const { return dir_.path(); }
    std::string log() const;

    void start();
    void stop();

private:
    Options options_;
    TempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

struct ReceivedMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
};

// A libmosquitto client subscribed to "#" on the broker (TLS with the broker's CA when it has
// TLS, with `login` when given), its network thread of its own.
class MqttSubscriber {
public:
    explicit MqttSubscriber(const MosquittoBroker& broker, const std::string& filter = "#",
                            const std::pair<std::string, std::string>& login = {});
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;

    std::vector<ReceivedMessage> messages() const;
    // The last payload received on `topic`; "" when none.
    std::string last(const std::string& topic) const;
    // Waits up to `timeout` for `done`, checked whenever a message arrives and every 20 ms.
    bool waitFor(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;

private:
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void OnConnect(mosquitto*, void* self, int rc);

    mosquitto* handle_ = nullptr;
    std::string filter_;
    mutable std::mutex mutex_;
    std::vector<ReceivedMessage> messages_;
    std::map<std::string, std::string> last_;
};

} // namespace talisk::test
