#pragma once

// The instruments on one RS-485 bus: collects request frames from the line, finds the
// addressed instrument and parameter, and answers as the instrument would, with the
// configured faults. Unknown addresses stay silent; an instrument refuses what it cannot
// do with a device-error answer (error byte as the instrument's own table):
//   40 unknown parameter, 49 data size, 53 index out of range, 3 read-only parameter,
//   6 value does not fit the parameter's encoding.

#include "codec.h"
#include "port_responder.h"
#include "sim_clock.h"
#include "sim_config.h"
#include "value_shape.h"

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace talisk::sim {

inline constexpr int kErrorReadOnly = 3;
inline constexpr int kErrorValueTooLarge = 6;
inline constexpr int kErrorNoDescriptor = 40;
inline constexpr int kErrorDataSize = 49;
inline constexpr int kErrorIndexRange = 53;

class InstrumentBus final : public PortResponder {
public:
    InstrumentBus(int com, const std::vector<InstrumentSpec>& instruments, const SimClock& clock,
                  TraceFunction trace);

    void onByte(std::uint8_t byte, OutputSink& out) override;

    struct Answer {
        std::string bytes;
        int delayMs = 0;
    };
    // The answer to one well-formed request whose fields a parse left in `request`;
    // nullopt = silence.
    std::optional<Answer> answer(const io::FrameBuffers& request);

private:
    struct ParameterState {
        ParameterSpec setup;
        ValueShape shape;
        std::optional<double> written;
        int faultUses = 0;
    };
    struct InstrumentState {
        InstrumentSpec setup;
        std::vector<ParameterState> parameters;
        int faultUses = 0;
    };
    // What a request asks of an instrument: a parameter (and the value bytes of a
    // write), or a device error.
    struct Target {
        ParameterState* parameter = nullptr;
        std::vector<std::uint8_t> writtenBytes;
        int errorCode = 0;
    };

    InstrumentState* findInstrument(const io::FrameBuffers& request);
    Target findTarget(InstrumentState& instrument, const io::FrameBuffers& request);
    std::optional<std::vector<std::uint8_t>> encodeValue(ParameterState& parameter);
    // Stores a written value; the device-error byte on refusal, else 0.
    int storeWrite(ParameterState& parameter, const std::vector<std::uint8_t>& bytes);
    std::string frame(const InstrumentState& instrument, std::uint16_t hash, bool requestBit,
                      const std::vector<std::uint8_t>& data) const;
    std::string garbage();
    void trace(const std::string& text) const;

    int com_;
    std::vector<InstrumentState> instruments_;
    const SimClock& clock_;
    TraceFunction trace_;
    io::FrameBuffers receive_;
    bool inFrame_ = false;
    std::mt19937 garbageRandom_;
};

} // namespace talisk::sim
