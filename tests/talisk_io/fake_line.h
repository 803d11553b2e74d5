#pragma once

// A fake serial line for the library's tests: records everything the library does to
// the line (opens, settings, bytes, purges, RTS/DTR, sleeps) on a virtual clock and
// plays a scripted bus.
//
// Use: auto bus = InstallFakeLines();  every line the library creates from now on is a
// FakeLine sharing `bus`; RemoveFakeLines() puts the termios line back.
//   bus->responder = FrameReplies({{"#...\r"}, {}});  answers per request frame
//   bus->input.push_back("...");                      characters already on the bus
//   bus->refuseModemLines = true;                     behave like a pseudo-terminal
//   bus->events / bus->Written() / bus->Count(kind)   what happened

#include "line.h"

#include <cerrno>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace talisk::io::testing {

enum class FakeEventKind {
    Open,
    Close,
    Configure,
    Write,
    Read,
    Purge,
    Drain,
    Rts,
    Dtr,
    Sleep,
    Wait,
    DriverKeying
};

struct FakeEvent {
    FakeEventKind kind;
    std::int64_t atMicros = 0;       // virtual time when the call began
    std::vector<std::uint8_t> bytes; // Write: bytes written; Read: bytes returned
    bool raised = false;             // Rts, Dtr
    bool accepted = true;            // false when the line refused the call
    std::int64_t micros = 0;         // Sleep, Wait; DriverKeying: lead time
    std::size_t want = 0;            // Read
    LineSettings settings;           // Configure
    ReadTimeouts timeouts;           // Read
    std::string path;                // Open
};

class FakeBus {
public:
    using Responder = std::function<void(FakeBus&, std::span<const std::uint8_t> written)>;

    // Behaviour.
    bool openFails = false;
    int openError = ENOENT; // errno of a failing open
    bool configureFails = false;
    bool refuseModemLines = false;  // SetRts/SetDtr fail with ENOTTY, like a pty
    bool driverRtsKeying = false;   // EnableDriverRtsKeying succeeds
    std::int64_t microsPerChar = 0; // virtual transfer time of each character read
    Responder responder;            // called after every Write

    // Input waiting to be read; each element is delivered by separate reads (a read
    // never spans two elements), so a gap between elements is a pause on the bus.
    std::deque<std::string> input;

    // Record.
    std::vector<FakeEvent> events;
    std::int64_t now = 0;
    bool rts = false;
    bool dtr = false;
    int openLines = 0;

    std::vector<std::uint8_t> Written() const;
    std::string WrittenText() const;
    int Count(FakeEventKind kind) const;
    std::vector<FakeEvent> EventsOf(FakeEventKind kind) const;
    void ClearEvents() { events.clear(); }
};

// Responds to each request frame (written bytes up to CR) with the next reply in the
// list: a reply is a list of chunks (see FakeBus::input); an empty reply is silence.
// After the list is used up the bus stays silent.
FakeBus::Responder FrameReplies(std::vector<std::vector<std::string>> replies);

class FakeLine final : public Line {
public:
    explicit FakeLine(std::shared_ptr<FakeBus> bus) : bus_(std::move(bus)) {}
    ~FakeLine() override;

    bool Open(const std::string& devicePath) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    bool Configure(const LineSettings& settings) override;
    bool Write(const std::uint8_t* bytes, std::size_t count) override;
    int Read(std::uint8_t* buffer, std::size_t want, const ReadTimeouts& timeouts) override;
    bool Purge() override;
    bool Drain() override;
    bool SetRts(bool raised) override;
    bool SetDtr(bool raised) override;
    bool EnableDriverRtsKeying(std::uint32_t leadMicros) override;
    int LastError() const override { return lastError_; }
    std::int64_t NowMicros() override { return bus_->now; }
    void Sleep(std::int64_t micros) override;
    void Wait(std::int64_t micros) override;

private:
    FakeEvent& Record(FakeEventKind kind);

    std::shared_ptr<FakeBus> bus_;
    bool open_ = false;
    int lastError_ = 0;
};

std::shared_ptr<FakeBus> InstallFakeLines();
void RemoveFakeLines();

} // namespace talisk::io::testing
