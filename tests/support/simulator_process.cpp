/*
 * Runs the simulator as a child process: writes its configuration to a temporary directory, spawns
 * it with stdout on a pipe and stderr in a file, and reads stdout until the ready line tells which
 * pty serves which COM port. Construction either ends with the ports known or throws. stop() ends
 * and reaps the child and keeps its status for later calls; the destructor and the failure paths
 * of start() rely on it. A separate scoped helper sets an environment variable and restores its
 * former state.
 */
#include "simulator_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace talisk::test {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view kReadyPrefix = "talisk-sim ready";

int MillisecondsUntil(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    // Clamped at zero, because a negative time-out would make poll wait without limit.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

std::string DescribeStatus(int status) {
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

} // namespace

std::string SimulatorBinaryPath() {
    return TALISK_SIM_PATH;
}

SimulatorProcess::SimulatorProcess(std::string_view configText)
    : SimulatorProcess(configText, Options{}) {}

SimulatorProcess::SimulatorProcess(std::string_view configText, const Options& options)
    : options_(options), dir_("talisk-sim-") {
    // If start() throws, the destructor does not run, so start() has to stop the child and close
    // the pipe itself before throwing.
    start(configText);
}

SimulatorProcess::~SimulatorProcess() {
    stop();
}

void SimulatorProcess::start(std::string_view configText) {
    const std::string configPath = dir_.writeFile("sim.conf", configText);
    portMapPath_ = dir_.filePath("ports.conf");
    stderrPath_ = dir_.filePath("sim.stderr");

    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child. The dup2 action below makes a copy
    // without that flag, so the child holds the pipe only as its stdout.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    // A file, unlike a pipe nobody reads, cannot fill up and block a talkative child, and it can
    // still be read after the child has ended.
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The child starts with default signal handling and nothing blocked, whatever the test
    // process did with its own signals.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string binary = SimulatorBinaryPath();
    std::vector<std::string> arguments = {binary, "--port-map", portMapPath_};
    if (options_.verbose)
        arguments.push_back("--verbose");
    arguments.push_back(configPath);
    // These pointers lead into the strings of `arguments`, so they are collected only after the
    // last push_back, which could have moved the strings.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const int spawned =
        ::posix_spawn(&pid_, binary.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    // With the parent's write end closed, the child holds the only one, so its exit shows as end
    // of file here.
    stdoutFd_ = pipeFds[0];
    // posix_spawn returns the error number instead of setting errno, so that value goes into the
    // message. Resetting pid_ marks that there is no child to stop.
    if (spawned != 0) {
        pid_ = -1;
        ::close(stdoutFd_);
        stdoutFd_ = -1;
        throw std::runtime_error("cannot start " + binary + ": " + std::strerror(spawned));
    }

    // Wait for the ready line; the simulator prints nothing else on stdout.
    const auto deadline = SteadyClock::now() + options_.readyTimeout;
    // The line may arrive in pieces, so the text is gathered over several reads under one
    // deadline.
    std::string output;
    for (;;) {
        const auto newline = output.find('\n');
        if (newline != std::string::npos) {
            const std::string line = output.substr(0, newline);
            if (line.rfind(kReadyPrefix, 0) != 0) {
                stop();
                throw std::runtime_error("talisk-sim printed an unexpected line: " + line);
            }
            // For example, "talisk-sim ready COM1=/dev/pts/3" stores /dev/pts/3 under 1, since
            // atoi stops at the equals sign. Words of another form are skipped.
            std::istringstream words(line.substr(kReadyPrefix.size()));
            for (std::string word; words >> word;) {
                const auto equals = word.find('=');
                if (word.rfind("COM", 0) == 0 && equals != std::string::npos)
                    ptys_[std::atoi(word.c_str() + 3)] = word.substr(equals + 1);
            }
            return;
        }
        pollfd fd{stdoutFd_, POLLIN, 0};
        const int ready = ::poll(&fd, 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            stop();
            throw std::runtime_error("talisk-sim was not ready within " +
                                     std::to_string(options_.readyTimeout.count()) +
                                     " ms; its stderr:\n" + stderrText());
        }
        char buffer[512];
        const ssize_t count = ::read(stdoutFd_, buffer, sizeof buffer);
        if (count > 0) {
            output.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            // End of file before the ready line normally means the child has exited. The SIGTERM
            // that stop() sends does not change the status of a child that has already exited, so
            // the message shows its own exit code.
            const int status = stop();
            throw std::runtime_error("talisk-sim ended (" + DescribeStatus(status) +
                                     ") before it was ready; its stderr:\n" + stderrText());
        }
    }
}

std::string SimulatorProcess::ptyPath(int comNumber) const {
    const auto it = ptys_.find(comNumber);
    return it == ptys_.end() ? std::string() : it->second;
}

// Reads the file afresh on each call; while the child runs, the text is only what it has written
// so far.
std::string SimulatorProcess::stderrText() const {
    std::ifstream file(stderrPath_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

int SimulatorProcess::stop() {
    // Makes repeated calls harmless and keeps kill from getting -1, which would signal every
    // process the user may signal.
    if (pid_ <= 0)
        return exitStatus_;
    // Wait for the exit itself (a pidfd turns readable), or, on kernels without pidfd, for
    // the child's end of the stdout pipe to close; SIGKILL after the grace time.
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    ::kill(pid_, SIGTERM);
    const auto deadline = SteadyClock::now() + options_.stopGrace;
    const int watched = pidFd >= 0 ? pidFd : stdoutFd_;
    bool ended = false;
    while (!ended && watched >= 0) {
        pollfd fd{watched, POLLIN, 0};
        const int ready = ::poll(&fd, 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        if (watched == pidFd) {
            ended = true;
        } else {
            // The pipe may still hold output, so it is drained until end of file or a real error
            // shows that the child's end is closed.
            char buffer[512];
            const ssize_t count = ::read(stdoutFd_, buffer, sizeof buffer);
            ended = count == 0 || (count < 0 && errno != EINTR);
        }
    }
    if (pidFd >= 0)
        ::close(pidFd);
    int status = 0;
    // The child has not been reaped yet, so its process number cannot have been given to another
    // process.
    if (!ended)
        ::kill(pid_, SIGKILL);
    // Reaps the child so that no zombie stays behind; a signal during the wait only repeats it.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    if (stdoutFd_ >= 0)
        ::close(stdoutFd_);
    stdoutFd_ = -1;
    pid_ = -1;
    exitStatus_ = status;
    return status;
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The
    // flag tells a variable that was empty from one that was not set.
    if (const char* previous = std::getenv(name_.c_str())) {
        hadValue_ = true;
        previous_ = previous;
    }
    ::setenv(name_.c_str(), value.c_str(), 1);
}

// Guards for the same name must be destroyed in reverse order, as nested scopes do, for the first
// value to come back.
ScopedEnv::~ScopedEnv() {
    if (hadValue_)
        ::setenv(name_.c_str(), previous_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

} // namespace talisk::test
