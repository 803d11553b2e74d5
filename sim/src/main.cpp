// talisk-sim: simulated instruments and LN7 converters on pseudo-terminals.
//
//   talisk-sim [--port-map FILE] [--verbose] CONFIG
//
// Prints "talisk-sim ready COM1=/dev/pts/N ..." on stdout once every port is up and the
// port map is written; stops cleanly on SIGINT, SIGTERM or SIGHUP, removing the port map.

#include "sim_clock.h"
#include "sim_config.h"
#include "simulator.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

int Usage() {
    std::cerr << "usage: talisk-sim [--port-map FILE] [--verbose] CONFIG\n"
                 "  CONFIG     simulator configuration (see sim/README.md)\n"
                 "  --port-map where to write the COM port map (overrides port-map in CONFIG)\n"
                 "  --verbose  trace every request and answer on stderr\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string configPath;
    std::string portMapPath;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--port-map" && i + 1 < argc) {
            portMapPath = argv[++i];
        } else if (argument == "--verbose" || argument == "-v") {
            verbose = true;
        } else if (argument == "--help" || argument == "-h") {
            Usage();
            return 0;
        } else if (!argument.empty() && argument[0] != '-' && configPath.empty()) {
            configPath = argument;
        } else {
            std::cerr << "talisk-sim: unexpected argument '" << argument << "'\n";
            return Usage();
        }
    }
    if (configPath.empty())
        return Usage();

    const auto parsed = talisk::sim::LoadConfigFile(configPath);
    if (!parsed.config) {
        for (const auto& error : parsed.errors)
            std::cerr << error << "\n";
        return 2;
    }
    const talisk::sim::SimConfig& config = *parsed.config;
    if (portMapPath.empty() && !config.portMapPath.empty()) {
        // A relative path in the file is relative to the file's own folder.
        const std::filesystem::path fromFile(config.portMapPath);
        portMapPath = fromFile.is_absolute()
                          ? fromFile.string()
                          : (std::filesystem::path(configPath).parent_path() / fromFile).string();
    }
    if (portMapPath.empty()) {
        std::cerr << "talisk-sim: no port map path: give --port-map FILE or port-map = FILE in "
                  << configPath << "\n";
        return 2;
    }

    // Stop signals are only taken while the loop waits, so none is lost between checks.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    sigset_t waitMask;
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    talisk::sim::SystemClock clock;
    talisk::sim::TraceFunction trace;
    if (verbose)
        trace = [](const std::string& line) { std::cerr << line << std::endl; };
    talisk::sim::Simulator simulator(config, clock, trace);
    if (const auto error = simulator.start(portMapPath)) {
        std::cerr << "talisk-sim: " << *error << "\n";
        return 1;
    }
    std::cout << "talisk-sim ready";
    for (const auto& [com, path] : simulator.ports())
        std::cout << " COM" << com << "=" << path;
    std::cout << std::endl;

    if (const auto error = simulator.run(stopRequested, waitMask)) {
        std::cerr << "talisk-sim: " << *error << "\n";
        return 1;
    }
    return 0;
}
