#pragma once

// The COM-PORT-OPTION of RFC 2217 as this library uses it: the commands that set the line
// on the server (baud, data bits, parity, stop bits, DTR, RTS, purge) and the server's
// acknowledgements, which carry the value in use.

#include "line.h"
#include "telnet_session.h"

#include <cstdint>
#include <optional>

namespace talisk::io {

enum class ComPortCommand : std::uint8_t {
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    PurgeData = 12,
};

// A server acknowledges command c with c + 100.
inline constexpr std::uint8_t kComPortServerOffset = 100;

inline constexpr std::uint8_t kControlNoFlowControl = 1;
inline constexpr std::uint8_t kControlDtrOn = 8;
inline constexpr std::uint8_t kControlDtrOff = 9;
inline constexpr std::uint8_t kControlRtsOn = 11;
inline constexpr std::uint8_t kControlRtsOff = 12;
inline constexpr std::uint8_t kPurgeBoth = 3;

// Values of the line settings as the option encodes them.
std::uint8_t ParityCode(Parity parity);
std::uint8_t StopSizeCode(StopBits stopBits);

// IAC SB COM-PORT-OPTION command value IAC SE (the baud as four bytes, network order).
void EncodeComPortCommand(ComPortCommand command, std::uint32_t value, TelnetBytes& out);

// The settings the server reported in use, filled from its acknowledgements.
struct ComPortAcknowledged {
    std::optional<std::uint32_t> baud;
    std::optional<std::uint8_t> dataSize;
    std::optional<std::uint8_t> parity;
    std::optional<std::uint8_t> stopSize;

    // Takes one sub-negotiation; false when it is no settings acknowledgement.
    bool Take(const SubNegotiation& sub);
    bool HasAll() const { return baud && dataSize && parity && stopSize; }
};

} // namespace talisk::io
