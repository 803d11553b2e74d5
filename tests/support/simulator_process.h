#pragma once

// Runs the simulator talisk-sim as a child process for a test.
//
//   #include "simulator_process.h"
//
//   talisk::test::SimulatorProcess sim(R"(
//       [instrument]
//       port = COM1
//       address = 16
//       param = rEAd float24 value=123.456
//   )");
//   talisk::test::ScopedEnv ports("TALISK_PORTS", sim.portMapPath());
//   // ... OpenPort(0, ...) now reaches the simulator's COM1 ...
//
// The constructor writes the configuration (format: sim/README.md) to a private temporary
// directory, starts the simulator, and waits for its ready line; it throws
// std::runtime_error with the simulator's own messages when the configuration is bad,
// the simulator exits, or it is not ready within the time-out. The destructor (or stop())
// ends it by its process id: SIGTERM, then SIGKILL after a grace time. Link the target
// talisk_test_support; it builds talisk-sim before your test.

#include "temp_dir.h"

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace talisk::test {

// Path of the talisk-sim binary this build produced.
std::string SimulatorBinaryPath();

class SimulatorProcess {
public:
    struct Options {
        std::chrono::milliseconds readyTimeout{15000};
        std::chrono::milliseconds stopGrace{5000};
        bool verbose = false; // trace every request and answer into stderrText()
    };

    explicit SimulatorProcess(std::string_view configText);
    SimulatorProcess(std::string_view configText, const Options& options);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // The port map to give the library through TALISK_PORTS.
    const std::string& portMapPath() const { return portMapPath_; }
    // The pseudo-terminal serving COM `comNumber` (1 = COM1); "" when not configured.
    std::string ptyPath(int comNumber) const;
    const std::map<int, std::string>& ptyPaths() const { return ptys_; }
    pid_t pid() const { return pid_; }
    // What the simulator wrote to stderr so far (its trace when Options::verbose).
    std::string stderrText() const;

    // Ends the simulator (SIGTERM, SIGKILL after the grace time) and returns its exit
    // status as waitpid reports it; later calls return the same status.
    int stop();

private:
    void start(std::string_view configText);

    Options options_;
    TempDir dir_;
    std::string portMapPath_;
    std::string stderrPath_;
    std::map<int, std::string> ptys_;
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
    int exitStatus_ = 0;
};

// Sets an environment variable for a scope and restores the previous state after it.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool hadValue_ = false;
    std::string previous_;
};

} // namespace talisk::test
