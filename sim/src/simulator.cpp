/*
 * Serves each configured COM port through a pseudo-terminal and releases the answers at computed
 * times. start must come before run, because it creates the endpoints that run polls. Received
 * bytes are given an arrival time and go one by one to the port's responder, which gets the
 * endpoint as its output sink; what it sends is queued with due times. run sleeps until there is
 * input or the earliest queued byte is due, then reads a port before writing to it.
 */
#include "simulator.h"

#include "instrument_bus.h"
#include "ln7_converter.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace talisk::sim {

// Keeps two timelines, inputFree for received characters and outputFree for sent ones, each
// holding the moment its direction finishes its latest character. Without pacing characterTime
// stays zero, so an answer is held back only by its delay.
class Simulator::Endpoint final : public OutputSink {
public:
    Endpoint(int comNumber, PseudoTerminal terminal, std::optional<LinePacing> linePacing)
        : com(comNumber), pty(std::move(terminal)) {
        if (linePacing)
            characterTime = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(linePacing->characterSeconds()));
    }

    // Takes outputFree back to the due time of the last byte written; otherwise the next answer
    // would wait for line time reserved by bytes that never left.
    void cancelPending() override {
        outgoing.clear();
        outputFree = lastWritten;
    }

    // Only queues; writeDue does the writing. At 9600 baud and 10 bits a character takes about
    // 1.04 ms, so on an idle line a request that arrived at 10 ms with a delay of 5 ms is answered
    // at about 16.04 ms, 17.08 ms and so on. Each due time builds on the one before, which keeps
    // the queue in time order.
    void send(std::string_view bytes, int delayMs) override {
        const auto start = byteArrived + std::chrono::milliseconds(delayMs);
        for (const char c : bytes) {
            outputFree = std::max(outputFree, start) + characterTime;
            outgoing.push_back({outputFree, static_cast<std::uint8_t>(c)});
        }
    }

    // A received byte has fully arrived one character time after the previous one
    // (or after `now`, when the line was idle).
    void receiveAt(Clock::time_point now) {
        inputFree = std::max(inputFree, now) + characterTime;
        byteArrived = inputFree;
    }

    struct Pending {
        Clock::time_point due;
        std::uint8_t byte;
    };

    int com;
    PseudoTerminal pty;
    std::unique_ptr<PortResponder> responder;
    Clock::duration characterTime{0};
    std::deque<Pending> outgoing;
    Clock::time_point inputFree{};
    Clock::time_point outputFree{};
    Clock::time_point lastWritten{};
    Clock::time_point byteArrived{};
    Clock::time_point inputPausedUntil{};
    bool writeBlocked = false;
};

Simulator::Simulator(const SimConfig& config, const SimClock& clock, TraceFunction trace)
    : config_(config), clock_(clock), trace_(std::move(trace)) {}

// Defined here because destroying the endpoints needs the complete Endpoint type, which the header
// only declares.
Simulator::~Simulator() = default;

std::optional<std::string> Simulator::start(const std::string& portMapPath) {
    for (const auto& port : config_.ports) {
        std::string error;
        auto pty = PseudoTerminal::open(error);
        if (!pty)
            return "COM" + std::to_string(port.com) + ": " + error;
        auto endpoint = std::make_unique<Endpoint>(port.com, std::move(*pty), port.pacing);
        for (const auto& converter : config_.converters)
            if (converter.com == port.com)
                endpoint->responder = std::make_unique<Ln7Converter>(converter, clock_, trace_);
        // A converter takes precedence; the instruments answer only on a port without one.
        if (!endpoint->responder)
            endpoint->responder =
                std::make_unique<InstrumentBus>(port.com, config_.instruments, clock_, trace_);
        endpoints_.push_back(std::move(endpoint));
    }
    // Written last, when every terminal is open and has a slave path to list.
    return portMap_.write(portMapPath, ports());
}

std::vector<std::pair<int, std::string>> Simulator::ports() const {
    std::vector<std::pair<int, std::string>> list;
    for (const auto& endpoint : endpoints_)
        list.emplace_back(endpoint->com, endpoint->pty.slavePath());
    return list;
}

void Simulator::readInput(Endpoint& endpoint) {
    std::uint8_t buffer[512];
    for (;;) {
        const ssize_t count = ::read(endpoint.pty.masterFd(), buffer, sizeof buffer);
        if (count > 0) {
            const auto now = Clock::now();
            for (ssize_t i = 0; i < count; ++i) {
                // Must precede onByte, since an answer sent from there counts its delay from
                // byteArrived.
                endpoint.receiveAt(now);
                endpoint.responder->onByte(buffer[i], endpoint);
            }
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count == 0 || (count < 0 && errno == EIO)) {
            // No slave open (should not happen while we hold one): do not spin on it.
            endpoint.inputPausedUntil = Clock::now() + std::chrono::milliseconds(20);
        }
        // Any other result, such as EAGAIN once the input is drained, also ends the loop.
        return;
    }
}

std::optional<std::string> Simulator::writeDue(Endpoint& endpoint, Clock::time_point now) {
    std::string due;
    for (const auto& pending : endpoint.outgoing) {
        // The queue is in time order, so nothing behind this byte can be due either.
        if (pending.due > now)
            break;
        due += static_cast<char>(pending.byte);
    }
    if (due.empty())
        return std::nullopt;
    const ssize_t written = ::write(endpoint.pty.masterFd(), due.data(), due.size());
    if (written < 0) {
        if (errno == EAGAIN)
            endpoint.writeBlocked = true;
        else if (errno != EINTR)
            return "COM" + std::to_string(endpoint.com) + ": write failed: " + std::strerror(errno);
        return std::nullopt;
    }
    // After a short write the remaining bytes stay at the front of the queue, and run waits for
    // POLLOUT before trying again.
    endpoint.writeBlocked = static_cast<std::size_t>(written) < due.size();
    for (ssize_t i = 0; i < written; ++i) {
        // Records the scheduled time, not the actual one, so a late wake-up does not shift the
        // timeline that cancelPending restores.
        endpoint.lastWritten = endpoint.outgoing.front().due;
        endpoint.outgoing.pop_front();
    }
    return std::nullopt;
}

std::optional<std::string> Simulator::run(const volatile std::sig_atomic_t& stop,
                                          const sigset_t& waitMask) {
    std::vector<pollfd> fds(endpoints_.size());
    while (stop == 0) {
        auto now = Clock::now();
        std::optional<Clock::time_point> wake;
        for (std::size_t i = 0; i < endpoints_.size(); ++i) {
            const auto& endpoint = *endpoints_[i];
            fds[i].fd = endpoint.pty.masterFd();
            fds[i].events = 0;
            fds[i].revents = 0;
            if (endpoint.inputPausedUntil <= now)
                fds[i].events |= POLLIN;
            else
                wake =
                    std::min(wake.value_or(endpoint.inputPausedUntil), endpoint.inputPausedUntil);
            if (!endpoint.outgoing.empty()) {
                // A blocked byte is already overdue and would make every timeout zero, so the loop
                // waits for buffer space instead of a time.
                if (endpoint.writeBlocked)
                    fds[i].events |= POLLOUT;
                else
                    wake = std::min(wake.value_or(endpoint.outgoing.front().due),
                                    endpoint.outgoing.front().due);
            }
        }
        timespec timeout{};
        timespec* timeoutPointer = nullptr;
        if (wake) {
            // An overdue time gives a zero wait. Without any wake time the pointer stays null and
            // ppoll waits until input or a signal comes.
            const auto wait = std::max(Clock::duration::zero(), *wake - now);
            const auto nanoseconds =
                std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
            timeout.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
            timeoutPointer = &timeout;
        }
        // The mask is switched atomically with the wait, so a blocked signal raised after the
        // check of stop still interrupts it with EINTR and stop is tested again.
        const int ready = ::ppoll(fds.data(), fds.size(), timeoutPointer, &waitMask);
        if (ready < 0 && errno != EINTR)
            return std::string("poll failed: ") + std::strerror(errno);
        for (std::size_t i = 0; i < endpoints_.size(); ++i) {
            auto& endpoint = *endpoints_[i];
            if (ready > 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                readInput(endpoint);
            if (ready > 0 && (fds[i].revents & POLLOUT))
                endpoint.writeBlocked = false;
            if (endpoint.writeBlocked)
                continue;
            // Takes the time afresh, because bytes may have fallen due during the wait.
            if (auto error = writeDue(endpoint, Clock::now()))
                return error;
        }
    }
    return std::nullopt;
}

} // namespace talisk::sim
