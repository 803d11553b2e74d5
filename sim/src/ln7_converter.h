#pragma once

// The LN7 multiplexing converter's byte protocol, for the instrument on the one channel
// the configuration names (a pseudo-terminal carries no DTR pulses to switch channels).
//
//   every received byte is echoed;
//   0x71 is answered with 0x55 (ready), then two bytes: size code (3 = 16 data bytes,
//   4 = 32) and block (0xA0 measurement, 0xC0 setting) are answered with the block and its
//   checksum;
//   0x55 outside a block request is the HD-70 read: 12 bytes, four values of 3 bytes.

#include "ln7_layout.h"
#include "port_responder.h"
#include "sim_clock.h"
#include "sim_config.h"
#include "value_shape.h"

#include <array>
#include <map>
#include <vector>

namespace talisk::sim {

class Ln7Converter final : public PortResponder {
public:
    Ln7Converter(const ConverterSpec& setup, const SimClock& clock, TraceFunction trace);

    void onByte(std::uint8_t byte, OutputSink& out) override;

    // The full 32-byte block as it stands now (words little-endian).
    std::array<std::uint8_t, kLn7BlockBytes> blockImage(Ln7Block block);
    std::array<std::uint8_t, kLn7Hd70Bytes> hd70Image();

private:
    void startTransaction(OutputSink& out);
    void echo(std::uint8_t byte, OutputSink& out);
    void sendAnswer(const std::vector<std::uint8_t>& bytes, OutputSink& out);
    double outputValue(int output);
    void trace(const std::string& text) const;

    ConverterSpec spec_;
    std::map<int, ValueShape> shapes_;
    const SimClock& clock_;
    TraceFunction trace_;
    bool awaitingHeader_ = false;
    std::vector<std::uint8_t> header_;
    const FaultSpec* fault_ = nullptr; // fault of the current transaction
    int faultUses_ = 0;
};

} // namespace talisk::sim
