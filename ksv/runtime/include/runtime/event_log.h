#pragma once

#include <QString>

namespace ksv::runtime {

// Event codes of the protocol database.
enum ProtocolEventCode : int {
    kEventValueSaved = 0,
    kEventProcessStarted = 1,
    kEventProcessPaused = 2,
    kEventProcessStopped = 3,
    kEventMessageWindowClosed = 4,
};

// Where the run writes its events: the day's protocol database in the program, a recorder in
// tests.
class EventLog {
public:
    virtual ~EventLog() = default;
    // `MkSbros`: writes one event; a value event below -273 is not written. Returns an empty
    // text on success, else the reason the event could not be written.
    virtual QString MkSbros(int code, int frame, int device, int reference, float value) = 0;
};

} // namespace ksv::runtime
