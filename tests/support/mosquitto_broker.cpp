/*
 * Runs a mosquitto broker as a child process and a libmosquitto client that records what the
 * broker sends. The broker's constructor picks a port, makes the password file and certificates
 * its options ask for, writes the configuration and calls start(), which returns once the port
 * accepts connections. stop() ends and reaps the child but keeps folder and port, so start() can
 * bring it back. The subscriber's callbacks run on libmosquitto's network thread and share
 * messages_ and last_ with the test under mutex_.
 */
#include "mosquitto_broker.h"

#include <mosquitto.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace talisk::test {

namespace {

// sin_port stays 0, so bind() lets the kernel choose an unused port and getsockname() reads back
// which one it was.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no free loopback port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts `args` with no input and its output into `logPath`; -1 when it cannot be started.
pid_t Spawn(const std::vector<std::string>& args, const std::string& logPath) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_APPEND keeps earlier output: the tools share one log and a restarted broker adds to its
    // own. The dup2 must follow this open, so that stderr reaches the file too.
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Runs a tool to its end with its output into `logPath`; throws when it fails.
void RunTool(const std::vector<std::string>& args, const std::string& logPath) {
    const pid_t pid = Spawn(args, logPath);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        throw std::runtime_error(args[0] + " failed: " + ReadAll(logPath));
    }
}

} // namespace

MosquittoBroker::MosquittoBroker() : MosquittoBroker(Options{}) {}

MosquittoBroker::MosquittoBroker(const Options& options) : options_(options), dir_("talisk-mqtt-") {
    port_ = FreeLoopbackPort();
    std::ostringstream conf;
    conf << "listener " << port_ << " 127.0.0.1\n"
         << "persistence false\n"
         << "user root\n" // the test's folder is private to the user that runs the tests
         << "log_dest stderr\n";
    const std::string toolLog = dir_.filePath("tools.log");
    if (options_.password.first.empty()) {
        conf << "allow_anonymous true\n";
    } else {
        // For {"plant", "secret-1"} the file holds "plant:secret-1" until mosquitto_passwd -U
        // replaces the password with its hash in place.
        const std::string file = dir_.writeFile("passwords", options_.password.first + ":" +
                                                                 options_.password.second + "\n");
        RunTool({"mosquitto_passwd", "-U", file}, toolLog);
        conf << "allow_anonymous false\npassword_file " << file << "\n";
    }
    if (options_.tls) {
        const std::string d = dir_.path() + "/";
        dir_.writeFile("server.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        // The CA comes first because the last step signs the server's request with ca.key. -nodes
        // leaves the keys without a passphrase, so the broker can load them unattended.
        RunTool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                 "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", d + "ca.key", "-out",
                 d + "ca.crt", "-days", "2", "-subj", "/CN=Talisk test CA"},
                toolLog);
        RunTool({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-keyout", d + "server.key", "-out", d + "server.csr", "-subj",
                 "/CN=localhost"},
                toolLog);
        RunTool({"openssl", "x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.crt", "-CAkey",
                 d + "ca.key", "-CAcreateserial", "-out", d + "server.crt", "-days", "2",
                 "-extfile", d + "server.ext"},
                toolLog);
        conf << "cafile " << d << "ca.crt\ncertfile " << d << "server.crt\nkeyfile " << d
             << "server.key\n";
    }
    // Each start() reads this same file, so a restarted broker keeps its port, logins and
    // certificate.
    dir_.writeFile("mosquitto.conf", conf.str());
    start();
}

MosquittoBroker::~MosquittoBroker() {
    stop();
}

std::string MosquittoBroker::log() const {
    return ReadAll(dir_.filePath("broker.log"));
}

void MosquittoBroker::start() {
    if (pid_ > 0) {
        return;
    }
    const std::string conf = dir_.filePath("mosquitto.conf");
    const std::string logPath = dir_.filePath("broker.log");
    pid_ = Spawn({"mosquitto", "-c", conf}, logPath);
    if (pid_ < 0) {
        throw std::runtime_error("mosquitto not started (is the package installed?)");
    }
    // 500 tries 10 ms apart give the broker about 5 s. Each try also looks for an early exit, so a
    // rejected configuration is reported without waiting that long.
    for (int i = 0; i < 500; ++i) {
        if (Accepts(port_)) {
            return;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is reaped and its number may be reused; -1 keeps stop() from signalling a
            // stranger.
            pid_ = -1;
            throw std::runtime_error("mosquitto ended: " + log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // When the constructor called start(), the throw below means no destructor runs, so the child
    // has to be ended here.
    stop();
    throw std::runtime_error("mosquitto does not listen: " + log());
}

void MosquittoBroker::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Polls for about 3 s (300 times 10 ms). In the last round, i == 299, the child is killed and
    // reaped by a blocking wait; i then becomes 300 and the loop ends before another waitpid.
    for (int i = 0; i < 300 && ::waitpid(pid_, &status, WNOHANG) != pid_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (i == 299) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    pid_ = -1;
}

MqttSubscriber::MqttSubscriber(const MosquittoBroker& broker, const std::string& filter,
                               const std::pair<std::string, std::string>& login)
    : filter_(filter) {
    mosquitto_lib_init();
    // A null id makes the library generate one, which requires the clean session (true). `this`
    // comes back to the callbacks as `self`.
    handle_ = mosquitto_new(nullptr, true, this);
    if (handle_ == nullptr) {
        throw std::runtime_error("mosquitto_new failed");
    }
    mosquitto_message_callback_set(handle_, &MqttSubscriber::OnMessage);
    mosquitto_connect_callback_set(handle_, &MqttSubscriber::OnConnect);
    const std::string ca = broker.caFile();
    // The broker's constructor makes ca.crt only with the tls option, so the file's presence
    // decides whether the client uses TLS.
    if (::access(ca.c_str(), R_OK) == 0 &&
        mosquitto_tls_set(handle_, ca.c_str(), nullptr, nullptr, nullptr, nullptr) !=
            MOSQ_ERR_SUCCESS) {
        throw std::runtime_error("subscriber's TLS not set");
    }
    if (!login.first.empty()) {
        mosquitto_username_pw_set(handle_, login.first.c_str(), login.second.c_str());
    }
    // Callbacks, TLS and login must be set by now. The subscription is made later, in OnConnect on
    // the network thread, so the constructor can return before it stands.
    if (mosquitto_connect(handle_, "127.0.0.1", broker.port(), 10) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(handle_) != MOSQ_ERR_SUCCESS) {
        throw std::runtime_error("subscriber cannot connect");
    }
}

MqttSubscriber::~MqttSubscriber() {
    // The network thread must end before the handle is freed and the members its callbacks use are
    // destroyed.
    mosquitto_disconnect(handle_);
    mosquitto_loop_stop(handle_, true);
    mosquitto_destroy(handle_);
}

void MqttSubscriber::OnConnect(mosquitto* handle, void* self, int rc) {
    if (rc == 0) {
        // Again after every reconnect (a broker restarted in the test).
        mosquitto_subscribe(handle, nullptr, static_cast<MqttSubscriber*>(self)->filter_.c_str(),
                            1);
    }
}

void MqttSubscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* sub = static_cast<MqttSubscriber*>(self);
    ReceivedMessage m{message->topic,
                      std::string(static_cast<const char*>(message->payload),
                                  static_cast<std::size_t>(message->payloadlen)),
                      message->retain};
    const std::lock_guard lock(sub->mutex_);
    // Has to precede the move below, which empties m's strings.
    sub->last_[m.topic] = m.payload;
    sub->messages_.push_back(std::move(m));
}

std::vector<ReceivedMessage> MqttSubscriber::messages() const {
    const std::lock_guard lock(mutex_);
    return messages_;
}

std::string MqttSubscriber::last(const std::string& topic) const {
    const std::lock_guard lock(mutex_);
    const auto it = last_.find(topic);
    // A message with an empty payload also gives "", just like a topic never seen.
    return it == last_.end() ? std::string() : it->second;
}

bool MqttSubscriber::waitFor(const std::function<bool()>& done,
                             std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // done() runs without mutex_ held, so it may call last() or messages(), which lock it. It is
    // checked before the deadline, so a zero timeout still tests it once.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace talisk::test
