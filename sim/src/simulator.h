#pragma once

// The running simulator: one pseudo-terminal per configured COM port, each with its
// responder (instrument bus or LN7 converter), served by one poll loop. Outgoing bytes
// are timed: with pacing, each character leaves one character time after the previous
// one, and an answer starts only when the request would have fully arrived on a real line.

#include "port_map_file.h"
#include "port_responder.h"
#include "pseudo_terminal.h"
#include "sim_clock.h"
#include "sim_config.h"

#include <chrono>
#include <csignal>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talisk::sim {

class Simulator {
public:
    Simulator(const SimConfig& config, const SimClock& clock, TraceFunction trace);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens the pseudo-terminals and writes the port map; the error text on failure.
    std::optional<std::string> start(const std::string& portMapPath);

    // (COM number, slave path) of every port, after start.
    std::vector<std::pair<int, std::string>> ports() const;

    // Serves the ports until `stop` becomes non-zero; the error text when the ports cannot
    // be served any more. Signals are expected to be blocked outside the wait; `waitMask`
    // is the mask applied while waiting (ppoll).
    std::optional<std::string> run(const volatile std::sig_atomic_t& stop,
                                   const sigset_t& waitMask);

private:
    using Clock = std::chrono::steady_clock;

    class Endpoint;

    void readInput(Endpoint& endpoint);
    // Writes what is due; the error text when the port cannot be written.
    std::optional<std::string> writeDue(Endpoint& endpoint, Clock::time_point now);

    SimConfig config_;
    const SimClock& clock_;
    TraceFunction trace_;
    std::vector<std::unique_ptr<Endpoint>> endpoints_;
    PortMapFile portMap_;
};

} // namespace talisk::sim
