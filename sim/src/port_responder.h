#pragma once

// What answers on one simulated port: an instrument bus speaking the device protocol, or
// an LN7 converter. The port feeds it every received byte and carries what it sends,
// with the line's pacing.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace talisk::sim {

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Drops every byte that has not left yet (a new request on a half-duplex bus).
    virtual void cancelPending() = 0;
    // Queues bytes to leave delayMs after the byte being handled has fully arrived.
    virtual void send(std::string_view bytes, int delayMs) = 0;
};

class PortResponder {
public:
    virtual ~PortResponder() = default;
    virtual void onByte(std::uint8_t byte, OutputSink& out) = 0;
};

// Receives one line of trace text (no newline); empty function = no trace.
using TraceFunction = std::function<void(const std::string&)>;

// Printable form of line bytes for the trace: CR as <CR>, others outside ASCII as <XX>.
std::string PrintableBytes(std::string_view bytes);

} // namespace talisk::sim
