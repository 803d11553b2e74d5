#pragma once

// The library's state: the two ownership modes (thread mode: a port belongs to the
// thread that opened it; API mode: 256 slots indexed by port number), each thread's
// current port, the library lock, and the hand-over of ports between threads.
//
// What the exports of other files call:
//   CurrentSerialPort()          the open SerialPort of this thread's current port,
//                                or null (the export then returns -2, storing nothing)
//   CurrentPortOfKind(kind)      the object of that kind, open or not, or null; a
//                                ConverterPort caller static_casts the result
//   StoreResult(r)               stores r as the current handle's last result, returns r
//   OpenAsCurrentPort(...)       OpenPort / LN7_Open in both modes
//   CloseCurrentPort(...)        ClosePort / LN7_Close in both modes
//   GuardExport(fallback, body)  runs an export body; no exception crosses the interface
//
// Locking: the lock guards the slot table, the handle list and the mode; no I/O runs
// under it except the line open and close of API-mode opens. Exchanges take no lock.

#include "port_object.h"
#include "serial_port.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace talisk::io {

struct CurrentPortCell;

// What a thread's current port refers to.
struct PortHandle {
    std::unique_ptr<PortObject> object; // null when empty
    CurrentPortCell* ownerCell = nullptr;
    std::int32_t lastResult = 0;
    std::int32_t id = 0; // value handed out by RS485FromThread (thread mode)

    PortKind Kind() const { return object ? object->Kind() : PortKind::Empty; }
};

enum class OwnershipMode : std::int32_t { Thread = 0, Api = 1 };

OwnershipMode Mode();

// This thread's current handle (null when none, or when a mode switch made it void).
PortHandle* CurrentHandle();
SerialPort* CurrentSerialPort();
PortObject* CurrentPortOfKind(PortKind kind);
std::int32_t StoreResult(std::int32_t result);

// Creates and opens a port object; null when the line cannot be opened.
using PortOpener = std::function<std::unique_ptr<PortObject>()>;

struct OpenRules {
    std::int32_t threadModeFailure; // the line cannot be opened, thread mode
    std::int32_t apiModeFailure;    // the line cannot be opened, API mode
    bool rangeCheckedInThreadMode;  // port number >= 256 refused in thread mode too
};

// Opens a port and makes it the calling thread's current port (registered in the
// handle list in thread mode, put in slot portNumber in API mode).
std::int32_t OpenAsCurrentPort(std::uint32_t portNumber, const PortOpener& open,
                               const OpenRules& rules);

// Closes and destroys the calling thread's current port when it is of `kind`.
// No current port gives `resultWithoutPort` in thread mode (-2 in API mode); a port of
// another kind gives -2.
std::int32_t CloseCurrentPort(PortKind kind, std::int32_t resultWithoutPort);

// SetApiMode, SelectPort, SetupPort, RS485FromThread, RS485ToThread.
std::int32_t SwitchMode(std::int32_t mode);
std::int32_t SelectSlot(std::uint32_t portNumber);
std::int32_t ReconfigureSlot(std::uint32_t portNumber, const SerialSettings& settings);
std::int32_t ReleaseFromThread();
std::int32_t AttachToThread(std::int32_t handleValue);

// Closes every port, empties the tables, back to thread mode and default settings.
void ResetLibraryForTesting();

template <typename Body> std::int32_t GuardExport(std::int32_t fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

} // namespace talisk::io
