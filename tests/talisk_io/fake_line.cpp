/*
 * Simulates a serial line in memory, without a device or real waiting. Each FakeLine call that
 * acts on the line first appends an event to the shared FakeBus and then changes the bus: a write
 * triggers the responder, which may queue input, and a read takes from that queue. Time is the
 * bus's own counter, moved only by reads, sleeps and waits here, so timing is repeatable. Lines
 * made by one InstallFakeLines call share events, input and clock.
 */
#include "fake_line.h"

#include <algorithm>
#include <cerrno>

namespace talisk::io::testing {

// Joins the writes in order without marking where one ended, so a frame sent in two writes reads
// the same as one sent whole.
std::vector<std::uint8_t> FakeBus::Written() const {
    std::vector<std::uint8_t> all;
    for (const auto& e : events) {
        if (e.kind == FakeEventKind::Write) {
            all.insert(all.end(), e.bytes.begin(), e.bytes.end());
        }
    }
    return all;
}

std::string FakeBus::WrittenText() const {
    const auto bytes = Written();
    return std::string(bytes.begin(), bytes.end());
}

int FakeBus::Count(FakeEventKind kind) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [kind](const FakeEvent& e) { return e.kind == kind; }));
}

std::vector<FakeEvent> FakeBus::EventsOf(FakeEventKind kind) const {
    std::vector<FakeEvent> found;
    std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                 [kind](const FakeEvent& e) { return e.kind == kind; });
    return found;
}

FakeBus::Responder FrameReplies(std::vector<std::vector<std::string>> replies) {
    // The state is held by shared pointers because std::function copies its target; copies of the
    // responder then continue the same list of replies.
    auto pending = std::make_shared<std::string>();
    auto queue =
        std::make_shared<std::deque<std::vector<std::string>>>(replies.begin(), replies.end());
    return [pending, queue](FakeBus& bus, std::span<const std::uint8_t> written) {
        for (const std::uint8_t b : written) {
            pending->push_back(static_cast<char>(b));
            // Only a CR uses up a reply, so a frame split over two writes gets one answer, and two
            // frames in one write get two. With replies {{"#A", "B\r"}, {}} the first CR queues
            // two chunks, the second nothing, and later ones find the list empty.
            if (b != '\r') {
                continue;
            }
            pending->clear();
            if (queue->empty()) {
                continue;
            }
            for (const auto& chunk : queue->front()) {
                bus.input.push_back(chunk);
            }
            queue->pop_front();
        }
    };
}

FakeLine::~FakeLine() {
    if (open_) {
        Close();
    }
}

// The event is stamped before the caller moves the clock. The returned reference is valid only
// until the next event is added, since the vector may reallocate.
FakeEvent& FakeLine::Record(FakeEventKind kind) {
    FakeEvent e;
    e.kind = kind;
    e.atMicros = bus_->now;
    bus_->events.push_back(std::move(e));
    return bus_->events.back();
}

bool FakeLine::Open(const std::string& devicePath) {
    Record(FakeEventKind::Open).path = devicePath;
    if (bus_->openFails) {
        bus_->events.back().accepted = false;
        lastError_ = bus_->openError;
        return false;
    }
    open_ = true;
    ++bus_->openLines;
    return true;
}

void FakeLine::Close() {
    Record(FakeEventKind::Close);
    // The call is recorded even on a closed line, but the count of open lines drops only if this
    // line was open.
    if (open_) {
        --bus_->openLines;
    }
    open_ = false;
}

bool FakeLine::Configure(const LineSettings& settings) {
    FakeEvent& e = Record(FakeEventKind::Configure);
    e.settings = settings;
    e.accepted = !bus_->configureFails;
    return e.accepted;
}

bool FakeLine::Write(const std::uint8_t* bytes, std::size_t count) {
    Record(FakeEventKind::Write).bytes.assign(bytes, bytes + count);
    // The responder runs inside the write, so its reply is already waiting when the library starts
    // to read.
    if (bus_->responder) {
        bus_->responder(*bus_, std::span<const std::uint8_t>(bytes, count));
    }
    return true;
}

int FakeLine::Read(std::uint8_t* buffer, std::size_t want, const ReadTimeouts& timeouts) {
    FakeEvent& e = Record(FakeEventKind::Read);
    e.want = want;
    e.timeouts = timeouts;
    if (bus_->input.empty()) {
        // Silence costs the full total time-out: 14 wanted characters at 1 ms each plus 315 ms
        // move the clock by 329000 microseconds.
        bus_->now +=
            static_cast<std::int64_t>(want * timeouts.perCharacterMs + timeouts.constantMs) * 1000;
        return 0;
    }
    std::string& chunk = bus_->input.front();
    // Takes from the front chunk only. With "ABCDE" waiting, a read of 3 returns "ABC" and leaves
    // "DE", and a following read of 6 returns just those 2.
    const std::size_t n = std::min(want, chunk.size());
    std::copy_n(chunk.begin(), n, buffer);
    e.bytes.assign(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    chunk.erase(0, n);
    if (chunk.empty()) {
        bus_->input.pop_front();
    }
    bus_->now += static_cast<std::int64_t>(n) * bus_->microsPerChar;
    return static_cast<int>(n);
}

bool FakeLine::Purge() {
    Record(FakeEventKind::Purge);
    // Drops what is already queued; replies FrameReplies has not yet handed out stay in its list.
    bus_->input.clear();
    return true;
}

bool FakeLine::Drain() {
    Record(FakeEventKind::Drain);
    return true;
}

bool FakeLine::SetRts(bool raised) {
    FakeEvent& e = Record(FakeEventKind::Rts);
    e.raised = raised;
    if (bus_->refuseModemLines) {
        // A refused call stays in the record as not accepted, and the bus keeps its previous RTS
        // level.
        e.accepted = false;
        lastError_ = ENOTTY;
        return false;
    }
    bus_->rts = raised;
    return true;
}

bool FakeLine::SetDtr(bool raised) {
    FakeEvent& e = Record(FakeEventKind::Dtr);
    e.raised = raised;
    if (bus_->refuseModemLines) {
        e.accepted = false;
        lastError_ = ENOTTY;
        return false;
    }
    bus_->dtr = raised;
    return true;
}

bool FakeLine::EnableDriverRtsKeying(std::uint32_t leadMicros) {
    FakeEvent& e = Record(FakeEventKind::DriverKeying);
    e.micros = leadMicros;
    e.accepted = bus_->driverRtsKeying;
    if (!e.accepted) {
        lastError_ = ENOTTY;
    }
    return e.accepted;
}

void FakeLine::Sleep(std::int64_t micros) {
    Record(FakeEventKind::Sleep).micros = micros;
    // A negative time is recorded as given but must not turn the clock back.
    bus_->now += std::max<std::int64_t>(micros, 0);
}

void FakeLine::Wait(std::int64_t micros) {
    Record(FakeEventKind::Wait).micros = micros;
    bus_->now += std::max<std::int64_t>(micros, 0);
}

std::shared_ptr<FakeBus> InstallFakeLines() {
    auto bus = std::make_shared<FakeBus>();
    // The factory holds its own reference to the bus, and so does each line, so the bus outlives
    // whichever of them goes first.
    SetLineFactory([bus] { return std::make_unique<FakeLine>(bus); });
    return bus;
}

void RemoveFakeLines() {
    SetLineFactory(nullptr);
}

} // namespace talisk::io::testing
