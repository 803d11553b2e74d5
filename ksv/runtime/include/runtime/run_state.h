#pragma once

#include <atomic>

namespace ksv::runtime {

enum class RunState { Stopped, Running, Paused };

// The state's name for what other programs read (the web view, the MQTT status).
constexpr const char* RunStateName(RunState state) {
    switch (state) {
    case RunState::Running:
        return "running";
    case RunState::Paused:
        return "paused";
    case RunState::Stopped:
        break;
    }
    return "stopped";
}

// The process-wide run flags. The I/O thread tests them where a family routine calls
// `KeepPolling`, the UI thread sets them, so they are atomics; lock-free, so a signal handler
// may clear one too.
static_assert(std::atomic<bool>::is_always_lock_free);
struct RunFlags {
    std::atomic<bool> ProcessRunning{false};
    std::atomic<bool> PauseRequested{false};
    std::atomic<bool> Closing{false};

    bool KeepPolling() const { return ProcessRunning && !PauseRequested && !Closing; }
};

// Which run commands are enabled (menu and toolbar), by state.
struct RunCommands {
    bool fileCommands = true; // New, Open, Save, Save As, Paste interface, Paste device
    bool test = true;
    bool start = true;
    bool pause = false;
    bool stop = false;
    bool printMenu = true;
    bool printButton = false;

    bool operator==(const RunCommands&) const = default;
};

} // namespace ksv::runtime
