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

    // The value events of one device's poll, written between these two calls, are saved
    // together: one transaction, one sync, before the next device is polled. EndValueBatch
    // returns an empty text when they are saved, else the reason none of them is.
    virtual void BeginValueBatch() {}
    virtual QString EndValueBatch() { return {}; }
};

} // namespace ksv::runtime
